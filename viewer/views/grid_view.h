#pragma once
// The grid of thumbnails of the file list (grid_view.cpp, grid_view_input.cpp,
// grid_view_paint.cpp).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/bitmap.h"
#include "platform/gfx/device_context.h"
#include "viewer/filelist/folder_watcher.h"

namespace app {
struct AppContext;
}  // namespace app

namespace views {

// The grid's geometry for one operation (pixels; cells 192 x 192 plus an 18-pixel name line
// on a 200 x 218 pitch).
struct GridViewLayout {
  float header = 0;  // dpi x 58 / 144: the top of the cells' area
  float clientWidth = 0;
  float visibleHeight = 0;
  int columns = 0;
  int itemCount = 0;
  int rows = 0;
  float contentHeight = 0;
  float leftMargin = 0;
};

// A cached grid thumbnail; path empty: not bound to a path.
struct GridCell {
  plat::gfx::BitmapPtr bitmap;
  std::wstring path;
  uint64_t size = 0;
};

struct GridView {
  bool active = false;
  float scrollY = 0;       // top of the view within the cells' content
  int selectedIndex = -1;
  int hoveredIndex = -1;
  bool thumbDragging = false;  // the scroll-bar thumb is dragged
  int dragStartY = 0;
  float dragStartScroll = 0;
  std::unordered_map<int, GridCell> cells;  // cached thumbnails by list index
  uint32_t deviceGeneration = 0;
  std::wstring selectedPath;
  std::wstring pendingPath;
  bool followCurrent = false;
  bool deferredRequests = false;
  std::vector<filelist::PathChange> renames;  // folder-watcher renames since the last full listing
  plat::gfx::TextFormat labelFormat;
  bool labelFormatValid = false;

  static GridViewLayout ComputeLayout(app::AppContext& ctx);
  static void Enter(app::AppContext& ctx);
  static void Exit(app::AppContext& ctx);
  static void SetSelection(app::AppContext& ctx, int index);
  // Drops the cached thumbnails (they are colour-managed for the display).
  static void ClearThumbnailCache(app::AppContext& ctx);
  int pendingIndex = -1;  // the list index to select after a list change, -1 none
  // The selected cell's list index; -1 when the grid is not active or nothing is selected.
  static int SelectedIndex(app::AppContext& ctx);
  static void ScrollSelectionIntoView(app::AppContext& ctx, const GridViewLayout& layout);
  static void RequestVisibleThumbnails(app::AppContext& ctx, const GridViewLayout& layout);
  static int RequestThumbnailsAround(app::AppContext& ctx, const GridViewLayout& layout);
  // 0 none, 1 thumb, 2 track above the thumb, 3 track below.
  static int ScrollbarHitTest(app::AppContext& ctx, const GridViewLayout& layout, int x, int y);
  static plat::gfx::BitmapPtr CellBitmap(app::AppContext& ctx, plat::gfx::DeviceContext* dc, int index,
                                         const std::wstring& path, bool bind);
  static int RebindCells(app::AppContext& ctx, int first, int last);
  // Follows the chain of renames from path; true when path moved to an existing new name.
  static bool ApplyPathChanges(const std::vector<filelist::PathChange>& changes, std::wstring& path);
  // The grid's keys while it is active (modifiers: bit 0 Ctrl, bit 1 Shift, bit 2 Alt).
  static bool OnKeyDown(app::AppContext& ctx, unsigned vk, unsigned modifiers);
  static bool OnLButtonDown(app::AppContext& ctx, int x, int y);
  static bool OnMouseMove(app::AppContext& ctx, int x, int y);
  static bool SelectOnRightClick(app::AppContext& ctx, int x, int y);
  static void Relayout(app::AppContext& ctx);
  static void OnPathRenamed(app::AppContext& ctx, const std::wstring& oldPath, const std::wstring& newPath);
  static void OnPathsChanged(app::AppContext& ctx, const std::vector<filelist::PathChange>& changes);
  // Re-finds the selection after the list changed: sync after a change made in place,
  // not sync after a new listing was published.
  static void RemapSelection(app::AppContext& ctx, bool sync);
  static void Paint(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
  // The cell index under a client point, -1 none.
  static int CellAt(const GridViewLayout& layout, float scrollY, int x, int y);
  // The visible index range [first, last]; false without rows.
  static bool VisibleRange(const GridViewLayout& layout, float scrollY, int& first, int& last);
};

}  // namespace views

namespace browser {
// What the grid asks of the file-browser window beside it, answered by viewer/browser: the
// thumbnails and probes of the browser's visible tiles asked for again, after the grid has
// cancelled its own requests; nothing while the browser is closed.
void RequestBrowserTileThumbnails(app::AppContext& ctx);
}  // namespace browser
