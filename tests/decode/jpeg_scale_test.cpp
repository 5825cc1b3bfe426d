/*
 * Checks the arithmetic that picks a JPEG scaling factor in eighths before pixels are decoded. One
 * table drives the choice from source size, box and mode, a second drives the reduction to a byte
 * budget, and the last test pins the rounding of a scaled side. The functions are called directly
 * with numbers, so no picture is needed and rows are independent.
 */
#include <gtest/gtest.h>

#include "core/decode/jpeg_decoder.h"

using namespace vrellcore;

TEST(ChooseJpegScale, Table) {
  // A source of sw x sh and a box of bw x bh should give num/denom. A box with one zero side gives
  // 1/1 in the modes listed with it.
  const struct {
    int sw, sh;
    uint32_t bw, bh;
    ScaleMode mode;
    int num, denom;
  } cases[] = {
      {6000, 4000, 1500, 1000, ScaleMode::Cover, 1, 4},
      {6000, 4000, 1500, 1000, ScaleMode::Within, 1, 4},
      {6000, 4000, 1600, 1000, ScaleMode::Cover, 1, 2},  // 3/8 has no SIMD IDCT: 3000 x 2000
      {6000, 4000, 1600, 1000, ScaleMode::Within, 1, 4},
      {6000, 4000, 1600, 1000, ScaleMode::Thumb, 3, 8},
      {6000, 4000, 5000, 3000, ScaleMode::Fit, 1, 1},    // 5/8 gives 2500 < 3000
      {6000, 4000, 5000, 3000, ScaleMode::Cover, 1, 1},  // not 7/8: the whole picture
      {6000, 4000, 5000, 3000, ScaleMode::Thumb, 7, 8},  // 5250 x 3500
      {6000, 4000, 5000, 3000, ScaleMode::CoverSmallest, 7, 8},
      {6000, 4000, 1600, 1000, ScaleMode::CoverSmallest, 3, 8},
      {801, 601, 99, 500, ScaleMode::CoverSmallest, 7, 8},  // 701 x 526
      {2000, 1500, 1024, 1024, ScaleMode::Cover, 1, 1},  // not 3/4 (1500 x 1125)
      {6000, 4000, 1024, 1024, ScaleMode::Cover, 1, 2},  // not 3/8 (2250 x 1500)
      {6000, 4000, 512, 256, ScaleMode::Cover, 1, 8},    // 750 x 500
      {6000, 4000, 3000, 3000, ScaleMode::Fit, 1, 2},    // width limits; 3/4 is never used
      {6000, 4000, 0, 600, ScaleMode::Cover, 1, 1},
      {6000, 4000, 0, 600, ScaleMode::Within, 1, 1},
      {6000, 4000, 600, 0, ScaleMode::Fit, 1, 1},
      {6000, 4000, 10, 10, ScaleMode::Within, 1, 8},     // nothing fits: the smallest factor
      {800, 600, 8000, 6000, ScaleMode::Within, 1, 1},   // never enlarges
      {800, 600, 8000, 6000, ScaleMode::Cover, 1, 1},
      {70000, 10, 1000, 1000, ScaleMode::Fit, 1, 8},     // 8750 x 2
      {70000, 10, 1000, 1000, ScaleMode::Cover, 1, 1},   // nothing covers the height
      // Exactly at the ratio: 3/8 of 8000 is exactly 3000, which fits Within.
      {8000, 8000, 3000, 3000, ScaleMode::Within, 3, 8},
      {8000, 8000, 2999, 3000, ScaleMode::Within, 1, 4},
  };
  for (const auto& c : cases) {
    const JpegScale f = ChooseJpegScale(c.sw, c.sh, c.bw, c.bh, c.mode);
    // The mode is in the message because several rows share source and box and differ only in
    // mode.
    EXPECT_EQ(f.num, c.num) << c.sw << "x" << c.sh << " box " << c.bw << "x" << c.bh << " mode "
                            << static_cast<int>(c.mode);
    EXPECT_EQ(f.denom, c.denom) << c.sw << "x" << c.sh << " box " << c.bw << "x" << c.bh;
  }
}

TEST(FitJpegScaleToBudget, Table) {
  constexpr uint64_t MiB = 1048576;
  const struct {
    int sw, sh;
    // The search starts at cur and goes down: 1/4 stays 1/4 although 3/8 would also fit 64 MiB.
    JpegScale cur;
    // Bytes at four per pixel, limit included: 4000 x 3000 x 4 is 48,000,000 and passes, while one
    // byte less forces 7/8.
    uint64_t budget;
    int num, denom;
  } cases[] = {
      {12000, 9000, {1, 1}, 64 * MiB, 3, 8},   // 4500 x 3375 x 4 = 60,750,000
      {12000, 9000, {1, 4}, 64 * MiB, 1, 4},   // already fits
      {12000, 9000, {1, 1}, 1000, 1, 8},       // nothing fits: the last factor
      {4000, 3000, {1, 1}, 48000000, 1, 1},    // exactly the budget
      {4000, 3000, {1, 1}, 47999999, 7, 8},
  };
  for (const auto& c : cases) {
    const JpegScale g = FitJpegScaleToBudget(c.sw, c.sh, c.cur, c.budget);
    EXPECT_EQ(g.num, c.num) << c.sw << "x" << c.sh << " budget " << c.budget;
    EXPECT_EQ(g.denom, c.denom);
  }
}

TEST(ScaledSide, RoundsUpLikeTheLibrary) {
  EXPECT_EQ(ScaledSide(70000, {1, 8}), 8750u);
  // 10/8 is 1.25 and becomes 2; by the same rounding a side of 1 stays 1 and never reaches 0.
  EXPECT_EQ(ScaledSide(10, {1, 8}), 2u);
  EXPECT_EQ(ScaledSide(4000, {3, 8}), 1500u);
  EXPECT_EQ(ScaledSide(1, {1, 8}), 1u);
}
