// The tile grid: positions of folder and file tiles, the geometry for the view's size, hits,
// the visible range, scrolling to the focus, the thumbnail size steps and the thumbnail
// requests of the visible tiles, also when the grid view hands the engine back.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/views/grid_view.h"

using app::AppContext;

namespace browser {

namespace {

// Maps between grid positions, list indices and pixels for the tile view, with folder tiles first
// and files after them, or playlist items alone. ComputeTileLayout turns the window's size, dpi,
// thumbnail size and tile count into a TileLayout, which hit testing, the visible range, focus
// scrolling and thumbnail requests then take as input. The scroll offset stays in the
// BrowserWindow, so scrolling leaves a layout valid, while a change to one of those inputs calls
// for a new one.
constexpr int kSteps[] = {96, 128, 160, 192, 224, 256};
// Must stay the last index of kSteps: the search and the clamp below both run up to it.
constexpr int kLastStep = 5;

int VisibleFolderCount(const BrowserWindow& b) {
  if (b.playlistView) return 0;
  return static_cast<int>(b.filterText.empty() ? b.folderTiles.size() : b.visibleFolderTiles.size());
}

// Zero when the content is shorter than the view, which also keeps the upper bound of
// ClampScroll's std::clamp from falling below the lower.
float MaxScroll(const TileLayout& l) { return std::max(0.0f, l.contentHeight - l.viewHeight); }

void ClampScroll(BrowserWindow& b, const TileLayout& l) { b.scrollY = std::clamp(b.scrollY, 0.0f, MaxScroll(l)); }

}  // namespace

int BrowserWindow::TileCount(AppContext& ctx) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  if (b.playlistView) return static_cast<int>(b.playlistItems.size());
  const int files = b.fileFilterActive ? static_cast<int>(b.visibleFiles.size())
                                       : static_cast<int>(browser::host::Files(ctx).Count());
  return VisibleFolderCount(b) + files;
}

// Yields -1 for a folder tile as well as for a position out of range, so callers can use the sign
// to skip folders. In a playlist the position is itself the item index.
int BrowserWindow::FileIndexOfTile(AppContext& ctx, int position) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  if (b.playlistView) return position >= 0 && position < static_cast<int>(b.playlistItems.size()) ? position : -1;
  const int k = position - VisibleFolderCount(b);
  if (position < 0 || k < 0) return -1;
  if (b.fileFilterActive)
    return k < static_cast<int>(b.visibleFiles.size()) ? b.visibleFiles[static_cast<std::size_t>(k)] : -1;
  return k < static_cast<int>(browser::host::Files(ctx).Count()) ? k : -1;
}

int BrowserWindow::TileOfFileIndex(AppContext& ctx, int index) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  if (index < 0) return -1;
  if (b.playlistView) return index < static_cast<int>(b.playlistItems.size()) ? index : -1;
  const int folders = VisibleFolderCount(b);
  // Without a filter the index isn't checked against the list's length; the caller must pass one
  // that exists.
  if (!b.fileFilterActive) return folders + index;
  // The binary search needs visibleFiles in ascending order. With {2, 5, 9} and 3 folders, index 5
  // gives tile 4, and index 6 lands on 9 and gives -1.
  const auto it = std::lower_bound(b.visibleFiles.begin(), b.visibleFiles.end(), index);
  if (it == b.visibleFiles.end() || *it != index) return -1;
  return folders + static_cast<int>(it - b.visibleFiles.begin());
}

const FolderTile* BrowserWindow::FolderTileAt(AppContext& ctx, int position) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  if (b.playlistView || position < 0 || position >= VisibleFolderCount(b)) return nullptr;
  const int k = b.filterText.empty() ? position : b.visibleFolderTiles[static_cast<std::size_t>(position)];
  if (k < 0 || k >= static_cast<int>(b.folderTiles.size())) return nullptr;
  // Points into folderTiles itself, so it lasts only until that vector changes; the painter
  // subtracts data() from it to get the index back.
  return &b.folderTiles[static_cast<std::size_t>(k)];
}

int BrowserWindow::TileOfFolderTile(AppContext& ctx, int index) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  if (b.playlistView || index < 0 || index >= static_cast<int>(b.folderTiles.size())) return -1;
  if (b.filterText.empty()) return index;
  const auto it = std::lower_bound(b.visibleFolderTiles.begin(), b.visibleFolderTiles.end(), index);
  if (it == b.visibleFolderTiles.end() || *it != index) return -1;
  return static_cast<int>(it - b.visibleFolderTiles.begin());
}

void BrowserWindow::ComputeTileLayout(TileLayout& out, AppContext& ctx) {
  const BrowserWindow& b = browser::host::Browser(ctx);
  RECT client{};
  if (b.viewWnd) GetClientRect(b.viewWnd, &client);
  const float d = b.dpi / 96.0f;
  out.clientWidth = client.right - client.left;
  const float height = static_cast<float>(client.bottom - client.top);
  out.viewHeight = std::max(0.0f, height - 48 * d - 8 * d);
  out.cell = b.thumbSizeDip * d;
  out.gap = 8 * d;
  out.tileHeight = out.cell + 18 * d;
  out.rowPitch = out.tileHeight + out.gap;
  // The side margins and the scroll bar's strip come off. One gap is added back because n columns
  // have only n - 1 gaps. At 96 dpi, width 1000 and size 160: 1000 - 32 - 20 + 8 = 956, and 956 /
  // 168 gives 5 columns.
  const float usable = out.clientWidth - 2 * 16 * d - (8 * d + 12 * d) + out.gap;
  // At least one column even in a tiny or absent window, since rows and positions are divided by
  // this.
  out.columns = std::max(1, static_cast<int>(std::floor(usable / (out.cell + out.gap))));
  out.tileCount = BrowserWindow::TileCount(ctx);
  // Rounds up, so a partly filled last row counts: 11 tiles in 5 columns make 3 rows.
  out.rows = (out.tileCount + out.columns - 1) / out.columns;
  out.contentHeight = out.rows * out.rowPitch + 2 * 16 * d;
  out.leftX = std::max(16 * d, (out.clientWidth - (8 * d + 12 * d) -
                                ((out.columns - 1) * out.gap + out.columns * out.cell)) * 0.5f);
}

int BrowserWindow::TileAtPoint(AppContext& ctx, const TileLayout& l, int x, int y) {
  const float d = browser::host::Browser(ctx).dpi / 96.0f;
  const float yy = y - 48 * d - 16 * d + browser::host::Browser(ctx).scrollY;
  const float xx = x - l.leftX;
  const float pitchX = l.cell + l.gap;
  // Negative offsets must go before the casts, which truncate toward zero and would turn -0.5 into
  // row or column 0.
  if (yy < 0 || xx < 0 || l.rowPitch <= 0 || pitchX <= 0) return -1;
  const int column = static_cast<int>(xx / pitchX);
  const int row = static_cast<int>(yy / l.rowPitch);
  // A point in the gap right of a cell or below a label hits nothing.
  if (column >= l.columns || xx - column * pitchX > l.cell || yy - row * l.rowPitch > l.tileHeight) return -1;
  const long long position = column + static_cast<long long>(l.columns) * row;
  return position < l.tileCount ? static_cast<int>(position) : -1;
}

void BrowserWindow::VisibleTileRange(AppContext& ctx, const TileLayout& l, int& first, int& last) {
  // An empty range is 0 to -1, so loops from first to last don't run.
  first = 0;
  last = -1;
  if (l.tileCount <= 0 || l.rows <= 0 || l.rowPitch <= 0) return;
  const float scroll = browser::host::Browser(ctx).scrollY;
  const int top = std::clamp(static_cast<int>(scroll / l.rowPitch), 0, l.rows - 1);
  // One row past the computed bottom is included. With pitch 186, scroll 400 and view height 600,
  // rows 2 to 6 are taken, which in 5 columns is tiles 10 to 34, cut to the tile count.
  const int bottom = std::clamp(static_cast<int>((scroll + l.viewHeight) / l.rowPitch) + 1, 0, l.rows - 1);
  first = top * l.columns;
  last = std::min(l.tileCount - 1, (bottom + 1) * l.columns - 1);
}

void BrowserWindow::EnsureFocusVisible(AppContext& ctx, const TileLayout& l) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // A focused folder wins over the selected file.
  const int position = b.focusedFolderTile >= 0 ? BrowserWindow::TileOfFolderTile(ctx, b.focusedFolderTile)
                                                : BrowserWindow::TileOfFileIndex(ctx, b.selectedIndex);
  if (position < 0 || l.columns <= 0) return;
  const float rowTop = static_cast<float>(position / l.columns) * l.rowPitch;
  // Scrolls by the least amount that shows the row, and not at all when it is already in view.
  if (b.scrollY > rowTop) b.scrollY = rowTop;
  else if (rowTop + l.tileHeight > l.viewHeight + b.scrollY) b.scrollY = rowTop + l.tileHeight - l.viewHeight;
  ClampScroll(b, l);
}

int BrowserWindow::ThumbStep(AppContext& ctx) {
  const int dip = browser::host::Browser(ctx).thumbSizeDip;
  int best = 0;
  for (int i = 1; i <= kLastStep; ++i)
    if (std::abs(kSteps[i] - dip) < std::abs(kSteps[best] - dip)) best = i;
  return best;
}

void BrowserWindow::StepThumbSize(AppContext& ctx, int delta) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const int s = BrowserWindow::ThumbStep(ctx);
  const int n = std::clamp(s + delta, 0, kLastStep);
  const int size = kSteps[n];
  // Compares sizes, not steps, so a stored size between steps still snaps to one.
  if (size == b.thumbSizeDip) {
    perf::Log("browser", "thumbsize clamp dip=%d step=%d/%d", size, s, kLastStep);
    return;
  }
  TileLayout old;
  // Has to run before thumbSizeDip changes, because the layout reads it.
  BrowserWindow::ComputeTileLayout(old, ctx);
  int anchor = 0;
  if (old.tileCount >= 1 && old.columns >= 1 && old.rowPitch > 0) {
    const int row = std::clamp(static_cast<int>(b.scrollY / old.rowPitch), 0, std::max(old.rows - 1, 0));
    // The first tile of the top row is kept in view across the resize. At scroll 400 with 5
    // columns and pitch 186 it is tile 10; in 4 columns of pitch 218 that is row 2, so the scroll
    // becomes 436 before clamping.
    anchor = std::min(old.tileCount - 1, old.columns * row);
  }
  b.thumbSizeDip = size;
  browser::host::SettingsOf(ctx).values.BrowserThumbSize = size;
  browser::host::SettingsOf(ctx).Save();
  TileLayout now;
  BrowserWindow::ComputeTileLayout(now, ctx);
  if (now.columns > 0) {
    b.scrollY = static_cast<float>(anchor / now.columns) * now.rowPitch;
    ClampScroll(b, now);
  }
  // Comes after the scroll is set, since the visible range is read from scrollY.
  BrowserWindow::RequestVisibleProbes(ctx, now);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
  perf::Log("browser", "thumbsize dip=%d step=%d/%d cellpx=%.0f cols=%d anchor=%d scroll=%.0f", size, n, kLastStep,
            static_cast<double>(now.cell), now.columns, anchor, static_cast<double>(b.scrollY));
}

void BrowserWindow::RequestVisibleProbes(AppContext& ctx, const TileLayout& l) {
  BrowserWindow& b = browser::host::Browser(ctx);
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(ctx, l, first, last);
  if (b.playlistView) {
    // At most 8 probes are in flight; items beyond that wait for a later call.
    for (int p = first; p <= last && b.probesInFlight.size() < 8; ++p) {
      const std::wstring& path = b.playlistItems[static_cast<std::size_t>(p)];
      if (b.probeBitmaps.count(path) || b.probeImages.count(path) || b.probeIcons.count(path) ||
          b.probesInFlight.count(path))
        continue;
      // Marked before the loop moves on, so a path listed twice in the playlist is posted once.
      b.probesInFlight.insert(path);
      b.treeWorker.Post(0, 4, nullptr, path);
    }
    return;
  }
  if (!browser::host::EngineOf(ctx)) return;
  for (int p = first; p <= last; ++p) {
    const int f = BrowserWindow::FileIndexOfTile(ctx, p);
    if (f >= 0) browser::host::EngineOf(ctx)->RequestThumb(f, 0);
  }
}

void RequestBrowserTileThumbnails(AppContext& ctx) {
  if (!browser::host::Browser(ctx).frameWnd) return;
  TileLayout layout;
  BrowserWindow::ComputeTileLayout(layout, ctx);
  BrowserWindow::RequestVisibleProbes(ctx, layout);
}

}  // namespace browser
