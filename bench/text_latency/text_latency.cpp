// From a key press to the typed glyph on the screen, for PellavoEditor's text box on a 24 MP
// picture at fit and at 200 %, against a bare QPlainTextEdit window with the same font (the
// floor, in the same run); and from a pointer move to the corner handle of an emoji dragged
// at fit. Everything goes in through XTest on the X server of DISPLAY.
//
// Typing: a click opens the box 200 px left of the window's centre; each key types a "w" and a
// probe reads the strip right of the click every 2 ms until it holds more red pixels than
// before the key; the time from the key to then is its latency (500 ms when it never shows).
// Every 8 keys the box is dropped (Esc) and opened again, so the strip never fills.
// Handle: an emoji placed at the centre; its bottom-right corner is dragged diagonally in
// 12 px steps, out and back, and a 13 × 13 probe at the pointer waits for the handle's accent
// ring.
//
// usage: text_latency --editor PATH [--image FILE] [--keys N]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/canvas_latency/x_screen.h"
#include "bench/support/stats.h"
#include "child_run.h"

namespace ofp = openfirstpaint;
using benchsupport::Clock;
using xscreen::Key;
using xscreen::SleepMs;

namespace {

constexpr double kGiveUpMs = 500;

// Pixels of a rectangle of the root window that pass a test.
template <class Test>
int CountPixels(Display* dpy, int x, int y, int w, int h, Test test) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                          AllPlanes, ZPixmap);
  if (!img) return 0;
  int n = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const unsigned long p = XGetPixel(img, i, j);
      if (test(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF))) ++n;
    }
  XDestroyImage(img);
  return n;
}

bool Red(int r, int g, int b) { return r > 0x90 && r - g > 0x30 && r - b > 0x30; }
bool Accent(int r, int g, int b) { return r < 0x18 && b > 0xA8 && g > 0x50 && g < 0x98; }

void Click(Display* dpy, int x, int y) {
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XFlush(dpy);
}

struct Strip {
  int x, y, w, h;
};

// Types `keys` characters at the click point; every 8 the box starts again through restart.
template <class Restart>
std::vector<double> Typing(Display* dpy, int keys, int clickX, int clickY, const Strip& strip, Restart restart) {
  std::vector<double> out;
  Click(dpy, clickX, clickY);
  SleepMs(300);
  for (int i = 0; i < keys; ++i) {
    if (i > 0 && i % 8 == 0) {
      restart();
      SleepMs(250);
    }
    const int before = CountPixels(dpy, strip.x, strip.y, strip.w, strip.h, Red);
    Key(dpy, 0, XK_w);
    const auto t0 = Clock::now();
    double ms = kGiveUpMs;
    while (benchsupport::Ms(Clock::now() - t0) < kGiveUpMs) {
      if (CountPixels(dpy, strip.x, strip.y, strip.w, strip.h, Red) > before) {
        ms = benchsupport::Ms(Clock::now() - t0);
        break;
      }
      SleepMs(2);
    }
    out.push_back(ms);
    SleepMs(20);
  }
  return out;
}

int LoggedZoom(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  int zoom = 0;
  while (std::getline(f, line)) {
    const auto z = line.find("[Canvas] paint ");
    if (z == std::string::npos) continue;
    const auto at = line.find("zoom=", z);
    if (at != std::string::npos) zoom = std::atoi(line.c_str() + at + 5);
  }
  return zoom;
}

pid_t StartEditor(const std::string& editor, const std::string& image, std::string& home) {
  home = xscreen::NewHome("text_latency");
  return ofp::StartChild({editor, image}, home, true, true, {"PELLAVO_EDITOR_LOG=1"});
}

}  // namespace

int main(int argc, char** argv) {
  std::string editor, image;
  int keys = 200;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--editor" && i + 1 < argc) editor = argv[++i];
    else if (a == "--image" && i + 1 < argc) image = argv[++i];
    else if (a == "--keys" && i + 1 < argc) keys = std::max(8, std::atoi(argv[++i]));
  }
  if (editor.empty()) {
    std::fprintf(stderr, "usage: text_latency --editor PATH [--image FILE] [--keys N]\n");
    return 2;
  }
  Display* dpy = xscreen::OpenTestDisplay();
  if (!dpy) return 2;
  if (!xscreen::PictureOrBig(image, "text_latency")) return 1;
  const std::string floorBin = editor.substr(0, editor.find_last_of('/') + 1) + "text_latency_floor";
  const int styleScale = 4;  // 6000 px on the long side
  for (const char* zoom : {"fit", "200"}) {
    std::string home;
    const pid_t pid = StartEditor(editor, image, home);
    if (!xscreen::WaitForWindow(dpy)) {
      ofp::StopChild(pid);
      std::fprintf(stderr, "the editor showed no window\n");
      return 1;
    }
    SleepMs(2500);
    if (std::strcmp(zoom, "200") == 0) {
      Key(dpy, XK_Control_L, XK_1);
      SleepMs(400);
      for (int i = 0; i < 5; ++i) {
        Key(dpy, XK_Control_L, XK_KP_Add);
        SleepMs(300);
      }
    }
    Key(dpy, 0, XK_t);
    SleepMs(400);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    xscreen::LargestWindow(dpy, wx, wy, ww, wh);
    const int percent = LoggedZoom(home + "/Pellavo/editor/PellavoEditor.log");
    const int fontPx = std::max(1, static_cast<int>(std::lround(16.0 * styleScale * percent / 100.0)));
    const int cx = wx + ww / 2 - 200, cy = wy + wh / 2;
    const Strip strip{cx - 4, cy - 4, std::min(650, wx + ww - cx), std::min(330, 2 * fontPx + 8)};
    const std::vector<double> editorMs = Typing(dpy, keys, cx, cy, strip, [&] {
      Key(dpy, 0, XK_Escape);
      SleepMs(150);
      Click(dpy, cx, cy);
    });
    Key(dpy, 0, XK_Escape);
    ofp::StopChild(pid);
    // The floor with the same font on the screen.
    std::vector<double> floorMs;
    const std::string fhome = xscreen::NewHome("text_latency");
    const pid_t fpid = ofp::StartChild({floorBin, std::to_string(fontPx)}, fhome, false, true);
    if (xscreen::WaitForWindow(dpy)) {
      SleepMs(2000);
      xscreen::LargestWindow(dpy, wx, wy, ww, wh);
      const int fx = wx + ww / 2 - 200, fy = wy + 350;
      const Strip fstrip{fx, fy, 650, std::min(330, 2 * fontPx + 8)};
      floorMs = Typing(dpy, keys, fx + 2, fy + 2, fstrip, [&] {
        Key(dpy, XK_Control_L, XK_a);
        Key(dpy, 0, XK_BackSpace);
      });
    }
    ofp::StopChild(fpid);
    const double p50 = benchsupport::Median(editorMs), f50 = benchsupport::Median(floorMs);
    std::printf("typing zoom=%s(%d%%) font_px=%d editor_ms=%.1f p95=%.1f floor_ms=%.1f ratio=%.2f\n", zoom, percent,
                fontPx, p50, benchsupport::Percentile(editorMs, 0.95), f50, f50 > 0 ? p50 / f50 : 0.0);
    std::fflush(stdout);
  }
  // The handle drag at fit.
  std::string home;
  const pid_t pid = StartEditor(editor, image, home);
  std::vector<double> handleMs;
  int percent = 0;
  if (xscreen::WaitForWindow(dpy)) {
    SleepMs(2500);
    Key(dpy, 0, XK_e);
    SleepMs(400);
    int wx = 0, wy = 0, ww = 0, wh = 0;
    xscreen::LargestWindow(dpy, wx, wy, ww, wh);
    percent = LoggedZoom(home + "/Pellavo/editor/PellavoEditor.log");
    const int cx = wx + ww / 2, cy = wy + wh / 2;
    Click(dpy, cx, cy);
    SleepMs(500);
    const int half = static_cast<int>(std::lround(32.0 * styleScale * percent / 100.0));
    int x = cx + half, y = cy + half;
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XFlush(dpy);
    SleepMs(200);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XFlush(dpy);
    SleepMs(100);
    const int moves = std::max(20, keys / 2);
    for (int i = 1; i <= moves; ++i) {
      const int phase = i % 16, step = phase < 8 ? 1 : -1;
      x += 12 * step;
      y += 12 * step;
      XTestFakeMotionEvent(dpy, -1, x, y, 0);
      XFlush(dpy);
      const auto t0 = Clock::now();
      double ms = kGiveUpMs;
      while (benchsupport::Ms(Clock::now() - t0) < kGiveUpMs) {
        if (CountPixels(dpy, x - 6, y - 6, 13, 13, Accent) > 0) {
          ms = benchsupport::Ms(Clock::now() - t0);
          break;
        }
        SleepMs(2);
      }
      handleMs.push_back(ms);
    }
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
  }
  ofp::StopChild(pid);
  std::printf("handle zoom=fit(%d%%) editor_ms=%.1f p95=%.1f\n", percent, benchsupport::Median(handleMs),
              benchsupport::Percentile(handleMs, 0.95));
  XCloseDisplay(dpy);
  return 0;
}
