// A few bytes can declare a vast picture. Formats the stand-in decodes whole must refuse
// such a frame before allocating it, instead of asking for many gigabytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/decode/dispatch.h"
#include "platform/imaging/imaging.h"

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(ImagingLimits, VastDeclaredGifScreensAreRefusedBeforeAllocation) {
  // Screens of 65526x65535 (17 GB of BGRA) and 32809x32775 (4.3 GB) with a tiny first frame.
  const std::string samples[] = {
      "474946383761f6ffffffa20000de4b4c1d3b3c9d3d3edfcdce43dfe09dbd9dbe305b429c2f2c00000000096300070000031d183b",
      "47494638376129800780a20200de4b4c1d3b3c9d3d3ecd43cedfdfe09dbe30bd429d5b2f9c2c0000000000b826000000000000544f84",
  };
  for (const std::string& hex : samples) {
    const std::vector<uint8_t> bytes = FromHex(hex);
    plat::imaging::ResetPeakRowBufferBytes();
    for (uint32_t box : {0u, 256u}) {
      vrellcore::ImageData out;
      EXPECT_FALSE(vrellcore::LoadImageFromMemory(bytes.data(), bytes.size(), box, box, vrellcore::ScaleMode::Within,
                                                  out, nullptr, nullptr, L"gif"));
    }
    EXPECT_EQ(plat::imaging::PeakRowBufferBytes(), 0u);
  }
}

}  // namespace
