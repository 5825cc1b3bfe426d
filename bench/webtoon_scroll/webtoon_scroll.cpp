// webtoon_scroll [--pages N] [--size WxH] [--notches K] [--samples S] [--linear]
// The continuous strip of the real main window (1920 x 1080 client, software device) over N
// generated JPEG pages of W x H (default 200 of 1000 x 12000), scrolled from the top to the
// bottom by wheel steps of K notches while the pages arrive. Prints the frame times (median,
// p95, max; goal p95 <= 16 ms), the peak resident bytes against the budget, and for S pages
// the strip's re-decode of the page against pellavo-decode --box WxH of the same file
// (goal <= 1.3x). --linear draws the pages with linear filtering (WebtoonInterp 0) instead of
// the image settings' interpolation.
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/peer_run.h"
#include "bench/support/stats.h"
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/engine/engine.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"

using app::AppContext;
using views::WebtoonView;

namespace {

// Pixels are BGRA: blue ramps across the width, green steps once every 7 rows (rows 0 to 6 give 0,
// row 7 gives 1) and red is x XOR y. An empty result means the compression failed, which main
// turns into exit code 1.
std::vector<unsigned char> MakeJpeg(int w, int h) {
  // The cast comes first so that the product is computed in size_t; the default 1000 x 12000 page
  // takes 48,000,000 bytes.
  std::vector<unsigned char> src(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &src[(static_cast<size_t>(y) * w + x) * 4];
      // A width of 1 would divide by zero without the max. At w = 1000, x = 999 gives 255 and x =
      // 500 gives 127.
      p[0] = static_cast<unsigned char>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<unsigned char>((y / 7) & 0xFF);
      p[2] = static_cast<unsigned char>((x ^ y) & 0xFF);
      p[3] = 255;
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> r;
  // With `out` null, turbojpeg allocates the buffer itself, so it has to be released with tjFree;
  // the bytes are copied into the vector before that.
  if (tjCompress2(tj, src.data(), w, w * 4, h, TJPF_BGRA, &out, &size, TJSAMP_420, 85, 0) == 0) r.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

// Handles what is queued and returns once the queue is empty, so the loops in main can call it
// between frames without blocking.
void PumpMessages() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

using benchsupport::Percentile;

}  // namespace

// Returns 2 for a bad command line, 1 when the setup fails or the folder listing takes too long,
// and 0 once the figures are printed, even if a goal was missed.
int main(int argc, char** argv) {
  int pages = 200, pw = 1000, ph = 12000, notches = 1, samples = 5;
  bool linear = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that lacks its value fails the `i + 1 < argc` test and ends in the usage message,
    // like an unknown one.
    if (a == "--pages" && i + 1 < argc) pages = std::atoi(argv[++i]);
    else if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &pw, &ph);
    else if (a == "--notches" && i + 1 < argc) notches = std::max(1, std::atoi(argv[++i]));
    else if (a == "--samples" && i + 1 < argc) samples = std::atoi(argv[++i]);
    else if (a == "--linear") linear = true;
    else {
      std::fprintf(stderr, "usage: webtoon_scroll [--pages N] [--size WxH] [--notches K] [--samples S] [--linear]\n");
      return 2;
    }
  }
  // A private home so that nothing of the user's settings is read or written.
  char root[] = "/tmp/webtoon-scroll-XXXXXX";
  // mkdtemp replaces the X characters in place, so `root` must be a writable array, and it holds
  // the final path from here on.
  if (!mkdtemp(root)) return 1;
  // The variables are set before QApplication and AppContext exist, so that folders looked up from
  // them fall under `root`.
  setenv("HOME", root, 1);
  setenv("XDG_CONFIG_HOME", (std::string(root) + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (std::string(root) + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (std::string(root) + "/data").c_str(), 1);
  // The last argument 0 keeps a platform plugin already chosen in the environment; offscreen is
  // only the default.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string dir = std::string(root) + "/pages";
  std::filesystem::create_directories(dir);
  // One picture is encoded once and written under every page name, so the pages differ only in
  // name.
  const std::vector<unsigned char> jpeg = MakeJpeg(pw, ph);
  if (jpeg.empty()) return 1;
  std::vector<std::string> files;
  for (int i = 0; i < pages; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%04d.jpg", i);
    files.push_back(dir + name);
    FILE* f = std::fopen(files.back().c_str(), "wb");
    if (!f) return 1;
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
  }

  // QApplication keeps referring to argc and argv, so these locals are declared before it and
  // outlive it.
  int qargc = 1;
  char qname[] = "webtoon_scroll";
  char* qargv[] = {qname, nullptr};
  QApplication app(qargc, qargv);
  window::RegisterMainWindowClass(nullptr);
  auto ctx = std::make_unique<AppContext>();
  // Set before the window is created and the first file opened, so both already run with these
  // values.
  ctx->settings.values.RecentFilesEnabled = false;
  ctx->settings.values.WebtoonWindowMemory = false;
  ctx->settings.values.ShowFilmstrip = false;
  if (linear) ctx->settings.values.WebtoonInterp = 0;
  HWND hwnd = window::CreateMainWindow(nullptr, ctx.get());
  if (!hwnd || !ctx->gfx.Init(hwnd)) return 1;
  ShowWindow(hwnd, SW_SHOW);
  SetWindowPos(hwnd, nullptr, 0, 0, 1920, 1080, SWP_NOMOVE | SWP_NOZORDER);
  PumpMessages();
  const RECT client = benchsupport::StartEngineAtClientSize(*ctx, hwnd);
  window::OpenFile(*ctx, plat::Utf8ToWide(files[0]), window::OpenIntent::User);
  const double openStart = perf::NowMs();
  // Only the first file is opened by name. The wait ends when the list holds all the pages and the
  // current one is index 0; messages are pumped meanwhile, and 60 s without that state ends the
  // run.
  while (static_cast<int>(ctx->fileList.Count()) != pages || ctx->nav.currentIndex != 0) {
    PumpMessages();
    if (perf::NowMs() - openStart > 60000) return 1;
    usleep(1000);
  }

  WebtoonView::Enter(*ctx, 0);
  WebtoonView& v = ctx->webtoonView;
  std::vector<double> frames, steps;
  uint64_t peak = 0;
  const double start = perf::NowMs();
  // WM_MOUSEWHEEL carries screen coordinates, so the centre of the client area is converted once
  // here.
  POINT centre{client.right / 2, client.bottom / 2};
  ClientToScreen(hwnd, &centre);
  for (;;) {
    const double t0 = perf::NowMs();
    PumpMessages();
    // Reaching the bottom counts only when the loader is idle and the view has an entry for each
    // page; a bottom reached while pages still arrive does not end the run.
    const bool done = !ctx->engine->StripLoading() && static_cast<int>(v.pages.size()) == pages;
    if (done && v.scrollY >= WebtoonView::MaxScroll(*ctx)) break;
    // One notch is 120 and a negative delta scrolls down: K = 2 gives -240.
    const short delta = static_cast<short>(-120 * notches);
    // The delta goes through WORD so that its sign does not spread above the high word: -120
    // becomes 0xFF880000. The low word stays 0, meaning no key or button is held.
    SendMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(delta)) << 16,
                 MAKELPARAM(centre.x, centre.y));
    // r0 to r1 times the render alone, while t0 to r1 also covers the queued messages and the
    // wheel step.
    const double r0 = perf::NowMs();
    window::Render(*ctx);
    const double r1 = perf::NowMs();
    frames.push_back(r1 - r0);
    steps.push_back(r1 - t0);
    peak = std::max(peak, v.residentBytes);
    // A run that has not reached the bottom after 30 minutes stops here and still prints its
    // figures.
    if (r1 - start > 1800000) break;
  }
  const double total = perf::NowMs() - start;
  std::printf("pages %d of %dx%d, client %ldx%ld, budget %lluMB, %zu wheel steps of %d notch(es) in %.0fms\n", pages,
              pw, ph, static_cast<long>(client.right), static_cast<long>(client.bottom),
              static_cast<unsigned long long>(v.budgetBytes / 1048576), frames.size(), notches, total);
  std::printf("frame render median %.2fms p95 %.2fms max %.2fms (goal p95 <= 16ms)\n", Percentile(frames, 0.5),
              Percentile(frames, 0.95), Percentile(frames, 1.0));
  std::printf("step with messages median %.2fms p95 %.2fms\n", Percentile(steps, 0.5), Percentile(steps, 0.95));
  std::printf("peak resident %lluMB of budget %lluMB (%s), evictions %llu reloads %llu\n",
              static_cast<unsigned long long>(peak / 1048576), static_cast<unsigned long long>(v.budgetBytes / 1048576),
              peak <= v.budgetBytes ? "within" : "OVER", static_cast<unsigned long long>(v.evictions),
              static_cast<unsigned long long>(v.reloads));

  // Re-decodes at the strip's widths against pellavo-decode into the page box.
  const std::string tool =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pellavo-decode").string();
  double worst = 0;
  for (int s = 0; s < samples && s < pages; ++s) {
    // Spreads the samples evenly from the first page: 200 pages and 5 samples give 0, 40, 80, 120
    // and 160. As s stays below `samples`, the index stays below `pages`.
    const int idx = s * pages / std::max(1, samples);
    vrellcore::ImageData out;
    const double t0 = perf::NowMs();
    const bool ok = ctx->engine->FitDecodeWebtoonPage(plat::Utf8ToWide(files[static_cast<size_t>(idx)]), idx,
                                                      v.decodeWidth, v.drawWidth, nullptr, false, out, nullptr,
                                                      nullptr, nullptr);
    const double strip = perf::NowMs() - t0;
    const double ref = benchsupport::PellavoDecodeMs(tool, files[static_cast<size_t>(idx)],
                                                     "--box " + std::to_string(pw) + "x" + std::to_string(ph));
    // A reference time that is not positive gives ratio 0, which leaves `worst` unchanged.
    const double ratio = ref > 0 ? strip / ref : 0;
    worst = std::max(worst, ratio);
    std::printf("reload idx=%d %s %ux%u %.1fms vs pellavo-decode %.1fms = %.2fx\n", idx, ok ? "ok" : "FAILED", out.width,
                out.height, strip, ref, ratio);
  }
  std::printf("reload worst %.2fx (goal <= 1.3x)\n", worst);
  // The strip's work is stopped, the list's threads are joined and the engine is shut down before
  // the window and the context they work with go away.
  WebtoonView::AbortForFolderSwap(*ctx);
  ctx->fileList.JoinThreads();
  ctx->engine->Shutdown();
  // Cleared first, so that the messages DestroyWindow sends find no context pointer in the window.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
  PumpMessages();
  ctx->engine.reset();
  ctx.reset();
  std::filesystem::remove_all(root);
  return 0;
}
