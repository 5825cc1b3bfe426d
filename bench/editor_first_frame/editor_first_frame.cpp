// From process start to the window's first frame on the screen, and the resident memory 1.5 s
// later: PellavoEditor against kolourpaint and a bare Qt window with the same 100 × 100
// picture, interleaved, medians of the runs, on the X server of DISPLAY.
//
// The clock starts just before the child is spawned; every 2 ms the probe looks for a mapped
// client window of at least 300 × 200 pixels and reads two points of its top band, which are
// the root's black until the window has drawn its first frame (the editor's title bar,
// kolourpaint's menu and tool bars, the bare window's background).
//
// usage: editor_first_frame <bin folder> [runs]
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/stats.h"
#include "child_run.h"
#include "fixtures.h"
#include "screen_probe.h"

namespace ofp = openfirstpaint;

namespace {

constexpr double kLimitMs = 20000;

// A window that goes away between the list and the query is not an error of the run.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Program {
  std::string name;
  std::vector<std::string> argv;
  bool pellavo = false;
};

bool Painted(Display* dpy, int x, int y) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return false;
  const unsigned long pixel = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return (pixel & 0xFFFFFF) != 0;
}

// A client window (the window manager's _NET_CLIENT_LIST, so its frame and title are not
// counted) of at least 300 × 200 whose top band has drawn.
bool FirstFrame(Display* dpy) {
  const Atom list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), list, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) != Success ||
      !data)
    return false;
  const auto* windows = reinterpret_cast<const Window*>(data);
  bool shown = false;
  for (unsigned long i = 0; i < count && !shown; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, windows[i], &a) || a.map_state != IsViewable || a.width < 300 || a.height < 200)
      continue;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, windows[i], DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    const int band = y + std::max(12, a.height / 20);
    shown = Painted(dpy, x + a.width / 2, band) && Painted(dpy, x + a.width / 3, band);
  }
  XFree(data);
  return shown;
}

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

struct Sample {
  double ms = -1;
  long kb = -1;
};

Sample RunOnce(Display* dpy, const Program& p, const std::string& home) {
  Sample s;
  const ofp::Clock::time_point t0 = ofp::Clock::now();
  const pid_t pid = ofp::StartChild(p.argv, home, p.pellavo, true);
  if (pid <= 0) return s;
  while (ofp::Since(t0) < kLimitMs && !ofp::ChildExited(pid)) {
    if (FirstFrame(dpy)) {
      s.ms = ofp::Since(t0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ofp::kProbeMs));
  }
  if (s.ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    s.kb = ResidentKb(pid);
  }
  ofp::StopChild(pid);
  // The screen is black again before the next program starts.
  for (int i = 0; i < 500 && FirstFrame(dpy); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return s;
}

void Report(const char* what, double ours, double peer, double limit) {
  std::printf("%-28s ours=%.1f peer=%.1f ratio=%.2f limit=%.2f %s\n", what, ours, peer, ours / peer, limit,
              ours > 0 && peer > 0 && ours / peer <= limit ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor_first_frame <bin folder> [runs]\n");
    return 2;
  }
  const std::string bin = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display (run.sh starts Xvfb)\n");
    return 2;
  }
  XSetErrorHandler(IgnoreXError);
  const std::string kolourpaint = ofp::FindOnPath("kolourpaint");
  if (kolourpaint.empty()) {
    std::fprintf(stderr, "kolourpaint is not installed (Debian package kolourpaint)\n");
    return 2;
  }
  char tmpl[] = "/tmp/editor_first_frame.XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return 2;
  const std::string home = std::string(dir) + "/home";
  std::system(("mkdir -p " + home).c_str());
  const std::string picture = std::string(dir) + "/a.png";
  if (!ofp::WriteFile(picture, ofp::PngPicture(100, 100, ofp::Rgb{200, 40, 40}))) return 2;

  const std::vector<Program> programs = {
      {"PellavoEditor", {bin + "/PellavoEditor", "--lang", "ko", picture}, true},
      {"kolourpaint", {kolourpaint, picture}, false},
      {"bare Qt window", {bin + "/editor_bare_window", picture}, false},
  };
  std::vector<std::vector<Sample>> samples(programs.size());
  // One warm-up round, then the measured rounds, each program in turn.
  for (const Program& p : programs) RunOnce(dpy, p, home);
  for (int r = 0; r < runs; ++r) {
    for (std::size_t i = 0; i < programs.size(); ++i) samples[i].push_back(RunOnce(dpy, programs[i], home));
  }
  std::vector<double> ms(programs.size()), kb(programs.size());
  for (std::size_t i = 0; i < programs.size(); ++i) {
    std::vector<double> t, m;
    for (const Sample& s : samples[i]) {
      t.push_back(s.ms);
      m.push_back(static_cast<double>(s.kb));
    }
    ms[i] = benchsupport::Median(t);
    kb[i] = benchsupport::Median(m);
    std::printf("%-16s first frame median %.1f ms (", programs[i].name.c_str(), ms[i]);
    for (double v : t) std::printf(" %.1f", v);
    std::printf(" ), resident %.0f KiB\n", kb[i]);
  }
  Report("time vs kolourpaint", ms[0], ms[1], 0.5);
  Report("time vs bare Qt window", ms[0], ms[2], 3.0);
  Report("memory vs kolourpaint", kb[0], kb[1], 0.6);
  XCloseDisplay(dpy);
  std::system(("rm -rf " + std::string(dir)).c_str());
  return 0;
}
