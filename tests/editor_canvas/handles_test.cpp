// The selection's handles: categories, which tools offer them, the hit order and radii, the
// knob's angle and snap, emoji and text box sizes, the point handles of shapes and strokes,
// and the keyboard's nudge and delete, through the canvas's messages and its rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/editor/editor_files.h"
#include "tests/editor_canvas/canvas_fixture.h"

namespace {

using canvastest::CanvasHost;
using Handles = canvastest::LoggedTest;

// The tool constants serve as annotation kinds too. Text and emoji need a string, because their
// box is measured or drawn from it; the other kinds leave it empty.
SAnnotation Shape(int kind, std::vector<POINT> pts) {
  SAnnotation a;
  a.kind = kind;
  a.points = std::move(pts);
  if (kind == kToolText || kind == kToolEmoji) a.text = kind == kToolText ? L"Hello" : L"\U0001F600";
  return a;
}

// An 800 × 600 image at 100 % holding one annotation, selected.
struct OneHost : CanvasHost {
  // The image is centred in the client, so its top left corner lies at client (100, 100). The
  // selection is set directly instead of by a click, which keeps hit testing out of these tests,
  // and it must follow AddAnnotation for index 0 to exist.
  explicit OneHost(const SAnnotation& a) : CanvasHost(1000, 800, 800, 600) {
    canvas.SetZoomPercent(100);
    document.AddAnnotation(a);
    canvas.selected = 0;
  }
  // Takes client pixels, unlike the fixture's Drag, whose points are image pixels. The fourth move
  // lands exactly on the target, so the release adds no distance of its own.
  void DragClient(POINT from, POINT to, WPARAM keys = MK_LBUTTON) {
    Down(from, keys);
    for (int i = 1; i <= 4; ++i)
      Move(POINT{from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4}, keys);
    Up(to);
  }
};

TEST(HandleRules, SelectionCategory) {
  // The category decides which set of handles applies: 1 and 2 have a box that can turn, 3 has two
  // ends, 4 and 5 have a frame with corners and edges, and 6 has none. A highlighter whose points
  // coincide has no extent to stretch and falls into 6, like a number.
  struct Case {
    SAnnotation a;
    int category;
  } cases[] = {
      {Shape(kToolEmoji, {{10, 10}}), 1},
      {Shape(kToolText, {{10, 10}}), 2},
      {Shape(kToolLine, {{10, 10}, {50, 50}}), 3},
      {Shape(kToolArrow, {{10, 10}, {50, 50}}), 3},
      {Shape(kToolRect, {{10, 10}, {50, 50}}), 4},
      {Shape(kToolEllipse, {{10, 10}, {50, 50}}), 4},
      {Shape(kToolPen, {{10, 10}, {50, 10}}), 5},
      {Shape(kToolHighlighter, {{10, 10}, {10, 10}}), 6},
      {Shape(kToolNumber, {{10, 10}}), 6},
  };
  for (const Case& c : cases) {
    OneHost h(c.a);
    EXPECT_EQ(h.canvas.SelectionCategory(), c.category) << c.a.kind;
  }
  OneHost h(Shape(kToolRect, {{10, 10}, {50, 50}}));
  // Only index 0 exists. An index past the end has to read as no selection rather than reach into
  // the list.
  h.canvas.selected = 3;
  EXPECT_EQ(h.canvas.SelectionCategory(), 0);
}

TEST(HandleRules, HandlesActivePerTool) {
  // Handles are offered under the select tool and under the tool of the annotation's own kind. A
  // number has none under either.
  struct Case {
    int kind;
    int tool;
    bool active;
  } cases[] = {
      {kToolEmoji, kToolSelect, true}, {kToolEmoji, kToolEmoji, true},  {kToolEmoji, kToolText, false},
      {kToolText, kToolSelect, true},  {kToolText, kToolText, true},    {kToolText, kToolPen, false},
      {kToolRect, kToolSelect, true},  {kToolRect, kToolRect, true},    {kToolRect, kToolEllipse, false},
      {kToolNumber, kToolSelect, false}, {kToolNumber, kToolNumber, false},
  };
  for (const Case& c : cases) {
    std::vector<POINT> pts = {{100, 100}, {200, 200}};
    if (c.kind == kToolEmoji || c.kind == kToolText || c.kind == kToolNumber) pts.resize(1);
    OneHost h(Shape(c.kind, pts));
    h.canvas.SetTool(c.tool);
    // Selected again after the tool change, so the result does not depend on what SetTool does to
    // the selection.
    h.canvas.selected = 0;
    EXPECT_EQ(h.canvas.HandlesActive(), c.active) << c.kind << " " << c.tool;
  }
}

TEST(HandleRules, BoxHandleOrderAndRadii) {
  SAnnotation e = Shape(kToolEmoji, {{268, 268}});
  // With size 64 at (268, 268) the box runs to 332 and its centre is (300, 300). The knob lies at
  // y = 268 - 24 = 244, and its radius of 16 reaches up to 228, while a corner's radius of 8 ends
  // at 340.
  e.size = 64;
  OneHost h(e);
  const RECT r = h.canvas.ImageRectInClient();
  auto at = [&](int x, int y) { return h.canvas.HandleAt(POINT{r.left + x, r.top + y}); };
  // Corners within 3 + 5 pixels, the knob 24 above the top edge within 3 + 13.
  EXPECT_EQ(at(268, 268), 0);
  EXPECT_EQ(at(332, 268), 1);
  EXPECT_EQ(at(332, 332), 2);
  EXPECT_EQ(at(268, 332), 3);
  EXPECT_EQ(at(340, 332), 2);
  EXPECT_EQ(at(341, 332), -1);
  EXPECT_EQ(at(300, 244), 4);
  EXPECT_EQ(at(300, 228), 4);
  EXPECT_EQ(at(300, 227), -1);
  EXPECT_EQ(at(300, 300), -1);
  EXPECT_EQ(at(300, 332), -1);  // emoji have no edge handles
  RotatedBox box;
  // The box is in image pixels and holds half extents, so hw is 32 for a size of 64.
  // BoxHandlePoint turns it into client pixels, which is why r is added in the checks below.
  ASSERT_TRUE(h.canvas.SelectionBox(box));
  EXPECT_FLOAT_EQ(box.cx, 300);
  EXPECT_FLOAT_EQ(box.hw, 32);
  // A text's corners are pushed out by half a handle.
  const POINT p0 = h.canvas.BoxHandlePoint(box, 0);
  const POINT a0 = h.canvas.BoxHandleAnchor(box, 0, true);
  EXPECT_EQ(a0.x, p0.x - 5);
  EXPECT_EQ(a0.y, p0.y - 5);
  // Turned by 90 degrees the knob is to the right of the centre.
  box.angle = 90;
  const POINT knob = h.canvas.BoxHandlePoint(box, 4);
  EXPECT_EQ(knob.x, r.left + 300 + 32 + 24);
  EXPECT_EQ(knob.y, r.top + 300);
}

TEST_F(Handles, EmojiCornerKnobAndSizeLimits) {
  CanvasHost h(1000, 800, 800, 600);
  h.canvas.SetZoomPercent(100);
  // The emoji takes its size from the stroke width. It is centred on the click, so its corner
  // lands at 300 - 64 / 2 = 268.
  h.canvas.strokeWidth = 64;
  h.canvas.SetTool(kToolEmoji);
  h.Click(POINT{300, 300});
  ASSERT_EQ(h.document.annotations.size(), 1u);
  const SAnnotation& a = h.document.annotations[0];
  EXPECT_EQ(a.size, 64);
  EXPECT_EQ(a.points[0].x, 268);
  EXPECT_EQ(a.points[0].y, 268);
  EXPECT_EQ(h.canvas.selected, 0);
  EXPECT_TRUE(h.canvas.HandlesActive());
  const RECT r = h.canvas.ImageRectInClient();
  auto c = [&](int x, int y) { return POINT{r.left + x, r.top + y}; };
  // Drawn: round corners in the accent colour, the knob a white disc 24 pixels above the top.
  h.PaintNow();
  const std::uint32_t ring = h.Pixel(c(268 + 5, 268));
  // The ring is tested by how far blue exceeds red, not by an exact colour.
  EXPECT_GT(ring & 0xFF, ((ring >> 16) & 0xFF) + 60) << std::hex << ring;
  EXPECT_EQ(h.Pixel(c(300, 244)) & 0xFFFFFF, 0xFFFFFFu);
  // Each finished drag has to add exactly one undo step, however many moves it had; the counter is
  // raised along with each check.
  std::size_t steps = h.document.undo.size();
  h.Down(c(332, 332));
  for (int i = 1; i <= 5; ++i) h.Move(c(332 + 10 * i, 332 + 10 * i));
  h.Up(c(382, 382));
  // The corner moved 50 pixels on both axes, so 64 becomes 114. The opposite corner stays at 268,
  // which puts the new centre at 268 + 57 = 325.
  EXPECT_EQ(h.document.annotations[0].size, 114);
  EXPECT_EQ(h.document.annotations[0].points[0].x, 268);
  EXPECT_EQ(h.document.annotations[0].points[0].y, 268);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 이모지 기하 크기=114 각도=0.0"));
  EXPECT_EQ(h.document.undo.size(), ++steps);
  // The knob, dragged right of the centre (325, 325): 90 degrees; with Shift 52 gives 45.
  RotatedBox box;
  ASSERT_TRUE(h.canvas.SelectionBox(box));
  const POINT knob = h.canvas.BoxHandlePoint(box, 4);
  h.Down(knob);
  h.Move(c(500, 325));
  h.Up(c(500, 325));
  EXPECT_FLOAT_EQ(h.document.annotations[0].angle, 90.0f);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 이모지 기하 크기=114 각도=90.0"));
  EXPECT_EQ(h.document.undo.size(), ++steps);
  // Angles run clockwise from straight up and are kept in -180 up to but not including 180, so 180
  // is stored as -180. Shift rounds to steps of 15: 172 / 15 = 11.47 gives 11 steps or 165, while
  // 175 / 15 = 11.67 gives 12 steps, which is 180 and so -180.
  struct Knob {
    double deg;
    bool shift;
    float angle;
  } knobs[] = {{-90, false, -90}, {180, false, -180}, {52, true, 45}, {-52, true, -45}, {175, true, -180}, {172, true, 165},
               {0, false, 0}};
  for (const Knob& k : knobs) {
    // The box was read before the emoji was turned, so each drag starts at the upright knob
    // although the stored angle is 90. The result depends only on the direction from the centre to
    // the pointer and not on the angle at the start.
    h.canvas.BeginHandleDrag(4, h.canvas.BoxHandlePoint(box, 4));
    const double a2 = k.deg * 3.14159265358979 / 180.0;
    h.canvas.DragHandle(c(static_cast<int>(std::lround(325 + 200 * std::sin(a2))),
                          static_cast<int>(std::lround(325 - 200 * std::cos(a2)))),
                        k.shift);
    EXPECT_FLOAT_EQ(h.canvas.dragAngle, k.angle) << k.deg;
    // A float comparison takes -0 and 0 as equal, so the sign of a zero angle needs a check of its
    // own.
    EXPECT_FALSE(std::signbit(h.canvas.dragAngle) && h.canvas.dragAngle == 0);
    // Losing the mouse capture cancels the drag and leaves the annotation as it was. Without this
    // the next round would begin while a drag is still running.
    SendMessageW(h.canvas.hwnd, WM_CAPTURECHANGED, 0, 0);
  }
  EXPECT_EQ(h.document.undo.size(), steps);  // cancelled drags change nothing
  // Sizes stay within 16 .. 256 on a small image (k = 1), the opposite corner fixed.
  SAnnotation e = Shape(kToolEmoji, {{268, 268}});
  e.size = 64;
  OneHost s(e);
  s.canvas.SetTool(kToolSelect);
  s.canvas.selected = 0;
  const RECT sr = s.canvas.ImageRectInClient();
  s.canvas.BeginHandleDrag(2, POINT{sr.left + 332, sr.top + 332});
  // Only 2 pixels from the fixed corner, so the lower limit of 16 applies. DragHandle changes just
  // the drag fields; the annotation keeps its old values until EndHandleDrag stores them.
  s.canvas.DragHandle(POINT{sr.left + 270, sr.top + 270}, false);
  EXPECT_EQ(s.canvas.dragSize, 16);
  EXPECT_EQ(s.canvas.dragFirstPoint.x, 268);
  s.canvas.DragHandle(POINT{sr.left + 900, sr.top + 900}, false);
  EXPECT_EQ(s.canvas.dragSize, 256);
  EXPECT_EQ(s.canvas.dragFirstPoint.y, 268);
  // Far past the fixed corner the distance grows again, up to the limit.
  s.canvas.DragHandle(POINT{sr.left - 3000, sr.top - 3000}, false);
  EXPECT_EQ(s.canvas.dragSize, 256);
  s.canvas.DragHandle(POINT{sr.left + 290, sr.top + 290}, false);
  EXPECT_EQ(s.canvas.dragSize, 22);
  s.canvas.EndHandleDrag();
  EXPECT_EQ(s.document.annotations[0].size, 22);
  EXPECT_EQ(s.document.annotations[0].points[0].x, 268);
}

TEST(HandleRules, TextEdgeHandlesNeedThirtyPixels) {
  SAnnotation t = Shape(kToolText, {{100, 100}});
  t.text = L"Hi";
  t.size = 16;
  OneHost h(t);
  RotatedBox box;
  ASSERT_TRUE(h.canvas.SelectionBox(box));
  ASSERT_LT(2 * box.hh, 30.0f);
  ASSERT_LT(2 * box.hw, 30.0f);
  // The check is only that the edge itself is not returned. On a box this small the point may lie
  // within reach of a corner, so -1 would be too strict.
  for (int edge = 5; edge <= 8; ++edge) EXPECT_NE(h.canvas.HandleAt(h.canvas.BoxHandleAnchor(box, edge, true)), edge);
  // Top and bottom edges, 5 and 7, depend on the box's width, and the sides, 6 and 8, on its
  // height. The longer text widens the box but stays one line high, so 6 is still not offered.
  h.document.annotations[0].text = L"A much longer text";
  ASSERT_TRUE(h.canvas.SelectionBox(box));
  EXPECT_EQ(h.canvas.HandleAt(h.canvas.BoxHandleAnchor(box, 5, true)), 5);
  EXPECT_EQ(h.canvas.HandleAt(h.canvas.BoxHandleAnchor(box, 7, true)), 7);
  EXPECT_NE(h.canvas.HandleAt(h.canvas.BoxHandleAnchor(box, 6, true)), 6);
}

TEST_F(Handles, TextBoxWidthLimitsAndNaturalWidth) {
  SAnnotation t = Shape(kToolText, {{100, 100}});
  t.text = L"Some words here";
  t.size = 20;
  OneHost h(t);
  RotatedBox box;
  ASSERT_TRUE(h.canvas.SelectionBox(box));
  const POINT right = h.canvas.BoxHandleAnchor(box, 6, true);
  const std::size_t steps = h.document.undo.size();
  // Released at its natural width it stays sized to its text.
  h.DragClient(right, POINT{right.x + 40, right.y});
  h.DragClient(POINT{right.x + 40, right.y}, right);
  // A boxWidth of 0 means that the box follows its text. Coming back to the natural width has to
  // restore that 0, or later changes to the text would wrap at a fixed width.
  EXPECT_EQ(h.document.annotations[0].boxWidth, 0);
  // No narrower than its font size.
  h.canvas.BeginHandleDrag(6, right);
  h.canvas.DragHandle(POINT{right.x - 500, right.y}, false);
  EXPECT_EQ(h.canvas.dragBoxW, 20);
  // An unrotated box cannot pass the image's right edge.
  h.canvas.DragHandle(POINT{right.x + 5000, right.y}, false);
  // The box begins at x = 100 in an image 800 wide, so it can be at most 700 wide, which the
  // stored value below has to respect too.
  EXPECT_LE(h.canvas.dragFirstPoint.x + h.canvas.dragBoxW, 800);
  h.canvas.EndHandleDrag();
  EXPECT_EQ(h.document.annotations[0].points[0].x, 100);
  EXPECT_LE(h.document.annotations[0].boxWidth, 700);
  EXPECT_GE(h.document.undo.size(), steps + 1);
}

TEST_F(Handles, RectangleCornerShiftEdgeAndAReleaseWithoutMove) {
  CanvasHost h(1000, 800, 800, 600);
  h.canvas.SetZoomPercent(100);
  h.canvas.SetTool(kToolRect);
  h.Drag(POINT{100, 100}, POINT{300, 200});
  ASSERT_EQ(h.document.annotations.size(), 1u);
  h.Click(POINT{100, 150});  // on the outline: selects
  ASSERT_EQ(h.canvas.selected, 0);
  ASSERT_TRUE(h.canvas.HandlesActive());
  h.Drag(POINT{300, 200}, POINT{400, 260});
  EXPECT_TRUE(editortest::HasMessage("[Editor] 도형 편집 도구=5 점=2 (100,100)-(400,260)"));
  // Shift makes the box square by its longer side. From the fixed corner (100, 100) the pointer is
  // 320 across and 280 down, so both sides become 320 and the corner lands at (420, 420) rather
  // than under the pointer.
  h.Drag(POINT{400, 260}, POINT{420, 380}, MK_LBUTTON | MK_SHIFT);
  ASSERT_EQ(h.document.annotations[0].points.size(), 2u);
  EXPECT_EQ(h.document.annotations[0].points[1].x, 420);
  EXPECT_EQ(h.document.annotations[0].points[1].y, 420);
  // The left edge pulled past the right stops one pixel before it.
  h.Drag(POINT{100, 260}, POINT{700, 260});
  EXPECT_EQ(h.document.annotations[0].points[0].x, 419);
  EXPECT_EQ(h.document.annotations[0].points[1].x, 420);
  const std::size_t steps = h.document.undo.size();
  // A press and release on the corner handle without a move begins and ends a drag, but must not
  // leave an empty undo step.
  h.Click(POINT{420, 420});
  EXPECT_EQ(h.document.undo.size(), steps);
}

TEST_F(Handles, LineEndsNeverCollapseAndStrokesStretch) {
  CanvasHost h(1000, 800, 800, 600);
  h.canvas.SetZoomPercent(100);
  h.document.AddAnnotation(Shape(kToolLine, {{100, 100}, {300, 100}}));
  h.document.AddAnnotation(Shape(kToolPen, {{100, 450}, {200, 550}}));
  h.canvas.SetTool(kToolSelect);
  h.canvas.selected = 0;
  const RECT r = h.canvas.ImageRectInClient();
  h.canvas.BeginHandleDrag(10, POINT{r.left + 300, r.top + 100});
  h.canvas.DragHandle(POINT{r.left + 200, r.top + 100}, false);
  h.canvas.DragHandle(POINT{r.left + 101, r.top + 100}, false);  // onto the other end: ignored
  ASSERT_EQ(h.canvas.dragPoints.size(), 2u);
  // The refused move keeps the last valid position of 200 instead of going back to 300, and
  // EndHandleDrag then stores it.
  EXPECT_EQ(h.canvas.dragPoints[1].x, 200);
  h.canvas.EndHandleDrag();
  EXPECT_EQ(h.document.annotations[0].points[1].x, 200);
  h.canvas.selected = 1;
  h.canvas.BeginHandleDrag(2, POINT{r.left + 200, r.top + 550});
  h.canvas.DragHandle(POINT{r.left + 300, r.top + 550}, false);
  h.canvas.EndHandleDrag();
  EXPECT_EQ(h.document.annotations[1].points[0].x, 100);
  EXPECT_EQ(h.document.annotations[1].points[0].y, 450);
  EXPECT_EQ(h.document.annotations[1].points[1].x, 300);
  EXPECT_EQ(h.document.annotations[1].points[1].y, 550);
}

TEST(HandleRules, AHundredThousandPointStrokeScales) {
  std::vector<POINT> pts;
  // A grid 200 points wide and 200 rows high, run through repeatedly, so the frame is 100 to 299
  // on both axes. Point 199 is the last of the first row and therefore lies on the right edge that
  // is dragged below.
  for (int i = 0; i < 100000; ++i) pts.push_back(POINT{100 + i % 200, 100 + (i / 200) % 200});
  OneHost h(Shape(kToolPen, pts));
  const RECT r = h.canvas.ImageRectInClient();
  h.canvas.BeginHandleDrag(2, POINT{r.left + 299, r.top + 299});
  for (int step = 1; step <= 5; ++step) h.canvas.DragHandle(POINT{r.left + 299 + 40 * step, r.top + 299}, false);
  h.canvas.EndHandleDrag();
  ASSERT_EQ(h.document.annotations[0].points.size(), 100000u);
  // The corner went 5 * 40 = 200 pixels to the right, so the right edge moves from 299 to 499
  // while the left one stays. No point is dropped from the stroke on the way.
  EXPECT_EQ(h.document.annotations[0].points[199].x, 499);
  EXPECT_EQ(h.document.annotations[0].points[0].x, 100);
  // Far outside the image the drag stays within the rules: at least one pixel wide.
  h.canvas.BeginHandleDrag(2, POINT{r.left + 499, r.top + 299});
  h.canvas.DragHandle(POINT{r.left - 30000, r.top - 30000}, false);
  h.canvas.EndHandleDrag();
  EXPECT_EQ(h.document.annotations[0].points[199].x, 101);
}

TEST(HandleRules, DragShapeHandlePerKind) {
  // Corners are 0 to 3 clockwise from the top left, edges 5 to 8 clockwise from the top, and 9 and
  // 10 are the start and end of a line. Shift depends on the kind: a rectangle turns square, 130
  // by 130, a pen stroke keeps its ratio, 100 by 50 becoming 130 by 65, and a line snaps to 45
  // degrees. A flat stroke stays flat, as its height of 0 cannot be scaled.
  struct Case {
    int kind;
    std::vector<POINT> pts;
    int handle;
    POINT to;
    bool shift;
    std::vector<POINT> out;
  } cases[] = {
      {kToolRect, {{100, 100}, {200, 150}}, 2, {230, 160}, false, {{100, 100}, {230, 160}}},
      {kToolRect, {{100, 100}, {200, 150}}, 2, {230, 160}, true, {{100, 100}, {230, 230}}},
      {kToolRect, {{200, 150}, {100, 100}}, 8, {500, 120}, false, {{199, 100}, {200, 150}}},
      {kToolEllipse, {{100, 100}, {200, 150}}, 5, {150, 400}, false, {{100, 149}, {200, 150}}},
      {kToolPen, {{100, 100}, {200, 150}}, 2, {230, 160}, false, {{100, 100}, {230, 160}}},
      {kToolPen, {{100, 100}, {200, 150}}, 2, {230, 160}, true, {{100, 100}, {230, 165}}},
      {kToolPen, {{100, 100}, {150, 100}, {200, 100}}, 1, {300, 50}, false, {{100, 100}, {200, 100}, {300, 100}}},
      {kToolArrow, {{100, 100}, {200, 100}}, 9, {150, 190}, false, {{150, 190}, {200, 100}}},
      {kToolLine, {{100, 100}, {200, 100}}, 10, {300, 110}, true, {{100, 100}, {300, 100}}},
  };
  for (const Case& c : cases) {
    OneHost h(Shape(c.kind, c.pts));
    const RECT r = h.canvas.ImageRectInClient();
    ShapeFrame f;
    ASSERT_TRUE(h.canvas.ShapeGeometry(f));
    float hx = 0, hy = 0;
    // The drag starts at the handle's own position, so no offset between pointer and handle enters
    // the expected points.
    ASSERT_TRUE(f.HandlePosition(c.handle, hx, hy));
    h.canvas.BeginHandleDrag(c.handle, POINT{r.left + static_cast<LONG>(hx), r.top + static_cast<LONG>(hy)});
    h.canvas.DragHandle(POINT{r.left + c.to.x, r.top + c.to.y}, c.shift);
    // Read while the drag is still running: these are the points of the preview, before
    // EndHandleDrag decides whether to store them. A rectangle given from its far corner comes
    // back with the top left point first.
    ASSERT_EQ(h.canvas.dragPoints.size(), c.out.size()) << c.kind;
    for (std::size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_EQ(h.canvas.dragPoints[i].x, c.out[i].x) << c.kind << " handle " << c.handle << " point " << i;
      EXPECT_EQ(h.canvas.dragPoints[i].y, c.out[i].y) << c.kind << " handle " << c.handle << " point " << i;
    }
  }
}

TEST(HandleRules, ShapeHandlesOnTinyAndFlatShapes) {
  // A 6 × 6 rectangle: hit only within the drawn squares, edges not offered.
  OneHost tiny(Shape(kToolRect, {{100, 100}, {106, 106}}));
  // Used for the later hosts as well, since each has the same client, image and zoom.
  const RECT r = tiny.canvas.ImageRectInClient();
  EXPECT_EQ(tiny.canvas.ShapeHandleAt(POINT{r.left + 100, r.top + 100}), 0);
  EXPECT_EQ(tiny.canvas.ShapeHandleAt(POINT{r.left + 106, r.top + 106}), 2);
  EXPECT_EQ(tiny.canvas.ShapeHandleAt(POINT{r.left + 94, r.top + 100}), 0);  // the drawn radius
  // The drawn square reaches 6 pixels from its centre, so 94 still hits the corner at 100 and 93
  // does not. The wider reach of larger shapes would cover most of so small a rectangle.
  EXPECT_EQ(tiny.canvas.ShapeHandleAt(POINT{r.left + 93, r.top + 100}), -1);
  ShapeFrame f;
  ASSERT_TRUE(tiny.canvas.ShapeGeometry(f));
  for (int e = 5; e <= 8; ++e) EXPECT_FALSE(tiny.canvas.ShapeHandleShown(4, f, e));
  // A flat stroke offers no top or bottom edge; a long rectangle all of them.
  OneHost flat(Shape(kToolPen, {{100, 100}, {300, 100}}));
  ASSERT_TRUE(flat.canvas.ShapeGeometry(f));
  EXPECT_FALSE(flat.canvas.ShapeHandleShown(5, f, 5));
  EXPECT_FALSE(flat.canvas.ShapeHandleShown(5, f, 7));
  OneHost big(Shape(kToolRect, {{100, 100}, {300, 300}}));
  ASSERT_TRUE(big.canvas.ShapeGeometry(f));
  for (int e = 5; e <= 8; ++e) EXPECT_TRUE(big.canvas.ShapeHandleShown(4, f, e));
  EXPECT_EQ(big.canvas.ShapeHandleAt(POINT{r.left + 200, r.top + 101}), 5);
  // A line offers its ends only.
  OneHost line(Shape(kToolLine, {{100, 100}, {300, 100}}));
  EXPECT_EQ(line.canvas.ShapeHandleAt(POINT{r.left + 300, r.top + 100}), 10);
  EXPECT_EQ(line.canvas.ShapeHandleAt(POINT{r.left + 200, r.top + 100}), -1);
}

TEST(HandleRules, WhatCountsAsChanged) {
  // A rectangle's corners given the other way round are the same box: no step.
  OneHost h(Shape(kToolRect, {{200, 150}, {100, 100}}));
  const std::size_t steps = h.document.undo.size();
  h.canvas.BeginHandleDrag(2, h.Client(POINT{200, 150}));
  // Writing the preview points directly bypasses the limits of DragHandle, so this tests the
  // comparison in EndHandleDrag alone. It compares the boxes and not the order of the points.
  h.canvas.dragPoints = {POINT{100, 100}, POINT{200, 150}};
  h.canvas.EndHandleDrag();
  EXPECT_EQ(h.document.undo.size(), steps);
  EXPECT_TRUE(h.canvas.dragPoints.empty());
  // A line whose ends meet is never stored.
  OneHost l(Shape(kToolLine, {{100, 100}, {200, 100}}));
  l.canvas.BeginHandleDrag(10, l.Client(POINT{200, 100}));
  l.canvas.dragPoints = {POINT{100, 100}, POINT{100, 100}};
  l.canvas.EndHandleDrag();
  EXPECT_EQ(l.document.annotations[0].points[1].x, 200);
}

TEST_F(Handles, ArrowsNudgeDeleteRemovesAsOneStep) {
  OneHost h(Shape(kToolArrow, {{100, 100}, {200, 100}}));
  h.canvas.SetTool(kToolSelect);
  h.canvas.selected = 0;
  const std::size_t steps = h.document.undo.size();
  // Ten key downs without a key up between them, as when a key is held. Each moves the arrow by
  // one pixel, and together they make one undo step, so a single Undo brings back x = 100.
  for (int i = 0; i < 10; ++i) SendMessageW(h.canvas.hwnd, WM_KEYDOWN, VK_RIGHT, 1);
  SendMessageW(h.canvas.hwnd, WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(h.document.annotations[0].points[0].x, 110);
  EXPECT_EQ(h.document.undo.size(), steps + 1);
  ASSERT_TRUE(h.document.Undo());
  EXPECT_EQ(h.document.annotations[0].points[0].x, 100);
  h.Key(VK_DELETE);
  EXPECT_TRUE(h.document.annotations.empty());
  EXPECT_EQ(h.canvas.selected, -1);
  ASSERT_TRUE(h.document.Undo());
  EXPECT_EQ(h.document.annotations.size(), 1u);
  // Without a selection Delete is not the canvas's.
  EXPECT_FALSE(h.canvas.OnSelectionKey(VK_DELETE, false));
}

TEST(TextRules, ClampTextToImage) {
  // With keepX the position stays and the width gives way: at x = 790 only 10 pixels remain, and
  // 2000 is cut to 700. Without it the text moves left first, so a box wider than the image ends
  // up at 0. An x of -1 means that the exact position is not checked, as it depends on the font's
  // measurements.
  struct Case {
    POINT at;
    int boxWidth;
    bool keepX;
    LONG x;
    bool wraps;
  } cases[] = {
      {{790, 100}, 0, true, 790, true},
      {{790, 100}, 0, false, -1, false},
      {{10, 100}, 0, true, 10, false},
      {{-50, -50}, 0, true, 0, false},
      {{100, 100}, 2000, true, 100, true},
      {{100, 100}, 2000, false, 0, true},
  };
  for (const Case& c : cases) {
    // The tiny rectangle only gives the host something to hold. The text under test is never added
    // to the document, because ClampTextToImage works on the annotation it is given.
    OneHost h(Shape(kToolRect, {{1, 1}, {2, 2}}));
    SAnnotation t = Shape(kToolText, {c.at});
    t.text = L"WWWWWWWW";
    t.size = 16;
    t.boxWidth = c.boxWidth;
    const bool changed = h.canvas.ClampTextToImage(t, c.keepX);
    // The return value says whether anything was altered; the text at x = 10 already fits and is
    // the one case allowed to return false.
    EXPECT_TRUE(changed || (c.at.x == 10 && c.boxWidth == 0));
    if (c.x >= 0) EXPECT_EQ(t.points[0].x, c.x) << c.at.x << " " << c.keepX;
    if (c.wraps) EXPECT_EQ(t.points[0].x + t.boxWidth, c.keepX ? 800 : t.points[0].x + t.boxWidth);
    EXPECT_LE(t.points[0].x + (t.boxWidth > 0 ? t.boxWidth : 0), 800);
    EXPECT_GE(t.points[0].y, 0);
  }
  // Without keepX a text that fits moves left until it touches the edge.
  OneHost h(Shape(kToolRect, {{1, 1}, {2, 2}}));
  SAnnotation t = Shape(kToolText, {{790, 590}});
  t.text = L"WW";
  ASSERT_TRUE(h.canvas.ClampTextToImage(t, false));
  EXPECT_LT(t.points[0].x, 790);
  EXPECT_EQ(t.boxWidth, 0);
  EXPECT_LT(t.points[0].y, 590);
}

TEST(TextRules, SetterClamps) {
  OneHost h(Shape(kToolRect, {{1, 1}, {2, 2}}));
  // The setters clamp instead of refusing: font size to 4 to 200, alignment to 0 to 2 and
  // opacities to 0 to 255.
  h.canvas.SetTextSize(300);
  EXPECT_EQ(h.canvas.textSize, 200);
  h.canvas.SetTextSize(1);
  EXPECT_EQ(h.canvas.textSize, 4);
  h.canvas.SetTextAlign(7);
  EXPECT_EQ(h.canvas.textAlign, 2);
  h.canvas.SetTextAlign(-1);
  EXPECT_EQ(h.canvas.textAlign, 0);
  h.canvas.SetOpacity(-5);
  EXPECT_EQ(h.canvas.opacity, 0);
  h.canvas.SetTextBgOpacity(999);
  EXPECT_EQ(h.canvas.textBgOpacity, 255);
  // A selected Text takes a changed colour in one step, the same colour in none.
  OneHost t(Shape(kToolText, {{100, 100}}));
  const std::size_t steps = t.document.undo.size();
  t.canvas.SetColor(t.document.annotations[0].color);
  EXPECT_EQ(t.document.undo.size(), steps);
  t.canvas.SetColor(0x00FF00);
  EXPECT_EQ(t.document.annotations[0].color, 0x00FF00u);
  EXPECT_EQ(t.document.undo.size(), steps + 1);
  t.canvas.SetFontName(L"Segoe UI");  // the same as no name
  EXPECT_EQ(t.document.undo.size(), steps + 1);
}

TEST(TextRules, AutoSizeWidths) {
  OneHost h(Shape(kToolRect, {{1, 1}, {2, 2}}));
  h.canvas.SetTool(kToolText);
  h.canvas.BeginTextEdit(POINT{100, 100}, -1);
  ASSERT_NE(h.canvas.textEdit, nullptr);
  // Measures the whole window of the edit control, so both margins are part of the result.
  auto width = [&] {
    RECT r{};
    GetWindowRect(h.canvas.textEdit, &r);
    return r.right - r.left;
  };
  EXPECT_EQ(width(), 80);  // empty: 5 × 16
  // The arguments after the window are the font size, the margin, the set box width and the
  // largest width, where 0 means not set. Here 50 + 2 * 2 = 54, and the text plays no part.
  AutoSizeTextEdit(h.canvas.textEdit, 16, 2, 50, 0);
  EXPECT_EQ(width(), 54);  // a set width and both margins
  SetWindowTextW(h.canvas.textEdit, L"WWWWWWWWWWWWWWWWWWWWWWWW");
  AutoSizeTextEdit(h.canvas.textEdit, 16, 2, 0, 0);
  const LONG wide = width();
  EXPECT_GT(wide, 80);
  AutoSizeTextEdit(h.canvas.textEdit, 16, 2, 0, 100);
  EXPECT_EQ(width(), 100);  // no wider than the room to the image's edge
  SetWindowTextW(h.canvas.textEdit, L"WWWWWWWWWWWWWWWWWWWWWWWW\r\nW");
  AutoSizeTextEdit(h.canvas.textEdit, 16, 2, 0, 0);
  EXPECT_EQ(width(), wide);  // the widest line decides
  h.canvas.CommitTextEdit(false);
}

}  // namespace
