// Orientation baking, the box and four-sample reductions and the Lanczos reduction.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "core/decode/image_ops.h"

using namespace vrellcore;

namespace {

// Pixel (x, y) holds {x, y, 7, 255}.
ImageData Grid(uint32_t w, uint32_t h, uint32_t strideExtra = 0) {
  // strideExtra adds unused bytes at the end of each row, so code that takes rows to be packed
  // reads wrong pixels. Coordinates above 255 wrap in the stored bytes.
  ImageData im;
  im.width = w;
  im.height = h;
  im.stride = w * 4 + strideExtra;
  im.pixels = AllocatePixels(static_cast<uint64_t>(im.stride) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = im.pixels.get() + y * im.stride + x * 4;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  return im;
}

// A stride of zero is read as packed rows of width x 4 bytes.
const uint8_t* Px(const ImageData& im, uint32_t x, uint32_t y) {
  return im.pixels.get() + y * (im.stride ? im.stride : im.width * 4) + x * 4;
}

}  // namespace

TEST(ApplyOrientation, EachOrientationTakesTheTablesSourcePixel) {
  // o is the orientation, w and h the size expected afterwards. Orientations 5 to 8 swap the axes,
  // so the 4 x 2 source becomes 2 x 4.
  struct Case {
    uint32_t o;
    uint32_t w, h;
    // Source pixel of destination (x, y) for W = 4, H = 2.
    uint32_t (*sx)(uint32_t, uint32_t);
    uint32_t (*sy)(uint32_t, uint32_t);
  };
  const Case cases[] = {
      {2, 4, 2, [](uint32_t x, uint32_t) { return 3 - x; }, [](uint32_t, uint32_t y) { return y; }},
      {3, 4, 2, [](uint32_t x, uint32_t) { return 3 - x; }, [](uint32_t, uint32_t y) { return 1 - y; }},
      {4, 4, 2, [](uint32_t x, uint32_t) { return x; }, [](uint32_t, uint32_t y) { return 1 - y; }},
      {5, 2, 4, [](uint32_t, uint32_t y) { return y; }, [](uint32_t x, uint32_t) { return x; }},
      {6, 2, 4, [](uint32_t, uint32_t y) { return y; }, [](uint32_t x, uint32_t) { return 1 - x; }},
      {7, 2, 4, [](uint32_t, uint32_t y) { return 3 - y; }, [](uint32_t x, uint32_t) { return 1 - x; }},
      {8, 2, 4, [](uint32_t, uint32_t y) { return 3 - y; }, [](uint32_t x, uint32_t) { return x; }},
  };
  for (const Case& c : cases) {
    // Rows of 24 bytes for 16 bytes of pixels; the result has to come out packed.
    ImageData im = Grid(4, 2, 8);
    im.srcWidth = 400;
    im.srcHeight = 200;
    im.orientation = c.o;
    const auto old = im.pixels;
    im.ApplyOrientation();
    ASSERT_EQ(im.width, c.w) << c.o;
    ASSERT_EQ(im.height, c.h) << c.o;
    EXPECT_EQ(im.stride, c.w * 4);
    EXPECT_EQ(im.orientation, 1u);
    EXPECT_NE(im.pixels, old);  // a new buffer: other holders keep the old pixels
    // The first pixel still holds x = 0. Mirroring in place for orientation 2 would have put 3
    // here.
    EXPECT_EQ(old.get()[0], 0);
    // The recorded source size turns with the picture, so 400 x 200 becomes 200 x 400 for
    // orientations 5 to 8.
    EXPECT_EQ(im.srcWidth, c.o >= 5 ? 200u : 400u) << c.o;
    for (uint32_t y = 0; y < c.h; ++y)
      for (uint32_t x = 0; x < c.w; ++x) {
        // For orientation 6, destination (0, 0) comes from source (0, 1): the bottom-left corner
        // moves to the top left, a quarter turn clockwise.
        EXPECT_EQ(Px(im, x, y)[0], c.sx(x, y)) << "o=" << c.o << " at " << x << "," << y;
        EXPECT_EQ(Px(im, x, y)[1], c.sy(x, y)) << "o=" << c.o << " at " << x << "," << y;
      }
  }
}

TEST(ApplyOrientation, OutOfRangeBecomesOneUntouched) {
  // 0 and 9 lie on either side of the valid range 1 to 8, and 1 is already upright; none of them
  // may cost a new buffer.
  for (uint32_t o : {0u, 1u, 9u}) {
    ImageData im = Grid(4, 2);
    im.orientation = o;
    const auto old = im.pixels;
    im.ApplyOrientation();
    EXPECT_EQ(im.orientation, 1u);
    EXPECT_EQ(im.pixels, old);
    EXPECT_EQ(im.width, 4u);
  }
}

TEST(DownscaleToMaxSide, SizesFromTheTable) {
  // The short side is rounded and never falls below 1: 3 x 1000 / 4000 = 0.75 gives 1, and 200 x
  // 256 / 300 = 170.7 gives 171. A limit above the long side leaves the size alone.
  struct Case {
    uint32_t w, h, max, ew, eh;
  } cases[] = {{4000, 3, 1000, 1000, 1}, {4000, 3000, 5000, 4000, 3000}, {300, 200, 256, 256, 171}, {10, 1000, 1, 1, 1}};
  for (const Case& c : cases) {
    ImageData im = Grid(c.w, c.h);
    im.srcWidth = c.w * 2;
    // The reduction neither applies nor clears the orientation, and the source size keeps
    // describing the original picture.
    im.orientation = 6;
    im.DownscaleToMaxSide(c.max);
    EXPECT_EQ(im.width, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(im.height, c.eh) << c.w << "x" << c.h;
    EXPECT_EQ(im.srcWidth, c.w * 2);
    EXPECT_EQ(im.orientation, 6u);
  }
}

TEST(DownscaleToMaxSide, AveragesEachBoxTruncating) {
  ImageData im = Grid(4, 2);
  im.DownscaleToMaxSide(2);  // 2 x 1: boxes of columns 0-1 and 2-3, rows 0-1
  ASSERT_EQ(im.width, 2u);
  ASSERT_EQ(im.height, 1u);
  EXPECT_EQ(Px(im, 0, 0)[0], 0);  // (0 + 1 + 0 + 1) / 4 = 0.5 -> 0
  EXPECT_EQ(Px(im, 1, 0)[0], 2);  // (2 + 3 + 2 + 3) / 4 = 2.5 -> 2
  EXPECT_EQ(Px(im, 1, 0)[2], 7);
}

TEST(DownscaleToMaxSide, BoxesOverSixteenMegapixelsDoNotOverflow) {
  // One box of 5000 x 4000 = 20 M white pixels: 255 x 20 M does not fit in 32 bits.
  ImageData im;
  im.width = 5000;
  im.height = 4000;
  im.stride = im.width * 4;
  im.pixels = AllocatePixels(static_cast<uint64_t>(im.stride) * im.height);
  ASSERT_TRUE(im.pixels);
  std::memset(im.pixels.get(), 255, static_cast<size_t>(im.stride) * im.height);
  // Each channel sums to 5,100,000,000. Wrapped to 32 bits that would be 805,032,704, an average
  // of 40 instead of 255.
  im.DownscaleToMaxSide(1);
  ASSERT_EQ(im.width, 1u);
  ASSERT_EQ(im.height, 1u);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(im.pixels[c], 255) << c;
}

TEST(ResizeToLongSide, EnlargesAndAveragesFourSamples) {
  ImageData src = Grid(100, 50, 12);
  src.orientation = 3;
  src.colorSpace = 2;
  const ImageData big = ResizeToLongSide(src, 2048);
  EXPECT_EQ(big.width, 2048u);
  EXPECT_EQ(big.height, 1024u);
  // Grid does not set the source size, so the result records the dimensions of the picture it was
  // given.
  EXPECT_EQ(big.srcWidth, 100u);
  EXPECT_EQ(big.srcHeight, 50u);
  EXPECT_EQ(big.orientation, 3u);
  EXPECT_EQ(big.colorSpace, 2);
  const ImageData small = ResizeToLongSide(src, 10);  // 10 x 5
  ASSERT_EQ(small.width, 10u);
  // Column 3: c0 = 30, c1 = 31, rows r0 = 10, r1 = 11: (31 + 30 + 31 + 30) >> 2 = 30.
  EXPECT_EQ(Px(small, 3, 1)[0], 30);
  EXPECT_EQ(Px(small, 3, 1)[1], 10);  // (11 + 11 + 10 + 10) >> 2
  EXPECT_FALSE(ResizeToLongSide(ImageData{}, 10).IsValid());
  // The limit is checked against the requested size, not the size of the source.
  EXPECT_FALSE(ResizeToLongSide(src, 100000).IsValid());  // beyond 65536 a side
}

TEST(Lanczos, KernelWindowsAndWeights) {
  LanczosKernel k;
  ASSERT_TRUE(BuildLanczosKernel(200, 100, k));
  // Halving doubles the Lanczos-3 radius from 3 to 6, and a window has 2 x 6 + 1 taps.
  EXPECT_EQ(k.taps, 13u);  // radius 6
  for (uint32_t i = 0; i < 100; ++i) {
    int sum = 0;
    for (uint32_t t = 0; t < k.taps; ++t) sum += k.weights[i * k.taps + t];
    // Weights are fixed point with 16384 as 1.0. An exact sum keeps a flat area at its value; a
    // sum off by a little would shift it.
    EXPECT_EQ(sum, 16384) << i;
    // Each window lies wholly inside the source, so the passes can read its taps without clamping
    // positions.
    EXPECT_LE(k.starts[i] + k.taps, 200u);
  }
  ASSERT_TRUE(BuildLanczosKernel(5, 5, k));
  // Without reduction the radius is 3 and the window 7 taps, more than the 5 source pixels there
  // are.
  EXPECT_EQ(k.taps, 5u);  // min(S, 7)
}

TEST(Lanczos, SameSizeLargerAndUniform) {
  ImageData im = Grid(40, 30);
  const auto old = im.pixels;
  // An unchanged size counts as success and keeps the same buffer; a larger or zero size is
  // refused.
  EXPECT_TRUE(im.DownscaleLanczos(40, 30));
  EXPECT_EQ(im.pixels, old);
  EXPECT_FALSE(im.DownscaleLanczos(41, 30));
  EXPECT_FALSE(im.DownscaleLanczos(0, 30));
  ImageData bad = Grid(40, 30);
  bad.stride = 100;  // below 40 x 4
  EXPECT_FALSE(bad.DownscaleLanczos(20, 15));

  ImageData u;
  u.width = 64;
  u.height = 48;
  u.stride = 256;
  u.pixels = AllocatePixels(256 * 48);
  // Four different channel values also show a swapped channel, which a grey picture would hide.
  for (int i = 0; i < 64 * 48; ++i) std::memcpy(u.pixels.get() + i * 4, "\x50\x80\xB0\xFF", 4);
  ASSERT_TRUE(u.DownscaleLanczos(32, 24));
  EXPECT_EQ(u.width, 32u);
  for (int i = 0; i < 32 * 24; ++i) ASSERT_EQ(std::memcmp(u.pixels.get() + i * 4, "\x50\x80\xB0\xFF", 4), 0) << i;
}

TEST(Lanczos, VectorPassesEqualScalarAndAlphaStaysPremultiplied) {
  // The fixed seed repeats the same pixels on each run, so a mismatch can be reproduced.
  std::mt19937 rng(7);
  // Sizes that are not multiples of a vector width exercise the leftover pixels. 64 to 63 barely
  // reduces, while 300 to 7 needs very long windows.
  for (auto [w, h, tw, th] : {std::array<unsigned, 4>{97, 61, 30, 17}, {64, 64, 63, 21}, {300, 7, 7, 3}}) {
    ImageData a;
    a.width = w;
    a.height = h;
    a.stride = w * 4;
    a.pixels = AllocatePixels(static_cast<uint64_t>(w) * h * 4);
    for (uint32_t i = 0; i < w * h; ++i) {
      uint8_t* p = a.pixels.get() + i * 4;
      p[3] = static_cast<uint8_t>(rng() & 0xFF);
      // Colour is drawn from 0 to alpha, which makes the input valid premultiplied pixels.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[3] ? rng() % (p[3] + 1u) : 0);
    }
    ImageData b = a;
    ASSERT_TRUE(DownscaleLanczosWith(a, tw, th, true));
    ASSERT_TRUE(DownscaleLanczosWith(b, tw, th, false));
    ASSERT_EQ(std::memcmp(a.pixels.get(), b.pixels.get(), tw * th * 4), 0) << w << "x" << h;
    for (uint32_t i = 0; i < tw * th; ++i) {
      const uint8_t* p = a.pixels.get() + i * 4;
      // Lanczos weights have negative lobes, so sums can overshoot near edges; colour must still
      // end at or below its alpha.
      for (int c = 0; c < 3; ++c) ASSERT_LE(p[c], p[3]);
    }
  }
}
