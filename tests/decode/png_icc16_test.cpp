// A 16-bit PNG with an ICC profile is converted through the profile at 16 bits and only
// then reduced to 8: a dark ramp in linear light keeps every shadow level the sRGB curve
// spreads it over, instead of the few its top 8 bits hold.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using pngfix::Bytes;

namespace {

constexpr uint32_t kRamp = 1024;
constexpr uint16_t kTop = 4096;  // the ramp climbs from black to 1/16 of full scale

class PngIcc16Test : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");  // sRGB target
    SetColorManagement(1);
    SetPngDecoderChoice(0);
    SetHdrDecode(false, 4.0f);
  }
  void TearDown() override { ThreadDecodeContext().colorMode = ToTarget; }
};

uint16_t RampLevel(uint32_t x) { return static_cast<uint16_t>((static_cast<uint32_t>(kTop) * x) / (kRamp - 1)); }

// A grey ramp, 16-bit RGBA, the last pixel half transparent.
Bytes DarkRamp(const Bytes& icc) {
  pngfix::PngSpec s;
  s.width = kRamp;
  s.height = 2;
  s.colorType = 6;
  s.bitDepth = 16;
  for (uint32_t y = 0; y < s.height; ++y) {
    for (uint32_t x = 0; x < kRamp; ++x) {
      const uint16_t v = RampLevel(x);
      const uint16_t a = x == kRamp - 1 ? 32768 : 65535;
      for (uint16_t sample : {v, v, v, a}) s.samples.insert(s.samples.end(), {uint8_t(sample & 0xFF), uint8_t(sample >> 8)});
    }
  }
  s.icc = icc;
  return pngfix::EncodePng(s);
}

// The sRGB encoding of a linear value, in 8 bits.
int SrgbByte(double linear) {
  const double v = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
  return static_cast<int>(std::lround(v * 255.0));
}

}  // namespace

TEST_F(PngIcc16Test, LinearProfileIsAppliedBeforeTheReduction) {
  const Bytes png = DarkRamp(fixtures::LinearRec2020Profile());
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
  ASSERT_EQ(out.width, kRamp);
  std::set<int> levels;
  for (uint32_t x = 0; x + 1 < kRamp; ++x) {
    const uint8_t* p = out.pixels.get() + x * 4;
    const int expected = SrgbByte(RampLevel(x) / 65535.0);
    EXPECT_NEAR(p[1], expected, 1) << "x=" << x;
    EXPECT_NEAR(p[0], p[2], 1) << "x=" << x;  // grey stays grey
    EXPECT_EQ(p[3], 255);
    levels.insert(p[1]);
  }
  // 0..4096 of 65535 in linear light covers sRGB 0..71: reduced first it would keep
  // only the 17 levels 0..16 of its top byte.
  EXPECT_GE(levels.size(), 65u);
  // Alpha 32768 of 65535 is 128, and the pixel is premultiplied by it.
  const uint8_t* last = out.pixels.get() + (kRamp - 1) * 4;
  EXPECT_EQ(last[3], 128);
  EXPECT_NEAR(last[1], (SrgbByte(kTop / 65535.0) * 128 + 127) / 255, 1);
  EXPECT_TRUE(log.Has("[convert] icc 1024x2")) << log.Text();
}

TEST_F(PngIcc16Test, ProfilesThatChangeNothingAndKeptProfilesStayOnTheEightBitRoad) {
  // A profile equal to the sRGB target: the 8-bit decode, no conversion line.
  {
    const Bytes png = DarkRamp(fixtures::SrgbProfile());
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
    EXPECT_FALSE(log.Has("[convert] icc 1024x2")) << log.Text();
    EXPECT_NEAR(out.pixels.get()[(kRamp - 2) * 4 + 1], 16, 1);  // 4092 / 257
  }
  // Kept source colours (a save with the profile): the profile is stashed, the samples
  // are not converted.
  {
    const Bytes icc = fixtures::LinearRec2020Profile();
    const Bytes png = DarkRamp(icc);
    DecodeThreadContext& ctx = ThreadDecodeContext();
    ctx.colorMode = StashIcc;
    ctx.stashedIcc.clear();
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
    EXPECT_EQ(ctx.stashedIcc, icc);
    EXPECT_NEAR(out.pixels.get()[(kRamp - 2) * 4 + 1], 16, 1);
  }
  // Into sRGB for a file: converted at 16 bits as well.
  {
    const Bytes png = DarkRamp(fixtures::LinearRec2020Profile());
    ThreadDecodeContext().colorMode = SrgbArtifact;
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"png"));
    EXPECT_TRUE(log.Has("icc→srgb(artifact) 1024x2")) << log.Text();
    std::set<int> levels;
    for (uint32_t x = 0; x + 1 < kRamp; ++x) levels.insert(out.pixels.get()[x * 4 + 1]);
    EXPECT_GE(levels.size(), 65u);
  }
}
