// The window sized to the picture: the size rule on its own (title band, smallest window,
// work-area cap), then through the real window for a small and a large picture, the same
// picture again, a rotated view, a maximised window, and the arranged test.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/commands/window/window_shape_fixture.h"
#include "viewer/commands/window_fit_state.h"

namespace {

using shapetest::Pump;
using shapetest::SameRect;

TEST(FitSize, TitleBandMinimumAndWorkAreaCap) {
  struct Row {
    float w, h, top, bottom;
    int workW, workH;
    int expectW, expectH;
    float expectScale;
  };
  const float band = 96.0f * 58.0f / 144.0f;  // 38.67 at 96 DPI
  const Row rows[] = {
      {400, 300, band, 0, 1920, 1040, 400, 339, 1.0f},      // ceil(300 + 38.67 - 0.01)
      {400, 300, 0, 0, 1920, 1040, 400, 300, 1.0f},         // whole sizes do not grow by one
      {100, 80, band, 0, 1920, 1040, 320, 240, 1.0f},       // never below the smallest window
      {6000, 4000, band, 0, 1920, 1040, 1502, 1040, 1001.0f / 4000.0f},  // height-bound
      {6000, 1000, 0, 88, 1920, 1040, 1920, 408, 0.32f},    // width-bound, strip below
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
    commands::FitGeometry g;
    g.displayW = r.w, g.displayH = r.h, g.topInset = r.top, g.bottomInset = r.bottom;
    g.workW = r.workW, g.workH = r.workH, g.minW = 320, g.minH = 240;
    const commands::FitResult fit = commands::ComputeFitSize(g, nullptr);
    EXPECT_EQ(fit.width, r.expectW);
    EXPECT_EQ(fit.height, r.expectH);
    EXPECT_NEAR(fit.scale, r.expectScale, 1e-5);
    EXPECT_LE(fit.width, r.workW);
    EXPECT_LE(fit.height, r.workH);
  }
}

TEST(FitSize, VerticalStripReserveIsAskedForTheScaledWidth) {
  commands::FitGeometry g;
  g.displayW = 3000, g.displayH = 1000, g.workW = 1000, g.workH = 1000, g.minW = 320, g.minH = 240;
  g.rightInset = 100;
  float asked = 0;
  const commands::FitResult fit = commands::ComputeFitSize(g, [&](float w) {
    asked = w;
    return 90.0f;
  });
  EXPECT_FLOAT_EQ(fit.scale, 0.3f);  // (1000 - 100) / 3000
  EXPECT_FLOAT_EQ(asked, 900.0f);
  EXPECT_EQ(fit.width, 990);
  EXPECT_EQ(fit.height, 300);
}

TEST(ArrangedTest, NormalStateWithAnotherSizeThanTheRestoreRectangle) {
  struct Row {
    UINT show;
    RECT normal, window;
    bool arranged;
  };
  const Row rows[] = {
      {SW_SHOWNORMAL, {0, 0, 800, 600}, {100, 100, 900, 700}, false},  // moved, same size
      {SW_SHOWNORMAL, {0, 0, 800, 600}, {0, 0, 960, 1040}, true},      // snapped to a half
      {SW_SHOWNORMAL, {0, 0, 800, 600}, {0, 0, 800, 1040}, true},      // height only
      {SW_SHOWMAXIMIZED, {0, 0, 800, 600}, {0, 0, 1920, 1040}, false},
      {SW_SHOWMINIMIZED, {0, 0, 800, 600}, {0, 0, 160, 28}, false},
  };
  for (const Row& r : rows) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    wp.showCmd = r.show;
    wp.rcNormalPosition = r.normal;
    EXPECT_EQ(commands::PlacementLooksArranged(wp, r.window), r.arranged);
  }
}

class FitWindow : public shapetest::ShapeTest {
 protected:
  void SetUp() override {
    shapetest::ShapeTest::SetUp();
    if (HasFatalFailure()) return;
    ctx->settings.values.TitleBarPinned = true;
  }
  int Band() { return static_cast<int>(std::ceil(ctx->dpi * 58.0f / 144.0f)); }
  // The window centred in the work area with that size.
  RECT Centred(int w, int h) {
    const int x = work.left + (work.right - work.left - w) / 2;
    const int y = work.top + (work.bottom - work.top - h) / 2;
    return RECT{x, y, x + w, y + h};
  }
};

TEST_F(FitWindow, SmallPictureGetsItsOwnSizePlusTheTitleBand) {
  Place(10, 10, 700, 500);
  OpenPicture(400, 300);
  ASSERT_EQ(ctx->dpi, 96);
  enginetest::LogCapture log;
  EXPECT_TRUE(commands::FitWindowToPicture(*ctx, true));
  EXPECT_TRUE(SameRect(Rect(), Centred(400, 339))) << Width() << "x" << Height();
  // Published again unchanged: the unforced fit leaves the window alone; the command forces it.
  SetWindowPos(hwnd, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_FALSE(commands::FitWindowToPicture(*ctx, false));
  EXPECT_EQ(Width(), 640);
  EXPECT_TRUE(commands::FitWindowToPicture(*ctx, true));
  EXPECT_EQ(Width(), 400);
  // The log is read once, at the end.
  EXPECT_TRUE(log.Has("fit force=1 doc=400x300 disp=400x300 top=39 scale=1.0000 win=400x339 act=resize"));
  EXPECT_TRUE(log.Has("skip same-doc idx=0 400x300"));
}

TEST_F(FitWindow, AnotherSpellingOfThePathIsAnotherPicture) {
  Place(10, 10, 700, 500);
  const std::wstring path = OpenPicture(400, 300, "pic.jpg");
  // The same size under a name that differs only in case: a different file here.
  std::wstring other = path;
  other.replace(other.size() - 7, 3, L"PIC");
  commands::AutoFitState(*ctx).lastFittedPath = other;
  ctx->windowShape.fittedSourceW = 400;
  ctx->windowShape.fittedSourceH = 300;
  enginetest::LogCapture log;
  EXPECT_TRUE(commands::FitWindowToPicture(*ctx, false));
  EXPECT_EQ(Width(), 400);
  EXPECT_FALSE(log.Has("skip same-doc"));
}

TEST_F(FitWindow, LargePictureIsScaledIntoTheWorkArea) {
  OpenPicture(3000, 2000);
  const int workW = work.right - work.left, workH = work.bottom - work.top;
  EXPECT_TRUE(commands::FitWindowToPicture(*ctx, true));
  const double scale = std::min(static_cast<double>(workH - Band()) / 2000.0, workW / 3000.0);
  const int w = std::max(320, static_cast<int>(std::ceil(3000 * scale - 0.01)));
  const int h = static_cast<int>(std::ceil(2000 * scale + ctx->dpi * 58.0 / 144.0 - 0.01));
  EXPECT_TRUE(SameRect(Rect(), Centred(std::min(w, workW), std::min(h, workH)))) << Width() << "x" << Height();
  EXPECT_LE(Width(), workW);
  EXPECT_LE(Height(), workH);
}

TEST_F(FitWindow, RotatedViewSwapsTheSides) {
  OpenPicture(400, 300);
  ctx->viewport.SetRotation(90);
  EXPECT_TRUE(commands::FitWindowToPicture(*ctx, true));
  EXPECT_EQ(Width(), 320);  // 300 wide, raised to the smallest window
  EXPECT_EQ(Height(), 400 + Band());
}

TEST_F(FitWindow, MaximisedWindowIsRestoredToTheFittedSize) {
  OpenPicture(400, 300);
  ShowWindow(hwnd, SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(hwnd));
  enginetest::LogCapture log;
  EXPECT_TRUE(commands::FitWindowToPicture(*ctx, false));
  EXPECT_TRUE(log.Has("act=unmax"));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_FALSE(ctx->window.wasMaximized);
  EXPECT_TRUE(SameRect(Rect(), Centred(400, 339))) << Width() << "x" << Height();
}

TEST_F(FitWindow, NothingToFitLeavesTheWindow) {
  Place(20, 20, 640, 480);
  EXPECT_FALSE(commands::FitWindowToPicture(*ctx, true));  // no picture yet
  OpenPicture(400, 300);
  ctx->window.fullscreen = true;
  EXPECT_FALSE(commands::FitWindowToPicture(*ctx, true));
  ctx->window.fullscreen = false;
  ctx->opening.errorPagePath = L"/gone.jpg";
  EXPECT_FALSE(commands::FitWindowToPicture(*ctx, true));
  ctx->opening.errorPagePath.clear();
  EXPECT_EQ(Width(), 640);
  // Already the fitted size: "same", nothing moves.
  Place(20, 20, 400, 339);
  enginetest::LogCapture log;
  EXPECT_FALSE(commands::FitWindowToPicture(*ctx, false));
  EXPECT_TRUE(log.Has("act=same"));
  EXPECT_TRUE(SameRect(Rect(), RECT{20, 20, 420, 359}));
}

}  // namespace
