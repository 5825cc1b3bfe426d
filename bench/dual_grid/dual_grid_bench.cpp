// dual_grid_bench [steps] — in the real main window (run it under QT_QPA_PLATFORM=offscreen):
// 1. Steps over 24 MP JPEGs: a single-page step until the new picture is on screen, then a
//    two-page step until both pages are on screen; prints both medians and their ratio.
// 2. Grid entry on 1000 JPEGs until the first screen of cells holds its thumbnails, against
//    vipsthumbnail -s 192 of the files of that screen; prints both times and their ratio.
#include <QApplication>
#include <sys/stat.h>
#include <unistd.h>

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
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"
#include "viewer/engine/engine.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using app::AppContext;
using views::DualView;
using views::GridView;
using views::GridViewLayout;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

// Runs the message loop on the calling thread until done() holds, because the window's work moves
// on only while its messages are dispatched. The queue is emptied before each check, and the sleep
// between checks adds about half a millisecond to what callers measure. Returns false when the
// limit passes first.
bool Pump(const std::function<bool()>& done, double limitMs = 60000) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(static_cast<long long>(limitMs));
  MSG msg{};
  while (Clock::now() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // One last check catches a condition that became true during the final sleep or message batch.
  return done();
}

// n entries of one picture (hard links), named 0000.jpg ...
std::vector<std::string> MakeFolder(const std::string& dir, const std::vector<unsigned char>& jpeg, int n) {
  // Hard links share one file's data, so 1000 entries cost the disk space of one. The first file
  // is written and closed within its own pass of the loop, before any link to it is made.
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) {
    char name[32];
    // Zero padding makes name order equal number order (0002 before 0010), so paths[i] can stand
    // for entry i of the viewer's list; main relies on this when it works out the next path.
    std::snprintf(name, sizeof name, "/%04d.jpg", i);
    paths.push_back(dir + name);
    if (i == 0) {
      std::ofstream f(paths[0], std::ios::binary);
      f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    } else if (link(paths[0].c_str(), paths[i].c_str()) != 0) {
      std::perror("link");
    }
  }
  return paths;
}

// Holds one viewer from Start through Open to Stop. The window is given the address of ctx, so the
// object must stay in place until Stop has destroyed the window.
struct Viewer {
  AppContext ctx;
  HWND hwnd = nullptr;

  bool Start(int w, int h) {
    hwnd = window::CreateMainWindow(nullptr, &ctx);
    if (!hwnd || !ctx.gfx.Init(hwnd)) return false;
    SetWindowPos(hwnd, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(hwnd, SW_SHOW);
    benchsupport::StartEngineAtClientSize(ctx, hwnd);
    return true;
  }
  bool Open(const std::string& path, size_t count) {
    const std::wstring w = plat::Utf8ToWide(path);
    window::OpenFile(ctx, w, window::OpenIntent::User);
    // The picture alone is not enough: the steps that follow need the complete folder list, so
    // this also waits until it holds the expected number of files.
    return Pump([&] { return ctx.shownPath == w && !ctx.opening.anchorWait && ctx.fileList.Count() == count; });
  }
  void Stop() {
    // The list's threads are joined and the engine is shut down while the window still exists; the
    // window goes last.
    ctx.fileList.JoinThreads();
    ctx.engine->Shutdown();
    DestroyWindow(hwnd);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // At least 3 steps are run. Text that is not a number reads as 0 and so becomes 3 as well.
  const int steps = argc > 1 ? std::max(3, std::atoi(argv[1])) : 8;
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/dual-grid-XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  // Data and cache folders are redirected before the first window is made, so the grid part starts
  // without thumbnails from earlier runs and the user's own folders are left alone.
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  window::RegisterMainWindowClass(nullptr);

  // 1. Steps over 24 MP pictures.
  {
    const std::string pages = dir + "/pages";
    mkdir(pages.c_str(), 0700);
    std::printf("making a 6000x4000 JPEG...\n");
    // Leaves room so that no step meets the end of the list. With 8 steps there are 36 files,
    // while 8 single steps, one two-page turn and 8 timed two-page turns need about 8 + 2 + 16 =
    // 26.
    const int n = 4 * steps + 4;
    const std::vector<std::string> paths = MakeFolder(pages, benchsupport::MakeNoisyJpeg(6000, 4000, 12345), n);
    Viewer v;
    if (!v.Start(1600, 1000) || !v.Open(paths[0], paths.size())) return 1;
    AppContext& ctx = v.ctx;
    std::vector<double> single, dual;
    for (int s = 0; s < steps; ++s) {
      // The target is worked out before NavigateBy, which changes the current index.
      const int target = ctx.nav.currentIndex + 1;
      const std::wstring want = plat::Utf8ToWide(paths[static_cast<size_t>(target)]);
      const Clock::time_point t0 = Clock::now();
      commands::NavigateBy(ctx, +1);
      if (!Pump([&] { return ctx.shownPath == want && ctx.nav.currentIndex == target; })) return 1;
      // The draw is inside the measured time, so a step ends with the picture rendered and not
      // merely decoded.
      window::Render(ctx);
      single.push_back(Ms(Clock::now() - t0));
    }
    // The switch to two pages and one turn are left untimed, so the cost of entering the mode does
    // not fall on the first sample.
    DualView::Toggle(ctx, 0);
    commands::NavigateBy(ctx, +1);
    Pump([&] { return DualView::RightUpToDate(ctx); });
    for (int s = 0; s < steps; ++s) {
      const int target = ctx.nav.currentIndex + 2;
      const std::wstring want = plat::Utf8ToWide(paths[static_cast<size_t>(target)]);
      const Clock::time_point t0 = Clock::now();
      commands::NavigateBy(ctx, +1);
      // The same +1 command now moves two files. The left page and the index can be ready before
      // the right page, so all three conditions must hold.
      if (!Pump([&] { return ctx.shownPath == want && ctx.nav.currentIndex == target && DualView::RightUpToDate(ctx); }))
        return 1;
      window::Render(ctx);
      dual.push_back(Ms(Clock::now() - t0));
    }
    const double a = Median(single), b = Median(dual);
    std::printf("step until on screen: single %.1f ms, two-page %.1f ms, ratio %.2f (median of %d; goal <= 1.3)\n", a,
                b, a > 0 ? b / a : 0.0, steps);
    v.Stop();
  }

  // 2. Grid entry on 1000 pictures.
  {
    const std::string thumbs = dir + "/grid";
    mkdir(thumbs.c_str(), 0700);
    const std::vector<std::string> paths = MakeFolder(thumbs, benchsupport::MakeNoisyJpeg(1600, 1200, 777), 1000);
    Viewer v;
    if (!v.Start(1280, 900) || !v.Open(paths[0], paths.size())) return 1;
    AppContext& ctx = v.ctx;
    const Clock::time_point t0 = Clock::now();
    GridView::Enter(ctx);
    const GridViewLayout l = GridView::ComputeLayout(ctx);
    // The range includes both ends, so 0 to -1 means empty and gives a count of 0.
    int first = 0, last = -1;
    // The count below is capped by this range. A visible height of 900 gives 900 / 218 = 4 whole
    // rows, plus 1 for a partly visible one, so 5 rows of cells are awaited.
    GridView::VisibleRange(l, ctx.gridView.scrollY, first, last);
    // The first screen: the rows that show (the range also holds one row beyond them).
    const int screen = std::min(last - first + 1, (static_cast<int>(l.visibleHeight / 218) + 1) * l.columns);
    bool filled = true;
    // Rendering on each check lets the grid go on drawing as thumbnails arrive. A timeout does not
    // end the run; the result line then says the screen was not filled.
    Pump([&] {
      window::Render(ctx);
      for (int i = first; i < first + screen; ++i)
        if (!ctx.gridView.cells.count(i)) return false;
      return true;
    }) ||
        (filled = false);
    const double grid = Ms(Clock::now() - t0);
    // The viewer is stopped after its time is taken and before vipsthumbnail starts, so its
    // threads do not compete with the peer.
    v.Stop();
    // vipsthumbnail replaces %s with the input's base name, so each picture gets its own output
    // file.
    std::string cmd = "vipsthumbnail -s 192 -o " + dir + "/vips_%s.jpg";
    for (int i = first; i < first + screen; ++i) cmd += " " + paths[static_cast<size_t>(i)];
    const Clock::time_point t1 = Clock::now();
    const int rc = std::system(cmd.c_str());
    const double vips = Ms(Clock::now() - t1);
    std::printf("grid first screen (%d cells%s): %.1f ms, vipsthumbnail -s 192 %.1f ms%s, ratio %.2f (goal <= 1.5)\n",
                screen, filled ? "" : ", not filled", grid, vips, rc == 0 ? "" : " (failed)",
                vips > 0 ? grid / vips : 0.0);
  }
  // Removes the pictures, the thumbnails and the redirected data and cache. The exit code depends
  // on this removal, not on whether the goals were met.
  std::string rm = "rm -rf " + dir;
  return std::system(rm.c_str()) == 0 ? 0 : 1;
}
