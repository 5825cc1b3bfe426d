// The selection's geometry on its inputs: snapping, the decoded pixel rectangle, the picture's
// axes and edge sides on screen over the eight orientations, and the comic part's bounds.
#include <gtest/gtest.h>

#include "viewer/region/region_geometry.h"

using namespace region::search;

namespace {

// A null part makes the frame the whole picture, so the bounds run from 0 to w and 0 to h.
ImageFrame Whole(float w, float h) { return FrameOf(w, h, nullptr); }

// The offset is the same nonzero pair in each matrix, so a rule that read position instead of
// direction would give wrong signs or sides.
region::host::ViewAffine M(float m11, float m12, float m21, float m22) {
  region::host::ViewAffine m;
  m.valid = true;
  m.m11 = m11, m.m12 = m12, m.m21 = m21, m.m22 = m22, m.dx = 500, m.dy = 400;
  return m;
}

}  // namespace

TEST(RegionGeometry, SnapKeepsTheSelectionInsideTheBounds) {
  // Mode 0 rounds each edge on its own, then clamps it, and a selection that collapses is widened
  // to one pixel: 40.2 and 40.3 both round to 40, so the right edge becomes 41. At the right bound
  // the left edge gives way instead, 100 to 99. Mode 1 shifts the selection as a block: 90 to 120
  // overshoots 100 by 20 and becomes 70 to 100, still 30 wide.
  const struct {
    const char* name;
    SelRect sel;
    int mode;
    SelRect want;
  } cases[] = {
      {"edges round", {10.4f, 20.6f, 50.5f, 60.49f}, 0, {10, 21, 51, 60}},
      {"edges clamp", {-5, -5, 150, 90}, 0, {0, 0, 100, 80}},
      {"collapsed at the right bound", {100, 10, 100, 20}, 0, {99, 10, 100, 20}},
      {"collapsed inside", {40.2f, 10, 40.3f, 20}, 0, {40, 10, 41, 20}},
      {"move keeps the size", {90, 70, 120, 95}, 1, {70, 55, 100, 80}},
      {"wider than the bounds sits at the left", {-20, 0, 130, 10}, 1, {0, 0, 100, 10}},
  };
  for (const auto& c : cases) {
    const SelRect got = SnapRect(c.sel, Whole(100, 80), c.mode);
    EXPECT_EQ(got.left, c.want.left) << c.name;
    EXPECT_EQ(got.top, c.want.top) << c.name;
    EXPECT_EQ(got.right, c.want.right) << c.name;
    EXPECT_EQ(got.bottom, c.want.bottom) << c.name;
  }
}

TEST(RegionGeometry, ComicPartBoundsAreItsWholePixels) {
  // Fractional part edges shrink inwards to whole pixels: 1000.4 goes up to 1001 and 1999.7 down
  // to 1999, so no pixel shared with the other half is included. The origin keeps its fraction.
  const region::host::PartRect half{1000.4, 10.6, 1999.7, 1500.2};
  const ImageFrame f = FrameOf(2000, 1500, &half);
  EXPECT_TRUE(f.comic);
  EXPECT_FLOAT_EQ(f.originX, 1000.4f);
  EXPECT_EQ(f.boundsLeft, 1001);
  EXPECT_EQ(f.boundsTop, 11);
  EXPECT_EQ(f.boundsRight, 1999);
  EXPECT_EQ(f.boundsBottom, 1500);
  // A selection reaching into the other half cannot leave the shown one.
  const SelRect got = SnapRect({500, 100, 1200, 300}, f, 0);
  EXPECT_EQ(got.left, 1001);
  EXPECT_EQ(got.right, 1200);
  // Rounding inwards would turn 10.5 and 10.2 into 11 and 10, a negative width; the bounds must
  // come out empty instead, never reversed.
  const region::host::PartRect empty{10.5, 10.5, 10.2, 10.1};
  const ImageFrame e = FrameOf(100, 100, &empty);
  EXPECT_EQ(e.boundsRight, e.boundsLeft);
  EXPECT_EQ(e.boundsBottom, e.boundsTop);
}

TEST(RegionGeometry, PixelRectFloorsAndCeilsAtTheDecodedScale) {
  int x0, y0, x1, y1;
  // The decoded picture is half the source size, so 10.2 becomes 5.1 and floors to 5, while 20.7
  // becomes 10.35 and ceils to 11. Each touched pixel is kept.
  PixelRectOf(500, 400, 1000, 800, 10.2f, 10.2f, 20.7f, 20.7f, &x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, 5);
  EXPECT_EQ(x1, 11);
  EXPECT_EQ(y0, 5);
  EXPECT_EQ(y1, 11);
  PixelRectOf(500, 400, 1000, 800, 990, 790, -20, 2000, &x0, &y0, &x1, &y1);  // unordered, outside
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 495);
  EXPECT_EQ(y0, 395);
  EXPECT_EQ(y1, 400);
  PixelRectOf(50, 40, 0, 0, 1.5f, 1.5f, 3.5f, 3.5f, &x0, &y0, &x1, &y1);  // no source size: scale 1
  EXPECT_EQ(x0, 1);
  EXPECT_EQ(x1, 4);
}

TEST(RegionGeometry, AxesAndEdgeSidesOverTheEightOrientations) {
  // The signs belong to the screen's axes, not the picture's: turned clockwise, picture x runs
  // down (signY 1) and picture y runs left (signX -1). Sides are numbered 0 left, 1 top, 2 right,
  // 3 bottom, and each field names the picture edge seen on that side of the screen. After the
  // clockwise turn the bottom edge is on the left, hence left is 3.
  const struct {
    const char* name;
    region::host::ViewAffine m;
    bool straight;
    int signX, signY;
    int left, top, right, bottom;
  } cases[] = {
      {"upright", M(2, 0, 0, 2), true, 1, 1, 0, 1, 2, 3},
      {"mirrored", M(-2, 0, 0, 2), true, -1, 1, 2, 1, 0, 3},
      {"half turn", M(-2, 0, 0, -2), true, -1, -1, 2, 3, 0, 1},
      {"flipped", M(2, 0, 0, -2), true, 1, -1, 0, 3, 2, 1},
      {"quarter clockwise", M(0, 2, -2, 0), false, -1, 1, 3, 0, 1, 2},
      {"quarter anticlockwise", M(0, -2, 2, 0), false, 1, -1, 1, 2, 3, 0},
      {"transposed", M(0, 2, 2, 0), false, 1, 1, 1, 0, 3, 2},
      {"transversed", M(0, -2, -2, 0), false, -1, -1, 3, 2, 1, 0},
  };
  const SelRect sel{10, 20, 110, 70};
  for (const auto& c : cases) {
    AxisMap a;
    ASSERT_TRUE(AxesOf(c.m, &a)) << c.name;
    EXPECT_EQ(a.straight, c.straight) << c.name;
    EXPECT_EQ(a.signX, c.signX) << c.name;
    EXPECT_EQ(a.signY, c.signY) << c.name;
    const EdgeSides e = EdgeSidesOf(c.m, sel);
    ASSERT_TRUE(e.valid) << c.name;
    EXPECT_EQ(e.left, c.left) << c.name;
    EXPECT_EQ(e.top, c.top) << c.name;
    EXPECT_EQ(e.right, c.right) << c.name;
    EXPECT_EQ(e.bottom, c.bottom) << c.name;
  }
  // The coefficients are usable here, so only the flag can cause the refusal.
  region::host::ViewAffine invalid = M(1, 0, 0, 1);
  invalid.valid = false;
  EXPECT_FALSE(AxesOf(invalid, nullptr));
  EXPECT_FALSE(EdgeSidesOf(invalid, sel).valid);
  EXPECT_FALSE(AxesOf(M(0, 0, 0, 1), nullptr));  // an axis of zero length
}

TEST(RegionGeometry, ClampedExtentRoundsTheClampedEdges) {
  EXPECT_EQ(ClampedExtent(-10, 50.6f, 0, 40), 40);
  // The edges are rounded before subtracting: 11 and 20 give 9, whereas rounding the difference of
  // 9.9 would give 10.
  EXPECT_EQ(ClampedExtent(10.5f, 20.4f, 0, 100), 9);
}

// Sizes are taken in 64 bits: a rectangle wider than 65,536 pixels is refused before a byte is
// read, and an empty one copies nothing.
TEST(RegionGeometry, CopyPixelsRefusesWhatNoPictureMayHold) {
  vrellcore::ImageData img;
  // Only 64 bytes stand behind the 70,000 pixels claimed below, so the size check has to come
  // before the copy.
  img.pixels = vrellcore::AllocatePixels(64);
  img.width = 70000, img.height = 1, img.stride = 70000 * 4;
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(CopyPixels(img, 0, 0, 70000, 1, out));
  img.width = 4, img.height = 4, img.stride = 16;
  EXPECT_FALSE(CopyPixels(img, 2, 2, 2, 3, out));
  EXPECT_FALSE(CopyPixels(img, 0, 0, 5, 1, out));  // beyond the picture
  for (int i = 0; i < 64; ++i) img.pixels[i] = static_cast<std::uint8_t>(i);
  // The output is packed without the source's stride: two rows of two pixels take 16 bytes, and
  // the second row starts at byte 8. Each source byte holds its own offset, so the first output
  // byte shows where it was read: row 2, column 1 is 2 * 16 + 4 = 36.
  ASSERT_TRUE(CopyPixels(img, 1, 2, 3, 4, out));
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(out[0], 2 * 16 + 4);
  EXPECT_EQ(out[8], 3 * 16 + 4);
}
