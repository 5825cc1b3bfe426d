// The fullscreen command palette through the real main window: shown by the pointer at the
// left edge, its card painted 232 × 347 at 96 dpi and centred, hidden 28 DIP beyond the card
// and outside fullscreen, and a row press running its command.
#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/command_palette.h"
#include "viewer/window/frame_flow.h"

using views::CommandPalette;

namespace {

class PaletteTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    ctx->dpi = 96;
    ctx->window.fullscreen = true;
  }
  CommandPalette& pal() { return ctx->commandPalette; }
  void Paint() { window::Render(*ctx); }
};

TEST_F(PaletteTest, TheLeftEdgeShowsTheCardAndMovingAwayHidesIt) {
  EXPECT_FALSE(pal().OnMouseMove(5, 300, 96, true)) << "x 5 is beyond the 4 DIP trigger";
  EXPECT_FALSE(pal().shown);
  EXPECT_TRUE(pal().OnMouseMove(4, 300, 96, true));
  EXPECT_TRUE(pal().shown);
  Paint();
  RECT rc{};
  GetClientRect(hwnd, &rc);
  EXPECT_FLOAT_EQ(pal().rect.left, 0.0f);
  EXPECT_FLOAT_EQ(pal().rect.right, 232.0f);
  EXPECT_FLOAT_EQ(pal().rect.bottom - pal().rect.top, 347.0f);
  EXPECT_FLOAT_EQ(pal().rect.top, (static_cast<float>(rc.bottom) - 347.0f) / 2);
  ASSERT_EQ(pal().slotRects.size(), 13u);
  EXPECT_FLOAT_EQ(pal().slotRects[0].left, 5.0f);
  EXPECT_FLOAT_EQ(pal().slotRects[0].right, 227.0f);
  EXPECT_FLOAT_EQ(pal().slotRects[0].bottom - pal().slotRects[0].top, 30.0f);
  EXPECT_FLOAT_EQ(pal().slotRects[4].right, 0.0f) << "a separator has no rectangle";
  EXPECT_FLOAT_EQ(pal().slotRects[5].top - pal().slotRects[3].bottom, 9.0f);
  // Hover: a row, then a separator gives -1.
  const int y0 = static_cast<int>(pal().slotRects[0].top) + 10;
  EXPECT_TRUE(pal().OnMouseMove(50, y0, 96, true));
  EXPECT_EQ(pal().hovered, 0);
  const int sepY = static_cast<int>(pal().slotRects[3].bottom) + 4;
  EXPECT_TRUE(pal().OnMouseMove(50, sepY, 96, true));
  EXPECT_EQ(pal().hovered, -1);
  EXPECT_EQ(pal().CommandAt(50, sepY), 0u);
  // 28 DIP beyond the right edge keeps it, 29 hides it.
  EXPECT_FALSE(pal().OnMouseMove(232 + 28, y0, 96, true));
  EXPECT_TRUE(pal().shown);
  EXPECT_TRUE(pal().OnMouseMove(232 + 29, y0, 96, true));
  EXPECT_FALSE(pal().shown);
  // Outside fullscreen a move hides it.
  pal().OnMouseMove(0, 300, 96, true);
  EXPECT_TRUE(pal().OnMouseMove(0, 300, 96, false));
  EXPECT_FALSE(pal().shown);
  EXPECT_FALSE(pal().OnMouseMove(0, 300, 96, false)) << "windowed: never shows";
  // At 144 dpi the trigger column is 0..6.
  EXPECT_FALSE(pal().OnMouseMove(7, 300, 144, true));
  EXPECT_TRUE(pal().OnMouseMove(6, 300, 144, true));
}

TEST_F(PaletteTest, ARowPressRunsItsCommand) {
  pal().OnMouseMove(0, 300, 96, true);
  Paint();
  const plat::gfx::RectF grid = pal().slotRects[5];  // adjust panel
  const int x = 60, y = static_cast<int>((grid.top + grid.bottom) / 2);
  EXPECT_EQ(CommandPalette::CommandAt(*ctx, x, y), cmdid::kAdjustPanel);
  EXPECT_TRUE(CommandPalette::Contains(*ctx, x, y));
  enginetest::LogCapture log;
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  EXPECT_TRUE(pal().shown) << "a click does not hide the palette";
  EXPECT_TRUE(log.Has("exec cmd=10038"));
  // Between rows inside the card: consumed, nothing runs.
  EXPECT_TRUE(CommandPalette::Contains(*ctx, x, static_cast<int>(pal().rect.top) + 2));
  EXPECT_EQ(CommandPalette::CommandAt(*ctx, x, static_cast<int>(pal().rect.top) + 2), 0u);
  pal().shown = false;
  EXPECT_EQ(CommandPalette::CommandAt(*ctx, x, y), 0u);
}

}  // namespace
