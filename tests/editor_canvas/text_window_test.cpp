// A text typed in the editor window's canvas and saved with Ctrl+S while the box is open: the
// copy beside the source holds the text.
#include <gtest/gtest.h>

#include "tests/editor_output/output_fixture.h"
#include "tests/support/key_events.h"
#include "tests/support/png_read.h"

namespace {

using TextWindow = outputtest::OutputTest;

TEST_F(TextWindow, CtrlSWhileTypingSavesWithTheText) {
  const std::string path = Write("a.png", outputtest::Solid(800, 600, 0xFFFFFFFFu));
  CEditorWindow* w = Open(path);
  ASSERT_NE(w, nullptr);
  CEditorCanvas& canvas = w->canvas;
  canvas.SetZoomPercent(100);
  canvas.SetTool(kToolText);
  canvas.scrollX = canvas.scrollY = 0;
  canvas.ClampScroll();
  canvas.UpdateScrollBars();
  const RECT r = canvas.ImageRectInClient();
  const POINT at{r.left + 20, r.top + 20};
  ASSERT_GE(at.x, 0);
  ASSERT_GE(at.y, 0);
  SendMessageW(canvas.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  SendMessageW(canvas.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  ASSERT_NE(canvas.textEdit, nullptr);
  for (int i = 0; i < 4; ++i) testenv::SendToolkitKey(canvas.textEdit, 'W', testenv::kShift, 'W');
  testenv::SendToolkitKey(canvas.textEdit, 'S', testenv::kControl, 0);
  Pump();
  EXPECT_EQ(canvas.textEdit, nullptr);
  ASSERT_EQ(w->document.annotations.size(), 1u);
  EXPECT_EQ(w->document.annotations[0].text, L"WWWW");
  EXPECT_EQ(w->document.annotations[0].size, 16);
  const testenv::PngImage saved = testenv::ReadPng(dir_ + "/a-edit.png");
  ASSERT_FALSE(saved.IsNull());
  // The text's red is in the copy, near its anchor at (20, 20).
  int red = 0;
  for (int y = 20; y < 44; ++y)
    for (int x = 20; x < 90; ++x) {
      const std::uint32_t p = saved.Pixel(x, y);
      if (testenv::Red(p) > 180 && testenv::Green(p) < 120 && testenv::Blue(p) < 120) ++red;
    }
  EXPECT_GT(red, 20);
}

}  // namespace
