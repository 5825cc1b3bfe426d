// The grid window's procedure and what its mouse and keys do: clicks with Ctrl and Shift, the
// rubber band with its scrolling, the drag start, hover and the delayed tip, the own scroll
// bar, wheel scrolling and Ctrl + wheel cell sizes, keyboard movement, activation and menus.
#include <algorithm>
#include <cstdlib>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/list_controls.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/grid/grid_host.h"
#include "viewer/explorer/grid/grid_view.h"

namespace explorer {

namespace {

POINT ScreenPoint(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  return p;
}

}  // namespace

// A press starts one of three gestures, each holding the mouse capture until OnLButtonUp: dragging
// the scroll thumb, a rubber band from empty space, or an armed drag from an item. A press on a
// leading tile only focuses it.
void ExpGridView::OnLButtonDown(WPARAM flags, int x, int y) {
  if (window) {
    SetFocus(window);
    KillTimer(window, kGridTipTimer);
  }
  HideTip();
  GridLayout l;
  ComputeLayout(l);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // The bar is tested before the cells and only when the content overflows. Where Dip(n) is n and
  // the client is 800 wide, it takes x from 788 to 798.
  if (l.contentHeight > l.visibleHeight && fx >= l.clientWidth - Dip(2) - Dip(10) && fx <= l.clientWidth - Dip(2)) {
    const plat::gfx::RectF thumb = ScrollThumbRect(l);
    if (fy >= thumb.top && fy <= thumb.bottom) {
      thumbDragging = true;
      thumbGrabOffset = fy - thumb.top;
    } else {
      // A press beside the thumb centres the thumb on the pointer: with H 600, t 100 and fy 300, f
      // is (300 - 50) / 500 = 0.5, half the scroll range. The grab offset of t / 2 lets the
      // following moves continue from there without a jump.
      const float H = l.visibleHeight + Dip(4), t = thumb.bottom - thumb.top;
      const float f = std::clamp((fy - 0.5f * t) / std::max(H - t, 1.0f), 0.0f, 1.0f);
      scrollY = std::max(l.contentHeight - l.visibleHeight, 0.0f) * f;
      ClampScroll(l);
      thumbDragging = true;
      thumbGrabOffset = 0.5f * t;
      RequestVisibleThumbnails(l);
      Repaint();
    }
    if (window) SetCapture(window);
    return;
  }
  const int c = HitTest(l, x, y);
  const bool ctrl = (flags & MK_CONTROL) != 0, shift = (flags & MK_SHIFT) != 0;
  if (c < 0) {
    banding = true;
    // The band's start is kept in content coordinates and its end in client ones, so the start
    // stays with its cells while the grid scrolls: y 100 at scrollY 250 is stored as 350.
    bandStart = POINT{x, static_cast<LONG>(fy + scrollY)};
    bandEnd = POINT{x, y};
    // With Ctrl the band starts from the selection as it stands now; without it, from nothing.
    if (ctrl) {
      bandBase = selection;
    } else {
      bandBase.clear();
      if (!selection.empty()) {
        selection.clear();
        RefreshItemPaths();
      }
    }
    if (window) SetCapture(window);
  } else if (c < LeadingCount()) {
    // Tile focus and item focus exclude each other, since Enter in OnKeyDown looks at focusedTile
    // first.
    focusedTile = c;
    selection.clear();
    anchor = focus = -1;
    RefreshItemPaths();
    if (window) {
      ComputeLayout(l);
      EnsureCellVisible(l, c);
    }
  } else {
    const int i = IndexOfCell(c);
    if (shift) {
      SelectRangeTo(i);
    } else if (ctrl) {
      if (i >= 0) {
        // erase returns 0 for an item that was not selected, which is then added. The anchor moves
        // to the item even when the click deselected it.
        if (!selection.erase(i)) selection.insert(i);
        anchor = focus = i;
        RefreshItemPaths();
      }
    } else if (i >= 0 && selection.count(i)) {
      // A press on a selected item leaves the selection alone so that all of it can be dragged.
      // Reducing it to this item waits in pendingSelect for a release without a drag.
      dragArmed = true;
      dragStart = POINT{x, y};
      pendingSelect = i;
      if (window) SetCapture(window);
      return;
    } else {
      SelectOnly(i);
    }
    dragArmed = true;
    dragStart = POINT{x, y};
    pendingSelect = -1;
    if (window) SetCapture(window);
  }
  Repaint();
}

void ExpGridView::OnLButtonUp() {
  // Still armed means the mouse never passed the drag threshold, so this was a click.
  if (dragArmed) {
    dragArmed = false;
    ReleaseCapture();
    if (pendingSelect >= 0) SelectOnly(pendingSelect);
    pendingSelect = -1;
    Repaint();
    return;
  }
  // Nothing is left to end after a drag has begun, or on the second release of a double click.
  if (!thumbDragging && !banding) return;
  thumbDragging = false;
  if (banding) {
    banding = false;
    bandBase.clear();
    // The band may have left the anchor outside the selection, and Enter would then open an item
    // that is not selected.
    if (!selection.empty() && !selection.count(anchor)) {
      anchor = *selection.begin();
      RefreshItemPaths();
    }
  }
  ReleaseCapture();
  Repaint();
}

void ExpGridView::OnLButtonDblClk(int x, int y) {
  GridLayout l;
  ComputeLayout(l);
  const int c = HitTest(l, x, y);
  if (c < 0) return;
  if (c < LeadingCount()) {
    ActivateTile(c);
    return;
  }
  const int i = IndexOfCell(c);
  if (i < 0) return;
  SelectOnly(i);
  if (onActivate) onActivate(i, PathOf(i));
}

void ExpGridView::OnRButtonUp(int x, int y) {
  GridLayout l;
  ComputeLayout(l);
  const int c = HitTest(l, x, y);
  const int lead = LeadingCount();
  if (c >= 0 && c < lead) {
    // The up tile comes before the folder tiles and has no menu: with it shown, cell 0 gives v =
    // -1 and cell 1 gives tiles[0].
    const int v = c - (hasUpTile ? 1 : 0);
    if (v >= 0 && v < static_cast<int>(tiles.size()) && onTileContextMenu)
      onTileContextMenu(tiles[static_cast<std::size_t>(v)].path, ScreenPoint(window, x, y));
    return;
  }
  if (c >= lead) {
    const int i = IndexOfCell(c);
    // A right click inside the selection keeps it, so the menu applies to all of it; empty space
    // also leaves it unchanged and still opens the menu.
    if (i >= 0 && !selection.count(i)) SelectOnly(i);
  }
  Repaint();
  if (onContextMenu) onContextMenu(ScreenPoint(window, x, y));
}

// An armed drag is settled first, then a thumb drag, plain hovering or a band. Hovering returns
// early; the two that can scroll go on to request thumbnails and repaint.
void ExpGridView::OnMouseMove(WPARAM flags, int x, int y) {
  GridLayout l;
  ComputeLayout(l);
  if (dragArmed) {
    if (flags & MK_LBUTTON) {
      // Both axes must stay within the system's drag distance to keep waiting: with a distance of
      // 4, a move of 4 pixels waits and one of 5 starts the drag.
      if (std::abs(x - dragStart.x) <= GetSystemMetrics(SM_CXDRAG) &&
          std::abs(y - dragStart.y) <= GetSystemMetrics(SM_CYDRAG))
        return;
      // Disarming before the callback also keeps a later button release from applying
      // pendingSelect.
      dragArmed = false;
      ReleaseCapture();
      if (onBeginDrag) onBeginDrag();
      return;
    }
    // The button is up although no release arrived here, so the press is dropped and the move
    // counts as hovering.
    dragArmed = false;
    ReleaseCapture();
  }
  if (thumbDragging) {
    const plat::gfx::RectF thumb = ScrollThumbRect(l);
    const float H = l.visibleHeight + Dip(4), t = thumb.bottom - thumb.top;
    const float f = std::clamp((static_cast<float>(y) - thumbGrabOffset) / std::max(H - t, 1.0f), 0.0f, 1.0f);
    scrollY = std::max(l.contentHeight - l.visibleHeight, 0.0f) * f;
    ClampScroll(l);
  } else if (!banding) {
    const int c = HitTest(l, x, y);
    if (c != hoverCell) {
      hoverCell = c;
      HideTip();
      Repaint();
    }
    mousePos = POINT{x, y};
    if (c >= LeadingCount() && c >= 0) {
      // Setting a timer with the same id restarts it, so the tip appears only once the mouse has
      // rested for the whole delay.
      if ((!tipShown || tipCell != c) && window) SetTimer(window, kGridTipTimer, kGridTipDelayMs, nullptr);
    } else if (c == -1) {
      if (window) KillTimer(window, kGridTipTimer);
      HideTip();
    }
    if (window) {
      // Leave tracking ends with each WM_MOUSELEAVE, so every hovering move asks for it again.
      TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
      TrackMouseEvent(&track);
    }
    return;
  } else {
    bandEnd = POINT{x, y};
    // Within 24 dips of the top or bottom edge each move scrolls by 16. The scroll is clamped
    // before SelectByBand, which needs the final position.
    if (static_cast<float>(y) < Dip(24)) scrollY -= Dip(16);
    else if (static_cast<float>(y) > l.visibleHeight - Dip(24)) scrollY += Dip(16);
    ClampScroll(l);
    SelectByBand(l, (flags & MK_CONTROL) != 0);
  }
  RequestVisibleThumbnails(l);
  Repaint();
}

void ExpGridView::OnMouseWheel(int delta, bool ctrl) {
  EndRename(0);
  if (window) KillTimer(window, kGridTipTimer);
  HideTip();
  GridLayout l;
  if (ctrl) {
    int k = CellStepIndex(cellSize);
    // Only the wheel's direction counts here: one message is one cell size step, whatever its
    // delta.
    k += delta > 0 ? 1 : -1;
    const float step = CellStep(k);
    if (step == cellSize) return;
    cellSize = step;
    ComputeLayout(l);
    ClampScroll(l);
    RequestVisibleThumbnails(l);
    if (onCellSizeChanged) onCellSizeChanged();
    Repaint();
    return;
  }
  ComputeLayout(l);
  // A full notch of 120 scrolls one row and a delta of 30 a quarter of one; a positive delta moves
  // towards the top.
  scrollY -= (static_cast<float>(delta) / 120.0f) * l.rowPitch;
  ClampScroll(l);
  RequestVisibleThumbnails(l);
  Repaint();
}

// Returns true when the key was used; on false WndProc passes it to DefWindowProcW.
bool ExpGridView::OnKeyDown(unsigned key) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0;
  GridLayout l;
  ComputeLayout(l);
  // Whole visible rows, at least one: a height of 700 with a pitch of 200 gives 3, so Page Down in
  // 5 columns moves 15 items. The inner max avoids a division by zero.
  const int page = std::max(1, static_cast<int>(l.visibleHeight / std::max(l.rowPitch, 1.0f)));
  switch (key) {
    case VK_LEFT: MoveFocus(-1, shift); return true;
    case VK_RIGHT: MoveFocus(1, shift); return true;
    case VK_UP: MoveFocus(-l.columns, shift); return true;
    case VK_DOWN: MoveFocus(l.columns, shift); return true;
    case VK_PRIOR: MoveFocus(-page * l.columns, shift); return true;
    case VK_NEXT: MoveFocus(page * l.columns, shift); return true;
    // A step as long as the whole list reaches the first item or beyond from anywhere; End does
    // the same the other way.
    case VK_HOME: MoveFocus(-l.itemCount, shift); return true;
    case VK_END: MoveFocus(l.itemCount, shift); return true;
    default: break;
  }
  if (key == 'A') {
    // A without Ctrl is returned as unused and is not offered to onKey.
    if (!ctrl) return false;
    SelectAll();
    return true;
  }
  if (key == VK_RETURN && !alt) {
    if (focusedTile >= 0) {
      ActivateTile(focusedTile);
      return true;
    }
    if (anchor >= 0 && onActivate) {
      onActivate(anchor, PathOf(anchor));
      return true;
    }
    return false;
  }
  return onKey ? onKey(key, ctrl, alt) : false;
}

LRESULT ExpGridView::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      const int w = LOWORD(static_cast<std::uintptr_t>(lParam)), h = HIWORD(static_cast<std::uintptr_t>(lParam));
      if (wParam != SIZE_MINIMIZED && gfx && explorer::host::HasContext(*gfx) && w > 0 && h > 0) {
        explorer::host::ResizeBuffers(*gfx, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        GridLayout l;
        ComputeLayout(l);
        // A larger window shortens the scroll range, so the old scrollY is clamped before the
        // visible thumbnails are worked out.
        ClampScroll(l);
        RequestVisibleThumbnails(l);
        // A shown grid is drawn again at once so that a live resize never shows a stale frame;
        // the sizes of a grid still being laid out (the frame's first layout) wait for one paint.
        RedrawWindow(hwnd, nullptr, nullptr, paintedOnce ? RDW_INVALIDATE | RDW_UPDATENOW : RDW_INVALIDATE);
      }
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint validates the window even when there is no device; without it WM_PAINT would
      // keep coming.
      BeginPaint(hwnd, &ps);
      if (gfx) {
        explorer::host::RenderCoveringFrame(*gfx, &ExpGridView::PaintCallback, this);
        paintedOnce = true;
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Claims the background as erased, so nothing flashes before the paint.
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;  // Tab moves round the pane
    case WM_KEYDOWN:
      if (OnKeyDown(static_cast<unsigned>(wParam))) return 0;
      break;
    case WM_SYSKEYDOWN:
      // Unused system keys must reach DefWindowProcW, which handles such keys as Alt+F4.
      if (onSysKey && onSysKey(static_cast<unsigned>(wParam))) return 0;
      break;
    case WM_TIMER:
      if (wParam != kGridTipTimer) break;
      // Window timers repeat, so this one is stopped at its first tick; a gesture begun meanwhile
      // suppresses the tip.
      KillTimer(hwnd, kGridTipTimer);
      if (hoverCell >= 0 && !banding && !thumbDragging && !dragArmed) {
        tipShown = true;
        tipCell = hoverCell;
        Repaint();
      }
      return 0;
    case WM_MOUSEMOVE: OnMouseMove(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    // Not passed on to DefWindowProcW, which would send WM_CONTEXTMENU and open a second menu.
    case WM_RBUTTONUP: OnRButtonUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_CONTEXTMENU:
      // The keyboard's request (the menu key, Shift+F10): (-1, -1), no position.
      if (onContextMenu) onContextMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_MOUSEWHEEL: OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam), (wParam & MK_CONTROL) != 0); return 0;
    case WM_MOUSELEAVE:
      // Stopped first, so that no tip appears after the mouse has left.
      KillTimer(hwnd, kGridTipTimer);
      HideTip();
      if (hoverCell != -1) {
        hoverCell = -1;
        Repaint();
      }
      return 0;
    case kMsgGridSniffResult: OnSniffResult(wParam, lParam); return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace explorer
