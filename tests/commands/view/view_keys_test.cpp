// The view keys as a user presses them on a large picture: key messages to the real window
// over a folder of 12-megapixel JPEGs, with the settings a new user has (the arrows step
// through the pictures unless Ctrl is held or arrow scrolling is on).
#include <gtest/gtest.h>

#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "tests/commands/view/view_fixture.h"
#include "tests/support/key_events.h"
#include "viewer/app/app_context.h"

namespace {

using testwin::Pump;
using viewtest::ViewTest;

class ViewKeys : public ViewTest {
 protected:
  // Three pictures far larger than the window, the second one on screen.
  void ShowLargePictures() {
    dir = testenv::MakeTempDir("view-keys");
    const enginetest::Bytes jpeg = enginetest::MakeJpeg(4000, 3000);
    for (int i = 1; i <= 3; ++i) enginetest::WriteFile(dir, testwin::JpegName(i), jpeg);
    OpenAndSettle(dir, 2);
  }

  // One press (or an auto-repeat) of a key, handled before this returns.
  void Key(UINT vk, bool repeat = false) { SendMessageW(hwnd, WM_KEYDOWN, vk, 1 | (repeat ? KF_REPEAT_BIT : 0)); }

  // Entry `index` on screen, zoomed in three steps with + until it is larger than the window.
  void ZoomInThreeSteps(int index) {
    ASSERT_TRUE(Shows(viewtest::Img(dir, index + 1), index));
    ASSERT_TRUE(Pump([&] { return ctx->opening.lastShownIndex == index; }));
    const float fitted = commands::CurrentDisplayScale(*ctx);
    for (int i = 0; i < 3; ++i) Key(VK_OEM_PLUS);
    EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), fitted + 0.3f, 0.051f);  // three stops of 10 %
    ASSERT_TRUE(commands::ArrowPanLimits(*ctx, range));
    ASSERT_TRUE(range.canPanX && range.canPanY);
    ASSERT_GT(range.maxX, 3 * Step());
    ASSERT_GT(range.maxY, 3 * Step());
  }

  float Step() const { return static_cast<float>(ctx->dpi) * 60.0f / 96.0f; }

  commands::PanRange range;
};

TEST_F(ViewKeys, ArrowsStepThroughThePicturesAndPanWithCtrlOrWithArrowScrolling) {
  ShowLargePictures();
  ASSERT_EQ(ctx->settings.values.ArrowKeyScroll, 0);  // a new user's setting: the arrows navigate
  ZoomInThreeSteps(1);
  // With Ctrl held the arrows pan the zoomed picture and never step.
  testenv::HoldToolkitModifier(hwnd, testenv::kControl, true);
  Key(VK_DOWN);
  EXPECT_FLOAT_EQ(ctx->viewport.panY, -Step());
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_FLOAT_EQ(ctx->viewport.panY, Step());
  Key(VK_RIGHT);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, -Step());
  for (int i = 0; i < 100; ++i) Key(VK_RIGHT, true);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, range.minX);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  testenv::HoldToolkitModifier(hwnd, testenv::kControl, false);
  // Alone, Up and Down leave the view, and Right steps to the next picture.
  const float panX = ctx->viewport.panX, panY = ctx->viewport.panY;
  Key(VK_DOWN);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, panX);
  EXPECT_FLOAT_EQ(ctx->viewport.panY, panY);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  Key(VK_RIGHT);
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  ASSERT_TRUE(Shows(viewtest::Img(dir, 3), 2));

  // With arrow scrolling on the arrows pan alone, up to the edge, and stay on the picture.
  Key(VK_LEFT);
  ASSERT_TRUE(Shows(viewtest::Img(dir, 2), 1));
  ctx->settings.values.ArrowKeyScroll = 1;
  Key(VK_NUMPAD0);
  ZoomInThreeSteps(1);
  Key(VK_DOWN);
  EXPECT_FLOAT_EQ(ctx->viewport.panY, -Step());
  for (int i = 0; i < 100; ++i) Key(VK_LEFT, true);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, range.maxX);
  Key(VK_LEFT);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
}

TEST_F(ViewKeys, KeypadDigitsShowTheCornersEdgesAndCentre) {
  ShowLargePictures();
  ZoomInThreeSteps(1);
  const float midX = (range.minX + range.maxX) / 2, midY = (range.minY + range.maxY) / 2;
  // Keypad 7 is the top-left corner (the largest pan both ways), 3 the bottom-right one.
  const float columnX[] = {range.maxX, midX, range.minX};
  const float rowY[] = {range.minY, midY, range.maxY};
  for (int key = 1; key <= 9; ++key) {
    // Pressed on the keypad with Num Lock on, through the toolkit's key events.
    ctx->viewport.SetPan(1, 1);
    testenv::SendToolkitKey(hwnd, '0' + key, testenv::kKeypad, '0' + key);
    EXPECT_TRUE(Pump([&] { return ctx->viewport.panX != 1.0f; })) << key;
    EXPECT_FLOAT_EQ(ctx->viewport.panX, columnX[(key - 1) % 3]) << key;
    EXPECT_FLOAT_EQ(ctx->viewport.panY, rowY[(key - 1) / 3]) << key;
  }
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  // Keypad 0 takes the zoom and the pan back.
  Key(VK_NUMPAD0);
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 1.0f);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, 0.0f);
  EXPECT_FLOAT_EQ(ctx->viewport.panY, 0.0f);
}

TEST_F(ViewKeys, ZResetsTheViewInTheChosenFitAndOneFitsTheWindowAgain) {
  ShowLargePictures();
  ASSERT_TRUE(Pump([&] { return ctx->opening.lastShownIndex == 1; }));
  const float fitted = commands::CurrentDisplayScale(*ctx);
  ASSERT_LT(fitted, 0.5f);
  Key('0');  // original size
  EXPECT_EQ(ctx->viewport.fitMode, 2u);
  EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), 1.0f, 1e-4f);
  Key(VK_OEM_PLUS);
  Key('R');
  Key('H');
  ctx->viewport.SetPan(-40, 30);
  Key('Z');
  EXPECT_FLOAT_EQ(ctx->viewport.zoom, 1.0f);
  EXPECT_EQ(ctx->viewport.rotation, 0);
  EXPECT_FALSE(ctx->viewport.flipH);
  EXPECT_FLOAT_EQ(ctx->viewport.panX, 0.0f);
  EXPECT_FLOAT_EQ(ctx->viewport.panY, 0.0f);
  EXPECT_EQ(ctx->viewport.fitMode, 2u);  // still one picture pixel per device pixel
  EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), 1.0f, 1e-4f);
  Key('1');
  EXPECT_EQ(ctx->viewport.fitMode, 0u);
  EXPECT_NEAR(commands::CurrentDisplayScale(*ctx), fitted, 1e-4f);
}

}  // namespace
