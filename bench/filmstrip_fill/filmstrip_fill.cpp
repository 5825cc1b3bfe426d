// filmstrip_fill [FILES=1000] [MEGAPIXELS=12]
// A folder of FILES generated JPEGs of MEGAPIXELS each (one picture, each copy made unique by
// a trailing comment), opened in the real main window (offscreen, 1920 x 1080) with the film
// strip on in its bottom band and an empty thumbnail cache:
//  1. the time from the open until the strip logs "filled visible=…", against
//     `vipsthumbnail -s 64` of exactly the visible files (goal <= 1.5x);
//  2. with the cells warm, wheel steps along the strip, one frame every 16 ms: the strip's share of each frame (the
//     time its painting took, from its own frame statistics), p50 and p95 (goal p95 <= 4 ms).
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/views/film_strip.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"

using app::AppContext;
using views::FilmStrip;
using views::FilmStripLayout;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

bool PumpUntil(const std::function<bool()>& done, double limitMs) {
  return benchsupport::PumpUntil(done, limitMs, 500);
}

using benchsupport::Percentile;

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
  const double mp = argc > 2 ? std::atof(argv[2]) : 12;
  char tmpl[] = "/tmp/filmstrip_fill.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // A private home: the thumbnail cache starts empty.
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int w = static_cast<int>(std::sqrt(mp * 1e6 * 3 / 2)), h = w * 2 / 3;
  const std::string jpeg = benchsupport::GradientJpeg(w, h);
  const std::string pics = dir + "/pics";
  mkdir(pics.c_str(), 0755);
  std::vector<std::string> names;
  for (int i = 1; i <= files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%04d.jpg", i);
    names.push_back(pics + "/" + name);
    std::ofstream(names.back(), std::ios::binary) << jpeg << "\xFF\xFE" << std::to_string(i);
  }
  std::printf("folder %d files of %dx%d (%.1f MB each)\n", files, w, h, jpeg.size() / 1e6);

  int qargc = 1;
  QApplication app(qargc, argv);
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.values.ShowFilmstrip = true;
  ctx.settings.values.FilmstripLayout = 1;
  ctx.settings.savedValid = true;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return 1;
  SetWindowPos(hwnd, nullptr, 0, 0, 1920, 1080, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  PumpUntil([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right == 1920 && rc.bottom == 1080;
  }, 5000);
  ctx.engine = std::make_unique<engine::Engine>(window::PostEngineWake, hwnd);
  ctx.engine->clientWidth = 1920;
  ctx.engine->clientHeight = 1080;
  ctx.engine->UpdateTargetSize(true, "size");
  ctx.engine->Start(&ctx.fileList);

  // 1. The cold fill.
  const auto t0 = Clock::now();
  window::OpenFile(ctx, plat::Utf8ToWide(names[0]), window::OpenIntent::User);
  bool filled = PumpUntil([&] {
    if (static_cast<int>(ctx.fileList.Count()) < files) return false;
    window::Render(ctx);
    return ctx.filmStrip.filledLogged;
  }, 120000);
  const double ours = Ms(t0, Clock::now());
  const FilmStripLayout layout = FilmStrip::CurrentLayout(ctx);
  int first = 0, last = -1;
  ctx.filmStrip.VisibleRange(layout, first, last);
  const int visible = last - first + 1;
  std::string cmd = "vipsthumbnail -s 64 -o '" + dir + "/vt_%s.jpg'";
  for (int i = first; i <= last; ++i) cmd += " '" + names[static_cast<size_t>(i)] + "'";
  const auto v0 = Clock::now();
  const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
  const double vips = Ms(v0, Clock::now());
  std::printf("fill    visible=%d %s in %.0f ms; vipsthumbnail -s 64 of those files %.0f ms%s: %.2fx\n", visible,
              filled ? "filled" : "NOT filled", ours, vips, rc == 0 ? "" : " (failed)", ours / vips);

  // 2. Scrolling with warm cells: the strip's own per-frame time (its statistics count while
  // the diagnostic log is on).
  perf::BeginSession();
  perf::SetDiagLogEnabled(true, false);
  std::vector<double> share;
  const POINT over{960, static_cast<LONG>(layout.crossStart + layout.cell / 2)};
  POINT screen = over;
  ClientToScreen(hwnd, &screen);
  FilmStrip::RefreshMotionPreference(ctx);
  for (int step = 0; step < 120; ++step) {
    SendMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-40)) << 16,
                 MAKELPARAM(screen.x, screen.y));
    // A frame every 16 ms, as a display would ask: the strip's tick runs in between.
    const auto due = Clock::now() + std::chrono::milliseconds(16);
    PumpUntil([&] { return Clock::now() >= due; }, 100);
    const uint32_t frames = ctx.filmStrip.statFrames;
    const double before = ctx.filmStrip.statTotalUs;
    window::Render(ctx);
    if (ctx.filmStrip.statFrames == frames + 1) share.push_back((ctx.filmStrip.statTotalUs - before) / 1000.0);
  }
  perf::SetDiagLogEnabled(false, false);
  std::printf("scroll  %zu frames, the strip's share p50 %.2f ms p95 %.2f ms (goal p95 <= 4 ms)\n", share.size(),
              Percentile(share, 0.5), Percentile(share, 0.95));

  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
