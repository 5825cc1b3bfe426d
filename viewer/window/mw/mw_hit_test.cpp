/*
 * Decides which part of the frame a point of the captionless window belongs to, as a chain of
 * early returns where the first match wins: window state, the default answer, title buttons, a
 * scrolling strip, corners, edges, then client.
 */
#include "viewer/window/mw/mw_hit_test.h"

#include <algorithm>

#include "platform/sys/metrics.h"
#include "platform/window/messages.h"

namespace window {

int ResizeBorder(int dpi) { return std::max(8, MulDiv(8, dpi, 96)); }
// A quarter of the border, but at least 2: 2 at 96 dpi, 3 at 144 dpi, where the border is 12.
int TopResizeStrip(int dpi) { return std::max(ResizeBorder(dpi) / 4, 2); }

LRESULT HitTestFrameAt(const FrameHitFacts& f) {
  if (f.framed) return HTCLIENT;
  if (f.fullscreenOrMaximized) return f.titleButton == kTitleButtonMaximize ? HTMAXBUTTON : f.defaultAnswer;
  if (f.defaultAnswer != HTCLIENT) return f.defaultAnswer;
  const int a = ResizeBorder(f.dpi);
  const int s = TopResizeStrip(f.dpi);
  const int x = f.x, y = f.y, w = f.width, h = f.height;
  // Below the top strip a title button beats the resize borders.
  if (y >= s && f.titleButton >= 0) return f.titleButton == kTitleButtonMaximize ? HTMAXBUTTON : HTCLIENT;
  // A scrolling strip along an edge keeps its inner border pixels; the outer s stay borders.
  if (f.scrollingStrip == 1 && x >= w - a && x < w - s && y >= std::max<float>(a, f.stripTop) && y < h - a)
    return HTCLIENT;
  if (f.scrollingStrip == 2 && y >= h - a && y < h - s && x >= a && x < w - a) return HTCLIENT;
  if (x < a && y < a) return HTTOPLEFT;
  if (y < a && x >= w - a) return HTTOPRIGHT;
  if (x < a) return y >= h - a ? HTBOTTOMLEFT : HTLEFT;
  if (x >= w - a) return y >= h - a ? HTBOTTOMRIGHT : HTRIGHT;
  if (y < a) return HTTOP;
  if (y >= h - a) return HTBOTTOM;
  return f.titleButton == kTitleButtonMaximize ? HTMAXBUTTON : HTCLIENT;
}

}  // namespace window
