// From process start to the first presented frame showing a 24 MP JPEG that lies in a
// folder of 1000 files: Pellavo against a peer viewer, side by side in one run, on the X
// server of DISPLAY (run it under Xvfb: run.sh).
//
// Both programs are measured the same way: the clock starts just before the child is
// spawned, and a probe reads the screen pixel at the centre of the child's window every
// millisecond until it shows the picture's centre colour. Pellavo also reports when its
// commit painted the picture (its "shown" log line), which is where the screen probe lands
// once the window's paint draws the picture.
//
// usage: open_first_paint <Pellavo> <peer: feh> [runs]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 6000, kH = 4000;           // 24 MP
constexpr unsigned char kCentre[3] = {200, 40, 40};
constexpr int kFiles = 1000;
constexpr double kLimitMs = 20000;

std::vector<unsigned char> Jpeg(int w, int h, bool photo) {
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const bool centre = std::abs(x - w / 2) < w / 8 && std::abs(y - h / 2) < h / 8;
      if (centre) {
        std::memcpy(p, kCentre, 3);
      } else if (photo) {
        // Gradients with grain, so the entropy decoder has real work.
        const unsigned n = rng() & 31;
        p[0] = static_cast<unsigned char>((x * 255 / w + n) & 255);
        p[1] = static_cast<unsigned char>((y * 255 / h + n) & 255);
        p[2] = static_cast<unsigned char>(((x + y) * 127 / (w + h) + n) & 255);
      } else {
        p[0] = p[1] = p[2] = 90;
      }
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, TJFLAG_FASTDCT);
  std::vector<unsigned char> bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

void Write(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string MakeFixture() {
  char tmpl[] = "/tmp/open-first-paint-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) return {};
  const std::vector<unsigned char> small = Jpeg(64, 48, false);
  for (int i = 0; i < kFiles - 1; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/p%04d.jpg", i < kFiles / 2 ? i : i + 1);
    Write(std::string(dir) + name, small);
  }
  Write(std::string(dir) + "/p0500.jpg", Jpeg(kW, kH, true));
  return dir;
}

bool IsCentreColour(unsigned long pixel, const XImage* img) {
  const int r = static_cast<int>((pixel & img->red_mask) >> 16);
  const int g = static_cast<int>((pixel & img->green_mask) >> 8);
  const int b = static_cast<int>(pixel & img->blue_mask);
  return std::abs(r - kCentre[0]) < 24 && std::abs(g - kCentre[1]) < 24 && std::abs(b - kCentre[2]) < 24;
}

// The screen pixel at the centre of the largest mapped top-level window, or at the screen's
// centre when there is none yet; true when it shows the picture's centre colour.
bool ProbeShowsPicture(Display* dpy) {
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned n = 0;
  int cx = DisplayWidth(dpy, DefaultScreen(dpy)) / 2, cy = DisplayHeight(dpy, DefaultScreen(dpy)) / 2;
  if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
    long best = 0;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
      const long area = static_cast<long>(a.width) * a.height;
      if (area > best && a.width > 50 && a.height > 50) {
        best = area;
        cx = a.x + a.width / 2;
        cy = a.y + a.height / 2;
      }
    }
    if (children) XFree(children);
  }
  XImage* img = XGetImage(dpy, root, cx, cy, 1, 1, AllPlanes, ZPixmap);
  if (!img) return false;
  const bool hit = IsCentreColour(XGetPixel(img, 0, 0), img);
  XDestroyImage(img);
  return hit;
}

struct Result {
  double screenMs = -1;  // the probe saw the picture
  double loggedMs = -1;  // Pellavo's commit painted it (its own log)
};

double Since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

bool LogHasShown(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line))
    if (line.find("[ui] shown idx=") != std::string::npos) return true;
  return false;
}

Result RunOnce(Display* dpy, const std::vector<std::string>& argv, const std::string& dataHome, bool pellavo) {
  // The child's folders replace inherited ones: its log must land where it is read below.
  std::vector<std::string> own = {"XDG_DATA_HOME=" + dataHome, "XDG_CONFIG_HOME=" + dataHome + "/config",
                                  "XDG_CACHE_HOME=" + dataHome + "/cache", "QT_QPA_PLATFORM=xcb"};
  if (pellavo) own.push_back("PELLAVO_PERFLOG=1");
  const std::vector<std::string> env = openfirstpaint::ChildEnvironment(environ, own);
  std::vector<char*> cargv, cenv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  const std::string log = dataHome + "/Pellavo/perf.log";

  Result r;
  const Clock::time_point t0 = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), cenv.data()) != 0) return r;
  while (Since(t0) < kLimitMs) {
    if (r.screenMs < 0 && ProbeShowsPicture(dpy)) r.screenMs = Since(t0);
    if (pellavo && r.loggedMs < 0 && LogHasShown(log)) r.loggedMs = Since(t0);
    const bool done = r.screenMs >= 0 && (!pellavo || r.loggedMs >= 0);
    // Pellavo's picture may not reach the screen: give the probe one more second after the log.
    if (done || (pellavo && r.loggedMs >= 0 && Since(t0) > r.loggedMs + 1000)) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // The screen must be empty again before the next run starts.
  for (int i = 0; i < 200 && ProbeShowsPicture(dpy); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return r;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <Pellavo> <feh> [runs]\n", argv[0]);
    return 2;
  }
  const std::string pellavo = argv[1], peer = argv[2];
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display (run under Xvfb: run.sh)\n");
    return 2;
  }
  const std::string dir = MakeFixture();
  const std::string picture = dir + "/p0500.jpg";
  std::printf("fixture %s: %d files, %dx%d JPEG in the middle\n", dir.c_str(), kFiles, kW, kH);

  std::vector<double> pScreen, pLogged, fScreen;
  for (int i = 0; i < runs; ++i) {
    const std::string home = dir + "/home" + std::to_string(i);
    mkdir(home.c_str(), 0700);
    const Result p = RunOnce(dpy, {pellavo, picture}, home, true);
    if (std::getenv("OPEN_FIRST_PAINT_SHOW_LOG")) {
      std::ifstream f(home + "/Pellavo/perf.log");
      std::string line;
      while (std::getline(f, line) && line.find("] shown idx=") == std::string::npos) std::printf("  %s\n", line.c_str());
      std::printf("  %s\n", line.c_str());
    }
    const Result f = RunOnce(dpy, {peer, "--no-menus", "-g", "800x800", "--scale-down", picture}, home, false);
    std::printf("run %d: Pellavo painted %.1f ms, on screen %.1f ms | %s on screen %.1f ms\n", i + 1, p.loggedMs,
                p.screenMs, peer.c_str(), f.screenMs);
    pLogged.push_back(p.loggedMs);
    pScreen.push_back(p.screenMs);
    fScreen.push_back(f.screenMs);
  }
  const double pl = Median(pLogged), ps = Median(pScreen), fs = Median(fScreen);
  std::printf("median: Pellavo painted %.1f ms, on screen %.1f ms; peer on screen %.1f ms\n", pl, ps, fs);
  if (fs > 0 && pl > 0) std::printf("ratio painted/peer = %.2f (goal <= 0.80)\n", pl / fs);
  if (fs > 0 && ps > 0) std::printf("ratio on-screen/peer = %.2f (goal <= 0.80)\n", ps / fs);
  if (ps < 0) std::printf("Pellavo's picture never reached the screen: its window paint draws no picture yet\n");
  XCloseDisplay(dpy);
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "fixture left in %s\n", dir.c_str());
  return 0;
}
