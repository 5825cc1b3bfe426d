// GDI+ over QPainter: bitmaps over the caller's memory, GDI+'s pixel centres, transforms and
// their saved states, caps, fonts by name and strings measured as they are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdiplus/gdiplus.h"
#include "tests/support/qt_app.h"

namespace {

using namespace Gdiplus;

// Draws through GDI+ calls into a plain byte buffer and reads single pixels back from it. Each
// test wraps the same buffer in a Bitmap, draws on it through a Graphics, and then looks at the
// bytes with At. The buffer belongs to the fixture, so it outlives the bitmaps made over it. It
// starts as zeros, which is transparent in the premultiplied format, so a pixel that reads 0 has
// not been painted.
class GdiplusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    pixels_.assign(static_cast<std::size_t>(kStride) * kH, 0);
  }
  // Rows are kStride bytes apart, not 4 * kW, so (2, 3) lies at 3 * 176 + 8 = 536. The four bytes
  // read as 0xAARRGGBB on a little-endian machine.
  std::uint32_t At(int x, int y) const {
    std::uint32_t v;
    std::memcpy(&v, &pixels_[static_cast<std::size_t>(y) * kStride + 4 * x], 4);
    return v;
  }
  // A row is 160 bytes of pixels and 16 of padding, which shows up any drawing that takes rows to
  // be packed.
  static constexpr int kW = 40, kH = 30, kStride = 4 * kW + 16;
  std::vector<BYTE> pixels_;
};

TEST_F(GdiplusTest, ABitmapDrawsIntoTheCallersMemoryWithPixelCentresOnIntegers) {
  Bitmap bitmap(kW, kH, kStride, PixelFormat32bppPARGB, pixels_.data());
  ASSERT_EQ(bitmap.GetLastStatus(), Ok);
  Graphics g(&bitmap);
  ASSERT_EQ(g.GetLastStatus(), Ok);
  const SolidBrush red(Color(255, 255, 0, 0));
  // Pixel (2, 3) is the square centred on (2, 3): a fill from 1.5 to 3.5 covers 2 and 3 whole.
  g.FillRectangle(&red, 1.5f, 2.5f, 2, 2);
  g.Flush();
  EXPECT_EQ(At(2, 3), 0xFFFF0000u);
  EXPECT_EQ(At(3, 4), 0xFFFF0000u);
  EXPECT_EQ(At(1, 3), 0u);
  EXPECT_EQ(At(4, 4), 0u);
  // The padding after each row stays untouched.
  EXPECT_EQ(pixels_[4 * kW], 0);
  // A stride of 8 cannot hold a row of 40 pixels, which needs 160 bytes, so the bitmap is refused
  // and a Graphics made over it fails too.
  Bitmap bad(kW, kH, 8, PixelFormat32bppPARGB, pixels_.data());
  EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
  Graphics none(&bad);
  EXPECT_NE(none.GetLastStatus(), Ok);
}

TEST_F(GdiplusTest, TransformsComposeAsGdiplusAndSavedStatesComeBack) {
  Bitmap bitmap(kW, kH, kStride, PixelFormat32bppPARGB, pixels_.data());
  Graphics g(&bitmap);
  const SolidBrush blue(Color(255, 0, 0, 255));
  // Saved while the transform is still the identity, so after Restore the second fill lands at
  // (30, 20) just as written.
  const GraphicsState s = g.Save();
  // Prepended: the rotation about (10, 10) applies to the point first.
  g.TranslateTransform(10, 10);
  g.RotateTransform(90);
  // The last call acts first: (15, 10) moves to (5, 0), turns to (0, 5), and moves back to (10,
  // 15). Appending instead of prepending would put the square elsewhere.
  g.TranslateTransform(-10, -10);
  g.FillRectangle(&blue, 14.5f, 9.5f, 1, 1);  // (15, 10) turned a quarter about (10, 10) is (10, 15)
  EXPECT_EQ(g.Restore(s), Ok);
  g.FillRectangle(&blue, 29.5f, 19.5f, 1, 1);
  EXPECT_EQ(At(10, 15), 0xFF0000FFu);
  EXPECT_EQ(At(15, 10), 0u);
  EXPECT_EQ(At(30, 20), 0xFF0000FFu);
  EXPECT_EQ(g.GetLastStatus(), Ok);
  // A failed call returns its status and also leaves it for GetLastStatus, which is why Ok is
  // checked just before.
  EXPECT_EQ(g.RotateTransform(std::nanf("")), InvalidParameter);
  EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
  EXPECT_EQ(g.Restore(99), InvalidParameter);
}

TEST_F(GdiplusTest, ARoundStartCapWithAFlatEndRoundsOnlyTheStart) {
  Bitmap bitmap(kW, kH, kStride, PixelFormat32bppPARGB, pixels_.data());
  Graphics g(&bitmap);
  Pen pen(Color(255, 0, 255, 0), 8);
  // A width of 8 gives a cap of radius 4, so the start reaches back to x = 6 and covers 7. A round
  // end would reach 34 and cover 33, which must stay empty.
  pen.SetStartCap(LineCapRound);
  g.DrawLine(&pen, 10, 15, 30, 15);
  EXPECT_EQ(At(7, 15), 0xFF00FF00u);   // within the start's cap
  EXPECT_EQ(At(33, 15), 0u);           // no cap at the end
  EXPECT_EQ(At(29, 15), 0xFF00FF00u);
}

TEST_F(GdiplusTest, FontsByNameAndStringsMeasuredAsDrawn) {
  EXPECT_TRUE(FontFamily(L"Segoe UI").IsAvailable());
  EXPECT_TRUE(FontFamily(L"").IsAvailable());
  EXPECT_EQ(FontFamily(L"No Such Family 9f3a").GetLastStatus(), FontFamilyNotFound);
  const Font missing(L"No Such Family 9f3a", 12, FontStyleRegular, UnitPixel);
  EXPECT_NE(missing.GetLastStatus(), Ok);
  const Font font(FontFamily::GenericSansSerif(), 14, FontStyleBold, UnitPixel);
  ASSERT_EQ(font.GetLastStatus(), Ok);
  Bitmap bitmap(kW, kH, kStride, PixelFormat32bppPARGB, pixels_.data());
  Graphics g(&bitmap);
  StringFormat format(StringFormatFlagsNoWrap | StringFormatFlagsNoClip);
  RectF one, two;
  // The length of -1 means the text ends at its terminator. With wrapping and clipping off, the
  // empty layout rectangle does not limit the measured size.
  ASSERT_EQ(g.MeasureString(L"ab", -1, &font, RectF(0, 0, 0, 0), &format, &one), Ok);
  ASSERT_EQ(g.MeasureString(L"ab\nab", -1, &font, RectF(0, 0, 0, 0), &format, &two), Ok);
  EXPECT_GT(one.Width, 5);
  // The width is that of the widest line, and both lines are the same, so only the height grows.
  EXPECT_EQ(two.Width, one.Width);
  EXPECT_NEAR(two.Height, 2 * one.Height, 0.5);
  EXPECT_NEAR(font.GetHeight(&g), one.Height, 0.5);
  const SolidBrush ink(Color(255, 255, 255, 255));
  ASSERT_EQ(g.DrawString(L"ab", -1, &font, RectF(2, 2, 0, 0), &format, &ink), Ok);
  int inside = 0, outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (At(x, y) == 0) continue;
      // The text is drawn at (2, 2), so its box ends at 2 + Width and 2 + Height. One pixel more
      // is allowed on every side for smoothed edges.
      const bool in = x >= 1 && x <= 3 + one.Width && y >= 1 && y <= 3 + one.Height;
      (in ? inside : outside)++;
    }
  // Without this check, drawing nothing at all would also leave no ink outside the box.
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
}

}  // namespace
