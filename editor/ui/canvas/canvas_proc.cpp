// The canvas window's procedure: every message routed to the canvas's parts, its keys, its
// cursor, middle-button and space-bar panning, and the end of every gesture when the capture
// is lost.
#include <algorithm>

#include "editor/ui/canvas/canvas_geometry.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "platform/sys/metrics.h"
#include "platform/window/dialog.h"
#include "platform/window/scroll_bar.h"

namespace {

// Ties a window to its canvas object and turns messages into calls on it. StaticWndProc stores the
// object in the window at creation, and WndProc then dispatches each message to a handler or the
// default procedure. Handlers share the gesture flags, the scroll position and the selection, and
// finish by repainting or updating the cursor where needed. Flags are cleared before the capture
// is released, because the release sends WM_CAPTURECHANGED back here and OnCaptureChanged cancels
// whatever still counts as running. Keys the canvas does not use go on to the parent.
POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<short>(LOWORD(static_cast<DWORD>(lParam))), static_cast<short>(HIWORD(static_cast<DWORD>(lParam)))};
}

// The high bit means held down; the low bit is the toggle state and is masked out.
bool KeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

LRESULT CEditorCanvas::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The object arrives as the creation parameter. hwnd is set here so that handlers for the later
  // creation messages can already use it.
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* self = cs ? static_cast<CEditorCanvas*>(cs->lpCreateParams) : nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->hwnd = hwnd;
    return TRUE;
  }
  auto* self = reinterpret_cast<CEditorCanvas*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages arrive before WM_NCCREATE, when no object is attached yet.
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // The last message of the window: the link is cut in both directions, but the object is not
  // deleted and remains its owner's concern. The text box is a child and is gone by now, so its
  // handle is dropped as well.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd = nullptr;
    self->textEdit = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->WndProc(msg, wParam, lParam);
}

// Drops every gesture's state without applying it, and keeps the selection. The capture is not
// released here; a caller that may hold it does so afterwards.
void CEditorCanvas::CancelGestures() {
  panning = moving = rasterDrag = drawing = false;
  inProgress = SAnnotation{};
  cropHandle = -1;
  handleDrag = -1;
  dragPoints.clear();
  if (document) document->mergeOpen = false;
  Repaint();
}

// A new size ends the text edit, keeps the scroll inside the picture and fits the picture
// again while the fit mode holds (or before the first paint).
void CEditorCanvas::OnSize(LPARAM lParam) {
  CommitTextEdit(true);
  ClampScroll();
  UpdateScrollBars();
  const int w = LOWORD(static_cast<DWORD>(lParam)), h = HIWORD(static_cast<DWORD>(lParam));
  // A minimised window reports a size of 0 x 0, which cannot be fitted to. A missing back buffer
  // stands for a window not yet painted.
  if ((!backBuffer || fitMode) && ValidDocument() && w > 0 && h > 0) FitToWindow();
  Repaint();
}

// The arrows' release ends the nudge that merges into one undo step; the space bar's ends its
// panning. False for a key left to the parent.
bool CEditorCanvas::OnKeyUp(WPARAM vk) {
  // The four arrow codes are consecutive, left, up, right, down, so one range covers them. The
  // release still returns false and reaches the parent.
  if (vk >= VK_LEFT && vk <= VK_DOWN && document) document->mergeOpen = false;
  if (vk != VK_SPACE) return false;
  spaceHeld = false;
  // While a pan is running its cursor stays until the button is let go.
  if (!panning) UpdateCursor();
  return true;
}

// A line is 20 DIPs, a page the bar's page; any change ends the text edit.
void CEditorCanvas::OnScroll(bool horizontal, WPARAM request) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  // The thumb position is taken from the bar as nTrackPos, because the message carries just 16
  // bits of it and would cut off long pictures.
  si.fMask = SIF_ALL;
  GetScrollInfo(hwnd, horizontal ? SB_HORZ : SB_VERT, &si);
  const int current = horizontal ? scrollX : scrollY;
  int next = current;
  switch (LOWORD(static_cast<DWORD>(request))) {
    case SB_LINEUP: next = current - Dip(20); break;
    case SB_LINEDOWN: next = current + Dip(20); break;
    case SB_PAGEUP: next = current - static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: next = current + static_cast<int>(si.nPage); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: next = si.nTrackPos; break;
    case SB_TOP: next = 0; break;
    case SB_BOTTOM: next = si.nMax; break;
    default: return;
  }
  // Leaving before the commit keeps an open text edit alive when the request does not move
  // anything.
  if (next == current) return;
  CommitTextEdit(true);
  (horizontal ? scrollX : scrollY) = next;
  ClampScroll();
  UpdateScrollBars();
  Repaint();
}

// A double click on a Text with the Select or Text tool edits it; otherwise it is a press.
void CEditorCanvas::OnLButtonDblClk(POINT p) {
  if (!ValidDocument()) return;
  if ((tool == kToolSelect || tool == kToolText) && !spaceHeld) {
    const int hit = HitTestAt(p);
    if (hit >= 0 && document->annotations[static_cast<std::size_t>(hit)].kind == 8 &&
        !document->annotations[static_cast<std::size_t>(hit)].points.empty()) {
      // The first click of the pair may have begun a move. It is ended before the capture is
      // released, so that OnCaptureChanged finds nothing to cancel.
      moving = false;
      ReleaseCaptureIfHeld();
      selected = hit;
      NotifySelection();
      BeginTextEdit(document->annotations[static_cast<std::size_t>(hit)].points.front(), hit);
      return;
    }
  }
  // Windows sends the double-click message in place of the second press, so without this call fast
  // clicking would lose every other press.
  OnLButtonDown(p);
}

// The middle button pans, unless another gesture runs.
void CEditorCanvas::OnMButtonDown(POINT p) {
  CommitTextEdit(true);
  if (GetFocus() != hwnd) SetFocus(hwnd);
  if (drawing || rasterDrag || moving || cropHandle != -1) return;
  panLast = p;
  panning = true;
  SetCapture(hwnd);
  UpdateCursor();
}

void CEditorCanvas::OnMButtonUp() {
  if (!panning) return;
  // Cleared before the release, otherwise OnCaptureChanged would treat the finished pan as
  // interrupted and cancel it.
  panning = false;
  ReleaseCaptureIfHeld();
  UpdateCursor();
}

// The capture taken by another window ends the running gesture.
void CEditorCanvas::OnCaptureChanged(HWND taker) {
  if (taker == hwnd) return;
  // The canvas's own releases arrive here too, with their flags already cleared; the test keeps
  // them from triggering a cancel and a repaint.
  const bool running = drawing || rasterDrag || moving || panning || cropHandle != -1 || handleDrag != -1;
  if (running) CancelGestures();
}

void CEditorCanvas::OnMouseLeave() {
  // -1, -1 tells the listener that the pointer is no longer over the canvas. The hover mark is
  // left alone during a handle drag, when the pointer may well stray outside.
  if (listener) listener->OnCursorMoved(-1, -1);
  if (hoverHandle != -1 && handleDrag == -1) {
    hoverHandle = -1;
    Repaint();
  }
}

LRESULT CEditorCanvas::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE: OnSize(lParam); return 0;
    case WM_PAINT: Paint(); return 0;
    // Reported as erased because Paint covers the whole client itself; a separate erase would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR:
      // Over the scroll bars the default procedure chooses the cursor. TRUE stops it from
      // replacing the one set here.
      if (LOWORD(static_cast<DWORD>(lParam)) == HTCLIENT) {
        UpdateCursor();
        return TRUE;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KILLFOCUS:
      // After the focus is lost the key releases go to another window, so the space bar and the
      // nudge are ended now instead of staying on.
      spaceHeld = false;
      if (document) document->mergeOpen = false;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
      if (OnKeyDown(static_cast<UINT>(wParam))) return 0;
      return ForwardToParentProc(hwnd, msg, wParam, lParam);
    case WM_KEYUP:
      if (OnKeyUp(wParam)) return 0;
      return ForwardToParentProc(hwnd, msg, wParam, lParam);
    case WM_CTLCOLOREDIT:
      if (textEdit && reinterpret_cast<HWND>(lParam) == textEdit)
        return reinterpret_cast<LRESULT>(TextEditColours(reinterpret_cast<HDC>(wParam)));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_COMMAND:
      // EN_UPDATE of the text box: it grows with its text.
      if (textEdit && reinterpret_cast<HWND>(lParam) == textEdit && HIWORD(static_cast<DWORD>(wParam)) == 0x400) {
        LayoutTextEdit();
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL: OnScroll(msg == WM_HSCROLL, wParam); return 0;
    case WM_MOUSEMOVE: OnMouseMove(PointOf(lParam), static_cast<UINT>(wParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(PointOf(lParam)); return 0;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(PointOf(lParam)); return 0;
    case WM_MBUTTONDOWN: OnMButtonDown(PointOf(lParam)); return 0;
    case WM_MBUTTONUP: OnMButtonUp(); return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // The delta is signed, hence the cast to short. Wheel messages give the point in screen
      // coordinates, unlike the other mouse messages here.
      OnWheel(static_cast<short>(HIWORD(static_cast<DWORD>(wParam))), LOWORD(static_cast<DWORD>(wParam)),
              PointOf(lParam), msg == WM_MOUSEHWHEEL);
      return 0;
    case WM_CAPTURECHANGED: OnCaptureChanged(reinterpret_cast<HWND>(lParam)); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

bool CEditorCanvas::OnKeyDown(UINT vk) {
  // Combinations with Ctrl or Alt are left to the parent, before any key is looked at.
  if (KeyDown(VK_CONTROL) || KeyDown(VK_MENU)) return false;
  switch (vk) {
    case VK_RETURN:
      if (tool == kToolCrop) {
        ApplyCrop();
        return true;
      }
      if (textEdit) {
        CommitTextEdit(true);
        return true;
      }
      return false;
    case VK_ESCAPE: {
      // Escape steps back one level per press: first the text edit, then the crop, then a running
      // gesture, then the selection and the tool.
      if (textEdit) {
        CommitTextEdit(false);
        return true;
      }
      if (tool == kToolCrop) {
        CancelCrop();
        return true;
      }
      // cropHandle is not tested, since the crop tool has returned above.
      const bool running = drawing || rasterDrag || moving || panning || handleDrag != -1;
      if (!running) {
        if (selected >= 0) {
          selected = -1;
          Repaint();
          NotifySelection();
        }
        if (listener) listener->OnToolChanged(kToolSelect);
        return true;
      }
      // In this order the release that follows finds no running gesture and does not cancel a
      // second time.
      CancelGestures();
      ReleaseCaptureIfHeld();
      return true;
    }
    case VK_SPACE:
      // Auto-repeat sends this key again and again while it is held; only the first press changes
      // the cursor. That is done just when the pointer is over this window, as SetCursor would
      // otherwise alter the cursor shown over another one.
      if (!spaceHeld) {
        spaceHeld = true;
        POINT cursor{};
        GetCursorPos(&cursor);
        if (hwnd && WindowFromPoint(cursor) == hwnd) UpdateCursor();
      }
      return true;
    case VK_DELETE:
    case VK_BACK:
      return OnSelectionKey(vk, false);
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (!ValidDocument()) return false;
      // A selection gets the arrows first. If it does not take them, they move the crop rectangle
      // under the crop tool and scroll the view otherwise.
      if (OnSelectionKey(vk, KeyDown(VK_SHIFT))) return true;
      const int dx = vk == VK_LEFT ? -1 : vk == VK_RIGHT ? 1 : 0;
      const int dy = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : 0;
      const bool shift = KeyDown(VK_SHIFT);
      if (tool == kToolCrop) {
        if (cropHandle != -1) return true;  // a crop drag runs: the keys wait
        const int step = shift ? 10 : 1;
        // The nudge is played as a complete drag of handle 8 from a press at (0, 0): Shift and
        // Left drag to (-10, 0). cropAtPress must hold the current rectangle before DragCrop runs,
        // and the handle returns to -1 so that no drag seems to be left running.
        cropHandle = 8;
        cropAtPress = cropRect;
        cropPressX = cropPressY = 0;
        DragCrop(POINT{dx * step, dy * step});
        cropHandle = -1;
        return true;
      }
      // 40 DIPs per press, 160 with Shift.
      const int step = Dip(40) * (shift ? 4 : 1);
      scrollX += dx * step;
      scrollY += dy * step;
      ClampScroll();
      UpdateScrollBars();
      Repaint();
      return true;
    }
    default:
      return false;
  }
}

// The order of the tests is the priority: panning beats the crop tool, which beats the selection's
// handles, a running move and finally the tool's own cursor.
void CEditorCanvas::UpdateCursor() {
  if (!hwnd) return;
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  const POINT image = ImagePoint(p);
  const bool inside = InsideImage(image);
  LPCWSTR id = IDC_ARROW;
  // A handle being dragged wins over the one under the pointer, so the cursor holds when the
  // pointer slips off it.
  const int handle = handleDrag != -1 ? handleDrag : (HandlesActive() ? HandleAt(p) : -1);
  if (panning || spaceHeld) {
    id = IDC_SIZEALL;
  } else if (tool == kToolCrop) {
    // Opposite handles, n and n + 4, lie on the same axis and share a cursor; 8 moves the whole
    // rectangle.
    switch (cropHandle != -1 ? cropHandle : CropHandleAt(p)) {
      case 0:
      case 4: id = IDC_SIZENWSE; break;
      case 1:
      case 5: id = IDC_SIZENS; break;
      case 2:
      case 6: id = IDC_SIZENESW; break;
      case 3:
      case 7: id = IDC_SIZEWE; break;
      case 8: id = IDC_SIZEALL; break;
      default: id = IDC_ARROW; break;
    }
  } else if (handle >= 0) {
    id = HandleCursor(handle);
  } else if (moving) {
    id = IDC_SIZEALL;
  } else if (tool == kToolSelect) {
    id = HitTestAt(p) >= 0 ? IDC_SIZEALL : IDC_ARROW;
  } else if (tool == kToolEmoji) {
    if (SelectionCategory() == 1 && HitTestAt(p) == selected)
      id = IDC_SIZEALL;
    else
      id = inside ? IDC_CROSS : IDC_ARROW;
  } else if (tool == kToolText) {
    const int hit = HitTestAt(p);
    if (hit >= 0 && document->annotations[static_cast<std::size_t>(hit)].kind == 8)
      id = IDC_SIZEALL;
    else
      id = inside ? IDC_IBEAM : IDC_ARROW;
  } else if (drawing) {
    id = IDC_CROSS;
  } else {
    // The index is checked against the list before use, since selected may be -1 or out of range
    // for the present annotations.
    const bool sameKind = document && selected >= 0 && static_cast<std::size_t>(selected) < document->annotations.size() &&
                          document->annotations[static_cast<std::size_t>(selected)].kind == tool;
    if (sameKind && IsOverSelection(p))
      id = IDC_SIZEALL;
    else
      id = inside ? IDC_CROSS : IDC_ARROW;
  }
  // System cursors loaded with a null instance are shared and must not be destroyed, so loading
  // one on every call leaks nothing.
  SetCursor(LoadCursorW(nullptr, id));
}
