// From a pointer move to the stroke's tip on the screen, for PellavoEditor's Pen on a large JPEG
// at fit and at 100 %, against a bare QPainter window with the same picture and pen (--floor),
// the two run one after the other for each zoom on the X server of DISPLAY.
//
// One stroke of N moves (XTest, the left button held) runs along rows 12 px apart, 6 px a
// move, so every tip lands on pixels the stroke has not covered yet. After each move a probe
// reads a 3 × 3 box at the tip every 2 ms until one pixel shows the stroke colour; the time
// from the move to then is that move's latency (500 ms when it never shows). The editor's log
// gives its paint times and how many paints hit the scaled copy.
//
// usage: canvas_latency --editor PATH [--image FILE] [--moves N] [--floor]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/stats.h"
#include "bench/canvas_latency/x_screen.h"
#include "child_run.h"

namespace ofp = openfirstpaint;
using benchsupport::Clock;

namespace {

using xscreen::Key;
using xscreen::LargestWindow;
using xscreen::SleepMs;
using xscreen::WaitForWindow;

constexpr double kGiveUpMs = 500;

bool TipShows(Display* dpy, int x, int y) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x - 1, y - 1, 3, 3, AllPlanes, ZPixmap);
  if (!img) return false;
  bool found = false;
  for (int j = 0; j < 3 && !found; ++j)
    for (int i = 0; i < 3 && !found; ++i) {
      const unsigned long p = XGetPixel(img, i, j);
      const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF), b = static_cast<int>(p & 0xFF);
      found = r > 0xA0 && r - g > 0x50 && r - b > 0x40;
    }
  XDestroyImage(img);
  return found;
}

// One stroke of `moves` moves about the centre of the largest window; the latency of each.
std::vector<double> Stroke(Display* dpy, int moves) {
  std::vector<double> out;
  int wx = 0, wy = 0, ww = 0, wh = 0;
  if (!LargestWindow(dpy, wx, wy, ww, wh)) return out;
  const int rowWidth = std::min(480, ww - 160);
  const int left = wx + ww / 2 - rowWidth / 2, top = wy + wh / 2 - 150;
  auto point = [&](int i, int& x, int& y) {
    const int perRow = rowWidth / 6;
    const int row = i / perRow, col = i % perRow;
    x = left + ((row % 2 == 0) ? col : perRow - 1 - col) * 6;
    y = top + (row * 12) % 300;
  };
  int x = 0, y = 0;
  point(0, x, y);
  XTestFakeMotionEvent(dpy, -1, x, y, 0);
  XFlush(dpy);
  SleepMs(100);
  XTestFakeButtonEvent(dpy, 1, True, 0);
  XFlush(dpy);
  SleepMs(50);
  for (int i = 1; i <= moves; ++i) {
    point(i, x, y);
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XFlush(dpy);
    const auto t0 = Clock::now();
    double ms = kGiveUpMs;
    while (benchsupport::Ms(Clock::now() - t0) < kGiveUpMs) {
      if (TipShows(dpy, x, y)) {
        ms = benchsupport::Ms(Clock::now() - t0);
        break;
      }
      SleepMs(2);
    }
    out.push_back(ms);
  }
  XTestFakeButtonEvent(dpy, 1, False, 0);
  XFlush(dpy);
  return out;
}

struct EditorLog {
  std::vector<double> paintMs;
  int hits = 0;
  int paints = 0;
  int zoomPercent = 0;
};

EditorLog ReadLog(const std::string& path) {
  EditorLog log;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    const auto at = line.find("[Canvas] paint ");
    if (at == std::string::npos) continue;
    ++log.paints;
    log.paintMs.push_back(std::atof(line.c_str() + at + 15));
    if (line.find("cache=hit") != std::string::npos) ++log.hits;
    const auto z = line.find("zoom=");
    if (z != std::string::npos) log.zoomPercent = std::atoi(line.c_str() + z + 5);
  }
  return log;
}

double WindowMedian(const std::vector<double>& v, std::size_t centre) {
  if (v.empty()) return 0;
  const std::size_t lo = centre > 5 ? centre - 5 : 0, hi = std::min(v.size(), centre + 5);
  return benchsupport::Median(std::vector<double>(v.begin() + static_cast<long>(std::min(lo, v.size() - 1)),
                                                  v.begin() + static_cast<long>(std::max(hi, lo + 1))));
}

}  // namespace

int main(int argc, char** argv) {
  std::string editor, image;
  int moves = 1000;
  bool floor = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--editor" && i + 1 < argc) editor = argv[++i];
    else if (a == "--image" && i + 1 < argc) image = argv[++i];
    else if (a == "--moves" && i + 1 < argc) moves = std::max(12, std::atoi(argv[++i]));
    else if (a == "--floor") floor = true;
  }
  if (editor.empty()) {
    std::fprintf(stderr, "usage: canvas_latency --editor PATH [--image FILE] [--moves N] [--floor]\n");
    return 2;
  }
  Display* dpy = xscreen::OpenTestDisplay();
  if (!dpy) return 2;
  if (!xscreen::PictureOrBig(image, "canvas_latency")) return 1;
  const std::string floorBin = editor.substr(0, editor.find_last_of('/') + 1) + "canvas_latency_floor";
  for (const char* zoom : {"fit", "100"}) {
    const bool actual = std::strcmp(zoom, "100") == 0;
    const std::string home = xscreen::NewHome("canvas_latency");
    const pid_t pid = ofp::StartChild({editor, image}, home, true, true, {"PELLAVO_EDITOR_LOG=1"});
    if (!WaitForWindow(dpy)) {
      ofp::StopChild(pid);
      std::fprintf(stderr, "the editor showed no window\n");
      return 1;
    }
    SleepMs(2500);
    if (actual) {
      Key(dpy, XK_Control_L, XK_1);
      SleepMs(800);
    }
    const std::size_t before = ReadLog(home + "/Pellavo/editor/PellavoEditor.log").paintMs.size();
    const std::vector<double> editorMs = Stroke(dpy, moves);
    SleepMs(300);
    Key(dpy, 0, XK_Escape);
    EditorLog log = ReadLog(home + "/Pellavo/editor/PellavoEditor.log");
    ofp::StopChild(pid);
    std::vector<double> strokePaints(log.paintMs.begin() + static_cast<long>(std::min(before, log.paintMs.size())),
                                     log.paintMs.end());
    std::vector<double> floorMs;
    if (floor) {
      const int side = 6000;
      const int scale = std::clamp(static_cast<int>(std::lround(side / 1500.0)), 1, 8);
      const double pen = std::max(1.0, 4.0 * scale * (actual ? 1.0 : log.zoomPercent / 100.0));
      const std::string fhome = xscreen::NewHome("canvas_latency");
      const pid_t fpid = ofp::StartChild({floorBin, image, actual ? "100" : "fit", std::to_string(pen)}, fhome, false, true);
      if (WaitForWindow(dpy)) {
        SleepMs(2500);
        floorMs = Stroke(dpy, moves);
      }
      ofp::StopChild(fpid);
    }
    const double p50 = benchsupport::Median(editorMs), p95 = benchsupport::Percentile(editorMs, 0.95);
    const double f50 = benchsupport::Median(floorMs);
    std::printf("zoom=%s editor_ms=%.1f p95=%.1f floor_ms=%.1f ratio=%.2f move10_ms=%.1f move%d_ms=%.1f paint_ms=%.1f "
                "cache_hit=%d/%d\n",
                zoom, p50, p95, f50, f50 > 0 ? p50 / f50 : 0.0, WindowMedian(editorMs, 10), moves,
                WindowMedian(editorMs, editorMs.size() - 1), benchsupport::Median(strokePaints), log.hits, log.paints);
    std::fflush(stdout);
  }
  XCloseDisplay(dpy);
  return 0;
}
