// The pixel rules every encoder shares: un-premultiplying into straight RGBA, flattening over
// white for the formats without alpha, and the quality mappings of JPEG XL and AVIF.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/output/output_fixtures.h"
#include "viewer/output/image_convert.h"

namespace {

TEST(PixelRules, StraightAndFlattenedPixels) {
  const struct {
    uint32_t premultiplied;  // 0xAARRGGBB
    uint8_t straight[4];     // R, G, B, A
    uint8_t flattened[3];    // B, G, R over white
  } cases[] = {
      {0x80404040, {128, 128, 128, 128}, {191, 191, 191}},
      {0x00000000, {0, 0, 0, 0}, {255, 255, 255}},
      {0xFF102030, {0x10, 0x20, 0x30, 255}, {0x30, 0x20, 0x10}},
      {0x01010101, {255, 255, 255, 1}, {255, 255, 255}},
      {0x40FF0000, {255, 0, 0, 64}, {191, 191, 255}},  // a colour above its alpha is cut to 255
  };
  for (const auto& c : cases) {
    const vrellcore::ImageData image = outtest::MakeImage(2, 1, [&](uint32_t, uint32_t) { return c.premultiplied; });
    const std::vector<uint8_t> rgba = output::ToStraightRgba(image);
    const std::vector<uint8_t> bgr = output::ToFlattenedBgr(image);
    ASSERT_EQ(rgba.size(), 8u);
    ASSERT_EQ(bgr.size(), 6u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(rgba[4 + k], c.straight[k]) << std::hex << c.premultiplied << " " << k;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bgr[3 + k], c.flattened[k]) << std::hex << c.premultiplied << " " << k;
  }
}

// A stride wider than the row is honoured: the padding bytes never reach the output.
TEST(PixelRules, TheStrideIsHonoured) {
  vrellcore::ImageData image = outtest::MakeImage(3, 2, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y * 3 + x); });
  vrellcore::ImageData padded = image;
  padded.stride = 20;
  padded.pixels = vrellcore::AllocatePixels(40);
  std::memset(padded.pixels.get(), 0xEE, 40);
  for (int y = 0; y < 2; ++y) std::memcpy(padded.pixels.get() + y * 20, image.pixels.get() + y * 12, 12);
  EXPECT_EQ(output::ToStraightRgba(padded), output::ToStraightRgba(image));
  EXPECT_EQ(output::ToFlattenedBgr(padded), output::ToFlattenedBgr(image));
  padded.stride = 8;  // shorter than a row: refused, never read past the rows
  EXPECT_TRUE(output::ToStraightRgba(padded).empty());
}

TEST(PixelRules, JxlDistances) {
  const struct {
    int quality;
    float distance;
  } cases[] = {{90, 1.0f}, {1, 15.0f}, {89, 1.157f}, {99, 0.1f}, {95, 0.5f}, {50, 7.292f}};
  for (const auto& c : cases) EXPECT_NEAR(output::JxlDistance(c.quality), c.distance, 0.001f) << c.quality;
}

TEST(PixelRules, AvifQuantizers) {
  const struct {
    int quality, quantizer;
  } cases[] = {{-5, 63}, {0, 63}, {150, 0}, {100, 0}, {90, 6}, {50, 32}, {1, 62}};
  for (const auto& c : cases) EXPECT_EQ(output::AvifQuantizer(c.quality), c.quantizer) << c.quality;
}

}  // namespace
