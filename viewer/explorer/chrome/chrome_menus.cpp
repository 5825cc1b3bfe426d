// The frame's seven menu-bar popups, filled afresh each time one opens from the viewer's menu
// state and the chrome's snapshot, and the cell-size submenu they share with the view-style
// dropdown.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/menu.h"
#include "viewer/explorer/chrome/chrome_menus.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/frame/view_only_commands.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;
using foundation::Lang;
using views::MenuState;
using views::UiState;

namespace explorer {

// Steps 0 to 5 name the six sizes. Step 2 takes the CellSizeM text and gives it the suffix " (160
// " plus the unit text and ")".
std::wstring CellSizeLabel(int step) {
  static const int kSizes[] = {96, 128, 160, 192, 224, 256};
  static const char* const kKeys[] = {"Explorer.CellSizeXS", "Explorer.CellSizeS", "Explorer.CellSizeM",
                                      "Explorer.CellSizeL", "Explorer.CellSizeXL"};
  // The clamp keeps the index inside the six-entry table whatever step comes in.
  const int size = kSizes[std::clamp(step, 0, 5)];
  const char* key = (step >= 0 && step <= 4) ? kKeys[step] : "Explorer.CellSizeXXL";
  return std::wstring(Lang(key)) + L" (" + std::to_wstring(size) + L" " + Lang("Common.UnitPx") + L")";
}

int CellSizeStepOf(float cellDip) {
  static const int kSizes[] = {96, 128, 160, 192, 224, 256};
  int best = 0;
  // The strict comparison keeps the earlier size on a tie: 144 is 16 away from both 128 and 160,
  // so step 1 stays. Sizes beyond the table end at its edges, so 300 gives step 5 and 0 gives step
  // 0.
  for (int i = 1; i < 6; ++i)
    if (std::abs(cellDip - kSizes[i]) < std::abs(cellDip - kSizes[best])) best = i;
  return best;
}

namespace {

using cmdid::kExplorerFirst;

// Shorthand for entries whose label is a language key; labels composed at run time, such as
// CellSizeLabel's, go to views::AppendItem directly.
void Item(HMENU m, UINT id, const char* key, bool enabled, bool checked = false, const wchar_t* accel = nullptr) {
  views::AppendItem(m, id, Lang(key), {.enabled = enabled, .checked = checked}, accel);
}

void Separator(HMENU m) { AppendMenuW(m, MF_SEPARATOR, 0, nullptr); }

}  // namespace

void AppendSubmenuOrItem(HMENU menu, HMENU sub, UINT id, const wchar_t* label, bool enabled) {
  // `enabled` counts only for a real submenu. The item standing in for a missing one is gray
  // whatever the caller asked, and it holds the place so that the entries around it do not move.
  if (sub)
    views::AppendSubmenu(menu, sub, id, label, enabled);
  else
    views::AppendItem(menu, id, label, {.enabled = false}, nullptr);
}

// Gathers the viewer's facts and the chrome's snapshot once per menu, so that all items of one
// popup are decided from the same values.
MenuContext CurrentMenuContext(const MenuState& state) {
  ChromeState& c = Chrome();
  MenuContext m;
  m.f = host::ReadMenuFacts(state);
  // The snapshot is taken as cached, so it must be refreshed before a menu is filled;
  // OnInitMenuPopup does that just ahead of PrepareMenuPopup.
  m.s = c.snapshotCache;
  m.imageState = c.uiState != 0;
  const bool framed = c.app && *host::Link(*c.app).framed;
  // Without framing this is false and attachedImage is true, whatever state the frame itself
  // records.
  m.listFramed = framed && Frame().uiState == UiState::List;
  m.attachedImage = !framed || Frame().uiState == UiState::Image;
  const int sel = m.s.selectedFiles;
  // The image state judges by the viewer's list, the list state by the selection. With three plain
  // files selected and no file operation running, fileCmds is true but oneFile is false, so Cut
  // and Delete are live while Rename is grayed.
  m.fileCmds = m.imageState ? (m.f.listNonEmpty && !m.f.inContainer && !m.s.fileOpBusy)
                            : (sel > 0 && !m.s.selectedIsArchiveEntry && !m.s.archiveList && !m.s.fileOpBusy);
  m.oneFile = m.imageState ? m.fileCmds : (m.fileCmds && sel == 1);
  // One picture on its own: an image is shown and neither the grid nor the webtoon view is.
  const bool single = m.f.imageShown && !m.f.gridShown && !m.f.webtoonShown;
  // In the image state a grid can be printed as long as the list has entries. In the list state no
  // selection gives false, one file needs the single image shown, and two or more only need that
  // no file operation is running.
  if (m.imageState)
    m.printEnabled = m.f.gridShown ? m.f.listNonEmpty : single;
  else
    m.printEnabled = sel == 1 ? single : (sel < 2 ? false : !m.s.fileOpBusy);
  // An external editor needs just a non-empty list, otherwise the single image must be shown. The
  // list state also demands exactly one selected file.
  m.editEnabled = (m.f.externalEditor ? m.f.listNonEmpty : single) && (m.imageState || sel == 1);
  // editAccel stays empty without an external editor, and FillFileMenu tests for that before it
  // shows the shortcut.
  if (m.f.externalEditor) foundation::MenuAccel(static_cast<int>(cmdid::kEditImage), m.editAccel);
  return m;
}

// The Fill functions only append. PrepareMenuPopup empties the popup first; without that, a second
// call would double the entries.
void FillFileMenu(HMENU m, const MenuState& state) {
  const MenuContext x = CurrentMenuContext(state);
  Item(m, cmdid::kFileOpen, "Menu.FileOpen", true);
  Item(m, cmdid::kFolderOpen, "Menu.FolderOpen", true);
  bool hasItems = false;
  // BuildRecentMenu sets hasItems before it is read below. When no recent menu comes back the
  // entry is left out altogether, unlike the submenus that go through AppendSubmenuOrItem.
  if (HMENU recent = views::BuildRecentMenu(state, &hasItems))
    views::AppendSubmenu(m, recent, 39001, Lang("Menu.PopupRecent"), hasItems);
  Item(m, cmdid::kCloseImage, "Menu.CloseImage", x.f.listNonEmpty || x.f.imageShown);
  Separator(m);
  AppendSubmenuOrItem(m, views::BuildSaveMenu(state), 39020, Lang("Menu.PopupSaveAlbum"), x.f.listNonEmpty);
  Separator(m);
  Item(m, cmdid::kOpenLocation, "Menu.OpenLocation", x.f.listNonEmpty);
  // In the list state exactly one file must be selected. The shortcut is shown only when an
  // external editor is set and the edit command has a key.
  Item(m, cmdid::kOpenExternal, "Menu.OpenExternal", x.f.listNonEmpty && (x.imageState || x.s.selectedFiles == 1), false,
       x.f.externalEditor && !x.editAccel.empty() ? x.editAccel.c_str() : nullptr);
  Separator(m);
  Item(m, cmdid::kPrint, "Menu.Print", x.printEnabled);
  Item(m, cmdid::kConvertImage, "Menu.ConvertImage", x.f.listNonEmpty || x.f.imageShown);
  Separator(m);
  Item(m, cmdid::kExit, "Menu.Exit", true);
}

void FillEditMenu(HMENU m, const MenuState& state) {
  const MenuContext x = CurrentMenuContext(state);
  const ChromeSnapshot& s = x.s;
  Item(m, cmdid::kEditImage, "Menu.EditImage", x.editEnabled);
  Separator(m);
  HMENU copy = views::BuildCopyMenu(state);
  // The submenu is built from the viewer's menu state, so the list's selection is applied
  // afterwards by graying the entry in the finished menu.
  if (copy && !x.imageState && !x.fileCmds) EnableMenuItem(copy, cmdid::kCopyFile, MF_BYCOMMAND | MF_GRAYED);
  AppendSubmenuOrItem(m, copy, 39006, Lang("Menu.PopupCopyPaste"), true);
  Item(m, cmdid::kExplorerCut, "Explorer.CtxCut", x.fileCmds);
  // The folder tests apply to the list state only: there the paste needs a folder that is not
  // virtual. In the image state files on the clipboard and no running file operation are enough.
  Item(m, cmdid::kExplorerPasteFiles, "Explorer.PasteFiles",
       s.canPasteFiles && !s.fileOpBusy && (x.imageState || (s.hasFolder && !s.virtualFolder)));
  Separator(m);
  HMENU fileEdit = views::BuildFileEditMenu(state);
  // These three act on one file, so zero or several selected files gray them, while the submenu
  // itself still opens when the list has entries.
  if (fileEdit && !x.imageState && !x.oneFile)
    for (UINT id : {cmdid::kFileRename, cmdid::kEditDate, cmdid::kEditGps}) EnableMenuItem(fileEdit, id, MF_BYCOMMAND | MF_GRAYED);
  AppendSubmenuOrItem(m, fileEdit, 39011, Lang("Common.Edit"), x.f.listNonEmpty);
  HMENU rating = views::BuildRatingMenu(state);
  // The loop relies on the rating ids being consecutive from kRatingNone to kRatingReject; a
  // command numbered between them would be grayed as well.
  if (rating && !x.imageState && !x.oneFile)
    for (UINT id = cmdid::kRatingNone; id <= cmdid::kRatingReject; ++id) EnableMenuItem(rating, id, MF_BYCOMMAND | MF_GRAYED);
  AppendSubmenuOrItem(m, rating, 39016, Lang("Menu.Rating"), true);
  Separator(m);
  Item(m, cmdid::kFileDelete, "Menu.FileDelete", x.fileCmds);
  // Does not depend on the selection, only on there being something to undo and no file operation
  // running.
  Item(m, cmdid::kUndoDelete, "Hotkey.UndoDelete", x.f.undoAvailable && !s.fileOpBusy);
  Separator(m);
  Item(m, cmdid::kExplorerSelectAll, "Explorer.MenuSelectAll", !x.imageState && x.f.listNonEmpty);
  Item(m, cmdid::kExplorerNewFolder, "Explorer.CtxNewFolder",
       !x.imageState && s.hasFolder && !s.virtualFolder && !x.f.inContainer && !s.archiveList);
}

// The caller owns the returned menu until it is appended as a submenu; from then on it goes away
// with its parent's item.
HMENU BuildCellSizeMenu(bool enabled) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const int current = std::clamp(CellSizeStepOf(explorer::Pane().gridCellDip), 0, 5);
  // The six command ids follow one another from kExplorerCellSize0, so the step is the offset: 160
  // is step 2 and kExplorerCellSize0 + 2.
  for (int step = 0; step < 6; ++step)
    views::AppendItem(m, cmdid::kExplorerCellSize0 + static_cast<UINT>(step), CellSizeLabel(step).c_str(),
                      {.enabled = enabled, .checked = step == current}, nullptr);
  Separator(m);
  const std::wstring wheel = Lang("Explorer.CellSizeWheel");
  const std::wstring up = wheel + L"\u2191", down = wheel + L"\u2193";
  // The two step commands gray out at the ends: at step 5 (256) Larger is gray, at step 0 (96)
  // Smaller is, and between them both follow `enabled`.
  views::AppendItem(m, cmdid::kExplorerCellLarger, Lang("Explorer.CellLarger"), {.enabled = enabled && current < 5},
                    up.c_str());
  views::AppendItem(m, cmdid::kExplorerCellSmaller, Lang("Explorer.CellSmaller"), {.enabled = enabled && current > 0},
                    down.c_str());
  return m;
}

void FillViewMenu(HMENU m, const MenuState& state) {
  const MenuContext x = CurrentMenuContext(state);
  const ChromeState& c = Chrome();
  const ChromeSnapshot& s = x.s;
  const bool list = !x.imageState;
  Item(m, cmdid::kListView, "Menu.ListView", true, list);
  Item(m, cmdid::kExplorerViewImage, "Explorer.ViewImage", x.f.imageShown || x.f.listNonEmpty, x.imageState, L"Enter");
  Item(m, cmdid::kFullscreen, "Menu.Fullscreen", true, x.f.fullscreen);
  Separator(m);
  Item(m, cmdid::kExplorerToolThumbs, "Explorer.ToolThumbs", list, s.viewMode == 0);
  Item(m, cmdid::kExplorerToolDetails, "Explorer.ToolDetails", list, s.viewMode == 1);
  Item(m, cmdid::kExplorerToolList, "Explorer.ToolList", list, s.viewMode == 2);
  // Cell sizes are offered only for the thumbnail view of the list state; elsewhere the submenu
  // and its entries are disabled.
  const bool cells = list && s.viewMode == 0;
  AppendSubmenuOrItem(m, BuildCellSizeMenu(cells), 39028, Lang("Explorer.CellSize"), cells);
  // The tree's visibility is kept separately for the two states, so the check mark must come from
  // the one now showing.
  const bool treeChecked = x.imageState ? explorer::Pane().treeInImage : s.treeShown;
  views::AppendCheckItem(m, cmdid::kExplorerTreePane, Lang("Explorer.TreePane"),
                         {.enabled = !x.f.fullscreen, .checked = treeChecked});
  views::AppendCheckItem(m, cmdid::kExplorerPreviewPane, Lang("Explorer.PreviewPane"),
                         {.enabled = list, .checked = s.previewShown});
  Separator(m);
  const auto playlists = views::LoadPlaylistEntries();
  const std::wstring viewLabel = views::ViewModeMenuLabel(state);
  AppendSubmenuOrItem(m, views::BuildViewMenu(state, playlists, true), 39002, viewLabel.c_str(), true);
  // A framed viewer whose frame shows the list grays zoom and rotation even while an image is
  // loaded.
  const bool onImage = x.f.imageShown && x.attachedImage;
  AppendSubmenuOrItem(m, views::BuildZoomMenu(state), 39004, Lang("Menu.PopupZoom"), onImage);
  AppendSubmenuOrItem(m, views::BuildRotateMenu(state), 39005, Lang("Menu.PopupRotate"), onImage);
  Item(m, cmdid::kViewReset, "Menu.ViewReset", x.f.imageShown);
  // The text is shared with an options label, so trailing colons and spaces are cut off: "Name: "
  // would become "Name".
  std::wstring interp = Lang("Options.ImageProc.InterpLabel");
  while (!interp.empty() && (interp.back() == L':' || interp.back() == L' ')) interp.pop_back();
  AppendSubmenuOrItem(m, views::BuildInterpolationMenu(state), 39018, interp.c_str(), true);
  const std::wstring hdrLabel = views::HdrOutputMenuLabel(state);
  AppendSubmenuOrItem(m, views::BuildHdrMenu(state), 39009, hdrLabel.c_str(), true);
  Separator(m);
  Item(m, cmdid::kViewExif, "Menu.ViewExif", true, x.f.exifPanel);
  views::AppendCheckItem(m, cmdid::kAdjustPanel, Lang("Menu.AdjustPanel"), {.checked = x.f.adjustPanel});
  AppendSubmenuOrItem(m, views::BuildSortMenu(state), 39007, Lang("Menu.PopupSort"), true);
  Separator(m);
  if (HMENU theme = CreatePopupMenu()) {
    // High contrast grays all three choices, but the check mark still shows the stored one. Dark
    // and System also need an OS that can show dark colours.
    const bool hc = c.palette.highContrast;
    Item(theme, cmdid::kExplorerThemeLight, "Explorer.ThemeLight", !hc, c.colorTheme == 0);
    Item(theme, cmdid::kExplorerThemeDark, "Explorer.ThemeDark", !hc && c.darkCapableOs, c.colorTheme == 1);
    Item(theme, cmdid::kExplorerThemeSystem, "Explorer.ThemeSystem", !hc && c.darkCapableOs, c.colorTheme == 2);
    views::AppendSubmenu(m, theme, 39025, Lang("Explorer.ColorTheme"), true);
  } else {
    Item(m, 39025, "Explorer.ColorTheme", false);
  }
  // The check follows toolbarLabels, a separate field from labelsShown, which picks the icon set.
  views::AppendToggleItem(m, cmdid::kExplorerToolbarLabels, Lang("Explorer.ToolbarLabels"),
                          {.checked = c.toolbarLabels});
  Item(m, cmdid::kExplorerRefresh, "Explorer.MenuRefresh", list && s.hasFolder);
}

void FillGoMenu(HMENU m, const MenuState& state) {
  const MenuContext x = CurrentMenuContext(state);
  const explorer::PaneState& p = explorer::Pane();
  // The pane must be initialised before its history counts; until then all three navigation
  // commands are gray.
  const bool list = !x.imageState && p.inited;
  views::AppendNavigationItems(m, state);
  Separator(m);
  Item(m, cmdid::kExplorerNavBack, "Explorer.NavBack", list && p.histPos > 0, false, L"Alt+\u2190");
  // With three history entries and histPos 2, 2 + 1 < 3 fails, so Forward is gray and Back is
  // live. The cast keeps the comparison signed.
  Item(m, cmdid::kExplorerNavForward, "Explorer.NavForward", list && p.histPos + 1 < static_cast<int>(p.history.size()),
       false, L"Alt+\u2192");
  Item(m, cmdid::kExplorerNavUp, "Explorer.NavUp", list && explorer::CanGoUp(), false, L"Backspace");
  Separator(m);
  AppendSubmenuOrItem(m, views::BuildBookmarkMenu(state), 39013, Lang("Menu.PopupBookmark"), true);
  AppendSubmenuOrItem(m, views::BuildPlaylistMenu(state, views::LoadPlaylistEntries()), 39023,
                      Lang("Playlist.TreeRoot"), true);
}

void FillToolsMenu(HMENU m, const MenuState& state, AppContext& app) {
  const MenuContext x = CurrentMenuContext(state);
  const char* slideKey = x.f.slideshowRunning ? "Menu.PopupSlideshowRunning" : "Menu.PopupSlideshow";
  AppendSubmenuOrItem(m, views::BuildSlideshowMenu(state), 39003, Lang(slideKey), true);
  AppendSubmenuOrItem(m, views::BuildAnimationMenu(state), 39014, Lang("Menu.PopupAnim"),
                      x.f.animationLoaded && !x.f.gridIsTarget && x.attachedImage);
  Separator(m);
  std::wstring accel;
  foundation::MenuAccel(static_cast<int>(cmdid::kRegionSearch), accel);
  // A bound key is put before the mouse gesture, as in "F8, Ctrl+" and the drag text; with no key
  // the text begins at "Ctrl+".
  if (!accel.empty()) accel += L", ";
  accel += L"Ctrl+";
  accel += Lang("Menu.AccelDrag");
  Item(m, cmdid::kRegionSearch, "Menu.RegionSearch", x.f.imageShown && !x.f.gridIsTarget, false, accel.c_str());
  views::AppendCheckItem(m, cmdid::kTextLayer, Lang("Menu.TextLayer"),
                         {.enabled = x.f.imageShown, .checked = x.f.textLayer});
  views::AppendCheckItem(m, cmdid::kColorPicker, Lang("Menu.ColorPicker"),
                         {.enabled = x.f.imageShown, .checked = x.f.colorPicker});
  Item(m, cmdid::kMetaInfo, "Options.Mouse.ActMetaInfo", x.f.imageShown && !x.f.gridIsTarget);
  AppendSubmenuOrItem(m, host::BuildGpsMenu(app), 39024, Lang("Explorer.MenuGpsMap"), true);
  Separator(m);
  views::AppendCheckItem(m, cmdid::kGridView, Lang("Menu.GridView"),
                         {.enabled = x.f.listNonEmpty && !x.f.webtoonShown, .checked = x.f.gridShown});
  Separator(m);
  AppendSubmenuOrItem(m, views::BuildUiModeMenu(state), 39029, Lang("Menu.PopupUiMode"), !x.f.hostMode);
  Item(m, cmdid::kOptions, "Menu.Options", true);
}

void PrepareMenuPopup(unsigned popupIndex, const MenuState& state, AppContext* app) {
  ChromeState& c = Chrome();
  // The index is unsigned, so a negative value converted to it is refused here too.
  if (popupIndex >= 7) return;
  HMENU m = c.popups[popupIndex];
  // The popup is emptied and refilled in place, because the menu bar holds this handle.
  if (!m || !IsMenu(m)) return;
  while (GetMenuItemCount(m) > 0) DeleteMenu(m, 0, MF_BYPOSITION);
  switch (popupIndex) {
    case 0: FillFileMenu(m, state); break;
    case 1: FillEditMenu(m, state); break;
    case 2: FillViewMenu(m, state); break;
    case 3: FillGoMenu(m, state); break;
    case 4:
      if (c.app) explorer::FillFavouritesMenu(m);
      break;
    case 5:
      // The caller's context wins over the chrome's own; with neither, the popup stays empty.
      if (app || c.app) FillToolsMenu(m, state, app ? *app : *c.app);
      break;
    // Index 6 is the only one that gets here, since larger ones were refused above.
    default:
      Item(m, cmdid::kExplorerHelpHotkeys, "Explorer.HelpHotkeys", false);
      Item(m, cmdid::kCheckUpdate, "Menu.CheckUpdate", true);
      Item(m, cmdid::kAbout, "Menu.About", true);
      break;
  }
  const bool framed = c.app && *host::Link(*c.app).framed;
  // This pass must follow the filling, because it overrides the enabled states chosen there for a
  // framed viewer whose frame shows the list.
  if (!framed || Frame().uiState != UiState::List) return;
  int grayed = 0;
  for (unsigned id : kViewOnlyCommands) {
    // GetMenuState returns 0xFFFFFFFF for an id the menu does not hold, so only entries really
    // present are counted. The lookup by command also reaches into submenus.
    if (GetMenuState(m, id, MF_BYCOMMAND) == 0xFFFFFFFFu) continue;
    EnableMenuItem(m, id, MF_BYCOMMAND | MF_GRAYED);
    ++grayed;
  }
  if (grayed > 0) perf::Log("uimode", "list menu popup=%d view-only grayed=%d", static_cast<int>(popupIndex), grayed);
}

}  // namespace explorer
