// The browser follows the viewer's list: every change of the list rebuilds the tiles from it
// and records the location reached; F5 lists the folder tiles and the viewer's folder anew.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/browser/navigation.h"
#include "viewer/filelist/file_list.h"

using app::AppContext;

namespace browser {

void BrowserWindow::OnListChanged(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd) return;
  BrowserWindow::ClearThumbnailCache(ctx);
  if (b.playlistView) {
    perf::Log("browser", "playlist view-hold (list-changed)");
    return;
  }
  if (browser::host::PlaylistActive(ctx)) {
    BrowserWindow::EnterPlaylistView(ctx, browser::host::PlaylistName(ctx));
    // A playlist the store no longer holds is not entered; the tiles follow the list instead.
    if (b.playlistView) return;
  }
  KillTimer(b.frameWnd, 141);
  b.showPending = false;
  b.lastShowIndex = -1;
  b.multiSelection.clear();
  b.focusedFolderTile = -1;

  const std::wstring arc = browser::host::Files(ctx).ArchivePath();
  const int count = static_cast<int>(browser::host::Files(ctx).Count());
  const int current = browser::host::CurrentOrAnchorIndex(ctx);
  if (arc != b.tilesArchivePath) {
    b.tilesArchivePath = arc;
    if (b.pendingTarget.empty()) {
      b.requestedArchiveDir.clear();
      if (!arc.empty() && current >= 0)
        b.requestedArchiveDir =
            ArchiveFolderOfEntry(browser::host::Files(ctx).PathAt(static_cast<std::uint64_t>(current)), arc);
    }
  }
  BrowserWindow::RebuildFolderTiles(ctx);
  BrowserWindow::RebuildFileFilter(ctx);
  b.selectedIndex = count > 0 ? std::clamp(current, 0, count - 1) : -1;

  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  BrowserWindow::EnsureFocusVisible(ctx, layout);
  BrowserWindow::RequestVisibleProbes(ctx, layout);
  BrowserWindow::UpdateTitle(ctx);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  if (b.treeVisible) BrowserWindow::SyncTreeToPath(ctx, BrowserWindow::CurrentFolder(ctx));
  BrowserWindow::SetAddressText(ctx, L"");
  BrowserWindow::PushHistory(ctx);
  perf::Log("browser", "list-changed count=%d sel=%d tiles=%d", count, b.selectedIndex,
            static_cast<int>(b.folderTiles.size()));
}

void BrowserWindow::RefreshAll(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  b.ratingCache.clear();
  if (!b.frameWnd) return;
  if (b.playlistView) {
    // The items are read anew from their files: no tile keeps the image it had.
    b.probeBitmaps.clear();
    b.probeImages.clear();
    b.probeIcons.clear();
    b.probesInFlight.clear();
    b.missingItems.clear();
    b.treeWorker.CancelTileProbes();
    BrowserWindow::RefreshPlaylistView(ctx);
    perf::Log("browser", "refresh-all playlist %s", plat::WideToUtf8(b.playlistName).c_str());
    return;
  }
  BrowserWindow::RefreshTree(ctx);
  b.folderTilesFolder.clear();
  BrowserWindow::RebuildFolderTiles(ctx);
  const bool archive = !browser::host::Files(ctx).ArchivePath().empty();
  if (!archive) browser::host::ReenumerateFolderKeeping(ctx, L"", 2);
  BrowserWindow::SetAddressText(ctx, L"");
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  perf::Log("browser", "refresh-all arc=%d", archive ? 1 : 0);
}

}  // namespace browser
