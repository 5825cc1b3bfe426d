// The tile view's two dark popups: the context menu of the right button, whose choice goes to
// the browser's command handler, and the sort menu behind the header's sort chip, whose
// choice goes through the frame to the viewer's dispatcher (sorting belongs to the viewer's list, which the
// browser follows).
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_commands.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/views/menu_text.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

using views::EscapeAmpersands;

namespace {

// Both menus are built anew from the browser's current state at each opening, shown through
// TrackAt, and acted on only when the returned id is not 0. A right click settles the selection
// before ShowContextMenu runs, because that selection decides which items are enabled. Building
// the Add-to submenu also refills addToNames, which ties the submenu's ids to playlist names.
constexpr std::size_t kAddToMax = 32;

// A browser menu text carries its shortcut after a tab; the menu shows it right-aligned.
void Item(HMENU m, int id, const char* key, bool enabled, bool checked = false) {
  const std::wstring text = Lang(key);
  const std::size_t tab = text.find(L'\t');
  // Without a tab, substr(0, npos) is the whole text. The shortcut needs its own case because npos
  // + 1 wraps to 0 and would repeat the label. "Open\tEnter" splits into "Open" and "Enter".
  const std::wstring label = text.substr(0, tab);
  const std::wstring shortcut = tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1);
  views::AppendItem(m, static_cast<UINT>(id), label.c_str(), {.enabled = enabled, .checked = checked},
                    shortcut.c_str());
}

void Separator(HMENU m) { AppendMenuW(m, MF_SEPARATOR, 0, nullptr); }

// The Add-to submenu: the first 32 playlists of the store, a separator, a new playlist.
HMENU AddToMenu(BrowserWindow& b) {
  HMENU sub = CreatePopupMenu();
  if (!sub) return nullptr;
  // Index i in this list belongs to the id kAddToFirst + i, so the third playlist is entry 2 under
  // kAddToFirst + 2. Names left from an earlier opening would shift that pairing.
  b.addToNames.clear();
  const std::vector<foundation::playlistdb::Playlist> all = foundation::playlistdb::LoadAll();
  for (std::size_t i = 0; i < all.size() && i < kAddToMax; ++i) {
    b.addToNames.push_back(all[i].name);
    // Only the menu text is escaped, as a menu reads a single ampersand as an access key mark;
    // addToNames keeps the name as stored.
    const std::wstring label = EscapeAmpersands(all[i].name);
    views::AppendItem(sub, static_cast<UINT>(browser::kAddToFirst + static_cast<int>(i)), label.c_str(), {}, L"");
  }
  if (!b.addToNames.empty()) Separator(sub);
  Item(sub, browser::kAddToNew, "Playlist.NewList", true);
  return sub;
}

// One path with "::" is enough, so a single archive entry grays Delete for the whole selection.
// The indices must be those of the viewer's file list, not playlist items.
bool HasArchiveEntry(AppContext& ctx, const std::vector<int>& selected) {
  for (int i : selected)
    if (browser::host::Files(ctx).PathAt(static_cast<std::uint64_t>(i)).find(L"::") != std::wstring::npos) return true;
  return false;
}

// Takes a point in the tile view's client pixels and converts it, since a popup is placed in
// screen pixels.
UINT TrackAt(AppContext& ctx, HMENU menu, int x, int y) {
  POINT p{x, y};
  ClientToScreen(browser::host::Browser(ctx).viewWnd, &p);
  return views::Track(browser::host::Browser(ctx).frameWnd, menu, p.x, p.y);
}

}  // namespace

void BrowserWindow::OnViewRightClick(AppContext& ctx, int x, int y) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd || !b.viewWnd) return;
  const float s = static_cast<float>(b.dpi) / 96.0f;
  // The top 40 DIP have no context menu: at 144 DPI s is 1.5, so a click with y below 60 is
  // ignored.
  if (static_cast<float>(y) < 40 * s) return;
  if (b.filterFocused) {
    b.filterFocused = false;
    InvalidateRect(b.viewWnd, nullptr, FALSE);
    perf::Log("browser", "filter-focus %d", 0);
  }
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  const int tile = BrowserWindow::TileAtPoint(ctx, l, x, y);
  const int f = tile >= 0 ? BrowserWindow::FileIndexOfTile(ctx, tile) : -1;
  // A click on a file inside the multi-selection keeps it, so the command reaches all of them;
  // another file replaces it. With files 2 and 5 selected, clicking 5 keeps both and clicking 7
  // leaves only 7.
  if (f >= 0 && !b.multiSelection.count(f)) {
    b.multiSelection.clear();
    b.selectedIndex = f;
    b.focusedFolderTile = -1;
    BrowserWindow::UpdateTitle(ctx);
    InvalidateRect(b.viewWnd, nullptr, FALSE);
  }
  // Over a folder tile the selection is a file the user is not pointing at: the commands on
  // the selected files are not offered then.
  BrowserWindow::ShowContextMenu(ctx, x, y, tile >= 0 && BrowserWindow::FolderTileAt(ctx, tile) != nullptr);
}

void BrowserWindow::ShowContextMenu(AppContext& ctx, int x, int y, bool overFolder) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd || !b.viewWnd) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const std::vector<int> selected = BrowserWindow::SelectedIndices(ctx);
  bool print = false;
  if (b.playlistView) {
    Item(menu, browser::kRemoveItems, "Playlist.RemoveItem", !selected.empty());
    Item(menu, browser::kCleanBroken, "Playlist.CleanBroken", !b.playlistItems.empty());
    Separator(menu);
    Item(menu, browser::kTreeToggle, "Browser.TreeToggle", true, b.treeVisible);
  } else {
    const bool any = !selected.empty() && !overFolder;
    // Printing also needs a main window that accepts input, which it does not while disabled
    // behind a modal dialog.
    print = any && browser::host::MainWindow(ctx) && IsWindowEnabled(browser::host::MainWindow(ctx));
    Item(menu, browser::kDelete, "Menu.FileDelete", any && !HasArchiveEntry(ctx, selected));
    Item(menu, browser::kConvert, "Browser.CtxConvert", any);
    Item(menu, browser::kPrint, "Menu.Print", print);
    Separator(menu);
    Item(menu, browser::kAlbum1, "Browser.CtxAlbum1", any);
    Item(menu, browser::kAlbum2, "Browser.CtxAlbum2", any);
    if (HMENU sub = AddToMenu(b)) views::AppendSubmenu(menu, sub, browser::kAddToMenu, Lang("Playlist.AddTo"), any);
    Separator(menu);
    // With three entries and historyPos 1, both directions are open; at 2, 3 < 3 fails and only
    // back remains. At -1 neither is enabled.
    const bool canForward = b.historyPos >= 0 && b.historyPos + 1 < static_cast<int>(b.history.size());
    Item(menu, browser::kBack, "Browser.NavBack", b.historyPos > 0);
    Item(menu, browser::kForward, "Browser.NavForward", canForward);
    Item(menu, browser::kUp, "Browser.NavUp", !b.upTarget.empty());
    Item(menu, browser::kRefresh, "Browser.Refresh", true);
    Separator(menu);
    Item(menu, browser::kTreeToggle, "Browser.TreeToggle", true, b.treeVisible);
  }
  const UINT chosen = TrackAt(ctx, menu, x, y);
  perf::Log("browser", "ctx-menu targets=%d print=%d chosen=%u", static_cast<int>(selected.size()), print ? 1 : 0,
            chosen);
  if (chosen != 0) BrowserWindow::OnCommand(ctx, static_cast<int>(chosen));
}

void BrowserWindow::ShowSortMenu(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // The playlist view shows its own items rather than the viewer's list, so sorting that list has
  // no menu there.
  if (b.playlistView || !b.frameWnd || !b.viewWnd) return;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const vrellcore::SettingsValues& v = browser::host::SettingsOf(ctx).values;
  // True only for a list that comes from an archive whose heads cannot be read; an ordinary folder
  // has an empty ArchivePath.
  const bool noHeads =
      !browser::host::Files(ctx).ArchivePath().empty() && !browser::host::Files(ctx).CanReadArchiveHeads();
  views::AppendSortTypeItems(menu, static_cast<std::uint32_t>(v.SortType), noHeads);
  Separator(menu);
  views::AppendItem(menu, cmdid::kSortReverse, Lang("Menu.SortReverse"), {.checked = v.SortReverse}, nullptr);
  const float s = static_cast<float>(b.dpi) / 96.0f;
  // The menu opens at a fixed point under the header, not at the pointer: at 120 DPI that is 10,
  // 50 in view pixels.
  const UINT chosen = TrackAt(ctx, menu, static_cast<int>(8 * s), static_cast<int>(40 * s));
  perf::Log("browser", "sort-menu chosen=%u", chosen);
  // The frame passes the sort ids on to the viewer's dispatcher.
  if (chosen != 0) SendMessageW(b.frameWnd, WM_COMMAND, chosen, 0);
}

}  // namespace browser
