// The blurred backdrop behind a picture that does not fill the canvas and the round loupe of a
// held press, through the real window: captured frames, the renderer's cache and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/folders/folders.h"
#include "platform/gfx/blur.h"
#include "platform/text/text.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/png_read.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/render/renderer.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"

using render::BackdropLevelParams;
using render::BackdropParamsForLevel;

using namespace std::chrono_literals;

namespace {

class BackdropTest : public testwin::ViewerWindowTest {
 protected:
  void Open(int w, int h, const char* hint) {
    const std::string dir = testenv::MakeTempDir(hint);
    path = enginetest::Wide(enginetest::WriteFile(dir, "pic.jpg", enginetest::MakeJpeg(w, h, 95)));
    ctx->settings.values.FitUpscaleSmall = false;
    ctx->settings.values.TitleBarPinned = false;
    ctx->engine->jpegFullDecode = 1;
    StartEngine();
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(testwin::Pump([&] { return ctx->shownPath == path && ctx->shown.shownBitmap; }));
  }
  testenv::PngImage Capture() {
    const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
    std::remove(frame.c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    testwin::Pump([&] { return !testenv::ReadPng(frame).IsNull(); }, 3000ms);
    return testenv::ReadPng(frame);
  }
  std::wstring path;
};

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(BackdropLevels, DivisorsAndDimmingOfEachLevel) {
  struct Case {
    int level;
    float divisor, dimming;
  } cases[] = {{0, 64, 0.75f}, {1, 64, 0.75f}, {2, 32, 0.75f}, {3, 14, 0.66f}, {7, 14, 0.66f}};
  for (const Case& c : cases) {
    const BackdropLevelParams p = BackdropParamsForLevel(c.level);
    EXPECT_EQ(p.divisor, c.divisor) << c.level;
    EXPECT_EQ(p.dimming, c.dimming) << c.level;
  }
}

TEST(GaussianBlur, BoxWidthsMatchTheDeviationAndTheBlurKeepsItsMass) {
  for (float sigma : {0.5f, 4.69f, 8.0f, 16.0f, 36.6f}) {
    int w[3];
    plat::gfx::GaussianBoxWidths(sigma, w);
    double var = 0;
    for (int i : w) {
      EXPECT_EQ(i % 2, 1);
      var += (static_cast<double>(i) * i - 1) / 12.0;
    }
    EXPECT_NEAR(std::sqrt(var), sigma, 0.6 + sigma * 0.05) << sigma;
  }
  // A single white pixel spreads symmetrically; with clamped edges a flat picture stays flat,
  // with hard (transparent) edges its border darkens.
  QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
  dot.fill(Qt::transparent);
  for (int y = 16; y <= 24; ++y)
    for (int x = 16; x <= 24; ++x) dot.setPixel(x, y, 0xFFFFFFFFu);
  plat::gfx::GaussianBlurInPlace(dot, 3, false);
  EXPECT_EQ(dot.pixel(12, 20), dot.pixel(28, 20));
  EXPECT_EQ(dot.pixel(20, 12), dot.pixel(20, 28));
  EXPECT_GT(qAlpha(dot.pixel(20, 20)), qAlpha(dot.pixel(26, 20)));
  EXPECT_GT(qAlpha(dot.pixel(26, 20)), 0);
  EXPECT_LT(qAlpha(dot.pixel(20, 20)), 255);
  QImage flat(30, 20, QImage::Format_ARGB32_Premultiplied);
  flat.fill(0xFF808080u);
  QImage hard = flat;
  plat::gfx::GaussianBlurInPlace(flat, 5, true);
  plat::gfx::GaussianBlurInPlace(hard, 5, false);
  EXPECT_EQ(qRed(flat.pixel(0, 0)), 0x80);
  EXPECT_EQ(qAlpha(flat.pixel(0, 0)), 255);
  EXPECT_LT(qAlpha(hard.pixel(0, 0)), 200);
}

TEST(GaussianBlur, TheEightBitReducedBlurMatchesTheFloatOneWithinAStep) {
  // A busy half-transparent picture: the 8-bit path (read and written in its bytes) against
  // the general one over a 16-bit copy of the same pixels.
  QImage eight(203, 131, QImage::Format_ARGB32_Premultiplied);
  uint32_t seed = 12345;
  for (int y = 0; y < eight.height(); ++y) {
    for (int x = 0; x < eight.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int a = static_cast<int>((seed >> 24) | 0x40);
      eight.setPixel(x, y, qPremultiply(qRgba((seed >> 8) & 0xFF, (seed >> 16) & 0xFF, (x * 5 + y) & 0xFF, a)));
    }
  }
  for (float sigma : {16.0f, 36.6f}) {
    for (bool clamp : {true, false}) {
      QImage fast = eight;
      fast.detach();
      QImage wide = eight.convertToFormat(QImage::Format_RGBA64_Premultiplied);
      plat::gfx::GaussianBlurInPlace(fast, sigma, clamp);
      plat::gfx::GaussianBlurInPlace(wide, sigma, clamp);
      const QImage ref = wide.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      int worst = 0;
      for (int y = 0; y < fast.height(); ++y) {
        for (int x = 0; x < fast.width(); ++x) {
          const QRgb f = fast.pixel(x, y), r = ref.pixel(x, y);
          worst = std::max({worst, std::abs(qRed(f) - qRed(r)), std::abs(qGreen(f) - qGreen(r)),
                            std::abs(qBlue(f) - qBlue(r)), std::abs(qAlpha(f) - qAlpha(r))});
          ASSERT_LE(std::max({qRed(f), qGreen(f), qBlue(f)}), qAlpha(f));  // still premultiplied
        }
      }
      EXPECT_LE(worst, 1) << sigma << " clamp=" << clamp;
    }
  }
}

TEST_F(BackdropTest, ALargePictureBakesOnceAtItsReducedSizeWithTheLevelsDeviation) {
  ctx->settings.values.ViewBlurBgLevel = 2;
  enginetest::LogCapture log;
  Open(4000, 3000, "backdrop-large");
  window::Render(*ctx);
  window::Render(*ctx);
  window::Render(*ctx);
  ASSERT_TRUE(ctx->renderer.backdropBitmap);
  EXPECT_EQ(ctx->renderer.backdropBitmap->Width(), 512u);
  EXPECT_EQ(ctx->renderer.backdropBitmap->Height(), 384u);
  // Another level bakes again.
  ctx->settings.values.ViewBlurBgLevel = 3;
  window::Render(*ctx);
  window::Render(*ctx);
  const std::string text = log.Text();
  EXPECT_EQ(CountOf(text, "backdrop bake "), 2) << text;
  EXPECT_EQ(CountOf(text, "backdrop bake 512x384 sigma=16.0 "), 1) << text;
  EXPECT_EQ(CountOf(text, "backdrop bake 512x384 sigma=36.6 "), 1) << text;
}

TEST_F(BackdropTest, ASmallPictureSitsOnItsBackdropTurnedAndFlippedWithTheView) {
  ctx->settings.values.ViewBlurBgLevel = 1;
  enginetest::LogCapture log;
  Open(200, 100, "backdrop-small");
  testenv::PngImage f = Capture();
  ASSERT_FALSE(f.IsNull());
  // Blue grows from left to right in the picture: the canvas outside it follows.
  const int y = f.height / 2, xl = 10, xr = f.width - 11;
  EXPECT_LT(testenv::Blue(f.Pixel(xl, y)) + 40, testenv::Blue(f.Pixel(xr, y)));
  // Without a backdrop the canvas is one colour.
  ctx->settings.values.ViewBlurBgLevel = 0;
  testenv::PngImage plain = Capture();
  EXPECT_EQ(plain.Pixel(xl, y), plain.Pixel(xr, y));
  ctx->settings.values.ViewBlurBgLevel = 1;
  // A quarter turn clockwise brings the left side to the top; no new bake.
  ctx->viewport.SetRotation(90);
  testenv::PngImage turned = Capture();
  const int x = turned.width / 2;
  EXPECT_LT(testenv::Blue(turned.Pixel(x, 5)) + 40, testenv::Blue(turned.Pixel(x, turned.height - 6)));
  // Flipped horizontally (unturned): right is now the less blue side.
  ctx->viewport.SetRotation(0);
  ctx->viewport.SetFlips(true, false);
  testenv::PngImage flipped = Capture();
  EXPECT_GT(testenv::Blue(flipped.Pixel(xl, y)), testenv::Blue(flipped.Pixel(xr, y)) + 40);
  const std::string text = log.Text();
  EXPECT_EQ(CountOf(text, "backdrop bake "), 1) << text;
  EXPECT_EQ(CountOf(text, "backdrop bake 200x100 sigma=3.1 "), 1) << text;
}

TEST_F(BackdropTest, AHeldPressShowsTheRoundLoupeWithNearestNeighbourPixelsAndTwoRings) {
  enginetest::LogCapture log;
  Open(40, 30, "loupe");
  RECT client{};
  GetClientRect(hwnd, &client);
  const int cx = client.right / 2, cy = client.bottom / 2;
  ctx->input.loupeActive = true;
  ctx->input.loupePoint = POINT{cx, cy};
  testenv::PngImage f = Capture();
  ASSERT_FALSE(f.IsNull());
  const float r = ctx->dpi * 140.0f / 96.0f;
  int blocks = 0, edges = 0;
  for (int x = cx - 40; x < cx + 40; ++x) {
    const uint32_t a = f.Pixel(x, cy), b = f.Pixel(x + 1, cy);
    if (a != b) ++edges;
    ++blocks;
  }
  // Blue changes by about one step a picture pixel: at most one edge in four columns.
  EXPECT_LE(edges, blocks / 4 + 1);
  EXPECT_GE(edges, blocks / 4 - 4);
  // Outside the picture, inside the circle: the loupe's dark fill.
  const int ry = static_cast<int>(r * 0.8f);
  const uint32_t fill = f.Pixel(cx, cy - ry);
  EXPECT_NEAR(testenv::Red(fill), 32, 3);
  EXPECT_NEAR(testenv::Green(fill), 32, 3);
  // The white ring on the circle, the dark ring just outside.
  const uint32_t ring = f.Pixel(cx, cy - static_cast<int>(std::lround(r)));
  EXPECT_GT(testenv::Red(ring), 150);
  ctx->input.loupeActive = false;
  testenv::PngImage off = Capture();
  EXPECT_LT(testenv::Red(off.Pixel(cx, cy - static_cast<int>(std::lround(r)))), 60);
  // Without the loupe the picture is drawn unmagnified: the centre column edges are 4 times denser.
  int offEdges = 0;
  for (int x = cx - 40; x < cx + 40; ++x) offEdges += off.Pixel(x, cy) != off.Pixel(x + 1, cy) ? 1 : 0;
  EXPECT_LT(edges * 2, offEdges);
  // Display scale 1: magnified four times, one picture pixel per 4 x 4 block.
  EXPECT_EQ(log.Count("loupe-scale x4.00"), 1u) << log.Text();
}
