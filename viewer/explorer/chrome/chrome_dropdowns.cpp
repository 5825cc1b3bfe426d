// The menus the toolbar buttons open: whole dropdowns on any click, split buttons from their
// arrow, and the "more" menu of the buttons that did not fit followed by the file commands.
// Each is built from a menu state captured for it and shown under its button, pressed while
// it is open.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/menu.h"
#include "platform/window/toolbar.h"
#include "viewer/explorer/chrome/chrome_menus.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;
using foundation::Lang;
using views::MenuState;

namespace explorer {
namespace {

// Control enters at ShowToolbarDropdown, which captures one MenuState, refreshes the chrome
// snapshot and lets BuildDropdownMenu pick a builder by command id. TrackToolbarMenu then takes
// the finished menu, shows it under its button and sends the pick to the frame as WM_COMMAND.
// BuildOverflowMenu goes back through BuildDropdownMenu, so a dropdown button that did not fit
// appears as a submenu with the same content. The builders read the captured state and the shared
// Chrome() state, so both must be current before a menu is built.
constexpr int kAddressHistory = static_cast<int>(cmdid::kExplorerFirst) + 10;
// TrackToolbarMenu treats this id specially: it logs opening and closing, and TestPickFromMenu may
// answer in place of the user.
constexpr int kUiModeMenu = 39029;

void Separator(HMENU m) { AppendMenuW(m, MF_SEPARATOR, 0, nullptr); }

// Takes a language key, not a finished label; text that is already wide goes to views::AppendItem
// directly, as in the overflow loop.
void Item(HMENU m, UINT id, const char* key, bool enabled, bool checked = false, const wchar_t* accel = nullptr) {
  views::AppendItem(m, id, Lang(key), {.enabled = enabled, .checked = checked}, accel);
}

// The shared rating item of the "more" menu, its label carrying the current stars.
void AppendRatingItem(HMENU m, const MenuState& state, const MenuContext& x) {
  HMENU rating = views::BuildRatingMenu(state);
  // Outside the image state and without oneFile the choices are greyed, but the submenu itself
  // stays enabled and can be opened. The loop relies on the ids from kRatingNone to kRatingReject
  // being consecutive.
  if (rating && !x.imageState && !x.oneFile)
    for (UINT id = cmdid::kRatingNone; id <= cmdid::kRatingReject; ++id) EnableMenuItem(rating, id, MF_BYCOMMAND | MF_GRAYED);
  std::wstring label = Lang("Menu.Rating");
  // A rating of 3 appends three stars in brackets, and 7 is capped at five. The test for more than
  // 0 also keeps a negative rating from turning into a huge size_t length.
  if (x.f.rating > 0) label += L" (" + std::wstring(static_cast<size_t>(std::min(x.f.rating, 5)), L'\u2605') + L")";
  AppendSubmenuOrItem(m, rating, 39016, label.c_str(), true);
}

// In the image state a non-empty list is enough; otherwise exactly one file must be selected, so 0
// or 2 grey the item. The separator is part of the group, and callers add none after it.
void AppendBookmarkItem(HMENU m, const MenuContext& x) {
  views::AppendCheckItem(
      m, cmdid::kBookmarkAdd, Lang("Menu.PopupBookmark"),
      {.enabled = x.f.listNonEmpty && (x.imageState || x.s.selectedFiles == 1), .checked = x.f.bookmarked});
  Separator(m);
}

}  // namespace

// The caller owns the returned menu. Null means only that CreatePopupMenu failed; facts that do
// not hold grey their items instead of removing them.
HMENU BuildInfoMenu(AppContext& app, const MenuState& state) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const host::MenuFacts f = host::ReadMenuFacts(state);
  Item(m, cmdid::kViewExif, "Menu.ViewExif", true, f.exifPanel);
  AppendSubmenuOrItem(m, host::BuildGpsMenu(app), 39024, Lang("Explorer.MenuGpsMap"), true);
  views::AppendCheckItem(m, cmdid::kTextLayer, Lang("Menu.TextLayer"),
                         {.enabled = f.imageShown, .checked = f.textLayer});
  Separator(m);
  Item(m, cmdid::kEditGps, "Menu.EditGps", f.listNonEmpty && f.metadataEditable);
  return m;
}

HMENU BuildViewStyleMenu(const MenuState& state) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const host::MenuFacts f = host::ReadMenuFacts(state);
  const explorer::PaneState& p = explorer::Pane();
  // The mode comes from the live pane, not from the captured state: 0, 1 and 2 check thumbs,
  // details and list. Only mode 0 enables the cell size submenu.
  const int v = p.viewMode;
  Item(m, cmdid::kExplorerToolThumbs, "Explorer.ToolThumbs", true, v == 0);
  Item(m, cmdid::kExplorerToolDetails, "Explorer.ToolDetails", true, v == 1);
  Item(m, cmdid::kExplorerToolList, "Explorer.ToolList", true, v == 2);
  AppendSubmenuOrItem(m, BuildCellSizeMenu(v == 0), 39028, Lang("Explorer.CellSize"), v == 0);
  Separator(m);
  views::AppendCheckItem(m, cmdid::kExplorerTreePane, Lang("Explorer.TreePane"),
                         {.enabled = !f.fullscreen, .checked = p.treePane});
  views::AppendCheckItem(m, cmdid::kExplorerPreviewPane, Lang("Explorer.PreviewPane"), {.checked = p.previewPane});
  Separator(m);
  // Reads the cached snapshot, so CaptureChromeSnapshot must have run before this builder;
  // ShowToolbarDropdown does that just before building.
  Item(m, cmdid::kExplorerRefresh, "Explorer.MenuRefresh", Chrome().snapshotCache.hasFolder);
  return m;
}

HMENU BuildOverflowMenu(AppContext& app, const MenuState& state) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  ChromeState& c = Chrome();
  const MenuContext x = CurrentMenuContext(state);
  const bool listState = c.uiState == 0;
  const MainToolbar& tb = listState ? c.listToolbar : c.imageToolbar;
  bool any = false;
  // Walks the toolbar's table and not its overflow list, so the rows keep the table's order. A
  // toolbar without a table adds no rows.
  for (size_t i = 0; tb.table && i < tb.count; ++i) {
    const ToolbarButtonDef& row = tb.table[i];
    if (row.flags & kSeparator) continue;
    if (std::find(tb.overflow.begin(), tb.overflow.end(), row.commandId) == tb.overflow.end()) continue;
    const std::wstring label = ButtonLabel(row);
    // The real button is asked for its state, so the menu row agrees with the toolbar. Without a
    // window both answers are false and the row is greyed.
    const bool enabled = tb.window && SendMessageW(tb.window, TB_ISBUTTONENABLED, static_cast<WPARAM>(row.commandId), 0) != 0;
    const bool checked = tb.window && SendMessageW(tb.window, TB_ISBUTTONCHECKED, static_cast<WPARAM>(row.commandId), 0) != 0;
    const UINT id = static_cast<UINT>(row.commandId);
    if (row.flags & (kWholeDropdown | kSplitButton))
      AppendSubmenuOrItem(m, BuildDropdownMenu(row.commandId, app, state), id, label.c_str(), enabled);
    else if (row.flags & kCheckButton)
      views::AppendCheckItem(m, id, label.c_str(), {.enabled = enabled, .checked = checked});
    else
      views::AppendItem(m, id, label.c_str(), {.enabled = enabled, .checked = checked}, nullptr);
    any = true;
  }
  // Added only after at least one button row, so the menu does not begin with a separator.
  if (any) Separator(m);
  const ChromeSnapshot& s = x.s;
  if (listState) {
    Item(m, cmdid::kEditImage, "Menu.EditImage", x.editEnabled);
    Item(m, cmdid::kConvertImage, "Menu.ConvertImage", x.f.listNonEmpty || x.f.imageShown);
    Item(m, cmdid::kPrint, "Menu.Print", x.printEnabled);
    Separator(m);
    AppendRatingItem(m, state, x);
    AppendBookmarkItem(m, x);
    // New folders need a real directory: a virtual folder, a container or an archive listing greys
    // the item.
    Item(m, cmdid::kExplorerNewFolder, "Explorer.CtxNewFolder",
         s.hasFolder && !s.virtualFolder && !x.f.inContainer && !s.archiveList);
    Item(m, cmdid::kExplorerSelectAll, "Explorer.MenuSelectAll", x.f.listNonEmpty);
    Separator(m);
    Item(m, cmdid::kOpenLocation, "Menu.OpenLocation", x.f.listNonEmpty);
    Item(m, cmdid::kExplorerProperties, "Explorer.CtxProperties", s.selectedFiles > 0 && !s.selectedIsArchiveEntry, false,
         L"Alt+Enter");
  } else {
    AppendRatingItem(m, state, x);
    AppendBookmarkItem(m, x);
    AppendSubmenuOrItem(m, views::BuildSaveMenu(state), 39020, Lang("Menu.PopupSaveAlbum"), x.f.listNonEmpty);
    Item(m, cmdid::kPrint, "Menu.Print", x.printEnabled);
    Item(m, cmdid::kEditImage, "Menu.EditImage", x.editEnabled);
    Separator(m);
    Item(m, cmdid::kOpenLocation, "Menu.OpenLocation", x.f.listNonEmpty);
    // The key text appears only when an external editor is set and has an accelerator; the item's
    // enabled state depends on the list alone.
    Item(m, cmdid::kOpenExternal, "Menu.OpenExternal", x.f.listNonEmpty, false,
         x.f.externalEditor && !x.editAccel.empty() ? x.editAccel.c_str() : nullptr);
  }
  Separator(m);
  // The check shows the user's setting, toolbarLabels, which can differ from labelsShown, the
  // labels in effect.
  views::AppendCheckItem(m, cmdid::kExplorerToolbarLabels, Lang("Explorer.ToolbarLabels"),
                         {.checked = c.toolbarLabels});
  return m;
}

// An id without a builder gives null, which ShowToolbarDropdown logs and reports as 0.
HMENU BuildDropdownMenu(int commandId, AppContext& app, const MenuState& state) {
  switch (commandId) {
    case 39002:
      return views::BuildViewMenu(state, views::LoadPlaylistEntries(), true);
    case 39003:
      return views::BuildSlideshowMenu(state);
    case 39006:
      return views::BuildCopyMenu(state);
    case 39007:
      return views::BuildSortMenu(state);
    case 39016:
      return views::BuildRatingMenu(state);
    case 39020:
      return views::BuildSaveMenu(state);
    case 39024: return host::BuildGpsMenu(app);
    case 39026: return BuildViewStyleMenu(state);
    case 39027: return BuildInfoMenu(app, state);
    case kUiModeMenu:
      return views::BuildUiModeMenu(state);
    default:
      if (commandId == static_cast<int>(cmdid::kExplorerToolbarDropdown)) return BuildOverflowMenu(app, state);
      return nullptr;
  }
}

// Takes over the menu: the caller must not use the handle afterwards, and ShowToolbarDropdown only
// tests it for null.
void TrackToolbarMenu(HWND toolbar, int commandId, HMENU menu, AppContext& app) {
  ChromeState& c = Chrome();
  if (!menu) return;
  RECT r{};
  // TB_GETRECT looks the button up by command id and answers in toolbar coordinates. A button with
  // left 40 and bottom 32, in a toolbar whose client origin is at 100,200 on the screen, puts the
  // menu at 140,232.
  if (toolbar) SendMessageW(toolbar, TB_GETRECT, static_cast<WPARAM>(commandId), reinterpret_cast<LPARAM>(&r));
  POINT anchor{r.left, r.bottom};
  if (toolbar) ClientToScreen(toolbar, &anchor);
  unsigned pick = 0;
  bool picked = false;
  if (commandId == kUiModeMenu) {
    perf::Log("uimode", "mode menu open source=toolbar framed=%d", *host::Link(app).framed ? 1 : 0);
    // With a test pick no menu is shown and the button is never pressed.
    if (host::TestPickFromMenu(menu, "toolbar", anchor, &pick)) {
      DestroyMenu(menu);
      perf::Log("uimode", "mode menu closed source=toolbar sel=%u", pick);
      picked = true;
    }
  }
  if (!picked) {
    if (toolbar) SendMessageW(toolbar, TB_PRESSBUTTON, static_cast<WPARAM>(commandId), TRUE);
    c.inToolbarMenu = true;
    if (!c.palette.dark || c.palette.highContrast) {
      // TPM_RETURNCMD makes the call return the chosen id, or 0 when dismissed, instead of sending
      // the command itself; hence the WM_COMMAND at the end. High contrast takes this system menu
      // even with a dark palette.
      pick = static_cast<unsigned>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, anchor.x, anchor.y, 0, c.frame, nullptr));
      DestroyMenu(menu);
    } else {
      pick = views::Track(c.frame, menu, anchor.x, anchor.y);
    }
    c.inToolbarMenu = false;
    // Messages are dispatched while the menu is open, so the toolbar may be gone by now.
    if (toolbar && IsWindow(toolbar)) SendMessageW(toolbar, TB_PRESSBUTTON, static_cast<WPARAM>(commandId), FALSE);
    if (commandId == kUiModeMenu) perf::Log("uimode", "mode menu closed source=toolbar sel=%u", pick);
  }
  // Sent after the button is released and inToolbarMenu is cleared, so the command runs with the
  // menu state already undone.
  if (pick != 0 && c.frame) SendMessageW(c.frame, WM_COMMAND, LOWORD(pick), 0);
}

// Returns 1 when a menu was built, even if the user dismissed it. A missing frame or context, a
// failed capture and the address history all return 0.
int ShowToolbarDropdown(HWND toolbar, unsigned commandId, AppContext* app) {
  ChromeState& c = Chrome();
  AppContext* ctx = app ? app : c.app;
  if (!c.frame || !ctx) return 0;
  const int id = static_cast<int>(commandId);
  if (!toolbar) toolbar = id == kAddressHistory ? c.navToolbar : c.currentToolbar;
  // The history menu needs no MenuState, so it branches off before the capture and there is
  // nothing to free.
  if (id == kAddressHistory) {
    explorer::ShowHistoryMenu(*ctx, toolbar, id);
    return 0;
  }
  MenuState* state = host::CaptureMenuState(*ctx);
  if (!state) return 0;
  c.snapshotCache = CaptureChromeSnapshot(*ctx);
  c.snapshotValid = true;
  HMENU menu = BuildDropdownMenu(id, *ctx, *state);
  if (menu) {
    perf::Log("uimode", "dropdown id=%d", id);
    TrackToolbarMenu(toolbar, id, menu, *ctx);
  } else {
    perf::Log("uimode", "dropdown id=%d has nothing to show", id);
  }
  // The state outlives both the menu and the command that was picked, because SendMessageW returns
  // only after the frame has handled it.
  host::FreeMenuState(state);
  return menu ? 1 : 0;
}

}  // namespace explorer
