// The frame's client area: the chrome's bands at the top and bottom, and between them the pane
// in the list state or the viewer child (with the folder tree beside it) in the image state.
#include <algorithm>

#include "platform/sys/metrics.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

// In 96-dpi units: Layout scales it by the pane's dpi, so at 144 dpi the gap between tree and
// viewer is MulDiv(6, 144, 96) = 9 pixels.
constexpr int kSplitterDip = 6;

// Inverted rectangles count as empty too, not just those of zero width or height.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The viewer's window rectangle in frame client coordinates.
RECT ViewerRectInFrame(HWND viewer, HWND frame) {
  // GetWindowRect answers in screen coordinates, so both corners are mapped into the frame's
  // client area. Only then can Layout compare the result with the rectangle it computes from the
  // client area.
  RECT r{};
  GetWindowRect(viewer, &r);
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(frame, &tl);
  ScreenToClient(frame, &br);
  return RECT{tl.x, tl.y, br.x, br.y};
}

// Counts nested runs of Layout. Moving a window sends messages before the call returns, so a
// handler may enter Layout again; the destructor lowers the count on each early return as well.
struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

}  // namespace

int TopBandsHeight() {
  const ChromeBands b = ChromeBandHeights();
  return b.mainBand + b.navBand;
}

int StatusHeight() { return ChromeBandHeights().statusBar; }

// Without a frame window the result is all zeros, and in the fullscreen layout it is the whole
// client area.
RECT ContentRect() {
  FrameState& f = Frame();
  RECT content{0, 0, 0, 0};
  if (!f.frameWindow) return content;
  GetClientRect(f.frameWindow, &content);
  if (!f.fullscreenLayout) {
    content.top += TopBandsHeight();
    // A client area too short for its bands gives zero height, never a negative one: 80 pixels
    // high with bands of 68 and 24, top is 68 and bottom is max(56, 68) = 68.
    content.bottom = std::max(content.bottom - StatusHeight(), content.top);
  }
  return content;
}

void Layout(AppContext& ctx) {
  FrameState& f = Frame();
  if (!f.frameWindow || !IsWindow(f.frameWindow)) return;
  DepthGuard guard(f.layoutDepth);
  RECT client{};
  GetClientRect(f.frameWindow, &client);
  // The bands are placed before the viewer is checked, so the chrome follows the frame's size even
  // while no viewer is attached.
  LayoutChromeBands(client);
  const host::Attachment link = host::Link(ctx);
  HWND viewer = host::ViewerWindow(ctx);
  if (!*link.framed || !viewer || !IsWindow(viewer)) return;

  RECT content = ContentRect();
  // Compared before lastContentRect is overwritten below. A first layout, with no earlier width on
  // record, asks for no extra repaint; later only a moved top edge does, as when bands appear,
  // vanish or change height.
  const bool redraw = f.lastContentRect.left < f.lastContentRect.right && f.lastContentRect.top != content.top;
  const RECT previous = f.lastContentRect;
  f.lastContentRect = content;

  RECT viewerRect = content;
  if (!f.fullscreenLayout) {
    explorer::PaneState& pane = explorer::Pane();
    if (f.uiState == UiState::List) {
      explorer::LayoutPane(content);
    } else {
      // Recorded even when the tree is hidden or not yet created.
      pane.imageTreeArea = content;
      if (pane.created && pane.imageTreeShown && !Empty(content)) {
        const int treeWidth = explorer::EffectiveTreeWidth();
        if (pane.treeWindow)
          MoveWindow(pane.treeWindow, content.left, content.top, treeWidth, content.bottom - content.top, TRUE);
        const LONG left = content.left + treeWidth + MulDiv(kSplitterDip, pane.dpi, 96);
        // With content narrower than the tree the right edge is held at the left one: width 200,
        // tree 240 and a gap of 6 give left = right = 246, and the size passed to SetWindowPos is
        // then raised to 1.
        viewerRect = RECT{left, content.top, std::max(content.right, left), content.bottom};
      }
    }
  }
  if (!Same(ViewerRectInFrame(viewer, f.frameWindow), viewerRect)) {
    SetWindowPos(viewer, nullptr, viewerRect.left, viewerRect.top,
                 std::max<LONG>(1, viewerRect.right - viewerRect.left),
                 std::max<LONG>(1, viewerRect.bottom - viewerRect.top), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (redraw) {
    // The union with the previous content area also covers strips that the viewer has just left,
    // which its own repaint would not reach.
    RECT area{std::min(viewerRect.left, previous.left), std::min(viewerRect.top, previous.top),
              std::max(viewerRect.right, previous.right), std::max(viewerRect.bottom, previous.bottom)};
    RedrawWindow(f.frameWindow, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
}

SIZE MinTrackSize(int dpi, bool fullscreenLayout) {
  FrameState& f = Frame();
  const bool exists = f.frameWindow && IsWindow(f.frameWindow);
  RECT r{0, 0, MulDiv(320, dpi, 96), MulDiv(240, dpi, 96)};
  if (!fullscreenLayout) {
    r.bottom += exists ? TopBandsHeight() + StatusHeight() : MulDiv(68, dpi, 96) + MulDiv(24, dpi, 96);
  }
  const DWORD style = exists ? static_cast<DWORD>(GetWindowLongPtrW(f.frameWindow, GWL_STYLE))
                             : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  const DWORD exStyle = exists ? static_cast<DWORD>(GetWindowLongPtrW(f.frameWindow, GWL_EXSTYLE)) : 0;
  const bool menu = !fullscreenLayout && (!exists || MenuBarAttached());
  AdjustWindowRectEx(&r, style, menu ? TRUE : FALSE, exStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace explorer
