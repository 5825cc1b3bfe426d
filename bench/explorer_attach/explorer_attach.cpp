// explorer_attach [cycles] — in the real main window (run it under QT_QPA_PLATFORM=offscreen):
// with a 24 MP JPEG on screen, `cycles` Attach/Detach round trips per graphics tier (0, 1, 2)
// against a bare QWidget moved from the top into a parent and back the same number of times,
// the two interleaved in rounds; prints the best round of each, the time of one render each way
// (the viewer resized to its size in the frame and back, drawn at each) and whether a round
// trip stays within twice the widget's plus that. Tier 2 re-creates the graphics device both
// ways, which no render floor holds; its line is printed for the record.
// Before that, the chrome's icons: RebuildChromeIcons at 96 and then 192 DPI, cold (the first
// build at that DPI, timed once) against librsvg, rsvg-convert's rasteriser, drawing the same
// files at the same sizes in this process (best of 3), and warm (best of 5), which must
// rasterise no mask.
#include <QApplication>
#include <QWidget>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/main_window.h"
#include "bench/support/noisy_jpeg.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "platform/imaging/svg_icon.h"
#include "platform/text/text.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame_icons.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using app::AppContext;
using views::UiState;

namespace {

using benchsupport::Clock;
using benchsupport::Median;
using benchsupport::Ms;

void Drain() {
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  QCoreApplication::processEvents();
}

// Milliseconds per round trip of `cycles` attach/detach pairs at `tier`.
double ViewerRound(AppContext& ctx, int tier, int cycles) {
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < cycles; ++i) {
    if (!explorer::Attach(ctx, tier, true, UiState::Image) || !explorer::Detach(ctx, tier)) return -1;
    Drain();
  }
  return Ms(Clock::now() - t0) / cycles;
}

// The same for a bare widget between the top and a parent of the same size.
double WidgetRound(QWidget& parent, QWidget& w, int cycles) {
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < cycles; ++i) {
    w.hide();
    w.setParent(&parent, Qt::Widget);
    w.setGeometry(0, 0, parent.width(), parent.height());
    w.show();
    Drain();
    w.hide();
    w.setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    w.setGeometry(100, 100, parent.width(), parent.height());
    w.show();
    Drain();
  }
  return Ms(Clock::now() - t0) / cycles;
}

// librsvg's milliseconds (the rasteriser of rsvg-convert, in this process: no start, no PNG
// written) for the masks made from `first` on, each file read and drawn at its size, best of 3
// passes. Negative when a file does not render.
double RsvgMs(std::size_t first) {
  const std::string folder = plat::WideToUtf8(foundation::ProgramIconsFolder());
  std::vector<std::pair<std::string, int>> files;
  for (std::size_t i = first; i < explorer::IconMaskCount(); ++i) {
    const explorer::IconMask& m = explorer::IconMaskAt(i);
    if (!m.file.empty() && m.size > 0) files.emplace_back(folder + "/" + plat::WideToUtf8(m.file), m.size);
  }
  double best = 1e300;
  std::vector<std::uint8_t> pixels;
  for (int pass = 0; pass < 3; ++pass) {
    const Clock::time_point t0 = Clock::now();
    for (const auto& [path, size] : files) {
      std::ifstream f(path, std::ios::binary);
      const std::string document((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (!plat::imaging::RenderSvgIcon(document, size, size, pixels)) return -1;
    }
    best = std::min(best, Ms(Clock::now() - t0));
  }
  return best;
}

// The icon case at `dpi`; false when a goal is missed or librsvg fails.
bool IconCase(int dpi) {
  explorer::ChromeState& c = explorer::Chrome();
  c.dpi = dpi;
  const std::size_t before = explorer::IconMaskCount();
  Clock::time_point t0 = Clock::now();
  explorer::RebuildChromeIcons();
  const double cold = Ms(Clock::now() - t0);
  const std::size_t made = explorer::IconMaskCount() - before;
  double warm = 1e300;
  for (int i = 0; i < 5; ++i) {
    t0 = Clock::now();
    explorer::RebuildChromeIcons();
    warm = std::min(warm, Ms(Clock::now() - t0));
  }
  const std::size_t warmMade = explorer::IconMaskCount() - before - made;
  const double rsvg = RsvgMs(before);
  if (rsvg < 0) {
    std::printf("icons at %d dpi: librsvg failed\n", dpi);
    return false;
  }
  const double ratio = rsvg > 0 ? cold / rsvg : 0;
  const bool ok = made > 0 && ratio <= 1.5 && warmMade == 0;
  std::printf("icons at %d dpi: cold %.2f ms (%zu masks), librsvg %.2f ms, ratio %.2f (goal <= 1.5); warm %.3f "
              "ms, %zu masks (goal 0): %s\n",
              dpi, cold, made, rsvg, ratio, warm, warmMade, ok ? "within" : "over");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/explorer-attach-XXXXXX";
  if (!mkdtemp(tmpl.data())) return 1;
  const std::string dir = tmpl;
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  window::RegisterMainWindowClass(nullptr);

  std::printf("making a 6000x4000 JPEG...\n");
  const std::string path = dir + "/big.jpg";
  {
    const std::vector<unsigned char> jpeg = benchsupport::MakeNoisyJpeg(6000, 4000, 4242);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
  }
  AppContext ctx;
  HWND hwnd = benchsupport::OpenMainWindowWithEngine(ctx, 1280, 800);
  if (!hwnd) return 1;
  const std::wstring wide = plat::Utf8ToWide(path);
  window::OpenFile(ctx, wide, window::OpenIntent::User);
  if (!benchsupport::PumpUntil([&] { return ctx.shownPath == wide && !ctx.opening.anchorWait; }, 60000, 500)) return 1;

  // The icons before anything else builds them, the frame made and hidden.
  if (!explorer::CreateFrame(ctx) || !explorer::ChromeExists()) return 1;
  if (explorer::IconMaskCount() != 0)
    std::printf("icons: %zu masks made before the first build\n", explorer::IconMaskCount());
  {
    // librsvg's one-time start (its types and fonts) belongs to neither side of the comparison.
    std::vector<std::uint8_t> px;
    plat::imaging::RenderSvgIcon("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>", 1, 1, px);
  }
  const bool icons96 = IconCase(96);
  const bool icons192 = IconCase(192);
  explorer::Chrome().dpi = 96;
  explorer::RebuildChromeIcons();

  // One render each way: the viewer drawn at its size in the frame and back at its own, the
  // picture scaled afresh for each size, as a round trip draws it.
  if (!explorer::Attach(ctx, 0, true, UiState::Image)) return 1;
  RECT inFrame{};
  GetClientRect(hwnd, &inFrame);
  if (!explorer::Detach(ctx, 0)) return 1;
  RECT own{};
  GetWindowRect(hwnd, &own);
  std::vector<double> renders;
  for (int i = 0; i < 20; ++i) {
    const Clock::time_point t0 = Clock::now();
    SetWindowPos(hwnd, nullptr, 0, 0, inFrame.right, inFrame.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    window::Render(ctx);
    SetWindowPos(hwnd, nullptr, 0, 0, own.right - own.left, own.bottom - own.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    window::Render(ctx);
    renders.push_back(Ms(Clock::now() - t0));
    Drain();
  }
  const double render = Median(renders);

  QWidget parent;
  parent.setGeometry(100, 100, 1280, 800);
  parent.show();
  QWidget bare;
  bare.setGeometry(100, 100, 1280, 800);
  bare.show();
  Drain();

  constexpr int kRounds = 3;
  bool within = icons96 && icons192;
  std::printf("a render each way %.3f ms; %d round trips per tier, best of %d rounds\n", render, cycles, kRounds);
  for (int tier = 0; tier <= 2; ++tier) {
    double viewer = 1e300, widget = 1e300;
    for (int round = 0; round < kRounds; ++round) {
      const double v = ViewerRound(ctx, tier, cycles);
      if (v < 0) {
        std::printf("tier %d: attach or detach failed\n", tier);
        return 1;
      }
      viewer = std::min(viewer, v);
      widget = std::min(widget, WidgetRound(parent, bare, cycles));
    }
    const double limit = 2 * widget + render;
    const bool ok = viewer <= limit;
    if (tier < 2) within = within && ok;
    std::printf("tier %d: attach+detach %.3f ms, bare widget %.3f ms, ratio %.2f, limit %.3f ms: %s\n", tier, viewer,
                widget, widget > 0 ? viewer / widget : 0.0, limit, ok ? "within" : "over");
  }
  ctx.fileList.JoinThreads();
  ctx.engine->Shutdown();
  DestroyWindow(hwnd);
  return within ? 0 : 2;
}
