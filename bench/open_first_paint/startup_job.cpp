// Each launch gets fresh HOME and XDG folders holding the settings of a user who registered
// Pellavo before (AssocRegVer 4): "due" carries the stamp of an older version in
// ShellAutoRegVer, so the start-up job refreshes the registration (desktop entry, MIME
// package, the two database tools) and installs what is missing while the picture opens;
// "done" carries the current stamp, so the job returns at once. Both sides are otherwise the
// same fresh start, run alternately, warm, against the same picture.
#include "startup_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "fixtures.h"
#include "screen_probe.h"

namespace openfirstpaint {

namespace {

constexpr Rgb kRed{200, 40, 40};
constexpr double kLimitMs = 20000;
constexpr double kLimitRatio = 1.05;
constexpr const char* kCurrentStamp = "2.1.0.0";
constexpr const char* kOldStamp = "2.0.0.0";

struct Home {
  std::string root;
  std::vector<std::string> env;  // HOME and XDG_RUNTIME_DIR beside StartChild's folders
};

bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// A fresh registered user; the stamp says whether the job has run for this version.
bool MakeHome(const std::string& root, const std::string& reg, const char* stamp, Home& home) {
  if (!Shell("rm -rf '" + root + "'")) return false;
  home.root = root;
  home.env = {"HOME=" + root + "/home", "XDG_RUNTIME_DIR=" + root + "/runtime"};
  for (const char* sub : {"", "/home", "/runtime", "/config", "/cache"})
    if (mkdir((root + sub).c_str(), 0700) != 0) return false;
  return RunInHome({reg, "set", "AssocRegVer", "dword", "4"}, root, home.env, nullptr) &&
         RunInHome({reg, "set", "ShellAutoRegVer", "sz", stamp}, root, home.env, nullptr);
}

bool StampIsCurrent(const std::string& reg, const Home& home) {
  std::string out;
  return RunInHome({reg, "get", "ShellAutoRegVer"}, home.root, home.env, &out) &&
         out.find(std::string("sz ") + kCurrentStamp) != std::string::npos;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// ms from spawn to the picture on the screen; -1 when it does not come.
double FirstPaint(Display* dpy, const std::string& pellavo, const std::string& picture, const Home& home) {
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = StartChild({pellavo, picture}, home.root, true, true, home.env);
  if (pid <= 0) return -1;
  double ms = -1;
  while (Since(t0) < kLimitMs && !ChildExited(pid)) {
    if (ShowsColour(dpy, kRed)) {
      ms = Since(t0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kProbeMs));
  }
  // The job is given time to finish, so the next launch does not share the machine with it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  StopChild(pid);
  for (int i = 0; i < 200 && ShowsColour(dpy, kRed); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ms;
}

double Median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int RunStartupJobMode(Display* dpy, const std::string& binDir, const std::string& dir, int runs) {
  const std::string pellavo = binDir + "/Pellavo", reg = binDir + "/pellavo-reg";
  for (const std::string& p : {pellavo, reg}) {
    if (access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "%s is missing (build the Pellavo and pellavo-reg targets)\n", p.c_str());
      return 2;
    }
  }
  const std::string picture = dir + "/p.jpg";
  if (!WriteFile(picture, JpegPicture(2000, 1500, kRed, true))) {
    std::fprintf(stderr, "could not write the picture in %s\n", dir.c_str());
    return 2;
  }
  std::vector<double> due, done;
  int jobRan = 0, entries = 0;
  // One untimed launch of each side first, so both timed sides start warm.
  for (int i = -1; i < runs; ++i) {
    Home a, b;
    if (!MakeHome(dir + "/due", reg, kOldStamp, a) || !MakeHome(dir + "/done", reg, kCurrentStamp, b)) {
      std::fprintf(stderr, "could not set up the folders in %s\n", dir.c_str());
      return 2;
    }
    // Alternate which side goes first.
    const bool dueFirst = i % 2 == 0;
    double d = -1, n = -1;
    if (dueFirst) d = FirstPaint(dpy, pellavo, picture, a);
    n = FirstPaint(dpy, pellavo, picture, b);
    if (!dueFirst) d = FirstPaint(dpy, pellavo, picture, a);
    if (i < 0) continue;
    due.push_back(d);
    done.push_back(n);
    if (StampIsCurrent(reg, a)) ++jobRan;
    if (Exists(a.root + "/applications/pellavo.desktop")) ++entries;
    std::printf("run %d: due %.1f ms, done %.1f ms\n", i + 1, d, n);
  }
  const double md = Median(due), mn = Median(done);
  std::printf("\nstart-up job: stamp written in %d of %d due runs, desktop entry refreshed in %d\n", jobRan, runs,
              entries);
  std::printf("medians of %d runs, ms from launch to the 2000x1500 JPEG on the screen (2-ms probe)\n", runs);
  std::printf("first paint, start-up job due   %9.1f\n", md);
  std::printf("first paint, start-up job done  %9.1f\n", mn);
  if (md < 0 || mn <= 0) {
    std::printf("startup-job ratio: not measured\n");
    return 0;
  }
  if (jobRan < runs) {
    std::printf("startup-job ratio: not measured (the job did not run in every due launch)\n");
    return 0;
  }
  const double ratio = md / mn;
  std::printf("startup-job due=%.1fms done=%.1fms ratio=%.3f limit=%.2f %s\n", md, mn, ratio, kLimitRatio,
              ratio <= kLimitRatio ? "ok" : "SLOW");
  return 0;
}

}  // namespace openfirstpaint
