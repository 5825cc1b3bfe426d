// The adjust panel through the real main window: its place at the canvas's top right, the hit
// codes of its parts, the value a press on a track sets, its value texts, reset and close, and
// the caption's tag while a value is off its default.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/window/app_window.h"

using foundation::Lang;
using render::AdjustValues;
using views::AdjustPanel;

namespace {

using enginetest::Wide;
using testwin::Pump;

class AdjustPanelTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    ctx->dispatch.adjustPanel = {};
    ctx->dispatch.adjustPanel.open = true;
    r = AdjustPanel::Rect(*ctx);
    k = ctx->dpi / 96.0f;
  }
  int X(float dip) const { return static_cast<int>(r.left + dip * k + 0.5f); }
  int Y(float dip) const { return static_cast<int>(r.top + dip * k + 0.5f); }
  int TrackY(int row) const { return Y(36 + 44.0f * row + 31); }
  int TrackStart() const { return static_cast<int>(r.left + 14 * k + 0.5f); }
  int TrackEnd() const { return static_cast<int>(r.right - 14 * k + 0.5f); }
  void Press(int x, int y) {
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  std::wstring Caption() {
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
  }

  testenv::PngImage Frame() { return CapturedFrame(); }

  plat::gfx::RectF r{};
  float k = 1;
};

// Red, green and blue of a frame pixel.
struct Rgb {
  int r, g, b;
};
Rgb At(const testenv::PngImage& image, float x, float y) {
  const std::uint32_t p = image.Pixel(static_cast<int>(x), static_cast<int>(y));
  return Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}
bool Accent(Rgb c) { return c.b > 200 && c.r < 120 && c.g > 100 && c.g < 200; }
bool Dark(Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; }

TEST_F(AdjustPanelTest, SitsAtTheTopRightBelowTheTitleBarHeight) {
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_FLOAT_EQ(r.right, client.right - 12 * k);
  EXPECT_FLOAT_EQ(r.right - r.left, 236 * k);
  EXPECT_FLOAT_EQ(r.bottom - r.top, 302 * k);
  EXPECT_FLOAT_EQ(r.top, ctx->dpi * 58.0f / 144.0f + 12 * k);
  // A larger display scale: the card grows with it and keeps its margin.
  ctx->dpi = 192;
  const plat::gfx::RectF big = AdjustPanel::Rect(*ctx);
  EXPECT_FLOAT_EQ(big.right, client.right - 24.0f);
  EXPECT_FLOAT_EQ(big.right - big.left, 472.0f);
  EXPECT_FLOAT_EQ(big.top, 192 * 58.0f / 144.0f + 24.0f);
}

TEST_F(AdjustPanelTest, HitCodesOfTheCloseButtonResetButtonRowsAndCard) {
  const int cx = static_cast<int>(r.right - 22 * k), mid = static_cast<int>((r.left + r.right) / 2);
  struct Case {
    int x, y, code;
  } cases[] = {
      {cx, Y(18), 0},
      {mid, static_cast<int>(r.bottom - 37 * k + 14 * k), 1},
      {mid, TrackY(0), 10},
      {TrackStart() - static_cast<int>(12 * k), TrackY(2) + static_cast<int>(12 * k), 12},
      {mid, TrackY(4), 14},
      {X(20), Y(18), 2},                                        // title text
      {static_cast<int>(r.left) - 2, TrackY(0), -1},           // left of the card
      {mid, static_cast<int>(r.bottom) + 2, -1},               // below it
  };
  for (const Case& c : cases) EXPECT_EQ(AdjustPanel::HitTest(*ctx, c.x, c.y), c.code) << c.x << "," << c.y;
  ctx->dispatch.adjustPanel.open = false;
  EXPECT_EQ(AdjustPanel::HitTest(*ctx, mid, TrackY(0)), -1);
}

TEST_F(AdjustPanelTest, APressOnATrackSetsItsValueAndTheTrackEndsTheRange) {
  const int mid = static_cast<int>((r.left + r.right) / 2);
  Press(mid, TrackY(2));
  EXPECT_EQ(ctx->adjustValues.gamma, 160);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(ctx->dispatch.adjustPanel.draggedSlider, -1);
  Press(TrackStart(), TrackY(0));
  EXPECT_EQ(ctx->adjustValues.brightness, -100);
  Press(TrackEnd(), TrackY(3));
  EXPECT_EQ(ctx->adjustValues.saturation, 200);
  // A drag follows the pointer past the track's end and stops at the maximum.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(mid, TrackY(4)));
  EXPECT_EQ(ctx->dispatch.adjustPanel.draggedSlider, 4);
  EXPECT_EQ(ctx->adjustValues.sharpen, 50);
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(TrackEnd() + 40, TrackY(0)));
  EXPECT_EQ(ctx->adjustValues.sharpen, 100);
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(TrackEnd() + 40, TrackY(0)));
  EXPECT_EQ(ctx->dispatch.adjustPanel.draggedSlider, -1);
  // No slider by that number, and an unchanged value: nothing changes.
  EXPECT_FALSE(AdjustPanel::SetValueFromX(*ctx, 5, mid));
  EXPECT_FALSE(AdjustPanel::SetValueFromX(*ctx, 2, mid));
  EXPECT_TRUE(AdjustPanel::SetValueFromX(*ctx, 2, TrackStart()));
  EXPECT_EQ(ctx->adjustValues.gamma, 20);
}

TEST_F(AdjustPanelTest, ValueTexts) {
  struct Case {
    int slider, value;
    const wchar_t* text;
  } cases[] = {{0, 5, L"+5"}, {0, -7, L"-7"}, {1, 0, L"+0"}, {2, 150, L"1.50"}, {2, 20, L"0.20"},
               {3, 100, L"100%"}, {4, 33, L"33"}, {5, 1, L""}};
  for (const Case& c : cases) EXPECT_EQ(AdjustPanel::ValueText(c.slider, c.value), c.text) << c.slider;
}

TEST_F(AdjustPanelTest, ResetPutsEveryDefaultBackAndCloseShutsThePanel) {
  enginetest::LogCapture log;
  ctx->adjustValues = AdjustValues{5, -3, 150, 40, 9};
  EXPECT_TRUE(AdjustPanel::Changed(*ctx));
  const int mid = static_cast<int>((r.left + r.right) / 2);
  Press(mid, static_cast<int>(r.bottom - 23 * k));
  EXPECT_EQ(ctx->adjustValues, AdjustValues{});
  EXPECT_FALSE(AdjustPanel::Changed(*ctx));
  EXPECT_TRUE(ctx->dispatch.adjustPanel.open);
  // A press on the card away from its controls is taken and changes nothing.
  ctx->adjustValues.contrast = 8;
  Press(X(20), Y(18));
  EXPECT_EQ(ctx->adjustValues.contrast, 8);
  EXPECT_TRUE(ctx->dispatch.adjustPanel.open);
  Press(static_cast<int>(r.right - 22 * k), Y(18));
  EXPECT_FALSE(ctx->dispatch.adjustPanel.open);
  // Closed, the values stay and a press there is no longer the panel's.
  EXPECT_EQ(ctx->adjustValues.contrast, 8);
  EXPECT_FALSE(AdjustPanel::OnLButtonDown(*ctx, mid, TrackY(0)));
  // Its command opens it again, and painting it with its values off their defaults draws.
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kAdjustPanel));
  EXPECT_TRUE(ctx->dispatch.adjustPanel.open);
  UpdateWindow(hwnd);
  // The log is read once, after every line was written.
  const std::string& text = log.Text();
  const size_t reset = text.find("[adjust] reset"), close = text.find("[adjust] panel close"),
               open = text.find("[adjust] panel open");
  ASSERT_NE(reset, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  ASSERT_NE(open, std::string::npos);
  EXPECT_LT(reset, close);
  EXPECT_LT(close, open);
}

TEST_F(AdjustPanelTest, TheCaptionCarriesTheTagWhileAValueIsOffItsDefault) {
  const std::string dir = testwin::MakeJpegFolder("adjust", 2);
  StartEngine();
  window::OpenFile(*ctx, Wide(dir + "/" + testwin::JpegName(1)), window::OpenIntent::User);
  ASSERT_TRUE(Shows(Wide(dir + "/" + testwin::JpegName(1)), 0));
  const std::wstring tag = std::wstring(L"[") + Lang(L"Adjust.TitleTag") + L"]";
  ASSERT_TRUE(Pump([&] { return !Caption().empty(); }));
  EXPECT_EQ(Caption().find(tag), std::wstring::npos);
  r = AdjustPanel::Rect(*ctx);
  Press(static_cast<int>((r.left + r.right) / 2), TrackY(2));
  ASSERT_EQ(ctx->adjustValues.gamma, 160);
  EXPECT_NE(Caption().find(tag), std::wstring::npos) << Caption().size();
  Press(static_cast<int>((r.left + r.right) / 2), static_cast<int>(r.bottom - 23 * k));
  EXPECT_EQ(Caption().find(tag), std::wstring::npos);
}

TEST_F(AdjustPanelTest, TheChangedDotAndTheTrackSpanShowWhileAValueIsOffItsDefault) {
  ctx->adjustValues.gamma = 200;
  const float dotX = r.right - 42 * k, dotY = r.top + 18 * k;
  // Halfway between the default's and the value's places on the gamma track.
  const float start = r.left + 14 * k, length = r.right - 14 * k - start;
  const float spanX = start + length * (150 - 20) / 280.0f, trackY = r.top + (36 + 88 + 31) * k;
  const float knobX = start + length * (200 - 20) / 280.0f;
  testenv::PngImage image = Frame();
  ASSERT_FALSE(image.IsNull());
  EXPECT_TRUE(Accent(At(image, dotX, dotY)));
  EXPECT_TRUE(Accent(At(image, spanX, trackY)));
  const Rgb knob = At(image, knobX, trackY);
  EXPECT_GT(knob.r, 190);
  EXPECT_GT(knob.b, 190);
  // After reset the dot and the span are gone; the card is dark there.
  Press(static_cast<int>((r.left + r.right) / 2), static_cast<int>(r.bottom - 23 * k));
  image = Frame();
  ASSERT_FALSE(image.IsNull());
  EXPECT_TRUE(Dark(At(image, dotX, dotY)));
  EXPECT_FALSE(Accent(At(image, spanX, trackY)));
  // Closed, nothing of the card is drawn.
  ctx->dispatch.adjustPanel.open = false;
  ctx->adjustValues.gamma = 200;
  image = Frame();
  ASSERT_FALSE(image.IsNull());
  EXPECT_FALSE(Accent(At(image, dotX, dotY)));
  ctx->adjustValues = AdjustValues{};
}

}  // namespace
