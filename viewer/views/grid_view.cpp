// The in-canvas thumbnail grid: layout, entering and leaving, the selection kept by index and
// path, thumbnail requests by priority, renames and the re-finding of selection and cells
// after the list changed. Paths are compared exactly: a.jpg and A.jpg are two files.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/frame_entries.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using render::UploadBitmap;

namespace views {

namespace {

// A cell is 192 wide on a 200 pitch and takes clicks over 210 of a 218 pitch, which leaves gaps of
// 8 both ways. Unlike the header height, these sizes do not scale with the DPI.
constexpr float kPitchX = 200, kPitchY = 218, kCell = 192, kHitHeight = 210;

void Repaint(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// Any failure to read the attributes counts as missing; a folder counts as existing.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The viewer is attached to the explorer frame and the frame shows its list.
bool HiddenInFrame(AppContext& ctx) { return views::host::Framed(ctx) && explorer::CurrentState(ctx) == UiState::List; }

}  // namespace

// Computed afresh from the client size and the list's count at each call, so a layout held across
// a change of either is stale.
GridViewLayout GridView::ComputeLayout(AppContext& ctx) {
  GridViewLayout l;
  const window::ClientSize client = window::LayoutClientSize(ctx);
  l.header = static_cast<float>(views::host::Dpi(ctx)) * 58.0f / 144.0f;
  l.clientWidth = client.width;
  // One header height comes off the top and one off the bottom; a window lower than both gives 0,
  // not a negative height.
  l.visibleHeight = std::max(0.0f, client.height - 2 * l.header);
  // The last column needs no gap after it, hence the + 8; 32 is the two least side margins and 28
  // the strip at the right that holds the scroll bar. A width of 1280 gives 1228 / 200, so 6
  // columns, and at least one column is kept however narrow the window.
  l.columns = std::max(1, static_cast<int>((l.clientWidth - 32 - 28 + 8) / kPitchX));
  l.itemCount = static_cast<int>(views::host::FileListOf(ctx).Count());
  // Rounds up, so a part-filled last row counts: 13 entries in 6 columns make 3 rows.
  l.rows = (l.itemCount + l.columns - 1) / l.columns;
  l.contentHeight = static_cast<float>(l.rows) * kPitchY + 32;
  // Centres the columns in the width left of the scroll bar strip. At 1280 with 6 columns the
  // cells take 1192 of 1252, so the margin is 30.
  l.leftMargin =
      std::max(16.0f, (l.clientWidth - 28 - (static_cast<float>(l.columns) * kCell + (l.columns - 1) * 8.0f)) / 2);
  return l;
}

// Gives whole rows as inclusive indices, with one row more past the bottom edge. With 6 columns,
// scrollY 500 and a visible height of 600, rows 2 to 6 give entries 12 to 41, cut at the last
// entry. For an empty list it returns false and leaves first and last untouched, so callers preset
// them to an empty range.
bool GridView::VisibleRange(const GridViewLayout& l, float scrollY, int& first, int& last) {
  if (l.rows <= 0 || l.itemCount <= 0) return false;
  const int firstRow = std::clamp(static_cast<int>(scrollY / kPitchY), 0, l.rows - 1);
  const int lastRow = std::clamp(static_cast<int>(std::floor((scrollY + l.visibleHeight) / kPitchY)) + 1, 0, l.rows - 1);
  first = firstRow * l.columns;
  last = std::min(l.itemCount, (lastRow + 1) * l.columns) - 1;
  return first <= last;
}

int GridView::CellAt(const GridViewLayout& l, float scrollY, int x, int y) {
  const float cy = static_cast<float>(y) - l.header - 16 + scrollY;
  const float cx = static_cast<float>(x) - l.leftMargin;
  // Tested before the casts below, which cut toward zero and would turn a point just left of or
  // above the cells into column or row 0.
  if (cy < 0 || cx < 0 || l.columns <= 0) return -1;
  const int column = static_cast<int>(cx / kPitchX), row = static_cast<int>(cy / kPitchY);
  if (column >= l.columns) return -1;
  // A point in the gap hits nothing: cx 395 falls in column 1 at offset 195, past the 192 of the
  // cell.
  if (cx - static_cast<float>(column) * kPitchX >= kCell || cy - static_cast<float>(row) * kPitchY >= kHitHeight)
    return -1;
  const long long index = static_cast<long long>(row) * l.columns + column;
  return index < l.itemCount ? static_cast<int>(index) : -1;
}

// Sets index and path together, since SelectedIndex trusts the index just as long as the list
// still has that path there. A negative index clears the path too.
void GridView::SetSelection(AppContext& ctx, int index) {
  GridView& g = views::host::GridViewOf(ctx);
  g.selectedIndex = index;
  g.selectedPath = index >= 0 ? views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(index)) : std::wstring();
}

// The path decides and the index is a shortcut: once the list has shifted, the entry is searched
// by path. The index found is returned but not stored, so selectedIndex can stay out of date until
// the next SetSelection.
int GridView::SelectedIndex(AppContext& ctx) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active || g.selectedPath.empty()) return -1;
  if (g.selectedIndex >= 0 &&
      views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(g.selectedIndex)) == g.selectedPath)
    return g.selectedIndex;
  return views::host::FileListOf(ctx).IndexOf(g.selectedPath);
}

// Moves as little as needed: a row above the view goes to its top, one below to its bottom. With 6
// columns and a visible height of 600, entry 25 is in row 4 at 872, so from scrollY 0 the view
// moves to 872 + 210 - 600 = 482. It uses selectedIndex as stored, so that must be current.
void GridView::ScrollSelectionIntoView(AppContext& ctx, const GridViewLayout& l) {
  GridView& g = views::host::GridViewOf(ctx);
  if (g.selectedIndex >= 0 && l.columns > 0) {
    const float rowTop = static_cast<float>(g.selectedIndex / l.columns) * kPitchY;
    if (g.scrollY > rowTop) g.scrollY = rowTop;
    else if (rowTop + kHitHeight > g.scrollY + l.visibleHeight) g.scrollY = rowTop + kHitHeight - l.visibleHeight;
  }
  // The inner max keeps the upper bound from going below 0 when the content is shorter than the
  // view; std::clamp needs ordered bounds.
  g.scrollY = std::clamp(g.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.visibleHeight));
}

void GridView::RequestVisibleThumbnails(AppContext& ctx, const GridViewLayout& l) {
  int first = 0, last = -1;
  if (!views::host::EngineOf(ctx) || !VisibleRange(l, views::host::GridViewOf(ctx).scrollY, first, last)) return;
  for (int i = first; i <= last; ++i) views::host::EngineOf(ctx)->RequestThumb(i, 0);
}

// Visible entries without a cell are asked for at priority 0; those that have one, and a screenful
// on either side, at 1. It looks at the cells map, so after a list change RebindCells has to run
// first. Returns the number of requests made.
int GridView::RequestThumbnailsAround(AppContext& ctx, const GridViewLayout& l) {
  int first = 0, last = -1;
  if (!views::host::EngineOf(ctx) || !VisibleRange(l, views::host::GridViewOf(ctx).scrollY, first, last)) return 0;
  int n = 0;
  for (int i = first; i <= last; ++i, ++n)
    views::host::EngineOf(ctx)->RequestThumb(i, views::host::GridViewOf(ctx).cells.count(i) ? 1u : 0u);
  const int size = last - first + 1;
  for (int i = std::max(0, first - size); i < first; ++i, ++n) views::host::EngineOf(ctx)->RequestThumb(i, 1);
  for (int i = last + 1; i <= std::min(l.itemCount - 1, last + size); ++i, ++n)
    views::host::EngineOf(ctx)->RequestThumb(i, 1);
  return n;
}

// Returns 0 off the bar, 1 on the thumb, 2 above it and 3 below it.
int GridView::ScrollbarHitTest(AppContext& ctx, const GridViewLayout& l, int x, int y) {
  // Also keeps the division by the scrollable distance below away from zero.
  if (!(l.contentHeight > l.visibleHeight + 0.5f)) return 0;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float top = l.header + 8, bottom = l.header + l.visibleHeight - 8;
  if (fx < l.clientWidth - 28 || fx >= l.clientWidth - 16 || fy < top || fy >= bottom) return 0;
  const float H = l.visibleHeight - 16;
  // The thumb's share of the track is the visible share of the content, but at least 24. With 600
  // visible of 2400 the track is 584 and the thumb 146; at scrollY 900 of 1800 it starts 219 below
  // the track's top.
  const float T = std::max(24.0f, H * l.visibleHeight / l.contentHeight);
  const float thumbTop =
      top +
      (H - T) * std::clamp(views::host::GridViewOf(ctx).scrollY / (l.contentHeight - l.visibleHeight), 0.0f, 1.0f);
  if (fy < thumbTop) return 2;
  if (fy >= thumbTop + T) return 3;
  return 1;
}

void GridView::Enter(AppContext& ctx) {
  GridView& g = views::host::GridViewOf(ctx);
  if (g.active || views::host::FileListOf(ctx).Count() == 0) return;
  g.active = true;
  g.hoveredIndex = -1;
  SetSelection(ctx, std::max(0, views::host::CurrentIndex(ctx)));
  // With no current entry yet and the list still filling, entry 0 is a stopgap; the first
  // RemapSelection without sync then picks the current entry instead.
  g.followCurrent = views::host::CurrentIndex(ctx) < 0 && views::host::FileListOf(ctx).IsEnumerating();
  g.pendingPath.clear();
  g.deferredRequests = false;
  g.renames.clear();
  const GridViewLayout l = ComputeLayout(ctx);
  ScrollSelectionIntoView(ctx, l);
  if (views::host::EngineOf(ctx)) {
    int first = 0, last = -1;
    const bool rows = VisibleRange(l, g.scrollY, first, last);
    const int n = rows ? last - first + 1 : 30;
    if (!rows) first = 0, last = -1;
    for (int i = first; i <= last; ++i) views::host::EngineOf(ctx)->RequestThumb(i, 0);
    // Visible entries go at priority 0, a screenful either side at 1 and the whole rest of the
    // list at 2. With 12 to 41 visible of 100 entries, 0 to 11 and 42 to 71 get 1, and 72 to 99
    // get 2.
    const int lo = std::max(0, first - n), hi = std::min(l.itemCount - 1, (rows ? last : -1) + n);
    for (int i = lo; i <= hi; ++i)
      if (i < first || i > last) views::host::EngineOf(ctx)->RequestThumb(i, 1);
    for (int i = 0; i < l.itemCount; ++i)
      if (i < lo || i > hi) views::host::EngineOf(ctx)->RequestThumb(i, 2);
  }
  perf::Log("mode", "grid enter sel=%d cells=%zu", g.selectedIndex, g.cells.size());
  Repaint(ctx);
}

// The selection's index and path and the scroll position stay as they are; SelectedIndex answers
// -1 while the grid is inactive, and Enter sets the selection anew.
void GridView::Exit(AppContext& ctx) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active) return;
  g.active = g.thumbDragging = g.followCurrent = g.deferredRequests = false;
  g.hoveredIndex = -1;
  g.pendingPath.clear();
  g.renames.clear();
  if (views::host::EngineOf(ctx)) {
    // Cancelling comes first, so that the tile requests made next are not among those cancelled.
    views::host::EngineOf(ctx)->CancelThumbRequests();
    browser::RequestBrowserTileThumbnails(ctx);
  }
  g.cells.clear();
  explorer::HandBackGridFromViewer();
  perf::Log("mode", "grid exit");
  window::ArmDwell(ctx, perf::NowMs());
  Repaint(ctx);
}

// Ends a thumb drag, as the track it was measured against has changed, and brings the selection
// back into view even if it had been scrolled away.
void GridView::Relayout(AppContext& ctx) {
  GridView& g = views::host::GridViewOf(ctx);
  if (g.thumbDragging) {
    g.thumbDragging = false;
    if (views::host::Hwnd(ctx) && GetCapture() == views::host::Hwnd(ctx)) ReleaseCapture();
  }
  const GridViewLayout l = ComputeLayout(ctx);
  g.scrollY = std::clamp(g.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.visibleHeight));
  ScrollSelectionIntoView(ctx, l);
  // A grid that is not shown asks for nothing: a resize of the viewer (its move into the
  // explorer frame) would queue thumbnails no one draws ahead of the ones that are drawn.
  if (g.active) RequestVisibleThumbnails(ctx, l);
}

// Follows a chain of renames whatever their order in the list: a to tmp and tmp to b takes a to b.
// The step limit ends a cycle. Returns true just when path was changed.
bool GridView::ApplyPathChanges(const std::vector<filelist::PathChange>& changes, std::wstring& path) {
  if (path.empty()) return false;
  std::wstring candidate = path;
  for (size_t step = 0; step < changes.size(); ++step) {
    auto it = std::find_if(changes.begin(), changes.end(), [&](const filelist::PathChange& c) { return c.oldPath == candidate; });
    if (it == changes.end()) break;
    candidate = it->newPath;
  }
  if (candidate == path) return false;
  // If the new name is not on disk while the old one is, the old path stays selected.
  if (!Exists(candidate) && Exists(path)) {
    perf::Log("grid", "selection kept (replaced in place) %ls", path.c_str());
    return false;
  }
  path = candidate;
  return true;
}

// Changes paths but no indices; SelectedIndex finds the entry again by its new path. Unlike
// OnPathsChanged it adds nothing to renames.
void GridView::OnPathRenamed(AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active || oldPath.empty() || newPath.empty()) return;
  if (g.selectedPath == oldPath) {
    g.selectedPath = newPath;
    perf::Log("grid", "selection renamed -> %ls", newPath.c_str());
  }
  if (g.pendingPath == oldPath) g.pendingPath = newPath;
  for (auto& [index, cell] : g.cells)
    if (cell.path == oldPath) cell.path = newPath;
}

void GridView::OnPathsChanged(AppContext& ctx, const std::vector<filelist::PathChange>& changes) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active || changes.empty()) return;
  if (ApplyPathChanges(changes, g.selectedPath)) perf::Log("grid", "selection renamed -> %ls", g.selectedPath.c_str());
  ApplyPathChanges(changes, g.pendingPath);
  for (const filelist::PathChange& c : changes) {
    if (c.oldPath.empty() || c.newPath.empty()) continue;
    for (auto& [index, cell] : g.cells)
      if (cell.path == c.oldPath) cell.path = c.newPath;
    // Kept so that RebindCells and CellBitmap can match a cell with its entry while one has the
    // old name and the other the new. Enter, Exit and a RemapSelection without sync clear the
    // record.
    g.renames.push_back(c);
  }
}

// Moves the bitmaps to the indices their files now have, so they need no new upload. Cells outside
// first to last, and those without a bitmap or path, are dropped; an empty range drops them all.
// Returns the number kept.
int GridView::RebindCells(AppContext& ctx, int first, int last) {
  GridView& g = views::host::GridViewOf(ctx);
  std::unordered_map<std::wstring, GridCell> byPath;
  for (auto& [index, cell] : g.cells)
    if (cell.bitmap && !cell.path.empty()) byPath.emplace(cell.path, std::move(cell));
  g.cells.clear();
  int kept = 0;
  for (int i = first; i <= last && !byPath.empty(); ++i) {
    const std::wstring path = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(i));
    auto it = byPath.find(path);
    // Tried when the exact path has no cell, and in both directions, since either the list or the
    // cell may have the newer name.
    for (size_t r = 0; it == byPath.end() && r < g.renames.size(); ++r) {
      const filelist::PathChange& c = g.renames[r];
      if (c.oldPath == path) it = byPath.find(c.newPath);
      else if (c.newPath == path) it = byPath.find(c.oldPath);
    }
    // A different entry size means the file's content changed under the same name, so the old
    // thumbnail is not reused.
    if (it == byPath.end() || it->second.size != views::host::FileListOf(ctx).EntrySize(static_cast<uint64_t>(i)))
      continue;
    GridCell cell = std::move(it->second);
    byPath.erase(it);
    cell.path = path;
    g.cells[i] = std::move(cell);
    ++kept;
  }
  return kept;
}

// Picks the selection after a list change: the current entry if it is being followed, then the
// pending path, then the selected path. A sync pass is provisional: it skips the following and
// keeps renames, an unfound pending path and a renamed selection for a later pass.
void GridView::RemapSelection(AppContext& ctx, bool sync) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active) return;
  g.hoveredIndex = -1;
  GridViewLayout l = ComputeLayout(ctx);
  const int old = g.selectedIndex;
  bool wasVisible = false;
  if (old >= 0 && l.columns > 0) {
    const float top = static_cast<float>(old / l.columns) * kPitchY;
    // Measured before the selection moves; a row that is partly in view counts as visible.
    wasVisible = top < g.scrollY + l.visibleHeight && top + kHitHeight > g.scrollY;
  }
  const int n = l.itemCount;
  int chosen = -1;
  const char* reason = "none";
  bool renaming = false, fromPending = false, fromCurrent = false;
  if (n <= 0) {
    reason = "empty";
  } else if (!sync && g.followCurrent) {
    chosen = std::clamp(views::host::CurrentIndex(ctx), 0, n - 1);
    reason = "current";
    fromCurrent = true;
  } else if (!g.pendingPath.empty() && views::host::FileListOf(ctx).IndexOf(g.pendingPath) >= 0) {
    chosen = views::host::FileListOf(ctx).IndexOf(g.pendingPath);
    reason = "pending";
    fromPending = true;
  } else if (!g.selectedPath.empty()) {
    chosen = SelectedIndex(ctx);
    reason = "path";
    if (chosen < 0) {
      const bool renamed = std::any_of(g.renames.begin(), g.renames.end(),
                                       [&](const filelist::PathChange& c) { return c.newPath == g.selectedPath; });
      if (sync && renamed) {
        reason = "renaming";
        renaming = true;
      } else {
        reason = "lost";
      }
    }
  }
  // Drops the index but keeps the path, which already has the new name, so a later pass can find
  // it; SetSelection with -1 would erase it.
  if (renaming) g.selectedIndex = -1;
  else SetSelection(ctx, chosen);
  if (!sync || fromPending) g.pendingPath.clear();
  if (!sync) g.followCurrent = false;
  g.scrollY = std::clamp(g.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.visibleHeight));
  // Without sync, a selection found by path that was out of view does not pull the view back. This
  // has to come before VisibleRange, as it may change scrollY.
  if (g.selectedIndex >= 0 && (sync || wasVisible || fromPending || fromCurrent)) ScrollSelectionIntoView(ctx, l);
  const size_t before = g.cells.size();
  int first = 0, last = -1;
  // Done before RebindCells, which then matches by exact path alone; in a sync pass it still uses
  // the recorded renames.
  if (!sync) g.renames.clear();
  if (VisibleRange(l, g.scrollY, first, last)) {
    // Widened by a screenful each way, the same span RequestThumbnailsAround asks for: 12 to 41
    // becomes 0 to 71.
    const int size = last - first + 1;
    first = std::max(0, first - size);
    last = std::min(n - 1, last + size);
  } else {
    first = 0, last = -1;
  }
  const int kept = RebindCells(ctx, first, last);
  const bool hidden = HiddenInFrame(ctx);
  int requests = 0;
  if (hidden) g.deferredRequests = true;
  else requests = RequestThumbnailsAround(ctx, l);
  perf::Log("grid", "remap sel %d -> %d (%s) kept=%d/%zu cells=%d range=%d..%d req=%d sync=%d hidden=%d", old,
            g.selectedIndex, reason, kept, before, n, first, last, requests, sync ? 1 : 0, hidden ? 1 : 0);
  Repaint(ctx);
}

// Returns the cached bitmap, or uploads the engine's thumbnail if it is ready; null means there is
// nothing to draw yet. With bind false the cell gets no path: it then serves any path at this
// index, and the next RebindCells drops it.
plat::gfx::BitmapPtr GridView::CellBitmap(AppContext& ctx, plat::gfx::DeviceContext* dc, int index,
                                          const std::wstring& path, bool bind) {
  GridView& g = views::host::GridViewOf(ctx);
  if (auto it = g.cells.find(index); it != g.cells.end()) {
    const std::wstring& cp = it->second.path;
    const bool linked = std::any_of(g.renames.begin(), g.renames.end(), [&](const filelist::PathChange& c) {
      return (c.oldPath == cp && c.newPath == path) || (c.newPath == cp && c.oldPath == path);
    });
    if (cp.empty() || cp == path || linked) return it->second.bitmap;
    g.cells.erase(it);
    perf::Log("grid", "stale cell dropped idx=%d", index);
  }
  vrellcore::ImageData thumb;
  if (!views::host::EngineOf(ctx) || !dc || index < 0 ||
      !views::host::EngineOf(ctx)->TryGetThumb(static_cast<uint32_t>(index), thumb) || !thumb.IsValid())
    return nullptr;
  plat::gfx::BitmapPtr bitmap = UploadBitmap(dc, thumb);
  if (!bitmap) return nullptr;
  // The cell is created after the upload has succeeded, so a failure leaves no empty entry and the
  // next call tries again.
  GridCell& cell = g.cells[index];
  cell.bitmap = bitmap;
  cell.path = bind ? path : std::wstring();
  cell.size = bind ? views::host::FileListOf(ctx).EntrySize(static_cast<uint64_t>(index)) : 0;
  perf::Log("grid", "upload idx=%d bound=%d", index, bind ? 1 : 0);
  return bitmap;
}

}  // namespace views
