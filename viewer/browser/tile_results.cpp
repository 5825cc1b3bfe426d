// The worker's results for the tiles: a folder listing replaces the folder tiles when its
// token is still the current one, a probe gives a playlist item its thumbnail or icon; the
// playlist checks and the tree's results are passed on in the worker's order.
#include <algorithm>
#include <unordered_set>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"

using app::AppContext;

namespace browser {

namespace {

constexpr std::size_t kProbeImageCap = 500;
constexpr int kTileCap = 4096;

void TakeFolderTiles(AppContext& ctx, shellitems::TreeWorkerResult& r) {
  BrowserWindow& b = browser::host::Browser(ctx);
  b.folderTilesToken = 0;
  b.folderTiles.clear();
  b.folderTiles.reserve(r.items.size() + 1);
  for (const shellitems::ShellTreeItem& item : r.items) {
    FolderTile t;
    t.path = item.path;
    t.label = item.name;
    t.iconIndex = item.iconIndex;
    t.isArchive = item.isArchive;
    b.folderTiles.push_back(std::move(t));
  }
  if (browser::host::SettingsOf(ctx).values.SortReverse) std::reverse(b.folderTiles.begin(), b.folderTiles.end());
  BrowserWindow::InsertUpTile(ctx);
  BrowserWindow::RebuildFolderFilter(ctx);
  if (r.count > 0) perf::Log("browser", "tiles truncated=%d cap=%d", r.count, kTileCap);
  perf::Log("browser", "tiles folder n=%d ok=%d", static_cast<int>(b.folderTiles.size()), r.ok ? 1 : 0);
}

// The playlist items of the rows on screen and one row below; none outside the view.
std::unordered_set<std::wstring> VisibleItems(AppContext& ctx) {
  std::unordered_set<std::wstring> out;
  const BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.playlistView) return out;
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(ctx, l, first, last);
  last = std::min(static_cast<int>(b.playlistItems.size()) - 1, last + l.columns);
  for (int p = first; p <= last; ++p) out.insert(b.playlistItems[static_cast<std::size_t>(p)]);
  return out;
}

void TakeProbe(AppContext& ctx, shellitems::TreeWorkerResult& r) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // A probe the view no longer waits for (the view was left, refreshed from scratch or the
  // item cleaned away) says nothing about what is shown.
  if (!b.probesInFlight.erase(r.text)) return;
  if (r.missing) b.missingItems.insert(r.text);
  else b.missingItems.erase(r.text);
  if (r.image.pixels && r.image.width && r.image.height) {
    if (b.probeImages.size() >= kProbeImageCap) {
      const std::unordered_set<std::wstring> keep = VisibleItems(ctx);
      for (auto it = b.probeImages.begin(); it != b.probeImages.end();)
        it = keep.count(it->first) ? std::next(it) : b.probeImages.erase(it);
    }
    b.probeImages[r.text] = std::move(r.image);
  } else {
    b.probeIcons[r.text] = r.iconIndex;
  }
}

}  // namespace

void BrowserWindow::OnWorkerResults(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  std::vector<shellitems::TreeWorkerResult> results = b.treeWorker.TakeResults();
  bool listed = false, probed = false;
  for (shellitems::TreeWorkerResult& r : results) {
    if (r.kind != shellitems::TreeJobKind::FolderTiles || r.token == 0 || r.token != b.folderTilesToken) continue;
    TakeFolderTiles(ctx, r);
    listed = true;
  }
  for (shellitems::TreeWorkerResult& r : results) {
    if (r.kind == shellitems::TreeJobKind::CheckPaths) {
      BrowserWindow::OnPlaylistCheckResult(ctx, r);
    } else if (r.kind == shellitems::TreeJobKind::TileProbe) {
      TakeProbe(ctx, r);
      probed = true;
    }
  }
  std::vector<shellitems::TreeWorkerResult> tree;
  for (shellitems::TreeWorkerResult& r : results)
    if (r.kind <= shellitems::TreeJobKind::ResolvePath) tree.push_back(std::move(r));
  if (!tree.empty() || !b.readyTreeResults.empty()) BrowserWindow::OnTreeResults(ctx, tree);
  if (!b.frameWnd) return;
  if (listed || (probed && b.playlistView)) {
    TileLayout l;
    BrowserWindow::ComputeTileLayout(l, ctx);
    if (listed) {
      b.scrollY = std::clamp(b.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.viewHeight));
      BrowserWindow::EnsureFocusVisible(ctx, l);
    }
    BrowserWindow::RequestVisibleProbes(ctx, l);
    // While clean broken's check is outstanding the worker runs no probe, so a probe answered
    // now is the one it was running when the check came: its tile is painted with the check's
    // result (OnPlaylistCheckResult), which would otherwise wait behind a whole frame painted
    // for one tile.
    const bool heldForTheCheck = !listed && b.cleanToken != 0;
    if (b.viewWnd && !heldForTheCheck) InvalidateRect(b.viewWnd, nullptr, FALSE);
  }
}

void BrowserWindow::ClearThumbnailCache(AppContext& ctx) { browser::host::Browser(ctx).thumbBitmaps.clear(); }

}  // namespace browser
