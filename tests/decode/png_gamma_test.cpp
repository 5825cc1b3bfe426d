// PNGs described by gAMA alone show through their gamma on both PNG roads (libspng and the
// imaging component), at 16 bits and in animation frames; sRGB, iCCP and cICP take
// precedence, and an ordinary gAMA of 1/2.2 leaves the samples as they are.
#include <gtest/gtest.h>

#include <vector>

#include "core/decode/apng_anim.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "tests/decode/anim_files.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/png_fixtures.h"

using namespace vrellcore;
using pngfix::Bytes;

namespace {

// Keeps the global settings the same for each test: no monitor profile, colour management off and
// the default decoder choice. Restoring the choice afterwards matters because one test switches
// decoders.
class PngGammaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(0);
    SetPngDecoderChoice(0);
  }
  void TearDown() override {
    SetColorManagement(1);
    SetPngDecoderChoice(0);
  }
};

// Grey levels in one row of an opaque 8-bit RGB file.
const std::vector<uint8_t> kLevels = {0, 16, 64, 128, 200, 255};

// The value is gamma times 100000, stored big-endian: 45455, for 1/2.2, becomes 00 00 B1 8F.
Bytes GamaChunk(uint32_t gama) {
  return pngfix::Chunk("gAMA", {uint8_t(gama >> 24), uint8_t(gama >> 16), uint8_t(gama >> 8), uint8_t(gama)});
}

// Two identical rows, so that reading the second one also checks the stride. An empty `icc` writes
// no profile.
Bytes GreyRow(bool interlaced, const Bytes& icc = {}) {
  pngfix::PngSpec s;
  s.width = static_cast<uint32_t>(kLevels.size());
  s.height = 2;
  s.colorType = 2;
  s.interlaced = interlaced;
  s.icc = icc;
  for (int y = 0; y < 2; ++y)
    for (uint8_t v : kLevels) s.samples.insert(s.samples.end(), {v, v, v});
  return pngfix::EncodePng(s);
}

// The B, G, R samples of row 1 as decoded through the dispatcher.
std::vector<std::vector<int>> DecodedRow(const Bytes& png, const char** route) {
  ImageData out;
  DecodeStats st;
  // An empty result stands for a failed load, and `route` is then left untouched; callers check
  // the size before using either.
  if (!LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"png")) return {};
  *route = st.decoder;
  std::vector<std::vector<int>> row;
  for (uint32_t x = 0; x < out.width; ++x) {
    // Adding one stride skips row 0.
    const uint8_t* p = out.pixels.get() + out.stride + x * 4;
    row.push_back({p[0], p[1], p[2], p[3]});
  }
  return row;
}

}  // namespace

TEST_F(PngGammaTest, GamaAloneIsAppliedAndOtherDescriptionsTakePrecedence) {
  // Expected levels are 255 * (v / 255) ^ (1 / (gamma * 2.2)). For v = 64, gamma 1.0 gives 136,
  // and gamma 0.5, with an exponent of about 0.91, gives 73.
  const std::vector<uint8_t> linear = {0, 72, 136, 186, 228, 255};  // gamma 1.0 shown at 2.2
  const std::vector<uint8_t> half = {0, 21, 73, 136, 204, 255};     // gamma 0.5
  Bytes badCrc = GamaChunk(100000);
  // Flipping a bit in the last byte breaks only the CRC. The chunk is optional, so the file must
  // still decode, but with its gamma ignored.
  badCrc.back() ^= 1;
  const struct {
    const char* name;
    std::vector<Bytes> chunks;
    bool icc;
    // A reference, so the lists it names must outlive the table; the two locals are declared
    // before it for that reason.
    const std::vector<uint8_t>& expect;
  } cases[] = {
      {"gAMA 1.0", {GamaChunk(100000)}, false, linear},
      {"gAMA 0.5", {GamaChunk(50000)}, false, half},
      {"gAMA 1/2.2", {GamaChunk(45455)}, false, kLevels},
      {"no gAMA", {}, false, kLevels},
      {"gAMA 1.0 + sRGB", {GamaChunk(100000), pngfix::Chunk("sRGB", {0})}, false, kLevels},
      {"sRGB + gAMA 1.0", {pngfix::Chunk("sRGB", {0}), GamaChunk(100000)}, false, kLevels},
      {"gAMA 1.0 + cICP", {GamaChunk(100000), pngfix::Chunk("cICP", {1, 13, 0, 1})}, false, kLevels},
      {"gAMA 1.0 + iCCP", {GamaChunk(100000)}, true, kLevels},
      {"gAMA 1.0, bad CRC", {badCrc}, false, kLevels},
      {"gAMA 0", {GamaChunk(0)}, false, kLevels},
      {"first gAMA counts", {GamaChunk(100000), GamaChunk(45455)}, false, linear},
  };
  // Choice 0 has to end up at wuffs and choice 2 at wic, as the route check confirms, so both
  // decoders must give the same levels.
  for (int choice : {0, 2}) {
    SetPngDecoderChoice(choice);
    for (bool interlaced : {false, true})
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " decoder " + std::to_string(choice) + (interlaced ? " interlaced" : ""));
        Bytes png = GreyRow(interlaced, c.icc ? fixtures::SrgbProfile() : Bytes{});
        // Each insertion goes directly behind IHDR, so walking backwards leaves the chunks in the
        // order listed. The cases about which gAMA comes first, and sRGB before or after gAMA,
        // depend on this.
        for (auto it = c.chunks.rbegin(); it != c.chunks.rend(); ++it) png = pngfix::InsertAfterIhdr(png, *it);
        const char* route = nullptr;
        const auto row = DecodedRow(png, &route);
        // Stops here after a failed load, before `route` or any pixel is compared.
        ASSERT_EQ(row.size(), kLevels.size());
        EXPECT_STREQ(route, choice == 2 ? "wic" : "wuffs");
        for (size_t x = 0; x < row.size(); ++x) {
          const int e = c.expect[x];
          EXPECT_EQ(row[x], (std::vector<int>{e, e, e, 255})) << "level " << int(kLevels[x]);
        }
      }
  }
}

// The same colour at alpha 128 and 255 shows the order of the two steps. Blue 16 becomes 72
// through the gamma and then 72 * 128 / 255 = 36. Premultiplying first would give 8, which the
// gamma lifts to about 53, well outside the tolerance of 1.
TEST_F(PngGammaTest, GammaComesBeforePremultiplying) {
  const Bytes png =
      pngfix::InsertAfterIhdr(pngfix::Rgba8(2, 1, {64, 128, 16, 128, 64, 128, 16, 255}), GamaChunk(100000));
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"png"));
  const uint8_t* half = out.pixels.get();
  const uint8_t* full = half + 4;
  EXPECT_EQ((std::vector<int>{full[0], full[1], full[2], full[3]}), (std::vector<int>{72, 186, 136, 255}));
  EXPECT_EQ(half[3], 128);
  EXPECT_NEAR(half[0], 72 * 128 / 255, 1);
  EXPECT_NEAR(half[1], 186 * 128 / 255, 1);
  EXPECT_NEAR(half[2], 136 * 128 / 255, 1);
}

TEST_F(PngGammaTest, SixteenBitFileKeepsItsDarkStepsThroughTheGamma) {
  // 128 / 65535 of linear light is 15 at gamma 2.2; reduced to 8 bits first it would be 0.
  const Bytes png = pngfix::InsertAfterIhdr(pngfix::Rgba16Solid(4, 4, 128, 1024, 65535, 65535), GamaChunk(100000));
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(png.data(), png.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"png"));
  // Pixel (3, 3), the last one: three strides down and 3 * 4 bytes across.
  const uint8_t* p = out.pixels.get() + out.stride * 3 + 12;
  // In B, G, R order the samples 65535, 1024 and 128 come out as 255, 39 and 15.
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 39, 15, 255}));
}

// The second frame covers only pixel (1, 1), so its other pixels come from the first. They must be
// 136 there too: applying the gamma again to the carried-over canvas would lift them to about 192.
// The 45455 round expects the stored greys unchanged.
TEST_F(PngGammaTest, AnimationFramesShowThroughTheFileGamma) {
  animfiles::ApngFrame a{2, 2, 0, 0, 0xFF404040u};  // grey 64
  animfiles::ApngFrame b{1, 1, 1, 1, 0xFF808080u};  // grey 128
  for (uint32_t gama : {100000u, 45455u}) {
    SCOPED_TRACE(gama);
    const Bytes png = pngfix::InsertAfterIhdr(animfiles::MakeApng(2, 2, {a, b}), GamaChunk(gama));
    AnimSet s;
    ASSERT_TRUE(DecodeApngResident(png.data(), png.size(), s, nullptr));
    ASSERT_EQ(s.frames.size(), 2u);
    // Levels 64 and 128 at gamma 1.0, the same values as in the still image test.
    const uint32_t g64 = gama == 100000 ? 136 : 64, g128 = gama == 100000 ? 186 : 128;
    const uint32_t grey64 = 0xFF000000u | g64 << 16 | g64 << 8 | g64;
    const uint32_t grey128 = 0xFF000000u | g128 << 16 | g128 << 8 | g128;
    const AnimFrame& f1 = s.frames[1];
    EXPECT_EQ(animfiles::PixelAt(s.frames[0].image.pixels.get(), s.frames[0].image.stride, 0, 0), grey64);
    EXPECT_EQ(animfiles::PixelAt(f1.image.pixels.get(), f1.image.stride, 0, 0), grey64);
    EXPECT_EQ(animfiles::PixelAt(f1.image.pixels.get(), f1.image.stride, 1, 1), grey128);
  }
}
