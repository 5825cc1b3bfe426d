// Half floats converted by our own code: known values (rounding to nearest with ties to even,
// overflow to infinity, sub-normals, signed zero, NaN), every half back and forth unchanged,
// and a sweep of floats as the processor's F16C instructions convert them.
#include <gtest/gtest.h>

#include <cmath>
#include <cpuid.h>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/gfx/half.h"
#include "platform/gfx/half_convert.h"

namespace {

using plat::gfx::FloatToHalf;
using plat::gfx::HalfToFloat;

bool ProcessorHasF16c() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0 && __builtin_cpu_supports("avx");
}

TEST(HalfFloat, KnownValuesRoundToNearestEven) {
  const struct {
    float value;
    uint16_t half;
  } cases[] = {
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {65504.0f, 0x7BFF},                           // the largest half
      {65519.0f, 0x7BFF},                           // below the midpoint to infinity
      {65520.0f, 0x7C00},                           // the midpoint rounds to even: infinity
      {1e10f, 0x7C00},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
      {1.0f + 1.0f / 2048, 0x3C00},                 // a tie with an even neighbour below
      {1.0f + 3.0f / 2048, 0x3C02},                 // a tie with an odd one below
      {1.0f + 1.0f / 2048 + 1.0f / 65536, 0x3C01},  // past the tie
      {std::ldexp(1.0f, -14), 0x0400},              // the smallest normal
      {std::ldexp(1.0f, -24), 0x0001},              // the smallest sub-normal
      {std::ldexp(3.0f, -25), 0x0002},              // a sub-normal tie: 1.5 units to the even 2
      {std::ldexp(1.0f, -25), 0x0000},              // half the smallest: the even zero
      {std::ldexp(1023.0f, -24) + std::ldexp(1.0f, -25), 0x0400},  // carried into the exponent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FloatToHalf(c.value), c.half);
  }
  const uint16_t nan = FloatToHalf(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan & 0x7C00, 0x7C00);
  EXPECT_NE(nan & 0x03FF, 0);
}

TEST(HalfFloat, EveryHalfGoesToAFloatAndBackUnchanged) {
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    const float f = HalfToFloat(static_cast<uint16_t>(h));
    ASSERT_EQ(FloatToHalf(f), h) << std::hex << h;
  }
  EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
  EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
  EXPECT_TRUE(std::isinf(HalfToFloat(0xFC00)) && HalfToFloat(0xFC00) < 0);
}

TEST(HalfFloat, ConversionsAgreeWithTheProcessors) {
  ASSERT_TRUE(ProcessorHasF16c()) << "this test compares with F16C, which the processor lacks";
  // Floats from 2^-26 to 2^17 in steps that land on ties, halfway points and between.
  std::vector<float> floats;
  for (int e = -26; e <= 17; ++e)
    for (uint32_t m = 0; m < (1u << 23); m += 0x7FF) floats.push_back(std::ldexp(1.0f + m / 8388608.0f, e));
  const size_t n = floats.size();
  for (size_t i = 0; i < n; ++i) floats.push_back(-floats[i]);
  std::vector<uint16_t> bulk(floats.size());
  plat::gfx::FloatToHalfN(floats.data(), bulk.data(), floats.size());  // F16C's rounding
  for (size_t i = 0; i < floats.size(); ++i) ASSERT_EQ(FloatToHalf(floats[i]), bulk[i]) << floats[i];
  std::vector<uint16_t> halves(0x10000);
  for (uint32_t h = 0; h <= 0xFFFF; ++h) halves[h] = static_cast<uint16_t>(h);
  std::vector<float> back(halves.size());
  plat::gfx::HalfToFloatN(halves.data(), back.data(), halves.size());
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    const float mine = HalfToFloat(static_cast<uint16_t>(h));
    // The instructions quieten a signalling NaN; any NaN is a NaN here.
    if (std::isnan(mine)) {
      ASSERT_TRUE(std::isnan(back[h])) << std::hex << h;
      continue;
    }
    ASSERT_EQ(std::memcmp(&mine, &back[h], 4), 0) << std::hex << h;
  }
}

}  // namespace
