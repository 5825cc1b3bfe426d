// The reused backdrop is drawn only around the opaque picture and stands in for the canvas
// clear when it covers the whole target: each frame must equal, pixel for pixel, the frame of
// a clear and the whole backdrop drawn under the same view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/renderer.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"

using app::AppContext;

using namespace std::chrono_literals;

namespace {

std::string FramePath() { return plat::WideToUtf8(plat::AppDataDir()) + "/frame.png"; }

// The frame as drawn before: the device's clear, the whole backdrop, then the window's frame
// (whose own backdrop bands land on the same opaque pixels).
void WholeBackdropThenFrame(void* user, plat::gfx::DeviceContext* dc) {
  AppContext& c = *static_cast<AppContext*>(user);
  int w = 0, h = 0;
  if (c.gfx.targetBitmap) w = static_cast<int>(c.gfx.targetBitmap->Width()), h = static_cast<int>(c.gfx.targetBitmap->Height());
  const int32_t level = c.settings.values.ViewBlurBgLevel;
  c.renderer.DrawBackdrop(dc, c.shown.shownBitmap, c.shownPath, {static_cast<float>(w), static_cast<float>(h)},
                          c.viewport, c.gfx.deviceGeneration, level);
  window::DrawFrame(&c, dc);
}

class BackdropReuse : public testwin::ViewerWindowTest {
 protected:
  void Open(int w, int h, const char* hint) {
    const std::string dir = testenv::MakeTempDir(hint);
    path = enginetest::Wide(enginetest::WriteFile(dir, "pic.jpg", enginetest::MakeJpeg(w, h, 95)));
    ctx->settings.values.TitleBarPinned = false;
    ctx->settings.values.CanvasColor = 0xFF00FF;  // magenta shows any pixel left uncovered
    ctx->engine->jpegFullDecode = 1;
    StartEngine();
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(testwin::Pump([&] { return ctx->shownPath == path && ctx->shown.shownBitmap; }));
  }
  testenv::PngImage Window() {
    std::remove(FramePath().c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    testwin::Pump([&] { return !testenv::ReadPng(FramePath()).IsNull(); }, 3000ms);
    return testenv::ReadPng(FramePath());
  }
  testenv::PngImage Reference() {
    std::remove(FramePath().c_str());
    ctx->gfx.capturePath = plat::AppDataDir() + L"/frame.png";
    ctx->gfx.RenderFrame(&WholeBackdropThenFrame, ctx.get());
    return testenv::ReadPng(FramePath());
  }
  std::wstring path;
};

struct Case {
  const char* what;
  int width, height;
  int level;
  int interpolation;
  int rotation;
  float zoom;  // 0: the fit
  bool upscale;
  bool coversCanvas;  // the reused bake stands in for the clear
};

TEST_F(BackdropReuse, FramesAreThoseOfTheWholeBackdropOverTheClearedCanvas) {
  const Case cases[] = {
      {"a large picture at its fit", 1500, 1000, 2, 1, 0, 0, true, true},
      {"odd sizes at a fractional place, high-quality cubic", 733, 411, 2, 3, 0, 0, true, true},
      {"a small picture at its own size, nearest neighbour", 121, 67, 1, 0, 0, 0, false, true},
      {"a quarter turn", 900, 500, 3, 1, 90, 0, true, true},
      {"zoomed past the canvas", 700, 500, 2, 1, 0, 3.0f, true, true},
      {"an eighth turn: no cover, no keep-out", 600, 400, 2, 1, 45, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    ctx->settings.values.ViewBlurBgLevel = c.level;
    ctx->settings.values.InterpolationMode = c.interpolation;
    ctx->settings.values.FitUpscaleSmall = c.upscale;
    Open(c.width, c.height, "backdrop-reuse");
    if (c.rotation) ctx->viewport.SetRotation(c.rotation);
    if (c.zoom > 0) ctx->viewport.SetZoom(c.zoom);
    // The bake, then frames of another content (the stale pixels of a skipped clear).
    ASSERT_FALSE(Window().IsNull());
    ctx->settings.values.ViewBlurBgLevel = 0;
    ASSERT_FALSE(Window().IsNull());
    ASSERT_FALSE(Window().IsNull());
    ctx->settings.values.ViewBlurBgLevel = c.level;
    const testenv::PngImage frame = Window();
    ASSERT_FALSE(frame.IsNull());
    const plat::gfx::SizeF canvas{static_cast<float>(frame.width), static_cast<float>(frame.height)};
    EXPECT_EQ(ctx->renderer.BackdropCoversCanvas(ctx->shownPath, c.level, canvas, ctx->viewport), c.coversCanvas);
    const testenv::PngImage reference = Reference();
    ASSERT_EQ(reference.width, frame.width);
    ASSERT_EQ(reference.height, frame.height);
    size_t differing = 0, first = frame.bgra.size();
    for (size_t i = 0; i < frame.bgra.size(); ++i)
      if (frame.bgra[i] != reference.bgra[i]) {
        ++differing;
        first = std::min(first, i);
      }
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 % frame.width << "," << first / 4 / frame.width;
  }
}

}  // namespace
