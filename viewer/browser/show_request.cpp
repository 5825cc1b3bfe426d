// The exchange with the viewer: a show-request asks the main window to show the selected
// file (at once, then at most once per 100 ms while the selection keeps moving, ending with
// the last one), and a follow notice makes the browser select the file the viewer shows.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/filelist/file_list.h"

using app::AppContext;

namespace browser {

namespace {

// EnterPlaylistView kills this timer by the bare number 141, so the two must change together.
constexpr UINT_PTR kShowTimer = 141;

void PostShow(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // ResendShowRequest compares against this index to tell whether the selection has moved since
  // the last request.
  b.lastShowIndex = b.selectedIndex;
  browser::host::PostShowListEntry(ctx, b.selectedIndex);
  perf::Log("browser", "show-request idx=%d", b.selectedIndex);
}

}  // namespace

void BrowserWindow::RequestShow(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // In the playlist view the index counts playlist items, not the viewer's files, so nothing is
  // sent. While a request is pending the new selection is left for ResendShowRequest to pick up.
  if (b.selectedIndex < 0 || !b.frameWnd || b.playlistView || !b.multiSelection.empty() || b.showPending) return;
  PostShow(ctx);
  b.showPending = true;
  SetTimer(b.frameWnd, kShowTimer, 100, nullptr);
}

// The timer repeats until it is killed here. If file 5 was sent at once and the selection then ran
// through 6 and 7 to 8, the next call sends 8 and leaves the timer running; the call after that
// finds 8 already sent and ends the wait.
void BrowserWindow::ResendShowRequest(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.selectedIndex < 0 || b.selectedIndex == b.lastShowIndex) {
    if (b.frameWnd) KillTimer(b.frameWnd, kShowTimer);
    b.showPending = false;
    return;
  }
  PostShow(ctx);
}

void BrowserWindow::FollowCurrentImage(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.frameWnd) KillTimer(b.frameWnd, 140);
  // The pending marks are cleared ahead of the early returns, so a notice that changes nothing
  // does not leave them set.
  b.followPosted = false;
  browser::host::ClearRefreshPending(ctx);
  if (b.playlistView) return;
  const int count = static_cast<int>(browser::host::Files(ctx).Count());
  if (count <= 0) {
    BrowserWindow::UpdateTitle(ctx);
    return;
  }
  int idx = browser::host::CurrentOrAnchorIndex(ctx);
  // A negative index becomes the first file and one past the end the last, so the selection stays
  // valid.
  idx = std::clamp(std::max(idx, 0), 0, count - 1);
  // During a pending show request the viewer may still be on an older file, and following it would
  // pull the moving selection back. A multiple selection is kept as well.
  if (idx == b.selectedIndex || b.showPending || !b.multiSelection.empty()) return;
  b.selectedIndex = idx;
  b.focusedFolderTile = -1;
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  BrowserWindow::EnsureFocusVisible(ctx, l);
  BrowserWindow::RequestVisibleProbes(ctx, l);
  BrowserWindow::UpdateTitle(ctx);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  perf::Log("browser", "follow idx=%d scroll=%.0f", idx, static_cast<double>(b.scrollY));
}

void BrowserWindow::ShowAndClose(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.selectedIndex < 0 || !b.frameWnd) return;
  if (b.playlistView) {
    if (b.playlistName.empty() || b.selectedIndex >= static_cast<int>(b.playlistItems.size())) return;
    browser::host::PostPlayPlaylist(ctx, b.playlistName, b.selectedIndex);
    perf::Log("playlist", "browser play %s idx=%d", plat::WideToUtf8(b.playlistName).c_str(), b.selectedIndex);
  } else {
    // Sent without looking at showPending, so a selection made during the 100 ms wait still
    // reaches the viewer before the browser closes.
    PostShow(ctx);
    perf::Log("browser", "confirm-show-close idx=%d", b.selectedIndex);
  }
  // Destroying the window runs its destroy handling before the call returns, so the requests and
  // log lines that read the browser's state come first.
  DestroyWindow(b.frameWnd);
}

void BrowserWindow::FocusFilter(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // The playlist view has no filter focus: it is refused here, and EnterPlaylistView drops one
  // that is already set.
  if (b.playlistView || b.filterFocused || !b.frameWnd) return;
  b.filterFocused = true;
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  perf::Log("browser", "filter-focus %d", 1);
}

void BrowserWindow::LeaveFilter(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.filterFocused) return;
  b.filterFocused = false;
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  perf::Log("browser", "filter-focus %d", 0);
}

}  // namespace browser
