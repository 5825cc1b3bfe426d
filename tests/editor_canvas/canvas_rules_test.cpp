// The canvas's rules as case tables: zoom anchoring, bounds, the 45-degree snap, the drag
// threshold, resize cursors, strength tables, crop clamps, the visible-part mapping and the
// scaled copy's pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "editor/ui/canvas/canvas_geometry.h"
#include "editor/ui/canvas/canvas_pixels.h"
#include "editor/ui/canvas/canvas_region_rules.h"
#include "editor/ui/canvas/editor_canvas.h"
#include "platform/sys/metrics.h"
#include "tests/support/qt_app.h"

namespace {

// RECT has no equality operator, so the tables compare through this. A failed check reports only
// false and not the edges, which is why the loops stream the kind or handle of the case.
bool Same(const RECT& a, const RECT& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

TEST(CanvasRules, KeepAnchorOnZoom) {
  // The image pixel under the anchor has to stay under it. In the first case the edge is (400 -
  // 100) / 2 = 150, so the anchor at 200 lies over pixel 50; at zoom 2 that pixel is 100 from the
  // image's left, and the scroll becomes 100 - 200 = -100. The negative result shows that the
  // function leaves clamping to its caller.
  struct Case {
    int imageW, imageH;
    SIZE client;
    POINT anchor;
    float oldZoom, newZoom;
    int scrollX, scrollY, wantX, wantY;
  } cases[] = {
      // A centred image: the edge is (client - scaled) / 2.
      {100, 100, {400, 400}, {200, 200}, 1.0f, 2.0f, 0, 0, -100, -100},
      // A scrolled image wider than the client: the edge is -scroll.
      {1000, 1000, {400, 300}, {200, 150}, 1.0f, 2.0f, 100, 50, 400, 250},
      // Zooming out about the origin of the client keeps the scroll scaled.
      {1000, 1000, {400, 300}, {0, 0}, 2.0f, 1.0f, 400, 200, 200, 100},
  };
  for (const Case& c : cases) {
    int sx = c.scrollX, sy = c.scrollY;
    KeepAnchorOnZoom(c.imageW, c.imageH, c.client, c.anchor, c.oldZoom, c.newZoom, &sx, &sy);
    EXPECT_EQ(sx, c.wantX) << c.imageW << " anchor " << c.anchor.x;
    EXPECT_EQ(sy, c.wantY) << c.imageH << " anchor " << c.anchor.y;
  }
  // A zero or negative zoom changes nothing.
  int sx = 7, sy = 9;
  // The scroll values are passed in and out, so the odd starting values 7 and 9 show that nothing
  // was written.
  KeepAnchorOnZoom(100, 100, SIZE{10, 10}, POINT{5, 5}, 0.0f, 1.0f, &sx, &sy);
  EXPECT_EQ(sx, 7);
  EXPECT_EQ(sy, 9);
}

TEST(CanvasRules, Bounds) {
  testenv::EnsureQtApp();
  auto make = [](int kind, int width, std::vector<POINT> pts) {
    SAnnotation a;
    a.kind = kind;
    a.width = width;
    a.points = std::move(pts);
    return a;
  };
  // The margin around the points depends on the kind as well as the width: with width 4 it is 9
  // for kind 4, 3 for kind 1, 7 for kind 2 and 17 around the single point of kind 7. Without
  // points the result is an empty rectangle at the origin.
  struct Case {
    SAnnotation a;
    RECT want;
  } cases[] = {
      {make(4, 4, {{10, 10}, {50, 30}}), {1, 1, 59, 39}},
      {make(1, 4, {{10, 10}, {50, 30}}), {7, 7, 53, 33}},
      {make(2, 4, {{10, 10}, {50, 30}}), {3, 3, 57, 37}},
      {make(7, 4, {{100, 100}}), {83, 83, 117, 117}},
      {make(1, 4, {}), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Same(annot::Bounds(c.a), c.want)) << "kind " << c.a.kind;
  SAnnotation emoji = make(10, 4, {{100, 100}});
  emoji.size = 40;
  emoji.angle = 10;
  // A turned emoji gets the square around its half diagonal, whatever the angle. Size 40 at 100
  // has its centre at 120 and a half diagonal of 28.28, so 91.72 to 148.28 is rounded outward to
  // 91 and 149.
  EXPECT_TRUE(Same(annot::Bounds(emoji), RECT{91, 91, 149, 149}));
  emoji.angle = 0;
  EXPECT_TRUE(Same(annot::Bounds(emoji), RECT{100, 100, 140, 140}));
}

TEST(CanvasRules, SnapTo45) {
  // The direction snaps but the length is kept, so the end is not a projection. (10, 4) lies at
  // 21.8 degrees, goes to 0 and keeps its length of 10.77, rounded to 11. (10, 6) lies at 31
  // degrees, goes to 45 and gives 11.66 * 0.707 = 8.2 on both axes.
  struct Case {
    POINT end, want;
  } cases[] = {{{10, 4}, {11, 0}}, {{10, 6}, {8, 8}}, {{0, 0}, {0, 0}}, {{0, -7}, {0, -7}}, {{-5, 5}, {-5, 5}}};
  for (const Case& c : cases) {
    const POINT p = SnapTo45(POINT{0, 0}, c.end);
    EXPECT_EQ(p.x, c.want.x) << c.end.x << "," << c.end.y;
    EXPECT_EQ(p.y, c.want.y) << c.end.x << "," << c.end.y;
  }
}

TEST(CanvasRules, DragThresholdIsFourPixels) {
  testenv::EnsureQtApp();
  EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4);
  EXPECT_EQ(GetSystemMetrics(SM_CYDRAG), 4);
  // The two axes are tested separately: (3, 3) is 4.24 pixels away and still does not count.
  // Exactly 4 on one axis does, in either direction.
  EXPECT_FALSE(PassedDragThreshold(POINT{0, 0}, POINT{3, 3}));
  EXPECT_TRUE(PassedDragThreshold(POINT{0, 0}, POINT{4, 0}));
  EXPECT_TRUE(PassedDragThreshold(POINT{0, 0}, POINT{0, -4}));
}

TEST(CanvasRules, ResizeCursorForAngle) {
  // The sum of both angles is taken modulo 180 and rounded to the nearest 45, since a resize arrow
  // looks the same from both ends. 0 + 200 becomes 20 and then 0; 90 + 30 = 120 is nearer to 135
  // than to 90.
  struct Case {
    float base, rotation;
    LPCWSTR want;
  } cases[] = {{0, 200, IDC_SIZEWE}, {45, -50, IDC_SIZEWE}, {90, 30, IDC_SIZENESW}, {45, 0, IDC_SIZENWSE},
               {90, 0, IDC_SIZENS},  {135, 0, IDC_SIZENESW}, {0, 0, IDC_SIZEWE}};
  for (const Case& c : cases) EXPECT_EQ(ResizeCursorForAngle(c.base, c.rotation), c.want) << c.base << "+" << c.rotation;
}

TEST(CanvasRules, StrengthTables) {
  const RECT wide{0, 0, 400, 100}, small{0, 0, 30, 30}, twenty{0, 0, 20, 20};
  // The min tables are floors for small areas. They hold even when the cell is larger than the
  // area, as with 24 on a side of 20 below. A strength outside 0 to 2 takes the nearest valid
  // entry.
  const int cells[3] = {12, 20, 33}, radii[3] = {5, 10, 20}, minCells[3] = {8, 14, 24}, minRadii[3] = {4, 8, 14};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(canvasui::MosaicCell(wide, s), cells[s]);
    EXPECT_EQ(canvasui::BlurRadius(wide, s), radii[s]);
    EXPECT_EQ(canvasui::MosaicCell(small, s), minCells[s]);
    EXPECT_EQ(canvasui::BlurRadius(small, s), minRadii[s]);
  }
  EXPECT_EQ(canvasui::MosaicCell(twenty, 0), 8);
  EXPECT_EQ(canvasui::MosaicCell(twenty, 2), 24);
  EXPECT_EQ(canvasui::MosaicCell(wide, 5), 33);
  EXPECT_EQ(canvasui::MosaicCell(wide, -1), 12);
}

TEST(CanvasRules, CropClamps) {
  EXPECT_TRUE(Same(canvasui::StartCrop(1000, 500), RECT{80, 40, 920, 460}));
  EXPECT_TRUE(Same(canvasui::StartCrop(7, 100), RECT{0, 0, 7, 100}));
  const RECT r{80, 40, 920, 460};
  // Handles run clockwise from the top left corner: 0 is that corner, 1 the top, 4 the bottom
  // right corner, 5 the bottom, 7 the left side and 8 the inside. This is not the numbering of the
  // annotation handles, where 4 is the knob or unused.
  struct Case {
    int handle, dx, dy;
    RECT want;
  } cases[] = {
      {7, 2000, 0, {912, 40, 920, 460}},    // the left side stops 8 pixels before the right
      {8, 500, 0, {160, 40, 1000, 460}},    // the inside stops at the image edge
      {8, -500, -500, {0, 0, 840, 420}},
      {0, -100, -100, {0, 0, 920, 460}},    // a corner stops at the image
      {4, 100, 100, {80, 40, 1000, 500}},
      {5, -1000, 0, {80, 40, 920, 460}},    // the bottom side ignores x
      {1, 0, 1000, {80, 452, 920, 460}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Same(canvasui::DraggedCrop(r, c.handle, c.dx, c.dy, 1000, 500), c.want)) << "handle " << c.handle;
}

TEST(CanvasRules, DrawsNothing) {
  SAnnotation rect;
  rect.kind = 5;
  rect.points = {{0, 0}, {10, 10}};
  EXPECT_FALSE(rect.DrawsNothing());
  rect.opacity = 0;
  EXPECT_TRUE(rect.DrawsNothing());
  rect.opacity = 255;
  // Full opacity again, but a box without width, so here the geometry alone decides.
  rect.points = {{0, 0}, {0, 10}};
  EXPECT_TRUE(rect.DrawsNothing());
  SAnnotation line;
  line.kind = 3;
  line.points = {{0, 0}, {10, 10}};
  line.opacity = 0;
  EXPECT_TRUE(line.DrawsNothing());
  SAnnotation ellipse;
  ellipse.kind = 6;
  ellipse.points = {{0, 0}, {10, 10}};
  ellipse.opacity = 0;
  ellipse.fillOpacity = 10;
  EXPECT_FALSE(ellipse.DrawsNothing());
  ellipse.fillOpacity = 0;
  EXPECT_TRUE(ellipse.DrawsNothing());
  SAnnotation pen;
  pen.opacity = 0;
  pen.points = {{0, 0}};
  EXPECT_FALSE(pen.DrawsNothing());
}

TEST(CanvasRules, MapVisibleRect) {
  CEditorDocument doc;
  SBgraImage image;
  image.width = 100;
  image.height = 50;
  image.stride = 400;
  image.pixels.assign(400 * 50, 0xFF);
  ASSERT_TRUE(doc.LoadFromPixels(image, L"a"));
  RECT src{}, dst{};
  // The whole image at 50 % centred in a larger clip.
  ASSERT_TRUE(doc.MapVisibleRect(POINT{10, 20}, 0.5f, RECT{0, 0, 200, 200}, src, dst));
  EXPECT_TRUE(Same(src, RECT{0, 0, 100, 50}));
  EXPECT_TRUE(Same(dst, RECT{10, 20, 60, 45}));
  // At 300 % scrolled: only whole pixels of the visible part.
  ASSERT_TRUE(doc.MapVisibleRect(POINT{-10, 0}, 3.0f, RECT{0, 0, 20, 20}, src, dst));
  // The visible part begins 10 / 3 pixels into the image, floored to 3, and ends at 30 / 3 = 10.
  // Whole pixels make the target start at -10 + 3 * 3 = -1 and reach down to 7 * 3 = 21, past the
  // clip on both sides, so the caller has to clip the drawing.
  EXPECT_TRUE(Same(src, RECT{3, 0, 10, 7}));
  EXPECT_TRUE(Same(dst, RECT{-1, 0, 20, 21}));
  // Outside the clip, or no zoom: nothing.
  EXPECT_FALSE(doc.MapVisibleRect(POINT{500, 500}, 1.0f, RECT{0, 0, 200, 200}, src, dst));
  EXPECT_FALSE(doc.MapVisibleRect(POINT{0, 0}, 0.0f, RECT{0, 0, 200, 200}, src, dst));
}

TEST(CanvasRules, AreaScaleAveragesAndHidesColourUnderAlphaZero) {
  SBgraImage image;
  image.width = 2;
  image.height = 2;
  image.stride = 8;
  image.hasAlpha = true;
  // Two opaque white pixels and two fully transparent pure red ones.
  const std::uint8_t px[16] = {255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255, 255};
  image.pixels.assign(px, px + 16);
  std::uint8_t out[4] = {};
  canvasui::Surface s{out, 1, 1, 4};
  ASSERT_TRUE(canvasui::AreaScale(image, RECT{0, 0, 2, 2}, s));
  // Premultiplied: half white, half nothing; the red never shows.
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 128);
  EXPECT_EQ(out[2], 128);
  EXPECT_EQ(out[3], 128);
  // Without an alpha channel the fourth byte of the source is ignored and the output is opaque,
  // even though two of the pixels hold 0 there.
  image.hasAlpha = false;
  ASSERT_TRUE(canvasui::AreaScale(image, RECT{0, 0, 2, 2}, s));
  EXPECT_EQ(out[3], 255);
  EXPECT_FALSE(canvasui::AreaScale(image, RECT{0, 0, 3, 2}, s));
}

}  // namespace
