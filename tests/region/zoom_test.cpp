// The region zoom over the program's own window: into a selection with its history and the
// 150 ms animation, the selection's centre brought to the middle, the pop back to the view it
// came from, and the display-scale cap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_state.h"

using foundation::Lang;

using namespace region::search;

namespace {

class RegionZoom : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    StartEngine();
    const std::string dir = testenv::MakeTempDir("region-zoom");
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0)
        << "convert is missing: install the Debian package imagemagick";
    ASSERT_EQ(std::system(("convert -size 800x600 gradient:yellow-navy " + dir + "/a.png").c_str()), 0);
    const std::wstring path = testfiles::W(dir + "/a.png");
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
    Region().zoomStack.clear();
  }
  void TearDown() override {
    SettleZoom(*ctx, false);
    Region().zoomStack.clear();
    CancelSelection(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }
  // Waits for the animation's timer to settle it.
  bool Settled() {
    return testwin::Pump([] { return !Region().zoomAnimating; }, std::chrono::seconds(3));
  }
  // The client point of an image point under the current view.
  void ToClient(float x, float y, float& cx, float& cy) {
    ASSERT_TRUE(region::host::ImageToClient(*ctx, x, y, cx, cy));
  }
};

TEST_F(RegionZoom, TheSelectionFillsTheViewAndThePopReturns) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const int cx = rc.right / 3, cy = rc.bottom / 3;
  EnterAdjust(*ctx, cx, cy, cx + 60, cy + 30);
  ASSERT_EQ(State(*ctx), RegionMode::Adjust);
  const SelRect sel = Region().sel;
  const float zoom0 = ctx->viewport.zoom, panX0 = ctx->viewport.panX, panY0 = ctx->viewport.panY;
  float l, t, r, b;
  ToClient(sel.left, sel.top, l, t);
  ToClient(sel.right, sel.bottom, r, b);
  const float availW = static_cast<float>(rc.right) - ctx->viewport.rightInset;
  const float availH = std::max(1.0f, rc.bottom - ctx->viewport.topInset - ctx->viewport.bottomInset);
  const float factor = std::min(availH / (b - t), availW / (r - l));
  {
    LogCapture log;
    ASSERT_TRUE(ZoomToSelection(*ctx, "bar"));
    EXPECT_EQ(State(*ctx), RegionMode::Idle) << "the tool ends with the zoom";
    EXPECT_TRUE(Region().zoomAnimating);
    EXPECT_FLOAT_EQ(ctx->viewport.zoom, zoom0) << "the animation starts from the view the user sees";
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(log.Has("zoom push depth=1 why=bar")) << log.Text();
    EXPECT_TRUE(log.Has("anim=1"));
    EXPECT_TRUE(log.Has("zoom settle depth=1"));
  }
  EXPECT_NEAR(ctx->viewport.zoom / zoom0, factor, factor * 0.01f);
  ASSERT_EQ(Region().zoomStack.size(), 1u);
  EXPECT_EQ(Region().zoomStack[0].fitMode, static_cast<std::int32_t>(ctx->viewport.fitMode));
  EXPECT_FLOAT_EQ(Region().zoomStack[0].zoom, zoom0);
  // The selection's centre sits in the middle of the available area.
  float mx, my;
  ToClient((sel.left + sel.right) / 2, (sel.top + sel.bottom) / 2, mx, my);
  EXPECT_NEAR(mx, availW / 2, 2);
  EXPECT_NEAR(my, ctx->viewport.topInset + availH / 2, 2);
  EXPECT_FALSE(ctx->notification.toastText.empty()) << "the zoom's toast with the hint";

  {
    LogCapture log;
    ASSERT_TRUE(PopZoom(*ctx, "esc"));
    EXPECT_TRUE(Region().zoomAnimating);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(log.Has("zoom pop depth=0 why=esc")) << log.Text();
    EXPECT_TRUE(log.Has("anim=1"));
  }
  EXPECT_NEAR(ctx->viewport.zoom, zoom0, zoom0 * 1e-4f);
  EXPECT_NEAR(ctx->viewport.panX, panX0, 0.5f);
  EXPECT_NEAR(ctx->viewport.panY, panY0, 0.5f);
  EXPECT_FALSE(PopZoom(*ctx, "esc")) << "an empty history";
}

TEST_F(RegionZoom, TheDisplayScaleStopsAtFiftyTimes) {
  // 10 x 10 source pixels at the picture's middle: filling the view would pass 50 times.
  auto SelectMiddle = [&](float half) {
    float l, t, r, b;
    ToClient(400 - half, 300 - half, l, t);
    ToClient(400 + half, 300 + half, r, b);
    EnterAdjust(*ctx, static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)),
                static_cast<int>(std::lround(r)), static_cast<int>(std::lround(b)));
    ASSERT_EQ(State(*ctx), RegionMode::Adjust);
  };
  SelectMiddle(5);
  {
    LogCapture log;
    ASSERT_TRUE(ZoomToSelection(*ctx, "bar"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(log.Has("abs=50.000 capped=1")) << log.Text();
  }
  EXPECT_NEAR(region::host::CurrentDisplayScale(*ctx), 50, 0.01f);
  // At the cap: no zoom, the tool closes and says why.
  SelectMiddle(5);
  {
    LogCapture log;
    EXPECT_TRUE(ZoomToSelection(*ctx, "bar"));
    EXPECT_FALSE(Region().zoomAnimating);
    EXPECT_TRUE(log.Has("zoom noop ratio=1.000 capped=1")) << log.Text();
  }
  EXPECT_EQ(State(*ctx), RegionMode::Idle);
  EXPECT_EQ(ctx->notification.toastText, Lang("Region.ZoomMax"));
  EXPECT_EQ(Region().zoomStack.size(), 1u);
}

// Seventeen zooms keep the last sixteen views; sixteen pops return to the view before the second.
TEST_F(RegionZoom, TheHistoryKeepsSixteenViews) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  const float availW = static_cast<float>(rc.right) - ctx->viewport.rightInset;
  const float top = ctx->viewport.topInset;
  const float availH = std::max(1.0f, rc.bottom - top - ctx->viewport.bottomInset);
  float afterFirst = 0;
  for (int i = 0; i < 17; ++i) {
    // The middle 80 % of the available area: each zoom is by 1.25.
    EnterAdjust(*ctx, static_cast<int>(availW * 0.1f), static_cast<int>(top + availH * 0.1f),
                static_cast<int>(availW * 0.9f), static_cast<int>(top + availH * 0.9f));
    ASSERT_EQ(State(*ctx), RegionMode::Adjust) << i;
    ASSERT_TRUE(ZoomToSelection(*ctx, "click")) << i;
    ASSERT_TRUE(Settled()) << i;
    if (i == 0) afterFirst = ctx->viewport.zoom;
  }
  ASSERT_EQ(Region().zoomStack.size(), 16u);
  EXPECT_FLOAT_EQ(Region().zoomStack.front().zoom, afterFirst);
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(PopZoom(*ctx, "click")) << i;
    ASSERT_TRUE(Settled()) << i;
  }
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, afterFirst);
  EXPECT_FALSE(PopZoom(*ctx, "click"));
}

}  // namespace
