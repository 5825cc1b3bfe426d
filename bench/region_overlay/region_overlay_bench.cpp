// region_overlay_bench: one run, the main window offscreen at 1600 x 1000 over a 24 MP JPEG.
//  1. a frame with the veil, the handles and the bar against the same frame without the tool
//     (the median of 8 alternating rounds of 5 frames each, goal <= 1.15x);
//  2. a hover (UpdateBarHover, HitTestCursor, LayoutBar) over the bar, mean of 2000 (goal
//     <= 20 us);
//  3. frames of a region zoom's animation against plain frames at the same zooms and pans, each
//     round's drawn right after it (the means, goal <= 1.1x);
//  4. the upload image of a 24 MP region (sampled, turned, flattened and reduced to 1600 px)
//     against a memcpy of that region (goal <= 0.5x).
#include <turbojpeg.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/gradient_jpeg.h"
#include "bench/support/pump.h"
#include "bench/support/stats.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_actions.h"
#include "viewer/region/region_input.h"
#include "viewer/region/region_state.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"

using app::AppContext;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

bool PumpUntil(const std::function<bool()>& done, double limitMs) {
  return benchsupport::PumpUntil(done, limitMs, 500);
}

// The median time of n frames, each set up by `before`.
double FrameMs(AppContext& ctx, int n, const std::function<void(int)>& before) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    if (before) before(i);
    ctx.viewport.Invalidate();
    const auto t0 = Clock::now();
    window::Render(ctx);
    t.push_back(Ms(t0, Clock::now()));
  }
  return benchsupport::Percentile(t, 0.5);
}

void Report(const char* name, double ours, double peer, double limit, const char* unit = "ms") {
  std::printf("%-8s ours=%.3f%s peer=%.3f%s ratio=%.2f limit=%.2f %s\n", name, ours, unit, peer, unit, ours / peer,
              limit, ours > 0 && peer > 0 && ours / peer <= limit ? "ok" : "SLOW");
}

// Removes the run's folder (its picture, cache and settings) however the run ends.
struct RemoveFolder {
  std::string path;
  ~RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/region_overlay.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const RemoveFolder cleanup{dir};
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string path = dir + "/photo.jpg";
  std::ofstream(path, std::ios::binary) << benchsupport::GradientJpeg(6000, 4000);

  int qargc = 1;
  QApplication app(qargc, argv);
  window::RegisterMainWindowClass(nullptr);
  AppContext ctx;
  ctx.settings.values.RecentFilesEnabled = false;
  ctx.settings.values.RegionTipDismissed = true;
  ctx.settings.savedValid = true;
  HWND hwnd = window::CreateMainWindow(nullptr, &ctx);
  if (!hwnd || !ctx.gfx.Init(hwnd)) return 1;
  SetWindowPos(hwnd, nullptr, 0, 0, 1600, 1000, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  PumpUntil([&] {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.right == 1600 && rc.bottom == 1000;
  }, 5000);
  ctx.engine = std::make_unique<engine::Engine>(window::PostEngineWake, hwnd);
  ctx.engine->clientWidth = 1600;
  ctx.engine->clientHeight = 1000;
  ctx.engine->UpdateTargetSize(true, "size");
  ctx.engine->Start(&ctx.fileList);
  window::OpenFile(ctx, plat::Utf8ToWide(path), window::OpenIntent::User);
  if (!PumpUntil([&] { return ctx.shown.shownBitmap != nullptr && !ctx.opening.anchorWait; }, 20000)) {
    std::fprintf(stderr, "the picture did not show\n");
    return 1;
  }
  PumpUntil([] { return false; }, 300);
  std::printf("shown %ux%u of 6000x4000\n", ctx.shown.shownImage.width, ctx.shown.shownImage.height);
  using namespace region::search;

  // 1. The frame with and without the tool, in alternating rounds of 5 frames each, so that a
  // change in the machine's load falls on both.
  FrameMs(ctx, 5, nullptr);
  BarLayout bar;
  float hx = 0, hy = 0;
  const auto enter = [&] {
    EnterAdjust(ctx, 500, 300, 1100, 700);
    if (State(ctx) != RegionMode::Adjust) return false;
    LayoutBar(ctx, &bar);
    hx = (bar.buttons[kBtnCopy].left + bar.buttons[kBtnCopy].right) / 2;
    hy = (bar.buttons[kBtnCopy].top + bar.buttons[kBtnCopy].bottom) / 2;
    UpdateBarHover(ctx, hx, hy);
    return true;
  };
  std::vector<double> plainRounds, toolRounds;
  for (int round = 0; round < 8; ++round) {
    CancelSelection(ctx);
    FrameMs(ctx, 1, nullptr);
    plainRounds.push_back(FrameMs(ctx, 5, nullptr));
    if (!enter()) return 1;
    FrameMs(ctx, 1, nullptr);
    toolRounds.push_back(FrameMs(ctx, 5, nullptr));
  }
  Report("frame", benchsupport::Percentile(toolRounds, 0.5), benchsupport::Percentile(plainRounds, 0.5), 1.15);

  // 2. The hover's steps over the bar.
  const int n = 2000;
  const auto h0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    const float x = hx + static_cast<float>(i % 40) - 20;
    UpdateBarHover(ctx, x, hy);
    HitTestCursor(ctx, x, hy, nullptr);
    BarLayout b;
    LayoutBar(ctx, &b);
  }
  const double hoverUs = Ms(h0, Clock::now()) * 1000 / n;
  std::printf("hover    ours=%.2fus limit=20.00us %s\n", hoverUs, hoverUs <= 20 ? "ok" : "SLOW");

  // 3. Zoom frames: each step of the animation against a plain frame at the same zoom and pan,
  // drawn right after that round's animation so that a change in the machine's load falls on both.
  // Each plain frame starts without the pre-scaled pictures the animation left, as each step of
  // the animation, at a zoom of its own, starts without one.
  CancelSelection(ctx);
  const float zoom0 = ctx.viewport.zoom;
  struct View {
    float zoom, panX, panY;
  };
  std::vector<double> anim, plain;
  for (int round = 0; round < 8 && anim.size() < 40; ++round) {
    ctx.viewport.SetZoom(zoom0);
    ctx.viewport.SetPan(0, 0);
    FrameMs(ctx, 1, nullptr);
    EnterAdjust(ctx, 600 + round * 10, 350, 1000 + round * 10, 650);
    if (!ZoomToSelection(ctx, "bench")) break;
    std::vector<View> views;
    while (Region().zoomAnimating && anim.size() < 40) {
      const auto t0 = Clock::now();
      StepZoomAnimation(ctx);
      window::Render(ctx);
      anim.push_back(Ms(t0, Clock::now()));
      views.push_back({ctx.viewport.zoom, ctx.viewport.panX, ctx.viewport.panY});
    }
    SettleZoom(ctx, false);
    Region().zoomStack.clear();
    for (const View& v : views) {
      plain.push_back(FrameMs(ctx, 1, [&](int) {
        if (ctx.gfx.context) ctx.gfx.context->ClearPrescaleCache();
        ctx.viewport.SetZoom(v.zoom);
        ctx.viewport.SetPan(v.panX, v.panY);
      }));
    }
  }
  // The steps of a round grow dearer as the zoom grows, so the means over the same views are
  // compared: a median would fall on one step or another.
  const auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  Report("zoom", mean(anim), mean(plain), 1.1);

  // 4. The upload image of a 24 MP region against a memcpy of it.
  vrellcore::ImageData big;
  big.width = 6000, big.height = 4000, big.stride = 6000 * 4;
  big.pixels = vrellcore::AllocatePixels(std::uint64_t{big.stride} * big.height);
  if (!big.pixels) return 1;
  std::memset(big.pixels.get(), 0x80, std::uint64_t{big.stride} * big.height);
  std::vector<std::uint8_t> copy(std::uint64_t{big.stride} * big.height);
  double memcpyMs = 1e300, sampleMs = 1e300;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Clock::now();
    for (std::uint32_t y = 0; y < big.height; ++y)
      std::memcpy(copy.data() + std::size_t{y} * big.stride, big.pixels.get() + std::size_t{y} * big.stride,
                  big.stride);
    memcpyMs = std::min(memcpyMs, Ms(t0, Clock::now()));
    std::vector<std::uint8_t> out;
    int w = 0, h = 0;
    t0 = Clock::now();
    SampleUploadPixels(big, 0, 0, 6000, 4000, 6, out, w, h);
    sampleMs = std::min(sampleMs, Ms(t0, Clock::now()));
  }
  Report("upload", sampleMs, memcpyMs, 0.5);
  DestroyWindow(hwnd);
  return 0;
}
