/*
 * Checks the viewport arithmetic with plain numbers and no window: display scale, pan limits, the
 * picture-to-client transform, orientation changes, zoom steps and insets. Fields such as fitMode
 * and zoom are set directly or through setters, and the results are compared with hand-worked
 * values. The transform is cached state: UpdateTransform computes it, and ImageToClient and
 * ClientToImage then map points with it. A setter such as SetZoom makes it stale, so the tests
 * call UpdateTransform again before mapping more points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/render/viewport.h"

using render::ApplyViewInsets;
using render::BottomStripInsetFor;
using render::ComposeOrientation;
using render::FromOrientedPoint;
using render::MappedRect;
using render::MapRectBetweenOrientations;
using render::PanRange;
using render::StepZoomPercent;
using render::TitleBarInsetFor;
using render::ToOrientedPoint;
using render::TryMapRectBetweenOrientations;
using render::ViewMatrix;
using render::Viewport;

namespace {

TEST(Viewport, FitModesAndUpscale) {
  struct Case {
    uint32_t fitMode;
    bool upscale;
    float w, h, aw, ah;
    float scale;
  };
  // Fitting takes the smaller of the two ratios: for 4000 x 3000 in 1600 x 1000 these are 0.4 and
  // 0.333, so the height decides. Modes 3 and 4 use the height or the width ratio alone.
  const Case cases[] = {
      {0, true, 4000, 3000, 1600, 1000, 1.0f / 3},  // fits the height
      {0, false, 400, 300, 1600, 1000, 1.0f},       // small picture stays 1:1
      {0, true, 400, 300, 1600, 1000, 1000.0f / 300},
      {2, false, 400, 300, 1600, 1000, 1.0f},  // actual size ignores the upscale rule
      {2, true, 4000, 3000, 1600, 1000, 1.0f},
      {3, true, 4000, 3000, 1600, 1000, 1000.0f / 3000},
      {4, true, 4000, 3000, 1600, 1000, 1600.0f / 4000},
      {7, true, 4000, 3000, 1600, 1000, 1.0f / 3},  // unknown mode fits the whole picture
  };
  for (const Case& c : cases) {
    Viewport vp;
    vp.fitMode = c.fitMode;
    vp.upscaleSmall = c.upscale;
    EXPECT_NEAR(vp.DisplayScale(c.w, c.h, c.aw, c.ah), c.scale, 1e-5) << c.fitMode << " " << c.w;
  }
}

TEST(Viewport, SetFitModeLimitsOutsideValues) {
  Viewport vp;
  // Values outside the accepted set fall back to 0 instead of the nearest mode: 5 gives 0, not 4,
  // and so does 1.
  const uint32_t in[] = {0, 1, 2, 3, 4, 5, 99};
  const uint32_t out[] = {0, 0, 2, 3, 4, 0, 0};
  for (int i = 0; i < 7; ++i) {
    vp.SetFitMode(in[i]);
    EXPECT_EQ(vp.fitMode, out[i]);
  }
}

TEST(Viewport, RotationFitsTheTurnedExtent) {
  Viewport vp;
  vp.SetRotation(90);
  auto [rw, rh] = vp.RotatedExtent(4000, 3000);
  EXPECT_EQ(rw, 3000);
  EXPECT_EQ(rh, 4000);
  // The turned picture is 3000 x 4000, so the ratios are 0.533 and 0.25. Fitting the unturned size
  // would give 0.333 and cut the picture off.
  EXPECT_NEAR(vp.DisplayScale(4000, 3000, 1600, 1000), 0.25f, 1e-6);
  vp.SetRotation(45);
  auto [r2w, r2h] = vp.RotatedExtent(100, 100);
  EXPECT_NEAR(r2w, 141.42f, 0.01f);
  EXPECT_NEAR(r2h, 141.42f, 0.01f);
}

TEST(Viewport, OrientationTableAndViewAngle) {
  // Entry 0 is a filler so that the orientation value 1 to 8 indexes the tables directly.
  const int32_t deg[9] = {0, 0, 0, 180, 180, 90, 90, 270, 270};
  const bool mirror[9] = {false, false, true, false, true, true, false, true, false};
  Viewport vp;
  for (uint32_t o = 1; o <= 8; ++o) {
    vp.SetOrientation(o);
    EXPECT_EQ(vp.orientationRotation, deg[o]) << o;
    EXPECT_EQ(vp.orientationMirror, mirror[o]) << o;
  }
  vp.SetOrientation(9);
  EXPECT_EQ(vp.orientation, 1u);
  // A mirrored orientation turns the user's rotation the other way.
  vp.SetOrientation(5);
  vp.SetRotation(90);
  // Orientation 5 turns by 90 and mirrors, so the angle is 90 - 90 = 0. Orientation 6 turns by 90
  // unmirrored and gives 90 + 90 = 180, which also needs SetOrientation to keep the user's
  // rotation.
  EXPECT_EQ(vp.ViewAngle(), 0);
  vp.SetOrientation(6);
  EXPECT_EQ(vp.ViewAngle(), 180);
}

TEST(Viewport, PanSlackOfTwoPixels) {
  Viewport vp;
  vp.fitMode = 2;  // scale 1
  // Exactly 2 pixels over: neither overflow nor pan; 2.5 over: both.
  EXPECT_FALSE(vp.Overflows(1002, 500, 1000, 1000));
  EXPECT_FALSE(vp.PanLimits(1002, 500, 1000, 1000).canPanX);
  EXPECT_TRUE(vp.Overflows(1002.5f, 500, 1000, 1000));
  const PanRange r = vp.PanLimits(1002.5f, 500, 1000, 1000);
  EXPECT_TRUE(r.canPanX);
  EXPECT_FALSE(r.canPanY);
  // The slack decides only whether panning is possible. The range still covers the full overflow
  // of 2.5, half on each side of the centre.
  EXPECT_NEAR(r.maxX, 1.25f, 1e-6);
  EXPECT_NEAR(r.minX, -1.25f, 1e-6);
}

TEST(Viewport, AlignTopPanRangeAndClamp) {
  Viewport vp;
  vp.fitMode = 4;  // fit the width: a tall picture overflows vertically
  vp.alignTop = true;
  const PanRange r = vp.PanLimits(1000, 5000, 1000, 1000);
  EXPECT_TRUE(r.canPanY);
  EXPECT_EQ(r.maxY, 0);
  // With the top aligned, pan 0 shows the top edge and -4000 the bottom one; a centred picture
  // would run from -2000 to 2000.
  EXPECT_EQ(r.minY, 1000 - 5000);
  vp.UpdateTransform(1000, 5000, 1000, 1000);
  float cx, cy;
  ASSERT_TRUE(vp.ImageToClient(0, 0, cx, cy));
  EXPECT_NEAR(cy, 0, 1e-3);  // starts at its top
  vp.panY = 100;
  vp.panX = 30;
  // Both values are out of range: panY is above its maximum 0, and panX must be 0 because the
  // width does not overflow. The result tells whether a value changed, so the repeated call
  // returns false.
  EXPECT_TRUE(vp.ClampPan(1000, 5000, 1000, 1000));
  EXPECT_EQ(vp.panY, 0);
  EXPECT_EQ(vp.panX, 0);
  EXPECT_FALSE(vp.ClampPan(1000, 5000, 1000, 1000));
  // NaN compares false with both limits, so a plain range check would let it through.
  vp.panX = std::nanf("");
  EXPECT_TRUE(vp.ClampPan(1000, 5000, 1000, 1000));
  EXPECT_EQ(vp.panX, 0);
}

TEST(Viewport, PixelSnapping) {
  Viewport vp;
  vp.fitMode = 2;
  vp.zoom = 1.0004f;
  // Centring 1000 x 800 in this odd-sized client gives offsets of 300.5 and 100.5; snapping must
  // move them to whole pixels and turn 1.0004 into exactly 1.
  ViewMatrix m = vp.UpdateTransform(1000, 800, 1601, 1001);
  EXPECT_EQ(vp.parts.snapScale, 1);
  EXPECT_EQ(m.m11, 1);
  EXPECT_EQ(m.dx, std::floor(m.dx));
  EXPECT_EQ(m.dy, std::floor(m.dy));
  vp.zoom = 1.4f;
  vp.UpdateTransform(1000, 800, 1601, 1001);
  EXPECT_EQ(vp.parts.snapScale, 0);
  vp.zoom = 1.0f;
  vp.SetRotation(45);
  vp.UpdateTransform(1000, 800, 1601, 1001);
  EXPECT_EQ(vp.parts.snapScale, 0);
}

TEST(Viewport, InverseNeedsAFreshTransform) {
  Viewport vp;
  vp.UpdateTransform(4000, 3000, 1600, 1000);
  float ix, iy;
  ASSERT_TRUE(vp.ClientToImage(800, 500, ix, iy));
  EXPECT_NEAR(ix, 2000, 0.5f);
  EXPECT_NEAR(iy, 1500, 0.5f);
  // The inverse is worked out on the first ClientToImage and kept; UpdateTransform drops it again,
  // as the later check shows.
  EXPECT_TRUE(vp.inverseValid);
  vp.SetZoom(2);
  EXPECT_FALSE(vp.ClientToImage(800, 500, ix, iy));
  vp.UpdateTransform(4000, 3000, 1600, 1000);
  EXPECT_FALSE(vp.inverseValid);
  EXPECT_TRUE(vp.ClientToImage(800, 500, ix, iy));
  // Flips and rotation map corners where they belong.
  vp.SetZoom(1);
  vp.SetFlips(true, false);
  vp.UpdateTransform(4000, 3000, 1600, 1000);
  float cx, cy;
  ASSERT_TRUE(vp.ImageToClient(0, 0, cx, cy));
  // At a scale of 1/3 the picture is 1333 wide, and the flip puts its left edge at the right: 800
  // + 667.
  EXPECT_NEAR(cx, 800 + 4000 / 6.0f, 0.5f);
}

TEST(Viewport, ZoomSteps) {
  struct Case {
    float p;
    bool in;
    float want;
  };
  // A step goes to the next multiple of 10, so 104 steps down to 100, not 94. 109.95 counts as 110
  // already and goes on to 120. The limits are 5 and 5000.
  const Case cases[] = {{100, true, 110}, {100, false, 90}, {104, false, 100}, {3, true, 5},
                        {6000, false, 5000}, {5000, true, 5000}, {5, false, 5}, {109.95f, true, 120}};
  for (const Case& c : cases) EXPECT_NEAR(StepZoomPercent(c.p, c.in, 10), c.want, 1e-3) << c.p << " " << c.in;
}

TEST(Viewport, ComposeOrientation) {
  struct Case {
    uint32_t o;
    int32_t deg;
    bool h, v;
    uint32_t want;
  };
  // Angles go to the nearest quarter turn, 44 to 0 and 45 to 90, and -90 equals 270. Orientation 3
  // with both flips cancels out to 1, and orientation 0 is treated as 1.
  const Case cases[] = {{1, 90, false, false, 6}, {6, 90, false, false, 3}, {1, 0, true, false, 2},
                        {1, 44, false, false, 1}, {1, 45, false, false, 6}, {1, 180, false, false, 3},
                        {1, 270, false, false, 8}, {1, -90, false, false, 8}, {1, 0, false, true, 4},
                        {3, 0, true, true, 1}, {0, 90, false, false, 6}};
  for (const Case& c : cases) EXPECT_EQ(ComposeOrientation(c.o, c.deg, c.h, c.v), c.want) << c.o << " " << c.deg;
}

TEST(Viewport, OrientedPointsRoundTrip) {
  for (uint32_t o = 1; o <= 8; ++o) {
    auto [ux, uy] = ToOrientedPoint(o, 10, 20, 400, 300);
    auto [bx, by] = FromOrientedPoint(o, ux, uy, 400, 300);
    EXPECT_FLOAT_EQ(bx, 10) << o;
    EXPECT_FLOAT_EQ(by, 20) << o;
  }
}

TEST(Viewport, MapRectBetweenOrientations) {
  // Orientation 6 sends a point (x, y) to (3000 - y, x), so the y range 0 to 50 becomes the x
  // range 2950 to 3000.
  MappedRect r = MapRectBetweenOrientations(0, 0, 100, 50, 4000, 3000, 6, 3000, 4000, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_FLOAT_EQ(r.left, 2950);
  EXPECT_FLOAT_EQ(r.top, 0);
  EXPECT_FLOAT_EQ(r.right, 3000);
  EXPECT_FLOAT_EQ(r.bottom, 100);
  r = MapRectBetweenOrientations(0, 0, 100, 50, 4000, 3000, 6, 3010, 4020, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(r.left, 2950 * 3010.0f / 3000, 1e-2);
  EXPECT_NEAR(r.bottom, 100 * 4020.0f / 4000, 1e-2);
  // 1000 x 750 is landscape while the turned source is portrait, so the mapping is refused and the
  // input rectangle comes back unchanged.
  r = MapRectBetweenOrientations(0, 0, 100, 50, 4000, 3000, 6, 1000, 750, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.right, 100);
  float l, t, rr, b;
  EXPECT_TRUE(TryMapRectBetweenOrientations(1, 2, 3, 4, 10, 10, 1, 10, 10, 1, l, t, rr, b));
  EXPECT_EQ(rr, 3);
}

TEST(Viewport, Insets) {
  // Insets grow with the DPI: 58 at 144 is 58 * 96 / 144 = 38.67 at 96.
  EXPECT_FLOAT_EQ(TitleBarInsetFor(false, false, true, 144), 58);
  EXPECT_NEAR(TitleBarInsetFor(false, false, true, 96), 38.6667f, 1e-3);
  EXPECT_EQ(TitleBarInsetFor(true, false, true, 144), 0);
  EXPECT_EQ(BottomStripInsetFor(true, 1, true, 0, 144), 132);
  EXPECT_EQ(BottomStripInsetFor(true, 2, true, 0, 144), 0);
  EXPECT_EQ(BottomStripInsetFor(true, 1, false, 0, 144), 0);
  Viewport vp;
  vp.UpdateTransform(100, 100, 500, 500);
  // The negative inset is stored as 0, so the next call with 58, 0, 0 finds nothing to change and
  // returns false.
  EXPECT_TRUE(ApplyViewInsets(vp, 58, 0, -5));
  EXPECT_FALSE(vp.valid);
  EXPECT_EQ(vp.bottomInset, 0);
  EXPECT_FALSE(ApplyViewInsets(vp, 58, 0, 0));
}

}  // namespace
