/*
 * Draws whole frames through window::Render into a fake window, then checks captured pixels and
 * the state left in AppContext. The pixel tests put a PNG path in ctx.gfx.capturePath, render and
 * read the file back, with bytes in blue, green, red, alpha order. The others follow the device
 * generation, the choice of linear output and the SDR white level through the renderer's fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/display.h"
#include "platform/text/text.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "tests/window/device/fake_window.h"
#include "tests/window/device/test_pictures.h"
#include "viewer/app/app_context.h"
#include "viewer/window/frame_flow.h"

using app::AppContext;

// The main window decides the HDR output mode; these tests set the output themselves.

namespace {

class FrameFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    // The size must be set before Init, because the swap chain takes its size from the client
    // area.
    fakewin::S().width = 1600;
    fakewin::S().height = 1000;
    ctx.hwnd = fakewin::Window();
    ASSERT_TRUE(ctx.gfx.Init(ctx.hwnd));
    dir = testenv::MakeTempDir("frame");
  }
  std::wstring Path(const char* name) { return plat::Utf8ToWide(dir + "/" + name); }
  // Declared before ctx, so it is built first and outlives the device that ctx holds.
  fakewin::Scope fake;
  AppContext ctx;
  std::string dir;
};

TEST_F(FrameFlowTest, EmptyViewerIsCanvasGrey) {
  ctx.gfx.capturePath = Path("empty.png");
  window::Render(ctx);
  const testpic::Frame f = testpic::Read(Path("empty.png"));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.At(800, 500)[0], 32);
  EXPECT_EQ(f.At(800, 500)[2], 32);
}

TEST_F(FrameFlowTest, PictureFitsBelowThePinnedTitleBar) {
  ctx.settings.values.TitleBarPinned = false;
  ctx.shown.shownImage = testpic::Solid(4000, 3000, 255, 0, 0);  // blue
  ctx.gfx.capturePath = Path("fit.png");
  window::Render(ctx);
  // The tighter side decides: 1600/4000 is 0.4 and 1000/3000 is 0.333, so the height wins.
  EXPECT_NEAR(ctx.viewport.DisplayScale(4000, 3000, 1600, 1000), 1.0f / 3, 1e-6);
  testpic::Frame f = testpic::Read(Path("fit.png"));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.At(800, 2)[0], 255);
  // The picture is 1333.3 wide and centred, so it starts at x = 133.3 and 131 is still canvas.
  EXPECT_EQ(f.At(131, 500)[0], 32);
  // Pinned title bar at 96 dpi keeps 38.67 pixels free at the top.
  ctx.settings.values.TitleBarPinned = true;
  // A capture path serves one frame and is then cleared, so each Render that is checked needs its
  // own.
  ctx.gfx.capturePath = Path("pinned.png");
  window::Render(ctx);
  EXPECT_NEAR(ctx.viewport.topInset, 38.667f, 1e-3);
  f = testpic::Read(Path("pinned.png"));
  ASSERT_TRUE(f.ok);
  // The band holds the title bar (grey 0.15 at 95 % over the canvas), the picture starts below.
  EXPECT_NEAR(f.At(800, 20)[0], 0.15 * 255 * 0.95 + 32 * 0.05, 1.5);
  EXPECT_EQ(f.At(800, 45)[0], 255);
  // The canvas colour comes from the settings every frame.
  ctx.settings.values.CanvasColor = 0x00FF00;
  ctx.gfx.capturePath = Path("green.png");
  window::Render(ctx);
  f = testpic::Read(Path("green.png"));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.At(100, 500)[1], 255);
  EXPECT_EQ(f.At(100, 500)[2], 0);
}

TEST_F(FrameFlowTest, DeviceLossFlushesOnceAndRebuildsBitmaps) {
  ctx.shown.shownImage = testpic::Solid(64, 64, 1, 2, 3);
  window::Render(ctx);
  const auto first = ctx.shown.shownBitmap;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(ctx.gfx.OnDeviceLost(plat::gfx::kDeviceRemoved));
  window::Render(ctx);
  // The loss raised deviceGeneration from 0 to 1; the next Render must bring the renderer's caches
  // and the shown bitmap to that same number.
  EXPECT_EQ(ctx.renderer.gpuCacheGeneration, ctx.gfx.deviceGeneration);
  EXPECT_NE(ctx.shown.shownBitmap, first);
  EXPECT_EQ(ctx.shown.shownDeviceGeneration, 1u);
  EXPECT_EQ(ctx.renderer.fxGeneration, 1u);
}

TEST_F(FrameFlowTest, LinearFrameRule) {
  ctx.shown.shownImage = testpic::Solid(64, 64, 1, 2, 3);
  EXPECT_FALSE(window::WantsLinearFrame(ctx));
  // Eight bytes a pixel, four half floats. Their contents don't matter, as this test draws no
  // frame.
  ctx.shown.shownImage.hdr = vrellcore::AllocatePixels(64 * 64 * 8);
  ctx.shown.shownImage.hdrWidth = ctx.shown.shownImage.hdrHeight = 64;
  // The override takes effect only at the next refresh, so it comes first.
  ctx.gfx.capsOverride = 1;
  ctx.gfx.RefreshDisplayCaps(true);
  ASSERT_TRUE(ctx.gfx.SetHdrOutput(true));
  EXPECT_TRUE(window::WantsLinearFrame(ctx));
  // Dual view rules out a linear frame even with an HDR picture on HDR output.
  ctx.dualView.active = true;
  EXPECT_FALSE(window::WantsLinearFrame(ctx));
  ctx.dualView.active = false;
  ctx.renderer.hdrOverride = 2;
  EXPECT_EQ(window::EffectiveHdrOutputMode(ctx), 2);
  // -1 means no override, so the mode falls back to the setting.
  ctx.renderer.hdrOverride = -1;
  EXPECT_EQ(window::EffectiveHdrOutputMode(ctx), ctx.settings.values.HdrDisplayOutput);
}

}  // namespace

namespace {

TEST_F(FrameFlowTest, CheckerboardFollowsTheWhiteLevelOnLinearOutput) {
  vrellcore::ImageData img = testpic::Solid(64, 64, 0, 0, 0, 0);
  img.hdr = vrellcore::AllocatePixels(64 * 64 * 8);
  std::memset(img.hdr.get(), 0, 64 * 64 * 8);
  img.hdrWidth = img.hdrHeight = 64;
  ctx.shown.shownImage = img;
  std::vector<plat::gfx::OutputDesc> outs(1);
  outs[0].desktop = {0, 0, 4000, 4000};
  outs[0].colorSpace = plat::gfx::ColorSpace::Hdr10Pq;
  uint32_t level = 2500;  // 200 nits
  // The level is read through this pointer at each forced refresh, so assigning to it below is
  // enough to change it.
  plat::gfx::SetOutputsForTesting(&outs, &level);
  ctx.gfx.RefreshDisplayCaps(true);
  ASSERT_TRUE(ctx.gfx.SetHdrOutput(true));
  window::Render(ctx);
  EXPECT_TRUE(ctx.gfx.linearFrame);
  EXPECT_TRUE(ctx.renderer.linear);
  // 2500 x 80 / 1000 is 200 nits, and 200 / 80 gives the scale 2.5.
  EXPECT_FLOAT_EQ(ctx.renderer.outputScale, 2.5f);
  ASSERT_NE(ctx.renderer.checkerBrush, nullptr);
  EXPECT_FLOAT_EQ(ctx.renderer.checkerScale, 2.5f);
  level = 3000;  // 240 nits
  // Forced, because the same monitor is otherwise not asked again and the old level would stay.
  ctx.gfx.RefreshDisplayCaps(true);
  window::Render(ctx);
  EXPECT_FLOAT_EQ(ctx.renderer.outputScale, 3.0f);
  EXPECT_FLOAT_EQ(ctx.renderer.checkerScale, 3.0f);
  // Detaches the outputs while outs and level still exist.
  plat::gfx::SetOutputsForTesting(nullptr, nullptr);
}

}  // namespace
