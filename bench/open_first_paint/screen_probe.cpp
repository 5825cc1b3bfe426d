/*
 * Tells whether a colour is on the screen by reading pixels back from the root window, so what
 * counts is what is visible at that point, not what a window has drawn. Both public queries look
 * the target window up again through LargestWindow on each call, so a window that appears, moves
 * or closes between two probes is picked up. The one lasting state is the X error handler.
 */
#include "screen_probe.h"

#include <X11/Xutil.h>

#include <cstdlib>

namespace openfirstpaint {

double Since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

namespace {

// A window of a child that is closing may vanish between the tree query and the look at
// its attributes: that error is the probe's to ignore, not a reason to end the run.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Box {
  int x, y, w, h;
};

Box LargestWindow(Display* dpy) {
  // The static initialiser installs the handler once, on the first call; it is process-wide and
  // stays in place afterwards.
  static const bool handled = (XSetErrorHandler(IgnoreXError), true);
  (void)handled;
  const int screen = DefaultScreen(dpy);
  Box box{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return box;
  long best = 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    const long area = static_cast<long>(a.width) * a.height;
    // Both sides must exceed 50 pixels, so a 2000x40 bar is passed over; with equal areas the
    // earlier child stays.
    if (area > best && a.width > 50 && a.height > 50) {
      best = area;
      box = {a.x, a.y, a.width, a.height};
    }
  }
  if (children) XFree(children);
  return box;
}

bool PixelIs(Display* dpy, int x, int y, Rgb c) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  // A point off the screen makes XGetImage fail, which then counts as the colour not being there.
  if (!img) return false;
  const unsigned long pixel = XGetPixel(img, 0, 0);
  // The shifts expect red from bit 16, green from bit 8 and blue from bit 0: 0xC82828 gives 200,
  // 40, 40.
  const int r = static_cast<int>((pixel & img->red_mask) >> 16);
  const int g = static_cast<int>((pixel & img->green_mask) >> 8);
  const int b = static_cast<int>(pixel & img->blue_mask);
  XDestroyImage(img);
  // Lossy pictures shift colours slightly, so each channel may be up to 23 off: 200 accepts 177 to
  // 223.
  return std::abs(r - c.r) < 24 && std::abs(g - c.g) < 24 && std::abs(b - c.b) < 24;
}

}  // namespace

bool ShowsColour(Display* dpy, Rgb colour) {
  const Box b = LargestWindow(dpy);
  const int cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  // For a 1600x900 window at 0,0 the points are (800,450) and (900,506).
  return PixelIs(dpy, cx, cy, colour) && PixelIs(dpy, cx + b.w / 16, cy + b.h / 16, colour);
}

void WindowCentre(Display* dpy, int& x, int& y) {
  const Box b = LargestWindow(dpy);
  x = b.x + b.w / 2;
  y = b.y + b.h / 2;
}

}  // namespace openfirstpaint
