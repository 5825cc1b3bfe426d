// The view page: the transparency background with its custom colour, the navigator map,
// zoom and rotation while turning pages, small images, the full-screen title, the EXIF panel,
// the control-bar slider and the film-strip layout.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/color_dialog.h"
#include "viewer/options/options_dialog.h"
#include "viewer/options/options_pages.h"
#include "viewer/options/page_helpers.h"

namespace options {

using foundation::Lang;

namespace {

constexpr int kDialog = 133;
// kCustomRow is the zero-based place of the custom colour in the list FillCombos builds;
// UpdateColorButton compares against it, so a reordered list needs a new value here.
constexpr int kTranspBg = 1042, kTranspColor = 1043, kCustomRow = 4;
constexpr int kNavMap = 1031, kKeepZoom = 1033, kKeepTransform = 1063, kUpscaleSmall = 1093, kMiniTitle = 1060;
constexpr int kExifScroll = 1061, kLiveScrub = 1062, kThumbPreview = 1087, kRememberViewMode = 1096;
constexpr int kFilmstripLayout = 1120, kLayoutHint = 1121;

using options::Checked;
using options::SetChecked;

}  // namespace

// The combo boxes are filled as soon as the dialog exists, because Load can select a row only once
// the rows are there. On failure nothing has been filled.
bool ViewPage::Create(HWND container, HINSTANCE instance, const RECT* area) {
  if (!CreatePageDialog(container, instance, area, kDialog)) return false;
  FillCombos();
  return true;
}

// The row order is part of the settings format: Save stores the row index itself. A new choice
// belongs at the end, and the limits 4 and 2 in Load and Save must grow with it.
void ViewPage::FillCombos() {
  using options::FillCombo;
  using options::LangTexts;
  FillCombo(GetDlgItem(window_, kTranspBg),
            LangTexts({L"Options.ImageProc.TranspChecker", L"Options.ImageProc.TranspWhite",
                       L"Options.ImageProc.TranspBlack", L"Options.ImageProc.TranspGray",
                       L"Options.ImageProc.TranspCustom"}));
  FillCombo(GetDlgItem(window_, kFilmstripLayout),
            LangTexts({L"Options.View.FilmstripLayoutA", L"Options.View.FilmstripLayoutB",
                       L"Options.View.FilmstripLayoutC"}));
}

// Copies the settings into the controls. The two Update calls come last because they read the
// combo rows selected above them.
void ViewPage::Load(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  // A stored value outside 0..4, such as 7, shows row 0, and the next Save then writes 0.
  options::SelectCombo(window_, kTranspBg, v.TransparencyBg >= 0 && v.TransparencyBg <= 4 ? v.TransparencyBg : 0);
  SetChecked(window_, kNavMap, v.ShowNavigatorMap);
  SetChecked(window_, kKeepZoom, v.KeepZoom);
  SetChecked(window_, kKeepTransform, v.KeepTransform);
  SetChecked(window_, kUpscaleSmall, v.FitUpscaleSmall);
  SetChecked(window_, kMiniTitle, v.MiniTitle);
  SetChecked(window_, kExifScroll, v.ExifPanelScroll);
  SetChecked(window_, kLiveScrub, v.SliderLiveScrub);
  SetChecked(window_, kThumbPreview, v.SliderThumbPreview);
  SetChecked(window_, kRememberViewMode, v.RememberViewMode);
  // The fallback here is the middle row: a stored 5 selects row 1, not row 0.
  options::SelectCombo(window_, kFilmstripLayout,
                       v.FilmstripLayout >= 0 && v.FilmstripLayout <= 2 ? v.FilmstripLayout : 1);
  // A COLORREF uses the low 24 bits, so the top byte is dropped: a stored -1 becomes 0xFFFFFF,
  // white.
  customColor_ = static_cast<std::uint32_t>(v.TransparencyColor) & 0xFFFFFF;
  // Windows sends no CBN_SELCHANGE for a row set by CB_SETCURSEL, so the dependent controls are
  // refreshed by hand.
  UpdateColorButton();
  UpdateLayoutHint();
}

void ViewPage::Save(vrellcore::Settings& settings) {
  auto& v = settings.values;
  // A result outside 0..4, such as -1 for no selection, leaves the stored value alone.
  if (const int r = options::ComboSelection(window_, kTranspBg); r >= 0 && r <= 4) v.TransparencyBg = r;
  v.TransparencyColor = static_cast<std::int32_t>(customColor_ & 0xFFFFFF);
  v.ShowNavigatorMap = Checked(window_, kNavMap);
  v.KeepZoom = Checked(window_, kKeepZoom);
  v.KeepTransform = Checked(window_, kKeepTransform);
  v.FitUpscaleSmall = Checked(window_, kUpscaleSmall);
  v.MiniTitle = Checked(window_, kMiniTitle);
  v.ExifPanelScroll = Checked(window_, kExifScroll);
  v.SliderLiveScrub = Checked(window_, kLiveScrub);
  v.SliderThumbPreview = Checked(window_, kThumbPreview);
  v.RememberViewMode = Checked(window_, kRememberViewMode);
  if (const int r = options::ComboSelection(window_, kFilmstripLayout); r >= 0 && r <= 2) {
    // Logged before the assignment, while the old layout can still be read from the settings.
    if (r != v.FilmstripLayout) perf::Log("options", "view filmstrip layout %d->%d", v.FilmstripLayout, r);
    v.FilmstripLayout = r;
  }
}

// Without a window there are no combos to refill. The hint follows FillCombos because it is looked
// up by the selected row.
void ViewPage::Relocalize() {
  RelocalizeOwnRows();
  if (!window_) return;
  FillCombos();
  UpdateLayoutHint();
}

// Judges by the row now shown, not by the saved setting, so the button follows the user's choice
// before Save.
void ViewPage::UpdateColorButton() {
  if (HWND button = GetDlgItem(window_, kTranspColor))
    EnableWindow(button, options::ComboSelection(window_, kTranspBg) == kCustomRow);
}

// kHints runs parallel to the rows of the layout combo. With no row selected the hint is cleared,
// and the range check also guards the array index.
void ViewPage::UpdateLayoutHint() {
  static constexpr const wchar_t* kHints[] = {L"Options.View.FilmstripLayoutHintA", L"Options.View.FilmstripLayoutHintB",
                                              L"Options.View.FilmstripLayoutHintC"};
  const int row = options::ComboSelection(window_, kFilmstripLayout);
  SetDlgItemTextW(window_, kLayoutHint, row >= 0 && row <= 2 ? Lang(kHints[row]) : L"");
}

// Changes just customColor_; the settings get the colour at the next Save. A cancelled dialog
// returns zero and leaves the old colour.
void ViewPage::PickColor() {
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = window_;
  cc.rgbResult = customColor_;
  // The dialog reads and writes 16 custom swatches through this pointer. Being a member, the array
  // keeps them for the next time the dialog is opened.
  cc.lpCustColors = customColors_;
  // CC_RGBINIT makes the dialog start from rgbResult, the current colour.
  cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  if (ChooseColorW(&cc)) customColor_ = cc.rgbResult & 0xFFFFFF;
}

// Returns true with a zero result for the three notifications it handles; other messages and
// commands return false and are left to the caller.
bool ViewPage::OnPageMessage(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  if (msg != WM_COMMAND) return false;
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kTranspColor && code == BN_CLICKED) PickColor();
  else if (id == kTranspBg && code == CBN_SELCHANGE) UpdateColorButton();
  else if (id == kFilmstripLayout && code == CBN_SELCHANGE) UpdateLayoutHint();
  else return false;
  result = 0;
  return true;
}

}  // namespace options
