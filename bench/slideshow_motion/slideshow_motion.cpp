// slideshow_motion [seconds] — in the real main window at 1920x1080 (QT_QPA_PLATFORM=offscreen):
// 1. frames of a 6000x4000 JPEG at fit: plain (no slideshow) and with the Ken Burns motion
//    live, timed frame by frame (window::Render), p95 of each and their ratio (goal <= 1.25);
// 2. the motion live for `seconds` (10 unless told) on the window's own timers: the longest
//    gap between two motion frames (goal <= 40 ms), from the slideshow's pose statistics;
// 3. five seconds minimised with the slideshow running, and five seconds of an idle viewer:
//    the process's CPU time of each and their ratio (goal <= 1.1).
#include <QApplication>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/noisy_jpeg.h"
#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/output/slideshow.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using app::AppContext;
using output::KenBurnsGateName;
using output::Slideshow;

namespace {

using benchsupport::Clock;
using benchsupport::Ms;
using benchsupport::Percentile;

void PumpFor(double ms, const std::function<void()>& each = nullptr) {
  const Clock::time_point end = Clock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000));
  MSG msg{};
  while (Clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (each) each();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

bool PumpUntil(const std::function<bool()>& done, double limitMs = 60000) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(limitMs));
  while (Clock::now() < end && !done()) PumpFor(1);
  return done();
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

std::vector<double> TimeFrames(AppContext& ctx, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    const Clock::time_point t0 = Clock::now();
    window::Render(ctx);
    ms.push_back(Ms(Clock::now() - t0));
    PumpFor(2);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/slideshow-motion-XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  window::RegisterMainWindowClass(nullptr);
  std::printf("making a 6000x4000 JPEG...\n");
  const std::vector<unsigned char> jpeg = benchsupport::MakeNoisyJpeg(6000, 4000, 4242);
  const std::string path = dir + "/picture.jpg";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                              static_cast<std::streamsize>(jpeg.size()));

  AppContext ctx;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return 1;
  SetWindowPos(hwnd, nullptr, 0, 0, 1920, 1080, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  ctx.settings.values.TitleBarPinned = false;
  ctx.settings.values.SlideshowInterval = 60;  // no step during the run
  ctx.settings.values.SlideshowKenBurns = true;
  benchsupport::StartEngineAtClientSize(ctx, hwnd);
  const std::wstring wide = plat::Utf8ToWide(path);
  window::OpenFile(ctx, wide, window::OpenIntent::User);
  if (!PumpUntil([&] { return ctx.shownPath == wide && ctx.shown.shownBitmap && !ctx.opening.anchorWait; })) return 1;
  PumpFor(500);

  // 1. Frame by frame.
  const std::vector<double> plain = TimeFrames(ctx, 60);
  Slideshow::Toggle(ctx);
  if (Slideshow::UpdateKenBurnsGate(ctx, true) != 0) {
    std::printf("the motion is not live (gate %s)\n", KenBurnsGateName(ctx.slideshow.kenBurnsGate));
    return 1;
  }
  const std::vector<double> motion = TimeFrames(ctx, 60);
  const double p95Plain = Percentile(plain, 0.95), p95Motion = Percentile(motion, 0.95);
  std::printf("frame p95: plain %.2f ms, motion %.2f ms, ratio %.2f (goal <= 1.25)\n", p95Plain, p95Motion,
              p95Plain > 0 ? p95Motion / p95Plain : 0.0);

  // 2. The motion on the window's own timers.
  double maxGap = 0;
  std::uint32_t frames = 0;
  ctx.slideshow.poseMaxGapMs = 0;
  PumpFor(seconds * 1000, [&] {
    maxGap = std::max(maxGap, ctx.slideshow.poseMaxGapMs);
    frames = std::max(frames, ctx.slideshow.poseFrames);
  });
  std::printf("live %.0f s: longest gap between motion frames %.1f ms (goal <= 40)\n", seconds, maxGap);

  // 3. Minimised, against an idle viewer.
  ShowWindow(hwnd, SW_MINIMIZE);
  PumpFor(300);
  double c0 = CpuMs();
  PumpFor(5000);
  const double minimised = CpuMs() - c0;
  Slideshow::Toggle(ctx);
  ShowWindow(hwnd, SW_RESTORE);
  PumpFor(300);
  c0 = CpuMs();
  PumpFor(5000);
  const double idle = CpuMs() - c0;
  std::printf("cpu over 5 s: minimised slideshow %.0f ms, idle viewer %.0f ms, ratio %.2f (goal <= 1.1)\n", minimised,
              idle, idle > 0 ? minimised / idle : 0.0);
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  const std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "left %s\n", dir.c_str());
  return 0;
}
