// The hit test of annotations: reaches by kind and tolerance, invisible outlines, zero-sized
// boxes, ellipses, arrows, rotated emoji and the topmost of overlapping annotations.
#include <gtest/gtest.h>

#include "editor/document/annot_geometry.h"
#include "editor/document/editor_document.h"

namespace {

// Kinds are plain numbers here: 1 and 2 are strokes, 3 a line, 4 an arrow, 5 a box, 6 an ellipse,
// 7 a number badge and 10 an emoji. The default width of 4 is what the expected reaches below rest
// on.
SAnnotation Make(int kind, std::vector<POINT> points, int width = 4) {
  SAnnotation a;
  a.kind = kind;
  a.points = std::move(points);
  a.width = width;
  return a;
}

TEST(EditorHitTest, StrokesReachByWidthAndTolerance) {
  const SAnnotation pen = Make(1, {{0, 50}, {100, 50}});
  // Tolerance -1 asks for the wide test, which reaches 10 px from this pen's centre line. With
  // tolerance 2 the reach is half the width plus the tolerance, 2 + 2 = 4, so y=54 hits and y=55
  // misses.
  EXPECT_TRUE(pen.HitTest(50, 60, nullptr, -1));
  EXPECT_FALSE(pen.HitTest(50, 61, nullptr, -1));
  EXPECT_TRUE(pen.HitTest(50, 54, nullptr, 2));
  EXPECT_FALSE(pen.HitTest(50, 55, nullptr, 2));
  // The same width reaches further for kind 2: 8 px at tolerance 2 and 18 px in the wide test.
  const SAnnotation hl = Make(2, {{0, 50}, {100, 50}});
  EXPECT_TRUE(hl.HitTest(50, 68, nullptr, -1));
  EXPECT_FALSE(hl.HitTest(50, 69, nullptr, -1));
  EXPECT_TRUE(hl.HitTest(50, 58, nullptr, 2));
  EXPECT_FALSE(hl.HitTest(50, 59, nullptr, 2));
  // Beyond the ends the distance is to the end point; a dot is its point.
  EXPECT_TRUE(pen.HitTest(103, 50, nullptr, 2));
  EXPECT_FALSE(pen.HitTest(105, 50, nullptr, 2));
  // The distance 3 equals the reach 2 + 1, so the limit itself still counts as a hit.
  EXPECT_TRUE(Make(1, {{5, 5}}).HitTest(8, 5, nullptr, 1));
  // Without points there is nothing to measure from, and no tolerance makes it a hit.
  EXPECT_FALSE(Make(1, {}).HitTest(0, 0, nullptr, 100));
}

TEST(EditorHitTest, InvisibleOutlinesAndZeroSizedBoxes) {
  SAnnotation rect = Make(5, {{10, 10}, {50, 40}});
  rect.opacity = 0;
  EXPECT_FALSE(rect.HitTest(10, 25, nullptr, 2));
  EXPECT_TRUE(rect.HitTest(10, 25, nullptr, -1)) << "the wide test ignores invisibility";
  EXPECT_FALSE(rect.HitTest(30, 25, nullptr, 2));
  // Any fill makes the inside hittable, and the tolerance then also reaches outside the box: x=8
  // lies 2 px left of the edge, although the outline is still invisible.
  rect.fillOpacity = 128;
  EXPECT_TRUE(rect.HitTest(30, 25, nullptr, 0));
  EXPECT_TRUE(rect.HitTest(8, 25, nullptr, 2));
  // A box without height is missed even on its own line; only the wide test finds it.
  SAnnotation flat = Make(5, {{10, 10}, {50, 10}});
  EXPECT_FALSE(flat.HitTest(30, 10, nullptr, 2));
  EXPECT_TRUE(flat.HitTest(30, 14, nullptr, -1));
  SAnnotation line = Make(3, {{0, 0}, {20, 0}});
  line.opacity = 0;
  EXPECT_FALSE(line.HitTest(10, 0, nullptr, 5));
}

TEST(EditorHitTest, EllipsesByTheirOutlineAndFill) {
  SAnnotation e = Make(6, {{0, 0}, {200, 100}});
  EXPECT_TRUE(e.HitTest(200, 50, nullptr, 0));   // the right end of the outline
  EXPECT_TRUE(e.HitTest(100, 0, nullptr, 0));    // the top
  EXPECT_TRUE(e.HitTest(100, 103, nullptr, 2));  // 3 px outside: reach 2 + 2 (+0.25)
  EXPECT_FALSE(e.HitTest(100, 106, nullptr, 2));
  EXPECT_FALSE(e.HitTest(100, 50, nullptr, 2)) << "an unfilled centre";
  EXPECT_FALSE(e.HitTest(2, 2, nullptr, 2)) << "the box's corner lies off the outline";
  e.fillOpacity = 10;
  EXPECT_TRUE(e.HitTest(100, 50, nullptr, 0));
  EXPECT_TRUE(e.HitTest(100, 58, nullptr, -1));
  // A point on the 45° diagonal of the outline.
  const float x = 100 + 100 * 0.70710678f, y = 50 + 50 * 0.70710678f;
  // The point is about (170.7, 85.4), on the outline of the ellipse with centre (100, 50) and
  // radii 100 and 50.
  SAnnotation outline = Make(6, {{0, 0}, {200, 100}});
  EXPECT_TRUE(outline.HitTest(x, y, nullptr, 0.5f));
  bool inside = false;
  // The shifted point lies sqrt(9 + 4), about 3.6 px, from a point of the outline, so the nearest
  // distance cannot be larger.
  EXPECT_LT(annot::EllipseOutlineDistance({x - 3, y - 2}, {100, 50}, 100, 50, inside), 4.0f);
  EXPECT_TRUE(inside);
  // Only the flag matters here: it was true from the call before, so the function must also write
  // false.
  annot::EllipseOutlineDistance({x + 3, y + 2}, {100, 50}, 100, 50, inside);
  EXPECT_FALSE(inside);
}

TEST(EditorHitTest, NumbersEmojiAndArrows) {
  // The badge's radius at this width is 17: tolerance 3 makes it 20, and the wide test reaches 23.
  const SAnnotation badge = Make(7, {{100, 100}});
  EXPECT_TRUE(badge.HitTest(117, 100, nullptr, 0));
  EXPECT_FALSE(badge.HitTest(118, 100, nullptr, 0));
  EXPECT_TRUE(badge.HitTest(120, 100, nullptr, 3));
  EXPECT_TRUE(badge.HitTest(123, 100, nullptr, -1));
  EXPECT_FALSE(badge.HitTest(124, 100, nullptr, -1));
  SAnnotation emoji = Make(10, {{0, 0}});
  emoji.text = L"x";
  emoji.size = 40;
  emoji.angle = 45;
  // The square's centre is (20, 20) and half its diagonal 28.3, so the right corner lies near
  // x=48.3, beyond the unturned edge at 40.
  const float r = 20 * 1.41421356f;  // a corner of the turned square lies on the axis
  EXPECT_TRUE(emoji.HitTest(20 + r - 0.5f, 20, nullptr, 0));
  EXPECT_FALSE(emoji.HitTest(1, 1, nullptr, 0)) << "the unturned square's corner";
  emoji.angle = 0;
  EXPECT_TRUE(emoji.HitTest(1, 1, nullptr, 0));
  const SAnnotation arrow = Make(4, {{0, 0}, {100, 0}});
  EXPECT_TRUE(arrow.HitTest(50, 2, nullptr, 0));
  EXPECT_FALSE(arrow.HitTest(50, 3, nullptr, 0));
  // x=88 is 12 px behind the tip. The head reaches 6 px to either side there, so y=5 hits and y=7
  // misses until tolerance 2 widens the reach to 8.
  EXPECT_TRUE(arrow.HitTest(88, 5, nullptr, 0)) << "inside the 16 px head, 6 px wide there";
  EXPECT_FALSE(arrow.HitTest(88, 7, nullptr, 0));
  EXPECT_TRUE(arrow.HitTest(88, 8, nullptr, 2));
  EXPECT_FALSE(Make(4, {{5, 5}, {5, 5}}).HitTest(5, 5, nullptr, 3)) << "an arrow without length";
}

TEST(EditorHitTest, TheLaterOfTwoOverlappingAnnotationsIsFound) {
  CEditorDocument doc;
  SBgraImage img;
  img.width = img.height = 10;
  img.stride = 40;
  img.pixels.assign(400, 0);
  ASSERT_TRUE(doc.LoadFromPixels(img, L"d"));
  doc.AddAnnotation(Make(1, {{0, 5}, {9, 5}}));
  doc.AddAnnotation(Make(3, {{5, 0}, {5, 9}}));
  // Both lines cross at (5, 5), and the higher index, the one added later, wins.
  EXPECT_EQ(doc.HitTestAnnotation(5, 5, 0), 1);
  EXPECT_EQ(doc.HitTestAnnotation(1, 5, 0), 0);
  // (1, 1) is 4 px from both lines, beyond their reach of 2. Were -7 taken as the wide test, which
  // reaches 10 px for such a pen stroke, the answer would not be -1.
  EXPECT_EQ(doc.HitTestAnnotation(1, 1, -7), -1) << "a negative tolerance counts as 0 here";
  EXPECT_EQ(doc.HitTestAnnotation(1, 7, -7), 0);
}

}  // namespace
