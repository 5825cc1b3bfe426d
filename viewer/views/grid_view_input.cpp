// The thumbnail grid's keys and mouse: the key table, clicks on cells and on the scroll bar,
// the thumb drag, hover and the right-click selection before the context menu.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace views {

namespace {

// Must equal the row pitch that Paint uses to place the cells, or the first selection below picks
// a row by wrong positions.
constexpr float kPitchY = 218;

void Repaint(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// Same formula as the layout's header height, so it needs no layout: at 144 dpi rows 0 to 57
// belong to the header, and y = 58 is the first row of the cells' area.
bool InHeader(AppContext& ctx, int y) {
  return static_cast<float>(y) < static_cast<float>(views::host::Dpi(ctx)) * 58.0f / 144.0f;
}

bool IsNavigationKey(unsigned vk) {
  return vk == VK_PRIOR || vk == VK_NEXT || vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_UP ||
         vk == VK_RIGHT || vk == VK_DOWN;
}

std::wstring PathOf(AppContext& ctx, int i) { return views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(i)); }

}  // namespace

// True means the key is consumed, even when nothing moves; false leaves it to the caller. The
// layout and the selection are read once up front, and every case works on those values.
bool GridView::OnKeyDown(AppContext& ctx, unsigned vk, unsigned modifiers) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active) return false;
  const bool ctrl = modifiers & 1u, shift = modifiers & 2u;
  const GridViewLayout l = ComputeLayout(ctx);
  const int k = SelectedIndex(ctx);
  const int n = l.itemCount, c = l.columns;
  // Without a selection there is nothing to move from, so the key only selects a cell already in
  // view. Ctrl+Space is left out and reaches the switch, which declines it.
  if ((IsNavigationKey(vk) || (vk == VK_SPACE && !ctrl)) && k < 0) {
    int first = 0, last = -1;
    if (n <= 0 || !VisibleRange(l, g.scrollY, first, last)) return true;
    // Skips a row whose top is scrolled above the header. With scrollY 300, row 1 starts at 16 +
    // 218 - 300 = -66 and is passed over, row 2 starts at 152 and is taken. The bound at lastRow
    // still yields a row when none starts inside the view.
    int row = first / c;
    const int lastRow = last / c;
    while (row < lastRow && l.header + 16 + static_cast<float>(row) * kPitchY - g.scrollY < l.header) ++row;
    const int index = row * c;
    SetSelection(ctx, index);
    g.followCurrent = false;
    ScrollSelectionIntoView(ctx, l);
    RequestVisibleThumbnails(ctx, l);
    perf::Log("grid", "select idx=%d via=key %ls", index, g.selectedPath.c_str());
    Repaint(ctx);
    return true;
  }
  // From here k can be -1 only for keys that do no arithmetic with it, since the block above has
  // returned for the moving keys.
  int target = k;
  switch (vk) {
    case VK_RETURN:
      if (k < 0) {
        perf::Log("grid", "open idx=%d via=enter %ls", k, L"");
        return true;
      }
      perf::Log("grid", "open idx=%d via=enter %ls", k, PathOf(ctx, k).c_str());
      // The grid is left before the navigation, which is skipped when the selected item is already
      // the current one.
      Exit(ctx);
      if (k != views::host::CurrentIndex(ctx)) commands::NavigateTo(ctx, k);
      return true;
    case VK_ESCAPE: Exit(ctx); return true;
    case 'B':
      if (ctrl || shift) return false;
      Exit(ctx);
      return true;
    case VK_SPACE:
      if (ctrl) return false;
      target = shift ? std::max(0, k - 1) : std::min(k + 1, n - 1);
      break;
    case VK_RIGHT: target = std::min(k + 1, n - 1); break;
    case VK_LEFT: target = std::max(0, k - 1); break;
    // Down and Up keep the column or do not move: with 10 items in 4 columns, 5 goes to 9, but 6
    // would need 10 and stays.
    case VK_DOWN: target = k + c < n ? k + c : k; break;
    case VK_UP: target = k - c >= 0 ? k - c : k; break;
    case VK_NEXT:
    case VK_PRIOR: {
      // A page is the number of whole rows in view, at least one so that a very low window still
      // moves. A height of 700 gives 3 rows, so 12 items in 4 columns; near the ends the clamp
      // lands on the first or last item, whatever its column.
      const int rows = std::max(1, static_cast<int>(l.visibleHeight / kPitchY));
      target = std::clamp(k + (vk == VK_NEXT ? 1 : -1) * rows * c, 0, n - 1);
      break;
    }
    case VK_END: target = n - 1; break;
    case VK_HOME: target = 0; break;
    default: return false;
  }
  // At a border the target equals the selection: the key is consumed with no repaint. The range
  // test also stops End on an empty list, where the target is -1.
  if (target == g.selectedIndex || target < 0 || target >= n) return true;
  SetSelection(ctx, target);
  g.followCurrent = false;
  ScrollSelectionIntoView(ctx, l);
  RequestVisibleThumbnails(ctx, l);
  Repaint(ctx);
  return true;
}

bool GridView::OnLButtonDown(AppContext& ctx, int x, int y) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active || InHeader(ctx, y)) return false;
  const GridViewLayout l = ComputeLayout(ctx);
  switch (ScrollbarHitTest(ctx, l, x, y)) {
    // The drag keeps its starting point, and OnMouseMove computes from it. The capture keeps mouse
    // moves coming when the pointer leaves the window.
    case 1:
      g.thumbDragging = true;
      g.dragStartY = y;
      g.dragStartScroll = g.scrollY;
      if (views::host::Hwnd(ctx)) SetCapture(views::host::Hwnd(ctx));
      return true;
    case 2:
    case 3: {
      // A click on the track moves by nine tenths of the view, so a tenth stays visible for
      // orientation. With a view of 1000, content of 3000 and scrollY 1500, paging down aims at
      // 2400 and stops at the limit, 2000.
      const float limit = std::max(0.0f, l.contentHeight - l.visibleHeight);
      const float step = 0.9f * l.visibleHeight * (ScrollbarHitTest(ctx, l, x, y) == 2 ? -1.0f : 1.0f);
      g.scrollY = std::clamp(g.scrollY + step, 0.0f, limit);
      RequestVisibleThumbnails(ctx, l);
      Repaint(ctx);
      return true;
    }
    default: break;
  }
  const int i = CellAt(l, g.scrollY, x, y);
  // A click beside the cells keeps the current selection.
  if (i < 0) return false;
  SetSelection(ctx, i);
  g.followCurrent = false;
  perf::Log("grid", "select idx=%d via=click %ls", i, g.selectedPath.c_str());
  Repaint(ctx);
  return true;
}

// Does not repaint by itself: true tells the caller that a drag is running or the hovered cell has
// changed.
bool GridView::OnMouseMove(AppContext& ctx, int x, int y) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active) return false;
  const GridViewLayout l = ComputeLayout(ctx);
  if (g.thumbDragging) {
    // Track and thumb lengths must match those in Paint, or the thumb drifts away from the
    // pointer. A view of 616 over content of 2464 gives H = 600, T = 150 and an overflow of 1848,
    // so 45 pixels of pointer travel scroll by 45 x 1848 / 450 = 184.8.
    const float H = l.visibleHeight - 16;
    const float T = std::max(24.0f, H * l.visibleHeight / l.contentHeight);
    const float overflow = l.contentHeight - l.visibleHeight;
    if (H - T > 0 && overflow > 0) {
      // Computed from the start of the drag, not from the last move: after overshooting an end,
      // the thumb picks up the pointer again at the same place.
      g.scrollY = std::clamp(g.dragStartScroll + static_cast<float>(y - g.dragStartY) * overflow / (H - T), 0.0f,
                             overflow);
      RequestVisibleThumbnails(ctx, l);
    }
    return true;
  }
  const int hovered = CellAt(l, g.scrollY, x, y);
  // Moving off the cells gives -1, which also counts as a change and so removes the hover frame.
  if (hovered == g.hoveredIndex) return false;
  g.hoveredIndex = hovered;
  return true;
}

bool GridView::SelectOnRightClick(AppContext& ctx, int x, int y) {
  GridView& g = views::host::GridViewOf(ctx);
  if (!g.active) return false;
  if (InHeader(ctx, y)) {
    perf::Log("grid", "select skip (titlebar)");
    return false;
  }
  const GridViewLayout l = ComputeLayout(ctx);
  // Unlike a left click, a right click on the scroll bar neither scrolls nor drags; the selection
  // stays as it was.
  if (ScrollbarHitTest(ctx, l, x, y) != 0) {
    perf::Log("grid", "select skip (scrollbar)");
    return false;
  }
  const int i = CellAt(l, g.scrollY, x, y);
  if (i < 0) {
    perf::Log("grid", "select skip (empty)");
    return false;
  }
  SetSelection(ctx, i);
  g.followCurrent = false;
  Repaint(ctx);
  perf::Log("grid", "select idx=%d via=rclick %ls", i, g.selectedPath.c_str());
  return true;
}

}  // namespace views
