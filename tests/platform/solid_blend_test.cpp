// Source-over of one premultiplied colour on a row gives the bytes the painter's solid fill
// gives, for every alpha, on rows long and short enough for each width of step and its tail.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/span_blend.h"
#include "tests/support/qt_app.h"

namespace {

// Destination pixels that differ everywhere, some part transparent, some fully.
QImage Under(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int a = (x * 53 + y * 17) % 256;
      img.setPixel(x, y, qPremultiply(qRgba((x * 37 + y) % 256, (y * 29 + x * 3) % 256, (x * y) % 256, a)));
    }
  return img;
}

}  // namespace

TEST(SolidBlend, ARowTakesThePaintersSolidFillBytesForEveryAlpha) {
  testenv::EnsureQtApp();
  const int widths[] = {1, 3, 4, 7, 8, 9, 17, 61};
  for (int alpha = 0; alpha < 256; ++alpha) {
    const QColor colour(alpha * 7 % 256, 255 - alpha, alpha * 3 % 256, alpha);
    // The colour as the painter blends it: its fill over nothing.
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(0);
    {
      QPainter p(&one);
      p.fillRect(QRect(0, 0, 1, 1), colour);
    }
    const uint32_t src = reinterpret_cast<const uint32_t*>(one.constScanLine(0))[0];
    for (const int w : widths) {
      QImage want = Under(w, 4);
      QImage got = want.copy();
      {
        QPainter p(&want);
        p.fillRect(want.rect(), colour);
      }
      for (int y = 0; y < got.height(); ++y) plat::gfx::BlendSolidRow(reinterpret_cast<uint32_t*>(got.scanLine(y)), w, src);
      ASSERT_EQ(std::memcmp(want.constBits(), got.constBits(), static_cast<size_t>(want.sizeInBytes())), 0)
          << "alpha " << alpha << " width " << w;
    }
  }
}

// A row is opaque only when every pixel is: one pixel of alpha 254 anywhere, in a step or in
// the tail, makes it not.
TEST(SolidBlend, ARowIsOpaqueOnlyWhenEveryPixelIs) {
  for (int n = 1; n <= 40; ++n) {
    std::vector<uint32_t> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) row[static_cast<size_t>(i)] = 0xff000000u | static_cast<uint32_t>(i * 0x010203);
    EXPECT_TRUE(plat::gfx::AllOpaque(row.data(), n)) << n;
    for (int at = 0; at < n; ++at) {
      std::vector<uint32_t> one = row;
      one[static_cast<size_t>(at)] = 0xfe7f7f7fu;
      EXPECT_FALSE(plat::gfx::AllOpaque(one.data(), n)) << n << " at " << at;
    }
  }
  EXPECT_TRUE(plat::gfx::AllOpaque(nullptr, 0));
}

// A fill writes its value to exactly the pixels asked for.
TEST(SolidBlend, AFillWritesItsPixelsAndNoOthers) {
  for (int n = 0; n <= 40; ++n) {
    std::vector<uint32_t> row(static_cast<size_t>(n) + 2, 0x12345678u);
    plat::gfx::FillRow(row.data() + 1, n, 0x80402010u);
    EXPECT_EQ(row.front(), 0x12345678u);
    EXPECT_EQ(row.back(), 0x12345678u);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(row[static_cast<size_t>(i)], 0x80402010u) << n << " at " << i;
  }
}
