// The X helpers of the latency benchmarks.
#include "bench/canvas_latency/x_screen.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/support/stats.h"

namespace xscreen {

using benchsupport::Clock;

// Lets a benchmark find and drive another program's window over X. OpenTestDisplay supplies the
// connection that the window and key helpers take, WaitForWindow polls LargestWindow until a
// window qualifies, and Key then sends input through the server. It also installs IgnoreXError,
// because Xlib's default handler ends the process when a window disappears between being listed
// and being queried. PictureOrBig prepares the input image by way of NewHome and WriteBigJpeg.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A 6000 × 4000 picture of blues and greys with no red in it, so only the drawing is red.
bool WriteBigJpeg(const std::string& path) {
  const int w = 6000, h = 4000;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
      // Red stays within 48..95, green within 80..143 and blue within 144..207, so red is the
      // weakest channel of every pixel; the first one is (48, 80, 144).
      p[0] = static_cast<unsigned char>(0x30 + (x * 7 + y * 3) % 48);
      p[1] = static_cast<unsigned char>(0x50 + (x + y * 5) % 64);
      p[2] = static_cast<unsigned char>(0x90 + (x * 3) % 64);
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Pitch 0 means tightly packed rows. The null out with size 0 makes TurboJPEG allocate the
  // buffer, which is why tjFree releases it below.
  bool ok = tj && tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, TJFLAG_FASTDCT) == 0;
  if (ok) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
    ok = static_cast<bool>(f);
  }
  tjFree(out);
  if (tj) tjDestroy(tj);
  return ok;
}

// The largest mapped top-level window: its rectangle on the root.
bool LargestWindow(Display* dpy, int& x, int& y, int& w, int& h) {
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &count)) return false;
  long best = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    const long area = static_cast<long>(a.width) * a.height;
    // Both sides must reach the minimum: 500 × 250 is skipped although its area exceeds that of
    // 400 × 300. Equal areas keep the earlier window, and without a match the outputs stay
    // untouched.
    if (area > best && a.width >= 400 && a.height >= 300) {
      best = area;
      x = a.x;
      y = a.y;
      w = a.width;
      h = a.height;
    }
  }
  if (children) XFree(children);
  return best > 0;
}

void Key(Display* dpy, unsigned long modifier, unsigned long key) {
  // Keycode 0 stands for no modifier, so the presses and releases of m below are skipped together.
  const KeyCode m = modifier ? XKeysymToKeycode(dpy, modifier) : 0;
  const KeyCode k = XKeysymToKeycode(dpy, key);
  if (m) XTestFakeKeyEvent(dpy, m, True, 0);
  XTestFakeKeyEvent(dpy, k, True, 0);
  XTestFakeKeyEvent(dpy, k, False, 0);
  if (m) XTestFakeKeyEvent(dpy, m, False, 0);
  // The fake events may still sit in Xlib's buffer; the flush sends them without waiting for the
  // server to handle them.
  XFlush(dpy);
}

bool WaitForWindow(Display* dpy) {
  const auto t0 = Clock::now();
  // Only there to satisfy LargestWindow; a caller that needs the rectangle asks for it again.
  int x, y, w, h;
  while (benchsupport::Ms(Clock::now() - t0) < 20000) {
    if (LargestWindow(dpy, x, y, w, h)) return true;
    SleepMs(50);
  }
  return false;
}

std::string NewHome(const std::string& prefix) {
  // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
  // afterwards; on failure the result is empty.
  std::string pattern = "/tmp/" + prefix + ".XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

Display* OpenTestDisplay() {
  Display* dpy = XOpenDisplay(nullptr);
  int ev = 0, er = 0, major = 0, minor = 0;
  if (!dpy || !XTestQueryExtension(dpy, &ev, &er, &major, &minor)) {
    std::fprintf(stderr, "no X display with XTest (DISPLAY; libxtst6, xvfb)\n");
    if (dpy) XCloseDisplay(dpy);
    return nullptr;
  }
  XSetErrorHandler(IgnoreXError);
  return dpy;
}

bool PictureOrBig(std::string& image, const std::string& prefix) {
  if (!image.empty()) return true;
  image = NewHome(prefix) + "/big.jpg";
  if (WriteBigJpeg(image)) return true;
  std::fprintf(stderr, "cannot write the picture\n");
  return false;
}

}  // namespace xscreen
