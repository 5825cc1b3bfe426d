// The pre-scale's first step on a large reduction: whole f x g blocks averaged before the
// windowed kernel. For 8-bit pictures it sums in whole numbers; its result must be what the
// float sums of the same blocks give, clamped and rounded as every stored row is.
#include "platform/gfx/resample.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using plat::gfx::AxisMap;
using plat::gfx::ResampleKernel;

// Premultiplied pixels with every alpha, transparent ones among them.
QImage Picture(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  uint32_t seed = 4242;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t a = (seed >> 24) < 40 ? 0 : (seed >> 24);
      const uint32_t r = ((seed >> 8) & 0xFF) * a / 255, g = ((seed >> 16) & 0xFF) * a / 255,
                     b = (seed & 0xFF) * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return img;
}

// The f x g block average of the whole blocks of `src` in floats, stored as an 8-bit row is:
// the alpha clamped to 0..255, each colour to 0..alpha, then rounded half up.
QImage FloatBlockAverage(const QImage& src, int f, int g) {
  const int w = src.width() / f, h = src.height() / g;
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const float norm = 1.0f / static_cast<float>(f * g);
  for (int oy = 0; oy < h; ++oy) {
    uint8_t* o = out.scanLine(oy);
    for (int ox = 0; ox < w; ++ox) {
      float sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < g; ++k) {
        const uint8_t* p = src.constScanLine(oy * g + k) + static_cast<size_t>(ox) * f * 4;
        for (int j = 0; j < f * 4; ++j) sum[j % 4] += p[j];
      }
      const float a = std::clamp(sum[3] * norm, 0.0f, 255.0f);
      for (int c = 0; c < 3; ++c) o[ox * 4 + c] = static_cast<uint8_t>(std::clamp(sum[c] * norm, 0.0f, a) + 0.5f);
      o[ox * 4 + 3] = static_cast<uint8_t>(a + 0.5f);
    }
  }
  return out;
}

bool SameBits(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width()) * 4) != 0) return false;
  return true;
}

TEST(Resample, ABlockReducedEightBitPictureScalesAsItsFloatBlockAverageDoes) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  };
  // Reductions by 2 x 2, 3 x 2, 2 x 5, 16 x 16 (the largest blocks summed in 16 bits) and
  // 17 x 16 (past them), on sizes that leave a part block at the right and bottom.
  const Case cases[] = {{2250, 1500, 800, 534},
                        {901, 603, 300, 250},
                        {401, 1003, 180, 200},
                        {1601, 1602, 100, 100},
                        {1717, 1602, 100, 100}};
  for (const Case& c : cases) {
    const QImage src = Picture(c.srcW, c.srcH);
    const double sx = static_cast<double>(c.srcW) / c.dstW, sy = static_cast<double>(c.srcH) / c.dstH;
    const int f = static_cast<int>(sx), g = static_cast<int>(sy);
    ASSERT_GE(f, 2);
    const QImage scaled = plat::gfx::Resample(src, {sx / 2, sx, c.dstW, 0, c.srcW}, {sy / 2, sy, c.dstH, 0, c.srcH},
                                              ResampleKernel::HighQuality);
    // The same output from the averaged blocks, where no further block step applies.
    const QImage blocks = FloatBlockAverage(src, f, g);
    const AxisMap mx{sx / 2 / f, sx / f, c.dstW, 0, blocks.width()}, my{sy / 2 / g, sy / g, c.dstH, 0, blocks.height()};
    const QImage expected = plat::gfx::Resample(blocks, mx, my, ResampleKernel::HighQuality);
    EXPECT_TRUE(SameBits(scaled, expected)) << c.srcW << "x" << c.srcH << " -> " << c.dstW << "x" << c.dstH;
  }
}

}  // namespace
