// The control bar's painting read back from the real window's captured frame: the dark pill
// where PillRect says and nothing outside the bar, the program's icons inside the element
// rectangles, the fade alpha, the hover and press feedback, and nothing at all while hidden or
// faded out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/message_pump.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/control_bar.h"

using views::ControlBar;

namespace {

using enginetest::Wide;

class ControlBarPaint : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    ctx->dpi = 96;
    SetWindowPos(hwnd, nullptr, 0, 0, 1200, 800, SWP_NOMOVE | SWP_NOZORDER);
    testwin::Pump([&] {
      RECT rc{};
      GetClientRect(hwnd, &rc);
      return rc.right == 1200 && rc.bottom == 800;
    });
    ctx->settings.values.CanvasColor = 0xFFFFFF;  // white, so the dark pill stands out
    ctx->settings.values.ShowWelcomeMsg = false;
    ctx->settings.values.ShowRecentPanel = false;
    const char* bin = std::getenv("PELLAVO_BIN_DIR");
    if (bin) ctx->iconCache.SetFolder(Wide(std::string(bin) + "/icons"));
    bar().hiddenSetting = &ctx->settings.values.ControlBarHidden;
    bar().pinned = true;
    bar().opacity = 1;
  }
  ControlBar& bar() { return ctx->controlBar; }
  testenv::PngImage Capture() {
    const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
    std::remove(frame.c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    testwin::Pump([&] { return !testenv::ReadPng(frame).IsNull(); });
    return testenv::ReadPng(frame);
  }
  static int Grey(const testenv::PngImage& image, float x, float y) {
    const std::uint32_t p = image.Pixel(static_cast<int>(x), static_cast<int>(y));
    return (testenv::Red(p) + testenv::Green(p) + testenv::Blue(p)) / 3;
  }
  // Pixels brighter than the pill inside the box (the white icons).
  static int Lit(const testenv::PngImage& image, const plat::gfx::RectF& r) {
    int lit = 0;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
      for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x)
        if (testenv::Green(image.Pixel(x, y)) > 150) ++lit;
    return lit;
  }
  // Rows between the first and the last lit row inside the box (lit: green above `level`).
  static int LitHeight(const testenv::PngImage& image, const plat::gfx::RectF& r, int level = 150) {
    int first = -1, last = -1;
    for (int y = static_cast<int>(r.top); y < static_cast<int>(r.bottom); ++y)
      for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right); ++x)
        if (testenv::Green(image.Pixel(x, y)) > level) {
          if (first < 0) first = y;
          last = y;
        }
    return first < 0 ? 0 : last - first + 1;
  }
};

TEST_F(ControlBarPaint, ThePillAndTheIconsAreDrawnWhereTheGeometrySays) {
  const testenv::PngImage image = Capture();
  ASSERT_FALSE(image.IsNull());
  const plat::gfx::RectF pill = bar().PillRect(1200, 800, 96);
  const plat::gfx::RectF barRect = bar().BarRect(1200, 800, 96);
  const float midY = (pill.top + pill.bottom) / 2;
  // Inside the pill, clear of every element: 0.1 grey at 0.85 over white, about 60.
  EXPECT_LT(Grey(image, pill.left + 6, midY), 90);
  EXPECT_LT(Grey(image, (pill.left + pill.right) / 2, pill.top + 2), 90) << "top edge band of the pill";
  // Outside the bar: the white canvas.
  EXPECT_GT(Grey(image, pill.left + 40, barRect.top - 6), 240);
  EXPECT_GT(Grey(image, pill.left + 40, barRect.bottom + 6), 240);
  EXPECT_GT(Grey(image, barRect.left - 6, midY), 240);
  // Right of the pill, between the pin button and the bar's right edge: no pill background.
  EXPECT_GT(Grey(image, barRect.right - 1, barRect.top + 2), 240);
  // Icons in their rectangles.
  for (int e : {0, 1, 2, 3, 7, 8, 9, 10, 11, 12, 13}) {
    EXPECT_GT(Lit(image, bar().ElementRect(1200, 800, 96, e)), 10) << "element " << e;
  }
  // The slider track's grey and the knob's white in element 6.
  const plat::gfx::RectF slider = bar().ElementRect(1200, 800, 96, 6);
  EXPECT_GT(Lit(image, slider), 30) << "knob";
  const float trackY = (slider.top + slider.bottom) / 2;
  // An empty list puts the knob half way: blue progress before it, the grey track after it.
  const std::uint32_t progress = image.Pixel(static_cast<int>(slider.left + 10), static_cast<int>(trackY));
  EXPECT_GT(testenv::Blue(progress), 200);
  EXPECT_LT(testenv::Red(progress), 110);
  EXPECT_NEAR(Grey(image, slider.right - 10, trackY), 77, 20) << "track end";
}

TEST_F(ControlBarPaint, TheFadeScalesThePillAndNothingIsDrawnWhenHiddenOrFaded) {
  const plat::gfx::RectF pill = bar().PillRect(1200, 800, 96);
  const float x = pill.left + 6, y = (pill.top + pill.bottom) / 2;
  const int full = Grey(Capture(), x, y);
  bar().opacity = 0.5f;
  const int half = Grey(Capture(), x, y);
  EXPECT_LT(full, half);
  EXPECT_LT(half, 240);
  bar().opacity = 0;
  EXPECT_GT(Grey(Capture(), x, y), 240) << "faded out";
  bar().opacity = 1;
  ctx->settings.values.ControlBarHidden = true;
  EXPECT_GT(Grey(Capture(), x, y), 240) << "hidden by the setting";
  EXPECT_FLOAT_EQ(bar().opacity, 0.0f);
}

TEST_F(ControlBarPaint, HoverCircleAndGrownIconOfTheHoveredButton) {
  const plat::gfx::RectF r = bar().ElementRect(1200, 800, 96, 3);
  const float cx = (r.left + r.right) / 2;
  // A point in the element's circle but outside its icon square.
  const int plain = Grey(Capture(), cx, r.top + 3);
  bar().hovered = 3;
  bar().hoverScale[3] = 1.3f;
  const testenv::PngImage image = Capture();
  EXPECT_GT(Grey(image, cx, r.top + 3), plain + 15) << "hover circle";
  const int grown = LitHeight(image, r);
  bar().hovered = -1;
  bar().hoverScale[3] = 1.0f;
  const int normal = LitHeight(Capture(), r);
  EXPECT_GT(normal, 8);
  EXPECT_GE(grown, normal + 3) << "the hovered icon is drawn 1.3 times as large";
}

TEST_F(ControlBarPaint, APressDrawsItsCircleAndShrinksTheIcon) {
  const plat::gfx::RectF r = bar().ElementRect(1200, 800, 96, 9);  // zoom in: a tall icon
  const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const testenv::PngImage before = Capture();
  const int plain = Grey(before, cx, r.top + 3);
  // Well above the press circle's own grey, so only the icon's body counts.
  const int normal = LitHeight(before, r, 200);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(static_cast<int>(cx), static_cast<int>(cy)));
  ASSERT_EQ(bar().rippleElement, 9);
  KillTimer(hwnd, 104);  // the frame shows the press itself, not a later step of its easing
  const testenv::PngImage pressed = Capture();
  EXPECT_GT(Grey(pressed, cx, r.top + 3), plain + 40) << "press circle";
  const int shrunk = LitHeight(pressed, r, 200);
  EXPECT_GT(normal, 8);
  EXPECT_LE(shrunk, normal - 3) << "the pressed icon is drawn at 0.85";
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  bar().timerRunning = false;
}

TEST_F(ControlBarPaint, RestingIconsArePlacedPixelForPixelAndNeverResampled) {
  // Fourteen icons resampled every frame would thrash the device's pre-scale cache (eight
  // entries), pushing out the shown picture's entry: a steady frame builds nothing.
  ASSERT_FALSE(Capture().IsNull());
  const std::uint64_t before = ctx->gfx.context->PrescaleBuilds();
  ASSERT_FALSE(Capture().IsNull());
  EXPECT_EQ(ctx->gfx.context->PrescaleBuilds(), before);
}

}  // namespace
