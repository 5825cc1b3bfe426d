// The zoom ladder, zoom to 100 %, the resets and the zoom toast on the real window.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/commands/view/view_fixture.h"
#include "viewer/app/app_context.h"
#include "viewer/region/region_tools.h"

using foundation::Lang;
using render::AdjustValues;
using render::Viewport;
using views::Notification;

namespace {

using testwin::Pump;
using viewtest::ViewTest;

class Zoom : public ViewTest {};

// Each case draws the picture at a start percentage, takes one step and measures the drawn scale
// again, because the ladder works on that scale and not on the zoom factor. The stops are
// multiples of the step: 37 goes in to 40 and out to 30, and 120 with a step of 50 goes to 150 or
// 100.
TEST_F(Zoom, LadderLandsTheDrawnScaleOnTheNextStop) {
  ShowPicture("zoom-ladder");
  SetUpscale(true);  // the fit scale is far from 1, so the factor and the drawn scale differ
  // A start very close to a stop counts as being on it: 39.95 steps in to 50, not 40, and 100.05
  // steps out to 90, not 100. The ladder ends at 5 and 5000, so 4.8 comes in to 5 even with a step
  // of 50, and 6000 comes out to 5000.
  struct Case {
    float start;
    float step;
    bool in;
    float expect;
  } cases[] = {
      {37, 10, true, 40},     {40, 10, true, 50},    {39.95f, 10, true, 50}, {40, 10, false, 30},
      {37, 10, false, 30},    {5, 10, false, 5},     {4.8f, 10, true, 5},    {4.8f, 1, true, 5},
      {4.8f, 50, true, 5},    {5000, 10, true, 5000}, {6000, 10, false, 5000}, {120, 50, true, 150},
      {120, 50, false, 100},  {99.95f, 1, true, 101}, {12, 1, false, 11},    {100, 1, true, 101},
      {100.05f, 10, false, 90},
  };
  for (const Case& c : cases) {
    // ZoomForPercent leaves the factor at 1 after measuring the fit, so its result has to be set
    // before the step.
    const float zoom = ZoomForPercent(c.start);
    ctx->viewport.SetZoom(zoom);
    ctx->viewport.SetPan(7, -3);
    ClearToast();
    commands::ZoomStep(*ctx, c.in, c.step);
    const float percent = commands::CurrentDisplayScale(*ctx) * 100.0f;
    // The tolerance is relative, 0.005 points at 50 and 0.5 at 5000, since the percentage has been
    // through float divisions.
    EXPECT_NEAR(percent, c.expect, c.expect * 1e-4f) << c.start << (c.in ? " in " : " out ") << c.step;
    wchar_t text[32];
    std::swprintf(text, 32, L"%.0f%%", static_cast<double>(percent));
    ExpectToast(text, 800, Notification::Transient);
    EXPECT_FLOAT_EQ(ctx->viewport.panX, 7.0f);  // the pan stays
    EXPECT_FLOAT_EQ(ctx->viewport.panY, -3.0f);
  }
}

// Without a measurable scale the factor itself changes: a step in multiplies it by 1 + step/100
// and a step out divides by the same number. From 2.0 a step of 10 gives 2.2 and then 2.0 again,
// where multiplying by 0.9 would give 1.98.
TEST_F(Zoom, WithoutAPictureTheFactorIsMultipliedAndClamped) {
  EXPECT_EQ(commands::CurrentDisplayScale(*ctx), 0.0f);
  ctx->viewport.SetZoom(2.0f);
  ClearToast();
  commands::ZoomStep(*ctx, true, 10);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 2.2f);
  commands::ZoomStep(*ctx, false, 10);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 2.0f);
  EXPECT_TRUE(ctx->notification.toastText.empty());  // nothing measurable: no toast
  // 4900 times 1.5 is 7350, which is cut to 5000; further down, 0.0001 divided by 1.5 is held at
  // 0.0001.
  ctx->viewport.SetZoom(4900.0f);
  commands::ZoomStep(*ctx, true, 50);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 5000.0f);
  ctx->viewport.SetZoom(0.0001f);
  commands::ZoomStep(*ctx, false, 50);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 0.0001f);
  // Zoom to 100 % falls back to the plain fit.
  ctx->viewport.SetZoom(3.0f);
  commands::ZoomTo100(*ctx);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 1.0f);
  EXPECT_TRUE(ctx->notification.toastText.empty());
}

TEST_F(Zoom, ZoomTo100ShowsOnePicturePixelPerDevicePixel) {
  ShowPicture("zoom-100");
  SetUpscale(true);
  // At 25 % the picture needs four times the factor to be drawn at 100 %. The factor need not end
  // at 1, as the fit scale is still part of the drawn scale.
  const float zoom = ZoomForPercent(25);
  ctx->viewport.SetZoom(zoom);
  commands::ZoomTo100(*ctx);
  EXPECT_NEAR(ctx->viewport.zoom, zoom * 4, zoom * 4e-4f);
  EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), 1.0f, 1e-4f);
  ExpectToast(L"100%", 800, Notification::Transient);
}

TEST_F(Zoom, ALoadErrorPageRefusesTheZoomCommands) {
  dir = testwin::MakeJpegFolder("zoom-errpage", 2);
  // The file begins with the JPEG start marker FF D8 and goes on with filler, so it fails to load
  // and brings up the error page.
  enginetest::Bytes junk(4096, 0x5A);
  junk[0] = 0xFF;
  junk[1] = 0xD8;
  const std::wstring bad = enginetest::Wide(enginetest::WriteFile(dir, "img01x.jpg", junk));
  window::OpenFile(*ctx, bad, window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->opening.errorPagePath == bad && window::IsErrorPageCurrent(*ctx); }));
  const int idx = ctx->nav.currentIndex;
  ctx->viewport.SetZoom(1.5f);
  enginetest::LogCapture log;
  ClearToast();
  commands::ZoomTo100(*ctx);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 1.5f);
  ExpectToast(Lang("Region.ErrNoImage"), 1500, Notification::Transient);
  ClearToast();
  commands::ZoomStep(*ctx, false, 10);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 1.5f);
  ExpectToast(Lang("Region.ErrNoImage"), 1500, Notification::Transient);
  char line[160];
  // The log names the request that was refused: ZoomTo100 gives dir=0 and step=100, the step out
  // gives dir=-1 and step=10. The index is read from the list, so the test does not depend on
  // where the added file sorts.
  std::snprintf(line, sizeof line,
                "refused (load-error page) src=zoom100 dir=0 step=100 idx=%d zoom=1.500 fit=0 msg=Region.ErrNoImage", idx);
  EXPECT_TRUE(log.Has(line)) << log.Text();
  std::snprintf(line, sizeof line,
                "refused (load-error page) src=cmd dir=-1 step=10 idx=%d zoom=1.500 fit=0 msg=Region.ErrNoImage", idx);
  EXPECT_TRUE(log.Has(line));
}

TEST_F(Zoom, ResetsClearTheRegionZoomAndPutTheViewBack) {
  ShowPicture("zoom-reset");
  ctx->settings.values.AutoFitWindow = true;
  // This is a reference to the stack the commands clear, so entries assigned here are the ones
  // they find. The depths 2 and 3 tell the two log lines apart.
  auto& stack = region::search::ZoomStack();
  enginetest::LogCapture log;

  // Zoom reset: factor and pan only, no toast.
  stack.assign(2, region::search::ZoomStackEntry{});
  ctx->viewport.SetZoom(3);
  ctx->viewport.SetPan(40, 20);
  // ZoomReset must leave the rotation alone. The 90 degrees then carry over to the second half,
  // where ViewReset has to take them back.
  ctx->viewport.SetRotation(90);
  ClearToast();
  commands::ZoomReset(*ctx);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 1.0f);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, 0.0f);
  EXPECT_FLOAT_EQ(ctx->viewport.panY, 0.0f);
  EXPECT_EQ(ctx->viewport.rotation, 90);
  EXPECT_TRUE(stack.empty());
  EXPECT_TRUE(ctx->notification.toastText.empty());

  // View reset: everything the user changed about the view, adjustments included.
  stack.assign(3, region::search::ZoomStackEntry{});
  ctx->viewport.SetZoom(2);
  ctx->viewport.SetPan(-5, 9);
  ctx->viewport.autoRotated = true;
  ctx->viewport.SetFlips(true, true);
  ctx->adjustValues.brightness = 20;
  ctx->adjustValues.gamma = 140;
  ctx->adjustValues.sharpen = 3;
  commands::ViewReset(*ctx);
  const Viewport& vp = ctx->viewport;
  EXPECT_FLOAT_EQ(vp.zoom, 1.0f);
  EXPECT_FLOAT_EQ(vp.panX, 0.0f);
  EXPECT_FLOAT_EQ(vp.panY, 0.0f);
  EXPECT_EQ(vp.rotation, 0);
  EXPECT_FALSE(vp.autoRotated || vp.flipH || vp.flipV);
  EXPECT_TRUE(ctx->adjustValues == AdjustValues{});
  EXPECT_TRUE(stack.empty());
  ExpectToast(Lang("Cmd.ViewReset"), 1000, Notification::Ordinary);

  EXPECT_TRUE(log.Has("zoom clear depth=2 why=zoom-reset"));
  EXPECT_TRUE(log.Has("zoom clear depth=3 why=view-reset"));
  EXPECT_TRUE(log.Has("rearm why=view-reset eligible="));
  // Both resets ran under this log with automatic fitting on, so the absent line shows that
  // ZoomReset does not rearm the fit.
  EXPECT_FALSE(log.Has("rearm why=zoom-reset"));
}

}  // namespace
