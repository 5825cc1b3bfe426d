// The canvas's gestures through its window procedure with a recording listener: strokes,
// shapes, numbers, the eraser, moving a selection, cancelling, panning, and the region tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/base/editor_log.h"
#include "tests/editor/editor_files.h"
#include "tests/editor_canvas/canvas_fixture.h"

namespace {

using canvastest::CanvasHost;

using CanvasGesture = canvastest::LoggedTest;

TEST_F(CanvasGesture, PenDragDrawsWhereThePointerWentAndUndoesWhole) {
  CanvasHost h(1000, 800, 800, 600);
  h.canvas.SetTool(kToolPen);
  h.Drag(POINT{100, 100}, POINT{300, 200}, MK_LBUTTON, 10);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  const SAnnotation& a = h.document.annotations[0];
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.color, 0x2433EBu);
  EXPECT_EQ(a.width, 4);
  EXPECT_EQ(a.points.front().x, 100);
  EXPECT_EQ(a.points.front().y, 100);
  EXPECT_EQ(a.points.back().x, 300);
  EXPECT_EQ(a.points.back().y, 200);
  EXPECT_EQ(a.points.size(), 11u);
  EXPECT_EQ(h.listener.documentChanged, 1);
  // The stroke shows in its colour on the canvas.
  h.PaintNow();
  const std::uint32_t px = h.Pixel(h.Client(POINT{200, 150}));
  EXPECT_EQ(px & 0xFFFFFFu, 0xEB3324u) << std::hex << px;
  ASSERT_TRUE(h.document.Undo());
  EXPECT_TRUE(h.document.annotations.empty());
}

TEST_F(CanvasGesture, RepeatedPointsAreStoredOnceAndAClickIsADot) {
  CanvasHost h(400, 300, 200, 200);
  h.canvas.SetTool(kToolPen);
  h.Down(h.Client(POINT{10, 10}));
  for (int i = 0; i < 5; ++i) h.Move(h.Client(POINT{20, 20}));
  h.Up(h.Client(POINT{20, 20}));
  ASSERT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.annotations[0].points.size(), 2u);
  h.Click(POINT{50, 50});
  ASSERT_EQ(h.document.annotations.size(), 2u);
  EXPECT_EQ(h.document.annotations[1].points.size(), 1u);
}

TEST_F(CanvasGesture, EscDuringADragDropsTheStroke) {
  CanvasHost h(400, 300, 200, 200);
  h.canvas.SetTool(kToolPen);
  h.Down(h.Client(POINT{10, 10}));
  h.Move(h.Client(POINT{50, 50}));
  h.Key(VK_ESCAPE);
  EXPECT_FALSE(h.canvas.drawing);
  h.Up(h.Client(POINT{50, 50}));
  EXPECT_TRUE(h.document.annotations.empty());
  EXPECT_TRUE(h.document.undo.empty());
  // Esc again, nothing running: back to Select.
  h.Key(VK_ESCAPE);
  ASSERT_FALSE(h.listener.tools.empty());
  EXPECT_EQ(h.listener.tools.back(), kToolSelect);
}

TEST_F(CanvasGesture, LostCaptureLeavesNoRectangle) {
  CanvasHost h(400, 300, 200, 200);
  h.canvas.SetTool(kToolRect);
  h.Down(h.Client(POINT{10, 10}));
  h.Move(h.Client(POINT{80, 80}));
  SendMessageW(h.canvas.hwnd, WM_CAPTURECHANGED, 0, 0);
  h.Up(h.Client(POINT{80, 80}));
  EXPECT_TRUE(h.document.annotations.empty());
}

TEST_F(CanvasGesture, ShiftRectIsASquareAndAClickSelectsAndDragMoves) {
  CanvasHost h(1000, 800, 800, 600);
  h.canvas.SetTool(kToolRect);
  h.Drag(POINT{100, 100}, POINT{300, 160}, MK_LBUTTON | MK_SHIFT);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  const std::vector<POINT> pts = h.document.annotations[0].points;
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].x, 300);
  EXPECT_EQ(pts[1].y, 300);
  const std::size_t steps = h.document.undo.size();
  // A click on the outline selects it and adds nothing.
  h.Click(POINT{100, 200});
  EXPECT_EQ(h.canvas.selected, 0);
  EXPECT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.undo.size(), steps);
  // A drag from the outline away from its handles moves it: one undo step.
  h.Drag(POINT{100, 150}, POINT{150, 170});
  EXPECT_EQ(h.document.annotations[0].points[0].x, 150);
  EXPECT_EQ(h.document.annotations[0].points[0].y, 120);
  EXPECT_EQ(h.document.undo.size(), steps + 1);
  // A press without movement makes no step.
  h.Click(POINT{150, 220});
  EXPECT_EQ(h.document.undo.size(), steps + 1);
}

TEST_F(CanvasGesture, ShiftRectSignsAndLineSnap) {
  CanvasHost h(1000, 800, 800, 600);
  h.canvas.SetTool(kToolRect);
  h.Drag(POINT{100, 100}, POINT{50, 115}, MK_LBUTTON | MK_SHIFT);
  ASSERT_EQ(h.document.annotations.size(), 1u);
  EXPECT_EQ(h.document.annotations[0].points[1].x, 50);
  EXPECT_EQ(h.document.annotations[0].points[1].y, 150);
  h.canvas.SetTool(kToolLine);
  h.Drag(POINT{100, 300}, POINT{200, 340}, MK_LBUTTON | MK_SHIFT);
  ASSERT_EQ(h.document.annotations.size(), 2u);
  EXPECT_EQ(h.document.annotations[1].points[1].x, 100 + 108);
  EXPECT_EQ(h.document.annotations[1].points[1].y, 300);
  // A line that ends where it began adds nothing and selects nothing.
  h.Drag(POINT{400, 400}, POINT{400, 400});
  h.Down(h.Client(POINT{400, 400}));
  h.Move(h.Client(POINT{450, 450}));
  h.Move(h.Client(POINT{400, 400}));
  h.Up(h.Client(POINT{400, 400}));
  EXPECT_EQ(h.document.annotations.size(), 2u);
  EXPECT_EQ(h.canvas.selected, -1);
}

TEST_F(CanvasGesture, NumbersAndTheEraser) {
  CanvasHost h(1000, 800, 800, 600);
  h.canvas.SetTool(kToolNumber);
  const std::size_t steps = h.document.undo.size();
  h.Click(POINT{100, 100});
  h.Click(POINT{300, 100});
  h.Click(POINT{500, 100});
  ASSERT_EQ(h.document.annotations.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.document.annotations[static_cast<std::size_t>(i)].number, i + 1);
  EXPECT_EQ(h.document.undo.size(), steps + 3);
  // A click outside the image places nothing.
  h.Click(POINT{-30, 100});
  EXPECT_EQ(h.document.annotations.size(), 3u);
  h.canvas.SetTool(kToolEraser);
  const int changed = h.listener.documentChanged;
  h.Click(POINT{300, 100});
  EXPECT_EQ(h.document.annotations.size(), 2u);
  EXPECT_EQ(h.listener.documentChanged, changed + 1);  // the press itself reports it
  EXPECT_EQ(h.document.undo.size(), steps + 4);
  // One drag over the other two removes both, one undo step.
  h.Drag(POINT{100, 100}, POINT{500, 100}, MK_LBUTTON, 40);
  EXPECT_TRUE(h.document.annotations.empty());
  EXPECT_EQ(h.document.undo.size(), steps + 5);
  ASSERT_TRUE(h.document.Undo());
  ASSERT_EQ(h.document.annotations.size(), 2u);
  EXPECT_EQ(h.document.annotations[0].number, 1);
  EXPECT_EQ(h.document.annotations[1].number, 3);
}

TEST_F(CanvasGesture, OverlappingAnnotationsGoInOneErase) {
  CanvasHost h(400, 300, 200, 200);
  h.canvas.SetTool(kToolPen);
  for (int i = 0; i < 3; ++i) h.Drag(POINT{20, 50 + i}, POINT{180, 50 + i});
  ASSERT_EQ(h.document.annotations.size(), 3u);
  h.canvas.SetTool(kToolEraser);
  const std::size_t steps = h.document.undo.size();
  h.Click(POINT{100, 51});
  EXPECT_TRUE(h.document.annotations.empty());
  EXPECT_EQ(h.document.undo.size(), steps + 1);
}

TEST_F(CanvasGesture, SpaceAndMiddleDragPanWithoutDrawing) {
  CanvasHost h(400, 300, 2000, 2000);
  h.canvas.SetZoomPercent(100);
  h.canvas.SetTool(kToolPen);
  h.canvas.scrollX = h.canvas.scrollY = 500;
  SendMessageW(h.canvas.hwnd, WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_TRUE(h.canvas.spaceHeld);
  // An auto-repeated press changes nothing.
  SendMessageW(h.canvas.hwnd, WM_KEYDOWN, VK_SPACE, 0x40000001);
  h.Down(POINT{200, 150});
  h.Move(POINT{150, 120});
  SendMessageW(h.canvas.hwnd, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  h.Move(POINT{100, 100});  // the pan goes on until the button goes up
  h.Up(POINT{100, 100});
  EXPECT_EQ(h.canvas.scrollX, 600);
  EXPECT_EQ(h.canvas.scrollY, 550);
  EXPECT_TRUE(h.document.annotations.empty());
  SendMessageW(h.canvas.hwnd, WM_MBUTTONDOWN, 0, static_cast<LPARAM>(100 | (100 << 16)));
  h.Move(POINT{50, 100}, 0);
  SendMessageW(h.canvas.hwnd, WM_MBUTTONUP, 0, static_cast<LPARAM>(50 | (100 << 16)));
  EXPECT_EQ(h.canvas.scrollX, 650);
  EXPECT_TRUE(h.document.annotations.empty());
  // A middle press during a stroke does not pan.
  h.Down(POINT{200, 150});
  SendMessageW(h.canvas.hwnd, WM_MBUTTONDOWN, 0, static_cast<LPARAM>(100 | (100 << 16)));
  EXPECT_FALSE(h.canvas.panning);
  h.Move(POINT{250, 150});
  h.Up(POINT{250, 150});
  EXPECT_EQ(h.document.annotations.size(), 1u);
}

TEST_F(CanvasGesture, CapturedPointsFarOutsideAreClamped) {
  CanvasHost h(400, 300, 200, 200);
  h.canvas.SetTool(kToolMosaic);
  h.Down(h.Client(POINT{50, 50}));
  h.Move(POINT{-30000, 32000});
  EXPECT_EQ(h.canvas.rasterRect.left, 0);
  EXPECT_EQ(h.canvas.rasterRect.bottom, 200);
  EXPECT_EQ(h.canvas.rasterRect.right, 51);
  h.Up(POINT{-30000, 32000});
}

TEST_F(CanvasGesture, MosaicMiddleStrength) {
  CanvasHost h(1200, 700, 1000, 500);
  h.canvas.SetTool(kToolMosaic);
  h.Drag(POINT{100, 100}, POINT{499, 199});
  EXPECT_TRUE(editortest::HasMessage("[Editor] 모자이크 (100,100 400x100) 강도=1 칸=20px"));
  EXPECT_EQ(h.listener.documentChanged, 1);
  // A one-pixel-wide drag does nothing, without a message.
  const std::size_t steps = h.document.undo.size();
  auto mosaicLines = [] {
    int n = 0;
    for (const std::string& m : editortest::LogMessages())
      if (m.rfind("[Editor] 모자이크", 0) == 0) ++n;
    return n;
  };
  const int before = mosaicLines();
  const int revision = h.document.revision;
  h.Drag(POINT{600, 100}, POINT{600, 300});
  EXPECT_EQ(h.document.undo.size(), steps);
  EXPECT_EQ(h.document.revision, revision);
  EXPECT_EQ(mosaicLines(), before);
  h.canvas.SetTool(kToolBlur);
  h.Drag(POINT{100, 300}, POINT{129, 329});
  EXPECT_TRUE(editortest::HasMessage("[Editor] 흐림 (100,300 30x30) 강도=1 반지름=8px"));
}

TEST_F(CanvasGesture, CropEscKeepsEnterCuts) {
  CanvasHost h(1200, 700, 1000, 500);
  h.canvas.SetTool(kToolCrop);
  EXPECT_EQ(h.canvas.cropRect.left, 80);
  EXPECT_EQ(h.canvas.cropRect.top, 40);
  EXPECT_EQ(h.canvas.cropRect.right, 920);
  EXPECT_EQ(h.canvas.cropRect.bottom, 460);
  ASSERT_FALSE(h.listener.crops.empty());
  EXPECT_TRUE(h.listener.crops.back());
  h.Key(VK_ESCAPE);
  EXPECT_EQ(h.canvas.tool, kToolSelect);
  EXPECT_EQ(h.listener.tools.back(), kToolSelect);
  EXPECT_FALSE(h.listener.crops.back());
  EXPECT_EQ(h.document.raster.width, 1000);
  h.canvas.SetTool(kToolCrop);
  // The arrow keys move the crop rectangle by one pixel.
  h.Key(VK_RIGHT);
  EXPECT_EQ(h.canvas.cropRect.left, 81);
  h.Key(VK_LEFT);
  h.Key(VK_RETURN);
  EXPECT_EQ(h.canvas.tool, kToolSelect);
  EXPECT_EQ(h.document.raster.width, 840);
  EXPECT_EQ(h.document.raster.height, 420);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 자르기 (80,40 840x420) → 840x420"));
  EXPECT_EQ(h.listener.tools.back(), kToolSelect);
}

TEST_F(CanvasGesture, CropHandleDragStopsBeforeTheOtherSide) {
  CanvasHost h(1200, 700, 1000, 500);
  h.canvas.SetTool(kToolCrop);
  const RECT left = h.canvas.CropHandleRect(7);
  const POINT grab{(left.left + left.right) / 2, (left.top + left.bottom) / 2};
  EXPECT_EQ(h.canvas.CropHandleAt(grab), 7);
  h.Down(grab);
  h.Move(POINT{grab.x + 5000, grab.y});
  h.Up(POINT{grab.x + 5000, grab.y});
  EXPECT_EQ(h.canvas.cropRect.left, 912);
  EXPECT_EQ(h.canvas.cropRect.right, 920);
}

}  // namespace

namespace {

TEST_F(CanvasGesture, BadInputNeverDividesByZero) {
  // A 1 × 1 image, a zoom of 0 (counts as 1 for the pointer), a zero-sized client.
  CanvasHost one(300, 200, 1, 1);
  EXPECT_EQ(one.canvas.zoom, 1.0f);
  one.canvas.SetTool(kToolPen);
  one.Drag(POINT{0, 0}, POINT{0, 0});
  EXPECT_EQ(one.document.annotations.size(), 1u);
  one.canvas.zoom = 0;
  EXPECT_EQ(one.PaintNow(), L"none");
  one.Down(POINT{150, 100});
  one.Move(POINT{-32768, 32767});
  one.Up(POINT{-32768, 32767});
  EXPECT_GE(one.canvas.HitTestAt(POINT{0, 0}), -1);
  CanvasHost empty(0, 0, 40, 40);
  empty.canvas.SetTool(kToolEraser);
  empty.Click(POINT{1, 1});
  empty.canvas.FitToWindow();
  EXPECT_GE(empty.canvas.zoom, 0.1f);
  EXPECT_EQ(empty.canvas.scrollX, 0);
}

}  // namespace
