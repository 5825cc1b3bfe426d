// From process start to the first picture on the screen, and from a Right press to the
// next picture: Pellavo against feh and qimgv, side by side in one run, on the X server of
// DISPLAY (run.sh runs it under Xvfb with openbox).
//
// Every program is measured the same way: the clock starts just before the child is
// spawned (or the key is sent), and the screen probe reads two points of the child's window
// every 2 ms until both show the picture's centre colour. A cold run first drops the
// program, its libraries, the toolkits' plug-ins and the picture from the page cache; the
// warm run follows at once (for Pellavo its SVG helper program and that one's libraries
// too). Pellavo also reports when its commit painted the picture (its "shown" log line).
// Last, each viewer opens the 24 MP PNG warm once more per run and its peak resident memory
// (VmHWM) is read a second after the picture is on the screen.
//
// With --against, a second build of Pellavo (an older commit, say) runs in the same rounds,
// one launch after the other, and each row prints the ratio of the two.
//
// usage: open_first_paint <bin folder> [runs] [--against <other bin folder>]
//        open_first_paint --startup-job <bin folder> [runs]   (startup_job.h; 5 runs by default)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cache_evict.h"
#include "child_run.h"
#include "fixtures.h"
#include "screen_probe.h"
#include "startup_job.h"

namespace ofp = openfirstpaint;

namespace {

constexpr ofp::Rgb kRed{200, 40, 40};
constexpr ofp::Rgb kBlue{40, 60, 210};
constexpr double kLimitMs = 20000;
constexpr int kReadAheadMs = 3000;
// A change that must not cost time is held to this ratio against the build it replaces.
constexpr double kAgainstGoal = 1.02;
// How long a viewer may go on after its picture is on the screen before its peak memory is read.
constexpr int kSettleMs = 1000;
const char* const kPluginDirs[] = {"/usr/lib/x86_64-linux-gnu/qt6/plugins", "/usr/lib/x86_64-linux-gnu/qt5/plugins"};

struct Viewer {
  std::string name;
  std::string exe;
  bool pellavo = false;
  // The arguments that open one picture, and those that open it in its folder's list.
  std::function<std::vector<std::string>(const std::string& picture, const std::string& dir)> open, openInList;
};

Viewer PellavoViewer(const std::string& name, const std::string& binDir) {
  Viewer v;
  v.name = name;
  v.exe = binDir + "/Pellavo";
  v.pellavo = true;
  v.open = v.openInList = [exe = v.exe](const std::string& p, const std::string&) {
    return std::vector<std::string>{exe, p};
  };
  return v;
}

std::vector<Viewer> Viewers(const std::string& binDir, const std::string& againstDir, const std::string& feh,
                            const std::string& qimgv) {
  std::vector<Viewer> v(3);
  v[0] = PellavoViewer("Pellavo", binDir);
  v[1].name = "feh";
  v[1].exe = feh;
  v[1].open = [feh](const std::string& p, const std::string&) {
    return std::vector<std::string>{feh, "--no-menus", "-g", "800x800", "--scale-down", p};
  };
  v[1].openInList = [feh](const std::string& p, const std::string& dir) {
    return std::vector<std::string>{feh, "--no-menus", "-g", "800x800", "--scale-down", "--start-at", p, dir};
  };
  v[2].name = "qimgv";
  v[2].exe = qimgv;
  v[2].open = v[2].openInList = [qimgv](const std::string& p, const std::string&) {
    return std::vector<std::string>{qimgv, p};
  };
  if (!againstDir.empty()) v.push_back(PellavoViewer("against", againstDir));
  return v;
}

// The viewers in the order round `round` runs them: every other round backwards, so that no
// viewer always runs right after the same one (a build against another, a few percent apart,
// would otherwise carry what its neighbour left in the caches and the scheduler).
std::vector<const Viewer*> RoundOrder(const std::vector<Viewer>& viewers, int round) {
  std::vector<const Viewer*> order;
  for (const Viewer& v : viewers) order.push_back(&v);
  if (round % 2) std::reverse(order.begin(), order.end());
  return order;
}

bool LogHasShown(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line))
    if (line.find("[ui] shown idx=") != std::string::npos) return true;
  return false;
}

void WaitForEmptyScreen(Display* dpy, ofp::Rgb colour) {
  for (int i = 0; i < 200 && ofp::ShowsColour(dpy, colour); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Waits for the colour on the screen from t0; -1 when it does not come or the child ends.
double WaitForColour(Display* dpy, ofp::Rgb colour, ofp::Clock::time_point t0, pid_t pid) {
  while (ofp::Since(t0) < kLimitMs) {
    if (ofp::ShowsColour(dpy, colour)) return ofp::Since(t0);
    if (ofp::ChildExited(pid)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(ofp::kProbeMs));
  }
  return -1;
}

struct Launch {
  double screenMs = -1;
  double loggedMs = -1;  // Pellavo only
};

Launch RunLaunch(Display* dpy, const Viewer& v, const std::string& picture, const std::string& home, bool cold) {
  if (cold) {
    ofp::EvictProgram(v.exe);
    // Pellavo starts its SVG helper with itself: the helper and its libraries are the
    // program's too.
    if (v.pellavo) ofp::EvictProgram(v.exe.substr(0, v.exe.rfind('/') + 1) + "pellavo-svg-render");
    for (const char* dir : kPluginDirs) ofp::EvictTree(dir);
    ofp::EvictFile(picture);
  }
  Launch r;
  const std::string log = home + "/Pellavo/perf.log";
  std::remove(log.c_str());
  const ofp::Clock::time_point t0 = ofp::Clock::now();
  const pid_t pid = ofp::StartChild(v.open(picture, ""), home, v.pellavo, true);
  if (pid <= 0) return r;
  // The probe and Pellavo's log are watched together; its picture may never reach the
  // screen, so the probe gets one more second after the log line.
  while (ofp::Since(t0) < kLimitMs) {
    if (r.screenMs < 0 && ofp::ShowsColour(dpy, kRed)) r.screenMs = ofp::Since(t0);
    if (v.pellavo && r.loggedMs < 0 && LogHasShown(log)) r.loggedMs = ofp::Since(t0);
    if (r.screenMs >= 0 && (!v.pellavo || r.loggedMs >= 0)) break;
    if (v.pellavo && r.loggedMs >= 0 && ofp::Since(t0) > r.loggedMs + 1000) break;
    if (ofp::ChildExited(pid)) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(ofp::kProbeMs));
  }
  ofp::StopChild(pid);
  WaitForEmptyScreen(dpy, kRed);
  return r;
}

// Opens the red picture of a folder whose next picture is blue, lets the viewer read ahead
// for readAheadMs (0: Right goes as soon as the red one is on the screen), then presses
// Right and times the blue one.
double RunNext(Display* dpy, const Viewer& v, const std::string& first, const std::string& dir,
               const std::string& home, int readAheadMs) {
  const ofp::Clock::time_point start = ofp::Clock::now();
  const pid_t pid = ofp::StartChild(v.openInList(first, dir), home, v.pellavo, true);
  if (pid <= 0) return -1;
  double ms = -1;
  if (WaitForColour(dpy, kRed, start, pid) >= 0) {
    if (readAheadMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(readAheadMs));
    int x = 0, y = 0;
    ofp::WindowCentre(dpy, x, y);
    XTestFakeMotionEvent(dpy, -1, x, y, 0);
    XSync(dpy, False);
    if (readAheadMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const KeyCode right = XKeysymToKeycode(dpy, XStringToKeysym("Right"));
    const ofp::Clock::time_point t0 = ofp::Clock::now();
    XTestFakeKeyEvent(dpy, right, True, 0);
    XTestFakeKeyEvent(dpy, right, False, 0);
    XFlush(dpy);
    ms = WaitForColour(dpy, kBlue, t0, pid);
  }
  ofp::StopChild(pid);
  WaitForEmptyScreen(dpy, kBlue);
  WaitForEmptyScreen(dpy, kRed);
  return ms;
}

// The child's peak resident memory in MB (VmHWM), or -1 when it cannot be read.
double PeakResidentMb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

// Opens the picture warm, waits until it is on the screen and the viewer has settled, and
// reads the viewer's peak resident memory before it is stopped.
double RunPeakMemory(Display* dpy, const Viewer& v, const std::string& picture, const std::string& home) {
  const ofp::Clock::time_point t0 = ofp::Clock::now();
  const pid_t pid = ofp::StartChild(v.open(picture, ""), home, v.pellavo, true);
  if (pid <= 0) return -1;
  double mb = -1;
  if (WaitForColour(dpy, kRed, t0, pid) >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
    if (!ofp::ChildExited(pid)) mb = PeakResidentMb(pid);
  }
  ofp::StopChild(pid);
  WaitForEmptyScreen(dpy, kRed);
  return mb;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Row {
  std::string name;
  std::map<std::string, std::vector<double>> samples;  // by viewer name
  std::vector<double> logged;                         // Pellavo's own "shown"
};

void PrintRow(const Row& r, const std::vector<Viewer>& viewers) {
  std::printf("%-40s", r.name.c_str());
  for (const Viewer& v : viewers) {
    auto it = r.samples.find(v.name);
    std::printf(" %9.1f", it == r.samples.end() ? -1.0 : Median(it->second));
  }
  const double logged = Median(r.logged);
  if (logged >= 0) std::printf("  (Pellavo shown %.1f)", logged);
  std::printf("\n");
}

double MedianOf(const Row& r, const std::string& viewer) {
  auto it = r.samples.find(viewer);
  return it == r.samples.end() ? -1 : Median(it->second);
}

void PrintGoalRatio(const Row& r, const char* peer, double goal) {
  const double p = MedianOf(r, "Pellavo"), f = MedianOf(r, peer);
  if (p < 0 || f <= 0) {
    std::printf("goal %-36s <= %.2fx %s: not measured\n", r.name.c_str(), goal, peer);
    return;
  }
  std::printf("goal %-36s <= %.2fx %s: %.2f %s\n", r.name.c_str(), goal, peer, p / f, p / f <= goal ? "met" : "missed");
}

void PrintGoalMs(const std::string& name, double ms, double goal) {
  if (ms < 0) {
    std::printf("goal %-36s <= %.0f ms: not measured\n", name.c_str(), goal);
    return;
  }
  std::printf("goal %-36s <= %.0f ms: %.1f ms %s\n", name.c_str(), goal, ms, ms <= goal ? "met" : "missed");
}

// A build folder holds the programs and the files they read at start beside them: a build of
// the programs alone starts without its icons and texts, and so starts faster than a real one.
bool HasProgramFiles(const std::string& binDir) {
  struct stat st {};
  for (const char* name : {"/Pellavo", "/pellavo-decode", "/icons/pellavo.png", "/Language"})
    if (stat((binDir + name).c_str(), &st) != 0) return false;
  return true;
}

std::string Need(const char* program, const char* package) {
  const std::string path = ofp::FindOnPath(program);
  if (path.empty()) {
    std::fprintf(stderr, "%s is not installed (Debian package %s, scripts/deps.sh)\n", program, package);
    std::exit(2);
  }
  return path;
}

int StartupJobMain(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s --startup-job <bin folder> [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display (run under Xvfb: run.sh)\n");
    return 2;
  }
  char tmpl[] = "/tmp/open-first-paint-job-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) return 2;
  const std::string dir = made;
  const int rc = ofp::RunStartupJobMode(dpy, argv[2], dir, runs);
  XCloseDisplay(dpy);
  const std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "fixtures left in %s\n", dir.c_str());
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--startup-job") return StartupJobMain(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <bin folder> [runs]\n", argv[0]);
    return 2;
  }
  const std::string binDir = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::string againstDir;
  if (argc > 3) {
    if (std::string(argv[3]) != "--against" || argc < 5) {
      std::fprintf(stderr, "usage: %s <bin folder> [runs] [--against <other bin folder>]\n", argv[0]);
      return 2;
    }
    againstDir = argv[4];
  }
  for (const std::string& d : {binDir, againstDir}) {
    if (!d.empty() && !HasProgramFiles(d)) {
      std::fprintf(stderr, "%s lacks Pellavo, pellavo-decode, icons/ or Language/ (build the whole project there)\n",
                   d.c_str());
      return 2;
    }
  }
  const std::string feh = Need("feh", "feh"), qimgv = Need("qimgv", "qimgv"), djpeg = Need("djpeg", "libjpeg-turbo-progs");
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no X display (run under Xvfb: run.sh)\n");
    return 2;
  }
  int ev = 0, er = 0, maj = 0, min = 0;
  if (!XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
    std::fprintf(stderr, "the X server has no XTEST extension\n");
    return 2;
  }
  char tmpl[] = "/tmp/open-first-paint-XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) return 2;
  const std::string dir = made;
  std::printf("building fixtures in %s ...\n", dir.c_str());
  const std::vector<unsigned char> photo24 = ofp::JpegPicture(6000, 4000, kRed, true);
  const std::vector<unsigned char> blue24 = ofp::JpegPicture(6000, 4000, kBlue, true);
  const std::vector<unsigned char> small = ofp::JpegPicture(2000, 1500, kRed, true);
  struct Picture {
    std::string label, path;
  };
  // The small picture alone in its folder, and among 99 photos of its size (whose read-ahead
  // is the viewer's own business once the first one is shown).
  const std::vector<Picture> pictures = {
      {"2000x1500 JPEG alone", ofp::MakeFolder(dir + "/alone", 1, "p0000.jpg", small)},
      {"2000x1500 JPEG, 100 photos", ofp::MakeFolder(dir + "/small", 100, "p0050.jpg", small,
                                                     ofp::JpegPicture(2000, 1500, {90, 90, 90}, true))},
      {"24 MP JPEG", ofp::MakeFolder(dir + "/large", 1000, "p0500.jpg", photo24)},
      {"24 MP PNG", ofp::MakeFolder(dir + "/png", 1000, "p0500.png", ofp::PngPicture(6000, 4000, kRed))},
  };
  const std::string pair = dir + "/pair";
  mkdir(pair.c_str(), 0700);
  const bool pairOk = ofp::WriteFile(pair + "/a.jpg", photo24) && ofp::WriteFile(pair + "/b.jpg", blue24);
  // Right at once: the red photo first, the blue one next and ten more 24 MP photos behind
  // it, so that the read-ahead has more neighbours than workers to decode.
  const std::string burst = dir + "/burst";
  mkdir(burst.c_str(), 0700);
  bool burstOk = ofp::WriteFile(burst + "/a.jpg", photo24) && ofp::WriteFile(burst + "/b.jpg", blue24);
  const std::vector<unsigned char> grey24 = ofp::JpegPicture(6000, 4000, {90, 90, 90}, true);
  for (char c = 'c'; c <= 'l' && burstOk; ++c) burstOk = ofp::WriteFile(burst + "/" + c + ".jpg", grey24);
  const std::string tiny = dir + "/tiny.jpg";
  const bool tinyOk = ofp::WriteFile(tiny, ofp::JpegPicture(16, 16, kRed, false));
  for (const Picture& p : pictures) {
    if (p.path.empty() || !pairOk || !burstOk || !tinyOk) {
      std::fprintf(stderr, "could not write the fixtures in %s\n", dir.c_str());
      return 2;
    }
  }

  const std::vector<Viewer> viewers = Viewers(binDir, againstDir, feh, qimgv);
  std::vector<Row> rows;
  for (const Picture& p : pictures) {
    Row cold{"launch -> picture, " + p.label + ", cold", {}, {}};
    Row warm{"launch -> picture, " + p.label + ", warm", {}, {}};
    for (int i = 0; i < runs; ++i) {
      for (const Viewer* each : RoundOrder(viewers, i)) {
        const Viewer& v = *each;
        const std::string home = dir + "/home-" + v.name;
        mkdir(home.c_str(), 0700);
        const Launch c = RunLaunch(dpy, v, p.path, home, true);
        const Launch w = RunLaunch(dpy, v, p.path, home, false);
        cold.samples[v.name].push_back(c.screenMs);
        warm.samples[v.name].push_back(w.screenMs);
        if (v.name == "Pellavo") {
          cold.logged.push_back(c.loggedMs);
          warm.logged.push_back(w.loggedMs);
        }
      }
    }
    rows.push_back(cold);
    rows.push_back(warm);
  }
  Row next{"Right -> next 24 MP JPEG, read ahead 3 s", {}, {}};
  Row atOnce{"Right at once -> next 24 MP JPEG of 12", {}, {}};
  for (int i = 0; i < runs; ++i) {
    for (const Viewer* each : RoundOrder(viewers, i)) {
      const Viewer& v = *each;
      const std::string home = dir + "/home-" + v.name;
      next.samples[v.name].push_back(RunNext(dpy, v, pair + "/a.jpg", pair, home, kReadAheadMs));
      atOnce.samples[v.name].push_back(RunNext(dpy, v, burst + "/a.jpg", burst, home, 0));
    }
  }
  rows.push_back(next);
  rows.push_back(atOnce);
  Row memory{"peak memory MB, 24 MP PNG, 800x800", {}, {}};
  for (int i = 0; i < runs; ++i) {
    for (const Viewer& v : viewers) {
      const std::string home = dir + "/home-" + v.name;
      memory.samples[v.name].push_back(RunPeakMemory(dpy, v, pictures[3].path, home));
    }
  }
  Row decode{"whole process, 16x16 JPEG", {}, {}};
  // More rounds than the launches: a whole run of a few milliseconds is near the scheduler's
  // noise, and the goal against another build is two percent.
  for (int i = 0; i < runs * 9; ++i) {
    const auto ours = [&] {
      decode.samples["pellavo-decode"].push_back(ofp::TimeWholeRun({binDir + "/pellavo-decode", tiny}));
    };
    const auto theirs = [&] {
      if (!againstDir.empty())
        decode.samples["against"].push_back(ofp::TimeWholeRun({againstDir + "/pellavo-decode", tiny}));
    };
    decode.samples["djpeg"].push_back(ofp::TimeWholeRun({djpeg, "-outfile", "/dev/null", tiny}));
    if (i % 2) theirs();
    ours();
    if (i % 2 == 0) theirs();
  }

  std::printf("\nmedians of %d runs, ms to the picture on the screen (2-ms probe)\n", runs);
  std::printf("%-40s", "");
  for (const Viewer& v : viewers) std::printf(" %9s", v.name.c_str());
  std::printf("\n");
  for (const Row& r : rows) PrintRow(r, viewers);
  PrintRow(memory, viewers);
  std::printf("%-40s %9.1f (pellavo-decode) %9.1f (djpeg)\n", decode.name.c_str(), MedianOf(decode, "pellavo-decode"),
              MedianOf(decode, "djpeg"));
  std::printf("\n");
  PrintGoalRatio(rows[0], "feh", 1.0);
  PrintGoalRatio(rows[2], "feh", 1.0);
  PrintGoalRatio(rows[4], "feh", 0.5);
  PrintGoalRatio(rows[6], "feh", 0.8);
  PrintGoalRatio(rows[7], "feh", 1.0);
  PrintGoalMs(next.name, MedianOf(next, "Pellavo"), 16);
  PrintGoalMs(atOnce.name, MedianOf(atOnce, "Pellavo"), 30);
  PrintGoalMs("pellavo-decode, 16x16 JPEG", MedianOf(decode, "pellavo-decode"), 20);
  if (!againstDir.empty()) {
    std::printf("\nagainst %s (medians, same rounds)\n", againstDir.c_str());
    for (const Row& r : rows) PrintGoalRatio(r, "against", kAgainstGoal);
    const double d = MedianOf(decode, "pellavo-decode"), a = MedianOf(decode, "against");
    if (d >= 0 && a > 0)
      std::printf("goal %-36s <= %.2fx against: %.2f %s\n", "pellavo-decode, 16x16 JPEG", kAgainstGoal, d / a,
                  d / a <= kAgainstGoal ? "met" : "missed");
  }
  XCloseDisplay(dpy);
  const std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "fixtures left in %s\n", dir.c_str());
  return 0;
}
