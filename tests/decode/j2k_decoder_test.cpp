/*
 * Checks the JPEG 2000 decoder on two levels. The J2kTest cases compress raw samples with the
 * OpenJPEG command-line tools, load the file through the dispatcher or the decoder class, and
 * compare the pixels with opj_decompress or with the formula that made the samples. The J2kConvert
 * cases build an opj_image_t by hand and pass it straight to J2kImageToBgra, which gives them
 * exact control of its size and of the cancel checks. Output pixels are BGRA with premultiplied
 * alpha, so red is byte 2.
 */
#include "core/decode/j2k_decoder.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/tool_refs.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

using namespace vrellcore;
using toolrefs::Bytes;

namespace {

constexpr uint32_t kW = 40, kH = 30;

class J2kTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    // Colour management is off while these tests run, because output is compared with the raw
    // samples; a profile conversion would shift the values. TearDown turns it on again for the
    // tests that follow.
    SetColorManagement(0);
    dir_ = testenv::MakeTempDir("j2k");
  }
  void TearDown() override { SetColorManagement(1); }

  // Planar raw samples compressed (losslessly) by opj_compress; layout as its -F option.
  Bytes Compress(const std::string& name, const Bytes& raw, const std::string& layout) {
    const std::string in = fixtures::WriteFile(dir_, name + ".raw", raw), out = dir_ + "/" + name;
    // The tool picks the container from the extension of the name: .jp2 gives the boxed format,
    // .j2k the bare codestream. A failed run is reported, but the function still goes on to read
    // the output.
    EXPECT_TRUE(toolrefs::Run("opj_compress -i '" + in + "' -o '" + out + "' -n 3 -F " + layout)) << name;
    return toolrefs::ReadBytes(out);
  }
  // opj_decompress's picture of the file as 8-bit RGBA.
  Bytes Reference(const std::string& name) {
    // The name must be one that Compress has already written into dir_.
    const std::string ref = dir_ + "/" + name + ".ref.png";
    EXPECT_TRUE(toolrefs::Run("opj_decompress -i '" + dir_ + "/" + name + "' -o '" + ref + "'")) << name;
    uint32_t w = 0, h = 0;
    Bytes rgba;
    EXPECT_TRUE(toolrefs::ReadRgba(ref, w, h, rgba)) << name;
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    return rgba;
  }
  static bool Load(const Bytes& b, ImageData& out, DecodeStats& st) {
    // The hint is jp2 for bare codestreams too, so those cases also show that the extension need
    // not match the content.
    return LoadImageFromMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"jp2");
  }
  std::string dir_;
};

// Slopes and offset differ for each component, so swapped channels or axes show up in a
// comparison. Values wrap at 256: Sample(7, 9, 0) is 35 + 27 = 62, while Sample(7, 9, 2) is 91 +
// 153 + 100 = 344, kept as 88.
uint8_t Sample(uint32_t x, uint32_t y, uint32_t c) { return uint8_t((x * (5 + 4 * c) + y * (3 + 7 * c) + 50 * c) & 0xFF); }

Bytes Planes(uint32_t comps) {
  Bytes b;
  // Planes follow one another whole, component by component, not interleaved by pixel.
  for (uint32_t c = 0; c < comps; ++c)
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) b.push_back(Sample(x, y, c));
  return b;
}

const uint8_t* Px(const ImageData& img, uint32_t x, uint32_t y) {
  return img.pixels.get() + size_t(y) * img.stride + size_t(x) * 4;
}

// A token whose checks are answered by a counter: the first `allowed` checks pass, the
// rest say cancelled.
struct CountingToken {
  std::atomic<uint64_t> epoch{1};
  DisplayPin pin;
  CancelToken token;
  int calls = 0;
  int allowed = 0;
  explicit CountingToken(int allow) : allowed(allow) {
    pin.callback = [](void* user) {
      auto* self = static_cast<CountingToken*>(user);
      // The refused check is counted too: with allowed at 2 the third call returns false and
      // leaves calls at 3.
      return self->calls++ < self->allowed;
    };
    // The token points into its own object. The atomic member rules out copying, so these pointers
    // cannot end up referring to another instance.
    pin.user = this;
    token.supersedeCounter = &epoch;
    token.supersedeStart = 0;
    token.pin = &pin;
  }
};

}  // namespace

TEST_F(J2kTest, RgbAndGreyMatchTheSourceAndOpjDecompress) {
  const Bytes rgb = Compress("rgb.jp2", Planes(3), "40,30,3,8,u");
  const Bytes ref = Reference("rgb.jp2");
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(rgb, out, st));
  EXPECT_STREQ(st.decoder, "openjpeg");
  EXPECT_EQ(out.width, kW);
  EXPECT_EQ(out.srcHeight, kH);
  EXPECT_EQ(toolrefs::MaxDifference(out, ref), 0);
  EXPECT_EQ(Px(out, 7, 9)[2], Sample(7, 9, 0));
  EXPECT_EQ(Px(out, 7, 9)[0], Sample(7, 9, 2));

  // 16-bit grey: each sample's top 8 bits.
  Bytes grey16;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      // The largest value, 39 * 1601 + 29 * 37 = 63512, still fits 16 bits, so nothing wraps.
      const uint16_t v = uint16_t(x * 1601 + y * 37);
      grey16.push_back(uint8_t(v >> 8));  // opj_compress reads raw 16-bit samples big-endian
      grey16.push_back(uint8_t(v));
    }
  const Bytes g16 = Compress("g16.j2k", grey16, "40,30,1,16,u");
  ImageData g;
  ASSERT_TRUE(Load(g16, g, st));
  // One step of difference from the tool is allowed here; the loop below demands the exact top
  // byte. At x = 11 the sample is 17611 + 148 = 17759, whose top byte is 69.
  EXPECT_LE(toolrefs::MaxDifference(g, Reference("g16.j2k")), 1);
  for (uint32_t x : {0u, 11u, 39u}) {
    const uint8_t* p = Px(g, x, 4);
    EXPECT_EQ(p[0], uint16_t(x * 1601 + 4 * 37) >> 8) << x;
    EXPECT_EQ(p[0], p[2]);
    EXPECT_EQ(p[3], 255);
  }
  // 4-bit grey is scaled up by shifting.
  Bytes g4raw;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) g4raw.push_back(uint8_t((x + y) % 16));
  const Bytes g4 = Compress("g4.j2k", g4raw, "40,30,1,4,u");
  ImageData four;
  ASSERT_TRUE(Load(g4, four, st));
  EXPECT_EQ(Px(four, 5, 3)[1], 8 << 4);
  // A full-scale sample of 15 becomes 240, not 255: the low four bits stay empty.
  EXPECT_EQ(Px(four, 15, 0)[1], 15 << 4);
}

TEST_F(J2kTest, SubsampledYccIsUpsampledAndTurnedIntoRgb) {
  // Y at full size, Cb and Cr at half size in both directions: JP2 names the colour space
  // sYCC; the bare codestream names none.
  Bytes raw;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) raw.push_back(uint8_t(40 + x * 4 + y));
  for (uint32_t y = 0; y < kH / 2; ++y)
    for (uint32_t x = 0; x < kW / 2; ++x) raw.push_back(uint8_t(90 + x * 5));
  for (uint32_t y = 0; y < kH / 2; ++y)
    for (uint32_t x = 0; x < kW / 2; ++x) raw.push_back(uint8_t(200 - y * 6));
  for (const char* name : {"ycc.jp2", "ycc.j2k"}) {
    // The suffix gives each component's subsampling, so the raw data holds 40 x 30 luma samples
    // followed by two planes of 20 x 15.
    const Bytes file = Compress(name, raw, "40,30,3,8,u@1x1:2x2:2x2");
    ImageData out;
    DecodeStats st;
    ASSERT_TRUE(Load(file, out, st)) << name;
    EXPECT_STREQ(st.decoder, "openjpeg");
    ASSERT_EQ(out.width, kW) << name;
    ASSERT_EQ(out.height, kH) << name;
    EXPECT_LE(toolrefs::MaxDifference(out, Reference(name)), 2) << name;
    // Red rises with Cr: the top rows (high Cr) are redder than green.
    EXPECT_GT(Px(out, 3, 0)[2], Px(out, 3, 0)[1]) << name;
  }
}

TEST_F(J2kTest, SignedSamplesAreMovedUpByHalfTheirRange) {
  Bytes raw;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) raw.push_back(uint8_t(int8_t(int(x * 6) - 120 + int(y))));
  const Bytes file = Compress("s8.j2k", raw, "40,30,1,8,s");
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(file, out, st));
  EXPECT_EQ(toolrefs::MaxDifference(out, Reference("s8.j2k")), 0);
  EXPECT_EQ(Px(out, 0, 0)[1], 128 - 120);
  EXPECT_EQ(Px(out, 39, 5)[1], 128 + 39 * 6 - 120 + 5);
}

TEST_F(J2kTest, AlphaAndFiveComponents) {
  Bytes opaque = Planes(4);
  // The fourth plane starts after three planes of 40 * 30 bytes, at 3600.
  std::memset(opaque.data() + size_t(3) * kW * kH, 255, size_t(kW) * kH);
  Bytes translucent = opaque;
  translucent[size_t(3) * kW * kH + 1] = 100;  // pixel (1, 0)
  const Bytes five = Planes(5);
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(Load(Compress("opaque.j2k", opaque, "40,30,4,8,u"), out, st));
  EXPECT_EQ(Px(out, 1, 0)[0], Sample(1, 0, 2));  // not premultiplied
  EXPECT_EQ(Px(out, 1, 0)[3], 255);
  ASSERT_TRUE(Load(Compress("alpha.j2k", translucent, "40,30,4,8,u"), out, st));
  EXPECT_EQ(Px(out, 1, 0)[3], 100);
  // Colour 113 at alpha 100 gives (11300 + 255) >> 8 = 45; the tolerance of 1 leaves room for
  // another rounding.
  EXPECT_NEAR(Px(out, 1, 0)[0], (Sample(1, 0, 2) * 100 + 255) >> 8, 1);
  EXPECT_EQ(Px(out, 2, 0)[0], Sample(2, 0, 2));  // opaque pixels keep their colour
  ASSERT_TRUE(Load(Compress("five.j2k", five, "40,30,5,8,u"), out, st));
  EXPECT_EQ(Px(out, 6, 6)[3], Sample(6, 6, 3));  // the fourth component is alpha; the fifth is not used
  EXPECT_NEAR(Px(out, 6, 6)[2], (Sample(6, 6, 0) * Sample(6, 6, 3) + 255) >> 8, 1);
}

TEST_F(J2kTest, AttemptsFormatsAndCutFiles) {
  const Bytes j2k = Compress("a.j2k", Planes(3), "40,30,3,8,u");
  const Bytes jp2 = Compress("a.jp2", Planes(3), "40,30,3,8,u");
  {
    LogCapture log;
    J2kDecoder d;
    ImageData out;
    ASSERT_TRUE(d.DecodeMemory(j2k.data(), j2k.size(), 0, 0, ScaleMode::Within, out, nullptr));
    ASSERT_TRUE(d.DecodeMemory(jp2.data(), jp2.size(), 0, 0, ScaleMode::Within, out, nullptr));
    EXPECT_FALSE(log.Has("j2k error"));  // each decoded with its first attempt
  }
  {
    LogCapture log;
    J2kDecoder d;
    ImageData out;
    // A JPEG is neither a codestream nor a JP2 file, so both ways of opening it have to fail.
    const Bytes other = fixtures::MakeJpeg(16, 16);
    EXPECT_FALSE(d.DecodeMemory(other.data(), other.size(), 0, 0, ScaleMode::Within, out, nullptr));
    EXPECT_GE(log.Count("[decode] j2k error: "), 2u);  // both attempts report
    EXPECT_FALSE(out.IsValid());
  }
  // A codestream cut short fails, and the dispatcher's fallback follows.
  for (const Bytes* whole : {&j2k, &jp2}) {
    Bytes cut(whole->begin(), whole->begin() + long(whole->size() * 2 / 3));
    ImageData out;
    DecodeStats st;
    EXPECT_FALSE(Load(cut, out, st));
    // The stats name the decoder reached last, so this shows that loading went on past openjpeg
    // even though the result is still a failure.
    EXPECT_STREQ(st.decoder, "wic");
  }
}

TEST(J2kConvert, CancelTestedEvery256Rows) {
  for (uint32_t rows : {512u, 600u}) {
    opj_image_cmptparm_t parm{};
    parm.dx = parm.dy = 1;
    parm.w = 8;
    parm.h = rows;
    parm.prec = 8;
    opj_image_t* image = opj_image_create(1, &parm, OPJ_CLRSPC_GRAY);
    ASSERT_NE(image, nullptr);
    // opj_image_create sets up the components but not the image's extent on the reference grid, so
    // it is filled in by hand.
    image->x1 = 8;
    image->y1 = rows;
    for (uint32_t i = 0; i < 8 * rows; ++i) image->comps[0].data[i] = int(i % 251);
    // Two checks pass (rows 0 and 256); a check at row 512 says cancelled.
    CountingToken t(2);
    ImageData out;
    double ms = -1;
    const bool ok = J2kImageToBgra(image, out, &t.token, &ms);
    EXPECT_EQ(ok, rows == 512) << rows;
    // 512 rows need checks at rows 0 and 256, which both pass. 600 rows need a third at row 512,
    // and that one is refused.
    EXPECT_EQ(t.calls, rows == 512 ? 2 : 3) << rows;
    EXPECT_EQ(out.IsValid(), ok);
    opj_image_destroy(image);
  }
}

TEST(J2kConvert, LargePicturesConvertInBlocksWithTheSameResult) {
  opj_image_cmptparm_t parm[4] = {};
  for (auto& p : parm) p.dx = p.dy = 1, p.w = 2048, p.h = 2048, p.prec = 8;
  opj_image_t* image = opj_image_create(4, parm, OPJ_CLRSPC_SRGB);
  ASSERT_NE(image, nullptr);
  image->x1 = image->y1 = 2048;
  // With 2048 pixels to a row, i >> 11 is the row number, so the pattern also changes from row to
  // row.
  for (uint32_t c = 0; c < 4; ++c)
    for (uint32_t i = 0; i < 2048u * 2048u; ++i) image->comps[c].data[i] = int((i * (c + 3) + (i >> 11) * 7) & 0xFF);
  // Alpha is overwritten with 255 so that premultiplying leaves the colours equal to the source
  // samples.
  for (uint32_t i = 0; i < 2048u * 2048u; ++i) image->comps[3].data[i] = 255;
  image->comps[3].data[2048u * 2000u + 5] = 0;  // one transparent pixel in the last block
  ImageData out;
  double ms = 0;
  ASSERT_TRUE(J2kImageToBgra(image, out, nullptr, &ms));
  for (uint32_t i = 0; i < 2048u * 2048u; i += 997) {
    const uint8_t* p = out.pixels.get() + size_t(i) * 4;
    const bool clear = i == 2048u * 2000u + 5;
    ASSERT_EQ(p[2], clear ? 0 : image->comps[0].data[i]) << i;
    ASSERT_EQ(p[0], clear ? 0 : image->comps[2].data[i]) << i;
  }
  // The hole at index 4096005 is not a multiple of 997, so it gets a check of its own.
  const uint8_t* hole = out.pixels.get() + (size_t(2048) * 2000 + 5) * 4;
  EXPECT_EQ(hole[3], 0);
  EXPECT_EQ(hole[2], 0);  // premultiplied
  // A cancelled token stops the blocks: the decode fails.
  CountingToken t(0);
  ImageData cancelled;
  EXPECT_FALSE(J2kImageToBgra(image, cancelled, &t.token, &ms));
  EXPECT_FALSE(cancelled.IsValid());
  // The first refusal ends the whole conversion: no later block asks the token again.
  EXPECT_EQ(t.calls, 1);
  opj_image_destroy(image);
}
