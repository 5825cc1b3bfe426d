// The pane's share of the frame window's mouse and edit-colour messages: the sizing cursors
// over the two splitters, their drags (the width or height written once, on release; a lost
// capture ends the drag unwritten), the path edit opened by a click on the chrome's path box,
// and the colours of the path edit and the rename box.
#include "viewer/explorer/pane/pane_splitters.h"

#include <cstdint>

#include "platform/sys/metrics.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame_theme.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"

namespace explorer {
namespace {

// Right and bottom edges are outside, and an empty rectangle holds no point, so a hidden splitter,
// given as all zeros, is never hit.
bool Inside(const RECT& r, POINT p) {
  return r.right > r.left && r.bottom > r.top && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The casts to short keep the sign: during a capture the pointer can be left of or above the
// window, and 0xFFFB must read as -5, not 65531.
POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))),
               static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
}

bool SplittersLive() {
  const PaneState& pane = Pane();
  return pane.created && (pane.visible || pane.imageTreeShown);
}

// Must pick the same area as ColumnArea in pane_state.cpp, since a drag measures from its left
// edge and the splitter is placed from it.
const RECT& ContentRect() {
  const PaneState& pane = Pane();
  return pane.visible ? pane.area : pane.imageTreeArea;
}

// The path edit over the path box, holding the path being probed or else the location, all of
// it selected and focused; false when there is no edit or no box.
bool OpenPathEdit(const RECT& box) {
  const PaneState& pane = Pane();
  if (!pane.pathEdit || box.right <= box.left || box.bottom <= box.top) return false;
  const int dpi = pane.dpi > 0 ? pane.dpi : 96;
  // At 144 dpi the inset is 9 and the height 27 pixels, so a box 300 wide gets an edit 282 wide,
  // centred vertically.
  const int inset = MulDiv(6, dpi, 96), height = MulDiv(18, dpi, 96);
  int width = (box.right - box.left) - 2 * inset;
  if (width < 10) width = 10;
  const int top = box.top + ((box.bottom - box.top) - height) / 2;
  SetWindowPos(pane.pathEdit, HWND_TOP, box.left + inset, top, width, height, SWP_NOACTIVATE);
  ShowWindow(pane.pathEdit, SW_SHOW);
  SetWindowTextW(pane.pathEdit, ShownLocationText().c_str());
  // Selects after the text is set, because setting the text resets the selection.
  SendMessageW(pane.pathEdit, EM_SETSEL, 0, -1);
  SetFocus(pane.pathEdit);
  return true;
}

void Relayout(HWND hwnd) {
  PaneState& pane = Pane();
  // In the list state only the pane needs a new layout; beside the image the whole explorer is
  // laid out, which takes the context.
  if (pane.visible)
    LayoutPane(pane.area);
  else if (pane.ctx)
    explorer::Layout(*pane.ctx);
  const RECT content = ContentRect();
  InvalidateRect(hwnd, &content, FALSE);
}

}  // namespace

// 100 pixels at 144 dpi are 66.7 DIP and give 67. A dpi of zero or less counts as 96.
int PixelsToDip(int pixels, int dpi) {
  if (dpi <= 0) dpi = 96;
  return static_cast<int>(static_cast<double>(pixels) * 96.0 / dpi + 0.5);
}

int ClampTreeDip(int dip) { return dip < 120 ? 120 : (dip > 800 ? 800 : dip); }
int ClampPreviewDip(int dip) { return dip < 100 ? 100 : (dip > 600 ? 600 : dip); }

bool HandleSplitterMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  PaneState& pane = Pane();
  switch (message) {
    case WM_SETCURSOR: {
      if (!SplittersLive()) return false;
      POINT p{};
      // WM_SETCURSOR carries no coordinates, so the pointer is read from the system and converted
      // from screen to client.
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      const wchar_t* cursor = Inside(TreeSplitterRect(), p)      ? IDC_SIZEWE
                              : Inside(PreviewSplitterRect(), p) ? IDC_SIZENS
                                                                 : nullptr;
      if (!cursor) return false;
      SetCursor(LoadCursorW(nullptr, cursor));
      *result = TRUE;
      return true;
    }
    case WM_LBUTTONDOWN: {
      if (!SplittersLive()) return false;
      const POINT p = PointOf(lParam);
      if (Inside(TreeSplitterRect(), p)) {
        pane.treeDrag = true;
      } else if (Inside(PreviewSplitterRect(), p)) {
        pane.previewDrag = true;
      } else if (pane.visible && Inside(explorer::ChromePathBoxRect(), p)) {
        // This branch returns before SetCapture, since opening the edit starts no drag.
        if (!OpenPathEdit(explorer::ChromePathBoxRect())) return false;
        *result = 0;
        return true;
      } else {
        return false;
      }
      // Capture keeps the moves and the release coming when the pointer leaves the window.
      SetCapture(hwnd);
      *result = 0;
      return true;
    }
    case WM_MOUSEMOVE: {
      if (!pane.treeDrag && !pane.previewDrag) return false;
      const POINT p = PointOf(lParam);
      const RECT& c = ContentRect();
      if (pane.treeDrag) {
        // The splitter starts where the column ends, so the pointer's distance from the left edge
        // is the new width. At 96 dpi, 900 pixels are held to 800 DIP.
        pane.treeDip = ClampTreeDip(PixelsToDip(p.x - c.left, pane.dpi));
      } else {
        // The preview grows upwards from the bottom edge: with the bottom at 900 and the pointer
        // at 600, 300 pixels at 144 dpi make 200 DIP. Below the edge counts as 0 and is raised to
        // 100.
        const int up = c.bottom - p.y;
        pane.previewDip = ClampPreviewDip(PixelsToDip(up < 0 ? 0 : up, pane.dpi));
      }
      Relayout(hwnd);
      *result = 0;
      return true;
    }
    case WM_LBUTTONUP: {
      if (!pane.treeDrag && !pane.previewDrag) return false;
      // Remembered before the flags fall. ReleaseCapture sends WM_CAPTURECHANGED, which clears
      // both flags again, so the write below relies on this copy.
      const bool tree = pane.treeDrag;
      pane.treeDrag = pane.previewDrag = false;
      ReleaseCapture();
      if (tree)
        WriteExplorerDword(L"TreeWidth", pane.treeDip);
      else
        WriteExplorerDword(L"PreviewHeight", pane.previewDip);
      *result = 0;
      return true;
    }
    case WM_CAPTURECHANGED:
      // Ends the drag without a write, though treeDip or previewDip keeps the last dragged size in
      // memory. False lets the message go on to other handling.
      pane.treeDrag = pane.previewDrag = false;
      return false;
    case WM_CTLCOLOREDIT: {
      const HWND edit = reinterpret_cast<HWND>(lParam);
      if (!pane.created || !edit || (edit != pane.pathEdit && edit != Grid().renameEdit)) return false;
      const HDC dc = reinterpret_cast<HDC>(wParam);
      const COLORREF* colors = pane.palette.colors;
      SetTextColor(dc, colors[explorer::kText]);
      // A zero kPaneEdit entry counts as not set, and the field colour takes its place.
      SetBkColor(dc, colors[explorer::kPaneEdit] != 0 ? colors[explorer::kPaneEdit] : colors[explorer::kField]);
      *result = reinterpret_cast<LRESULT>(pane.editBrush);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace explorer
