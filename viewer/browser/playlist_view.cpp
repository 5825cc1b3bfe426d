// The playlist view of the tile view: one playlist of the store shown as tiles, entered when
// the viewer plays a list started from a playlist, re-read from the store after every edit
// (so the view always shows what the store holds), left for navigation and filtering; the
// selection as indices and paths, which the commands work on.
#include <algorithm>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

namespace {

// The items of the playlist named exactly so; false when the store has no such playlist.
bool LoadItems(const std::wstring& name, std::vector<std::wstring>& items) {
  items.clear();
  for (foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll()) {
    if (p.name != name) continue;
    items = std::move(p.items);
    return true;
  }
  return false;
}

void StopProbes(BrowserWindow& b) {
  b.probesInFlight.clear();
  b.treeWorker.CancelTileProbes();
}

void ShowLaidOut(AppContext& ctx, bool keepFocus) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treeWorker.Started() && b.frameWnd) b.treeWorker.Start(b.frameWnd, true);
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  b.scrollY = std::clamp(b.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.viewHeight));
  if (keepFocus) BrowserWindow::EnsureFocusVisible(ctx, l);
  BrowserWindow::RequestVisibleProbes(ctx, l);
  BrowserWindow::UpdateTitle(ctx);
  BrowserWindow::SetAddressText(ctx, BrowserWindow::PlaylistAddressText(ctx));
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
}

}  // namespace

void BrowserWindow::EnterPlaylistView(AppContext& ctx, const std::wstring& name) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd || name.empty()) return;
  std::vector<std::wstring> items;
  // A playlist the store no longer holds (deleted or renamed while the viewer still plays its
  // list) is not shown: the browser stays on, or goes back to, the viewer's list.
  if (!LoadItems(name, items)) {
    perf::Log("browser", "playlist view-enter skipped (not in store) %ls", name.c_str());
    return;
  }
  if (b.playlistView && b.playlistName != name) StopProbes(b);
  BrowserWindow::CancelPlaylistDrag(ctx);
  b.playlistName = name;
  b.playlistItems = std::move(items);
  b.playlistView = true;
  b.multiSelection.clear();
  b.focusedFolderTile = -1;
  b.hoverTile = -1;
  KillTimer(b.frameWnd, 141);
  b.showPending = false;
  b.lastShowIndex = -1;
  if (b.filterFocused) {
    b.filterFocused = false;
    perf::Log("browser", "filter-focus %d", 0);
  }
  b.selectedIndex = b.playlistItems.empty() ? -1 : 0;
  b.scrollY = 0;
  ShowLaidOut(ctx, false);
  perf::Log("browser", "playlist view-enter n=%d %ls", static_cast<int>(b.playlistItems.size()), name.c_str());
}

void BrowserWindow::RefreshPlaylistView(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistView) return;
  std::vector<std::wstring> items;
  if (!LoadItems(b.playlistName, items)) {
    BrowserWindow::CancelPlaylistDrag(ctx);
    BrowserWindow::LeavePlaylistView(ctx, "leave");
    BrowserWindow::OnListChanged(ctx);
    return;
  }
  BrowserWindow::ShowPlaylistItems(ctx, std::move(items));
}

void BrowserWindow::ShowPlaylistItems(AppContext& ctx, std::vector<std::wstring> items) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistView) return;
  BrowserWindow::CancelPlaylistDrag(ctx);
  b.playlistItems = std::move(items);
  b.multiSelection.clear();
  const int count = static_cast<int>(b.playlistItems.size());
  b.selectedIndex = count > 0 ? std::clamp(b.selectedIndex, 0, count - 1) : -1;
  ShowLaidOut(ctx, true);
}

void BrowserWindow::LeavePlaylistView(AppContext& ctx, const char* reason) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistView) return;
  BrowserWindow::CancelPlaylistDrag(ctx);
  b.playlistView = false;
  b.playlistName.clear();
  b.playlistItems.clear();
  StopProbes(b);
  perf::Log("browser", "playlist view-exit (%s)", reason ? reason : "");
}

std::wstring BrowserWindow::PlaylistAddressText(AppContext& ctx) {
  std::wstring text = Lang("Playlist.TreeRoot");
  if (!browser::host::Browser(ctx).playlistName.empty()) text += L"\\" + browser::host::Browser(ctx).playlistName;
  return text;
}

std::vector<int> BrowserWindow::SelectedIndices(AppContext& ctx) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  std::vector<int> out;
  if (!b.multiSelection.empty()) {
    out.assign(b.multiSelection.begin(), b.multiSelection.end());
    std::sort(out.begin(), out.end());
  } else if (b.selectedIndex >= 0) {
    out.push_back(b.selectedIndex);
  }
  return out;
}

std::vector<std::wstring> BrowserWindow::SelectedPaths(AppContext& ctx) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  std::vector<std::wstring> out;
  for (int i : BrowserWindow::SelectedIndices(ctx)) {
    std::wstring path;
    if (b.playlistView) {
      if (i < static_cast<int>(b.playlistItems.size())) path = b.playlistItems[static_cast<std::size_t>(i)];
    } else if (i < static_cast<int>(browser::host::Files(ctx).Count())) {
      path = browser::host::Files(ctx).PathAt(static_cast<std::uint64_t>(i));
    }
    if (!path.empty()) out.push_back(std::move(path));
  }
  return out;
}

void BrowserWindow::CancelPlaylistDrag(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const bool wasDragging = b.playlistDragging;
  b.playlistPressed = false;
  b.playlistDragging = false;
  b.dragItem = -1;
  b.dropSlot = -1;
  if (wasDragging && b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
}

}  // namespace browser
