// The explorer page: how the program starts (viewer or explorer) and how explorer mode starts
// and looks. Its values live in the registry, not in the settings: read at every Load, and on
// OK only the changed ones are written.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "core/base/settings.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame_theme.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

namespace options {

using foundation::Lang;

namespace {

// The combos' rows are stored by their index, apart from the cell size, which is stored in pixels.
// Reordering the texts in FillCombos would thus change the meaning of values already in the
// registry.
constexpr int kDialog = 144;
constexpr int kStartUiMode = 1104, kStartLast = 1105, kStartFixed = 1106, kFolder = 1107, kFolderPick = 1108;
constexpr int kStartView = 1109, kThemeLabel = 1110, kTheme = 1111, kToolbarLabels = 1112, kTreePane = 1113;
constexpr int kPreviewPane = 1114, kCellSize = 1115, kInfoLine = 1116, kTreeInImage = 1117, kImageDbl = 1118;
constexpr int kDblHint = 1119;
constexpr DWORD kThemeBuild = 17763;
constexpr int kFolderMax = 1023;
constexpr int kCellSizes[] = {96, 128, 160, 192, 224, 256};

using options::Checked;
using options::SetChecked;

// Picks the nearest offered size. The strict comparison keeps the smaller one on a tie: 144 is 16
// away from both 128 and 160 and gives 128, while 150 gives 160. Widening to long long avoids
// unsigned wrap when the stored value is below the size.
int SnapCellSize(DWORD stored) {
  int best = kCellSizes[0];
  for (int size : kCellSizes) {
    const long long d = std::llabs(static_cast<long long>(stored) - size);
    if (d < std::llabs(static_cast<long long>(stored) - best)) best = size;
  }
  return best;
}

int CellIndex(int size) {
  for (int i = 0; i < static_cast<int>(std::size(kCellSizes)); ++i)
    if (kCellSizes[i] == size) return i;
  // Index 2 is the 160 pixel entry, the default size.
  return 2;
}

DWORD ReadDword(const wchar_t* name, DWORD missing) {
  DWORD v = 0;
  return explorer::ReadExplorerDword(name, v) ? v : missing;
}

std::wstring Defaulted(const wchar_t* key) {
  return std::wstring(Lang(key)) + L" (" + Lang("Common.Default") + L")";
}

}  // namespace

bool ExplorerPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  // The theme can be chosen only outside high contrast and from the given build on. Save checks
  // the same flag, so a disabled combo never changes the stored theme.
  themeSwitch_ = !explorer::IsHighContrast() && explorer::GetOsBuild() >= kThemeBuild;
  if (!themeSwitch_) {
    EnableWindow(GetDlgItem(window_, kThemeLabel), FALSE);
    EnableWindow(GetDlgItem(window_, kTheme), FALSE);
  }
  return true;
}

void ExplorerPage::FillCombos() {
  using options::FillCombo;
  FillCombo(GetDlgItem(window_, kStartUiMode), {Defaulted(L"Options.Explorer.StartModeLast"), Lang("Toolbar.TipViewerMode"),
                                                Lang("Toolbar.TipExplorerMode")});
  FillCombo(GetDlgItem(window_, kStartView), {Defaulted(L"Options.Explorer.StartViewLast"), Lang("Explorer.ToolThumbs"),
                                              Lang("Explorer.ToolDetails"), Lang("Explorer.ToolList")});
  FillCombo(GetDlgItem(window_, kTheme),
            {Defaulted(L"Explorer.ThemeLight"), Lang("Explorer.ThemeDark"), Lang("Explorer.ThemeSystem")});
  std::vector<std::wstring> sizes;
  for (int size : kCellSizes) {
    std::wstring text = std::to_wstring(size) + L" " + Lang("Common.UnitPx");
    // This mark must agree with the value Load uses when GridCellSize is missing.
    if (size == 160) text += std::wstring(L" (") + Lang("Common.Default") + L")";
    sizes.push_back(std::move(text));
  }
  FillCombo(GetDlgItem(window_, kCellSize), sizes);
  FillCombo(GetDlgItem(window_, kImageDbl),
            {Defaulted(L"Menu.ListView"), Lang("Menu.Fullscreen"), Lang("Options.Explorer.DblFollowMouse")});
}

void ExplorerPage::Load(const vrellcore::Settings& settings) {
  Values v;
  DWORD startUi = 0;
  // This value is read through regsettings, unlike the others, and Save writes it back the same
  // way. A missing or out-of-range number counts as 0.
  v.startUiMode = regsettings::ReadDword(L"StartUiMode", startUi) && startUi <= 2 ? static_cast<int>(startUi) : 0;
  v.startFolderMode = ReadDword(L"StartMode", 0) == 1 ? 1 : 0;
  v.startFolder = explorer::ReadExplorerString(L"StartFolder");
  // The text is cut to what Save's buffer can hold; otherwise a longer folder would read back
  // shortened and count as changed.
  if (v.startFolder.size() > kFolderMax) v.startFolder.resize(kFolderMax);
  const DWORD view = ReadDword(L"StartView", 0);
  v.startView = view <= 3 ? static_cast<int>(view) : 0;
  const DWORD theme = ReadDword(L"ColorTheme", 0);
  // A missing theme is 0, but a number out of range becomes 2, the system theme, where the other
  // combos fall back to 0.
  v.colorTheme = theme <= 2 ? static_cast<int>(theme) : 2;
  v.toolbarLabels = ReadDword(L"ToolbarLabels", 1) != 0;
  v.treePane = ReadDword(L"TreePane", 1) != 0;
  v.previewPane = ReadDword(L"PreviewPane", 1) != 0;
  // The snapped size is what Save compares with, so a stored 150 shows as 160 and stays 150 in the
  // registry until another size is picked.
  v.gridCellSize = SnapCellSize(ReadDword(L"GridCellSize", 160));
  v.gridInfoLine = ReadDword(L"GridInfoLine", 1) != 0;
  v.treeInImage = ReadDword(L"TreeInImage", 0) != 0;
  const DWORD dbl = ReadDword(L"ImageDblClick", 0);
  v.imageDblClick = dbl <= 2 ? static_cast<int>(dbl) : 0;
  // Kept as the baseline from which Save tells what has changed.
  values_ = v;
  viewerDoubleAction_ = settings.values.MouseDoubleAction;

  options::SelectCombo(window_, kStartUiMode, v.startUiMode);
  options::SetChecked(window_, kStartFixed, v.startFolderMode == 1);
  options::SetChecked(window_, kStartLast, v.startFolderMode != 1);
  SetDlgItemTextW(window_, kFolder, v.startFolder.c_str());
  options::SelectCombo(window_, kStartView, v.startView);
  options::SelectCombo(window_, kTheme, v.colorTheme);
  SetChecked(window_, kToolbarLabels, v.toolbarLabels);
  SetChecked(window_, kTreePane, v.treePane);
  SetChecked(window_, kPreviewPane, v.previewPane);
  options::SelectCombo(window_, kCellSize, CellIndex(v.gridCellSize));
  SetChecked(window_, kInfoLine, v.gridInfoLine);
  SetChecked(window_, kTreeInImage, v.treeInImage);
  options::SelectCombo(window_, kImageDbl, v.imageDblClick);
  // Both updates read the controls, so they come after the radio buttons and the double-click
  // combo are set.
  UpdateFolderState();
  UpdateHint();
}

void ExplorerPage::Save(vrellcore::Settings&) {
  // Starting from the loaded values means that a combo without a valid selection keeps its former
  // value.
  Values n = values_;
  auto combo = [this](int id, int count, int& field) {
    const int r = options::ComboSelection(window_, id);
    if (r >= 0 && r < count) field = r;
  };
  combo(kStartUiMode, 3, n.startUiMode);
  n.startFolderMode = Checked(window_, kStartFixed) ? 1 : 0;
  wchar_t folder[kFolderMax + 1] = {};
  GetDlgItemTextW(window_, kFolder, folder, kFolderMax + 1);
  n.startFolder = folder;
  combo(kStartView, 4, n.startView);
  combo(kTheme, 3, n.colorTheme);
  n.toolbarLabels = Checked(window_, kToolbarLabels);
  n.treePane = Checked(window_, kTreePane);
  n.previewPane = Checked(window_, kPreviewPane);
  // The row index needs a variable of its own because the field holds pixels: row 3 becomes 192.
  // If it stays -1, the old size is kept.
  int cell = -1;
  combo(kCellSize, static_cast<int>(std::size(kCellSizes)), cell);
  if (cell >= 0) n.gridCellSize = kCellSizes[cell];
  n.gridInfoLine = Checked(window_, kInfoLine);
  n.treeInImage = Checked(window_, kTreeInImage);
  combo(kImageDbl, 3, n.imageDblClick);

  // While settings writes are suppressed nothing is written, and nothing is counted.
  const bool writes = !regsettings::WritesSuppressed();
  int changed = 0;
  // Writes a value only if it differs from the loaded one; the on and off fields arrive here as 1
  // and 0.
  auto dword = [&changed, writes](const wchar_t* name, int now, int was) {
    if (now == was || !writes) return;
    explorer::WriteExplorerDword(name, now);
    ++changed;
  };
  if (n.startUiMode != values_.startUiMode && writes) {
    regsettings::WriteDword(L"StartUiMode", static_cast<DWORD>(n.startUiMode));
    ++changed;
  }
  dword(L"StartMode", n.startFolderMode, values_.startFolderMode);
  if (n.startFolder != values_.startFolder && writes) {
    explorer::WriteExplorerString(L"StartFolder", n.startFolder);
    ++changed;
  }
  dword(L"StartView", n.startView, values_.startView);
  // With the theme combo disabled, the theme is not written whatever the combo shows.
  if (themeSwitch_) dword(L"ColorTheme", n.colorTheme, values_.colorTheme);
  dword(L"ToolbarLabels", n.toolbarLabels, values_.toolbarLabels);
  dword(L"TreePane", n.treePane, values_.treePane);
  dword(L"PreviewPane", n.previewPane, values_.previewPane);
  dword(L"GridCellSize", n.gridCellSize, values_.gridCellSize);
  dword(L"GridInfoLine", n.gridInfoLine, values_.gridInfoLine);
  dword(L"TreeInImage", n.treeInImage, values_.treeInImage);
  dword(L"ImageDblClick", n.imageDblClick, values_.imageDblClick);
  perf::Log("options", "explorer page saved changed=%d", changed);
  // The values just read become the new baseline, so a second Save without edits finds nothing to
  // write.
  values_ = n;
}

void ExplorerPage::OnShown(const vrellcore::Settings& scratch) {
  // The double-click action belongs to the settings being edited, which may have changed while
  // this page was not in front; the hint is rebuilt only when the action differs.
  if (scratch.values.MouseDoubleAction == viewerDoubleAction_) return;
  viewerDoubleAction_ = scratch.values.MouseDoubleAction;
  UpdateHint();
}

void ExplorerPage::Relocalize() {
  RelocalizeOwnRows();
  if (!window_) return;
  // The combo rows are built in code from translated texts, so they are filled again in the new
  // language, and the hint is built afresh after them.
  FillCombos();
  UpdateHint();
}

void ExplorerPage::UpdateFolderState() {
  // The folder field and its button can be used only while the fixed folder is chosen. The text
  // stays in the field when it is disabled, and Save still reads it.
  const bool fixed = Checked(window_, kStartFixed);
  EnableWindow(GetDlgItem(window_, kFolder), fixed);
  EnableWindow(GetDlgItem(window_, kFolderPick), fixed);
}

void ExplorerPage::UpdateHint() {
  std::wstring text;
  // Row 2 follows the viewer's mouse setting, so the hint names the action this means at present;
  // the other rows show the general hint.
  if (options::ComboSelection(window_, kImageDbl) == 2) {
    const int action =
        viewerDoubleAction_ >= 0 && viewerDoubleAction_ < options::kMouseActionCount ? viewerDoubleAction_ : 0;
    text = std::wstring(Lang("Options.Explorer.DblNowPrefix")) + L" " + Lang(options::kMouseActionKeys[action]) + L")";
  } else {
    text = Lang("Options.Explorer.DblHint");
  }
  SetDlgItemTextW(window_, kDblHint, text.c_str());
}

void ExplorerPage::PickStartFolder() {
  std::wstring folder;
  // The chosen folder goes only into the field; it reaches the registry when the page is saved.
  if (options::PickFolder(window_, Lang("Options.Explorer.StartFolderPick"), folder))
    SetDlgItemTextW(window_, kFolder, folder.c_str());
}

bool ExplorerPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND) return false;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // The control and its notification code must both match, as a combo also reports events such as
  // opening or losing focus; anything else is left to the caller.
  if ((id == kStartLast || id == kStartFixed) && code == BN_CLICKED) UpdateFolderState();
  else if (id == kFolderPick && code == BN_CLICKED) PickStartFolder();
  else if (id == kImageDbl && code == CBN_SELCHANGE) UpdateHint();
  else return false;
  result = 0;
  return true;
}

}  // namespace options
