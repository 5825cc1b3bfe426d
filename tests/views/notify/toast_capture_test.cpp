// Frames of the real window captured through the device's capture path: the toast box sits
// right-aligned 20 DIP from the canvas edge with its top at 60 DIP, sized by its text, its
// text drawn inside, and it fades over the last quarter of a 1000 ms life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/text/text.h"
#include "tests/views/notify/toast_box.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/notification.h"
#include "viewer/window/frame_flow.h"

using views::Notification;

namespace {

DWORD g_now = 0;
DWORD FakeNow() { return g_now; }

class ToastCapture : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ctx->notification.clock = &FakeNow;
    g_now = 50000;
    ctx->settings.values.CanvasColor = 0xFFFFFF;  // white canvas
    ctx->settings.values.ShowWelcomeMsg = false;
    dir = testenv::MakeTempDir("toast-capture");
  }
  void TearDown() override {
    testwin::ViewerWindowTest::TearDown();
  }

  testenv::PngImage Capture(const char* name) {
    const std::string path = dir + "/" + name;
    ctx->gfx.capturePath = plat::Utf8ToWide(path);
    window::Render(*ctx);
    EXPECT_TRUE(ctx->gfx.capturePath.empty());
    testenv::PngImage img = testenv::ReadPng(path);
    EXPECT_FALSE(img.IsNull()) << path;
    return img;
  }

  std::string dir;
};

int Gray(const testenv::PngImage& img, int x, int y) { return testenv::Green(img.Pixel(x, y)); }

TEST_F(ToastCapture, TheToastBoxSitsWhereItsTextPlacesIt) {
  const std::wstring text = L"사진을 저장했습니다";
  Notification::Show(hwnd, text, 3000, Notification::Ordinary);
  const testenv::PngImage img = Capture("toast.png");
  ASSERT_FALSE(img.IsNull());
  RECT client{};
  GetClientRect(hwnd, &client);
  ASSERT_EQ(img.width, client.right);
  const plat::gfx::RectF box = notifytest::ExpectedToastBox(*ctx, text);
  ASSERT_GT(box.left, 0);
  // The fill over white: 0.1 at 85 % -> about 60.
  const int dark = static_cast<int>(std::lround(255 * (0.1 * 0.85 + 0.15)));
  auto isBox = [&](int x, int y) { return std::abs(Gray(img, x, y) - dark) <= 4; };
  // Along a row inside the padding above the text: where the box begins and ends.
  const int row = static_cast<int>(box.top + 8 * ctx->dpi / 96.0f);
  int first = -1, last = -1;
  for (int x = 0; x < img.width; ++x)
    if (isBox(x, row)) {
      if (first < 0) first = x;
      last = x;
    }
  EXPECT_NEAR(first, box.left, 1.0);
  EXPECT_NEAR(last + 1, box.right, 1.0);
  // Down a column in the right padding: where it begins and ends.
  const int col = static_cast<int>(box.right - 8 * ctx->dpi / 96.0f);
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height; ++y)
    if (isBox(col, y)) {
      if (top < 0) top = y;
      bottom = y;
    }
  EXPECT_NEAR(top, box.top, 1.0);
  EXPECT_NEAR(bottom + 1, box.bottom, 1.0);
  // Outside the box the canvas is untouched; inside, the text is drawn light on the box.
  EXPECT_EQ(Gray(img, static_cast<int>(box.left) - 3, row), 255);
  EXPECT_EQ(Gray(img, col, static_cast<int>(box.top) - 3), 255);
  EXPECT_EQ(Gray(img, col, static_cast<int>(box.bottom) + 2), 255);
  int light = 0;
  for (int y = static_cast<int>(box.top) + 12; y < static_cast<int>(box.bottom) - 12; ++y)
    for (int x = static_cast<int>(box.left) + 12; x < static_cast<int>(box.right) - 12; ++x)
      if (Gray(img, x, y) > 200) ++light;
  EXPECT_GT(light, 50);
}

TEST_F(ToastCapture, AThousandMillisecondToastFadesOverItsLastQuarter) {
  const std::wstring text = L"100%";
  Notification::Show(hwnd, text, 1000, Notification::Transient);
  const plat::gfx::RectF box = notifytest::ExpectedToastBox(*ctx, text);
  const int x = static_cast<int>(box.left + 4 * ctx->dpi / 96.0f);
  const int y = static_cast<int>((box.top + box.bottom) / 2);
  struct Case {
    DWORD elapsed;
    double alpha;
  };
  const Case cases[] = {{0, 1.0}, {750, 1.0}, {875, 0.5}, {950, 0.2}};
  for (const Case& c : cases) {
    g_now = 50000 + c.elapsed;
    const testenv::PngImage img = Capture("fade.png");
    ASSERT_FALSE(img.IsNull());
    const double a = 0.85 * c.alpha;
    EXPECT_NEAR(Gray(img, x, y), 255 * (0.1 * a + (1 - a)), 4) << c.elapsed;
  }
  // A toast shorter than 4 ms has no fade at all.
  g_now = 50000;
  Notification::Show(hwnd, text, 3, Notification::Ordinary);
  g_now += 3;
  EXPECT_NEAR(Gray(Capture("short.png"), x, y), 255 * (0.1 * 0.85 + 0.15), 4);
  g_now = 50000 + 1001;
  const testenv::PngImage gone = Capture("gone.png");
  EXPECT_EQ(Gray(gone, x, y), 255);
  EXPECT_TRUE(ctx->notification.toastText.empty());
}

TEST_F(ToastCapture, TheCardShowsAMissingContainerDimmedAndTheSelectionLit) {
  ctx->notification.ShowBoundaryPrompt(hwnd, +1, L"", L"다음 폴더");
  const testenv::PngImage img = Capture("card.png");
  ASSERT_FALSE(img.IsNull());
  const Notification& n = ctx->notification;
  const float s = ctx->dpi / 96.0f;
  auto at = [&](const plat::gfx::RectF& r) {
    return img.Pixel(static_cast<int>(r.left + 3 * s), static_cast<int>((r.top + r.bottom) / 2));
  };
  // Over white: the card, the previous button at 45 % without a name, the selected next one.
  const double card = 0.09 * 0.94 + 0.06, cardBlue = 0.10 * 0.94 + 0.06;
  const double prevA = 0.95 * 0.45;
  EXPECT_NEAR(testenv::Red(img.Pixel(static_cast<int>(n.cardRect.left + 6 * s), static_cast<int>(n.cardRect.top + 40 * s))),
              255 * card, 3);
  EXPECT_NEAR(testenv::Red(at(n.prevButtonRect)), 255 * (0.20 * prevA + card * (1 - prevA)), 3);
  EXPECT_NEAR(testenv::Red(at(n.nextButtonRect)), 255 * (0.24 * 0.98 + card * 0.02), 3);
  EXPECT_NEAR(testenv::Blue(at(n.nextButtonRect)), 255 * (0.78 * 0.98 + cardBlue * 0.02), 3);
  // Right-aligned at the last entry.
  EXPECT_FLOAT_EQ(n.cardRect.right, img.width - 24 * s);
}

TEST_F(ToastCapture, TheMiniTitleSitsAtTheTopLeftInFullScreen) {
  // The title bar floats (and stays hidden) so that the corner shows only the canvas.
  ctx->settings.values.TitleBarPinned = false;
  ctx->notification.ShowMiniTitle(hwnd, L"page 7.jpg [7/9]");
  const float s = ctx->dpi / 96.0f;
  const int x = static_cast<int>(14 * s), y = static_cast<int>(14 * s);
  EXPECT_EQ(Gray(Capture("windowed.png"), x, y), 255);  // shown only in full screen
  ctx->window.fullscreen = true;
  const testenv::PngImage img = Capture("mini.png");
  ctx->window.fullscreen = false;
  ASSERT_FALSE(img.IsNull());
  EXPECT_NEAR(Gray(img, x, y), 255 * (0.1 * 0.85 + 0.15), 4);
  EXPECT_EQ(Gray(img, static_cast<int>(12 * s) - 2, y), 255);
  EXPECT_EQ(Gray(img, x, static_cast<int>(12 * s) - 2), 255);
  // Fading over its last half second.
  g_now += 2250;
  ctx->window.fullscreen = true;
  const testenv::PngImage fading = Capture("mini-fade.png");
  ctx->window.fullscreen = false;
  EXPECT_NEAR(Gray(fading, x, y), 255 * (0.1 * 0.425 + 0.575), 4);
}

}  // namespace
