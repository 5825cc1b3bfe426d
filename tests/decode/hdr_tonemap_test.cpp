/*
 * Checks the numeric core of HDR decoding, where linear 1.0 stands for SDR white at 203 cd/m2.
 * Samples go through the PQ or HLG curve to linear light; from there they become either a plane of
 * half floats limited to the decode boost, or 8-bit BGRA through a knee curve. The code table and
 * the worker threads are shortcuts that must give the same results as the plain path. Boost and
 * thread settings are shared state, which the tests put back when they finish.
 */
#include "core/decode/hdr_tonemap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/decode/decode_context.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;

namespace {

// Row source for BuildHdrPlane, which passes the struct back as ctx. Rows are packed: with 2
// pixels of 4 channels, row 1 starts at float 8.
struct FloatRows {
  std::vector<float> px;
  uint32_t width, channels;
  static const float* Row(void* ctx, uint32_t y) {
    auto* f = static_cast<FloatRows*>(ctx);
    return f->px.data() + static_cast<size_t>(y) * f->width * f->channels;
  }
};

float PlaneMax(const ImageData& img) {
  const float* h = HalfToFloatTable();
  const uint16_t* p = reinterpret_cast<const uint16_t*>(img.hdr.get());
  float m = 0;
  for (size_t i = 0; i < size_t(img.hdrWidth) * img.hdrHeight * 4; ++i)
    if (i % 4 != 3) m = std::max(m, h[p[i]]);
  return m;
}

std::vector<uint16_t> PqSamples(uint32_t n, float nits) {
  const uint16_t s = static_cast<uint16_t>(PqInverseEotf(nits) * 65535.0f + 0.5f);
  std::vector<uint16_t> v;
  for (uint32_t i = 0; i < n; ++i) v.insert(v.end(), {s, s, s, 65535});
  return v;
}

}  // namespace

TEST(HdrTables, TransferFunctionsAndFixedValues) {
  // HLG at 0.75: about 0.265 before the system gamma, about reference white after it.
  const float s = HlgToLinear(0.75f);
  EXPECT_NEAR(s, 0.265f, 0.001f);
  float r = s, g = s, b = s;
  // The gamma raises 0.265 to the power 1.2, about 0.203; on a 1000 cd/m2 display that is 203
  // cd/m2, hence 1.0.
  HlgSystemGamma(r, g, b);
  EXPECT_NEAR(r, 1.0f, 0.01f);
  EXPECT_NEAR(PqEotf(PqInverseEotf(1000.0f)), 1000.0f, 0.5f);
  EXPECT_EQ(PqEotf(0), 0);
  EXPECT_NEAR(PqEotf(1.0f), 10000.0f, 1.0f);
  EXPECT_FLOAT_EQ(SdrKneeCurve(1.0f), 0.5f);
  // 4.9261 is 1000 / 203, so highlights of 1000 cd/m2 just reach full SDR white and brighter ones
  // clip.
  EXPECT_NEAR(SdrKneeCurve(4.9261f), 1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(SdrKneeCurve(10.0f), 1.0f);

  // Output order is blue, green, red, which is why pure red lands in the last byte. NaN, negative
  // and infinite channels all give 0.
  struct { float r, g, b; uint8_t bgr[3]; } cases[] = {
      {1, 1, 1, {188, 188, 188}},  // linear 0.5 in sRGB
      {5, 0, 0, {0, 0, 255}},
      {0, 0, 0, {0, 0, 0}},
      {std::numeric_limits<float>::quiet_NaN(), -1, std::numeric_limits<float>::infinity(), {0, 0, 0}},
  };
  for (const auto& c : cases) {
    uint8_t out[3];
    ToneMapPixelToSdr(c.r, c.g, c.b, out);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{c.bgr[0], c.bgr[1], c.bgr[2]}));
  }

  const float* h = HalfToFloatTable();
  EXPECT_EQ(h[0x3C00], 1.0f);
  EXPECT_EQ(h[0x0001], std::ldexp(1.0f, -24));
  // Infinity reads as the largest finite half and NaN as 0, so that neither spreads through later
  // arithmetic.
  EXPECT_EQ(h[0x7C00], 65504.0f);   // infinity
  EXPECT_EQ(h[0xFC00], -65504.0f);
  EXPECT_EQ(h[0x7E00], 0.0f);       // NaN
  EXPECT_EQ(FloatToHalf(1.0f), 0x3C00);
  EXPECT_EQ(FloatToHalf(70000.0f), 0x7BFF);
  // A value this small becomes zero with its sign kept, although a subnormal half could hold it.
  EXPECT_EQ(FloatToHalf(-1e-6f), 0x8000);
  EXPECT_EQ(FloatToHalf(std::numeric_limits<float>::infinity()), 0x7BFF);

  const uint16_t* e16 = SrgbEncode16Table();
  EXPECT_EQ(e16[0], 0);
  EXPECT_EQ(e16[16383], 65280);
  EXPECT_EQ(SrgbByteTable()[16383], 255);
  EXPECT_FLOAT_EQ(SoftClipRatioTable()[0], 1.0f);
  EXPECT_FLOAT_EQ(KneeRatioTable()[0], 0.5f);
}

TEST(HdrTables, DitherUsesEveryValueSixteenTimes) {
  const uint8_t* d = DitherThresholds();
  std::vector<int> count(256, 0);
  for (int i = 0; i < 64 * 64; ++i) count[d[i]]++;
  for (int v = 0; v < 256; ++v) ASSERT_EQ(count[v], 16) << v;
  // Blue noise, not a ramp: neighbours differ widely on average.
  double diff = 0;
  // The 4095 pairs follow memory order and also cross row ends; a ramp would average only a few
  // steps.
  for (int i = 0; i + 1 < 64 * 64; ++i) diff += std::abs(d[i] - d[i + 1]);
  EXPECT_GT(diff / 4095, 50.0);
}

TEST(HdrPlane, PeakFollowsTheDecodeBoostAndAbsolutePqMarksWhiteScale) {
  const auto pq = PqSamples(64 * 64, 1000.0f);
  // 1000 cd/m2 is 4.926 times SDR white: over a boost of 4, so it is compressed, but under 16, so
  // it stays.
  for (float boost : {4.0f, 16.0f}) {
    SetHdrDecode(true, boost);
    SetPqAbsoluteBoost(0);
    ImageData img;
    // The row stride is in bytes: 64 pixels of four 16-bit samples make 512. After the flag come
    // bit depth 16, transfer 16 (PQ) and primaries 1.
    ASSERT_TRUE(BuildHdrPlaneFromCicp(img, pq.data(), 64 * 8, 64, 64, 4, false, 16, 16, 1, "t", nullptr));
    if (boost == 4.0f) {
      EXPECT_LE(PlaneMax(img), 4.0f + 1e-3f);
    } else {
      EXPECT_NEAR(PlaneMax(img), 1000.0f / 203.0f, 0.02f);  // passes unchanged
    }
    EXPECT_EQ(img.hdrWhiteScale, 0.0f);
  }
  SetPqAbsoluteBoost(8.0f);
  ImageData img;
  ASSERT_TRUE(BuildHdrPlaneFromCicp(img, pq.data(), 64 * 8, 64, 64, 4, false, 16, 16, 1, "t", nullptr));
  // 203 / 80: SDR white against the 80 cd/m2 that scRGB assigns to 1.0.
  EXPECT_FLOAT_EQ(img.hdrWhiteScale, 2.5375f);
  SetPqAbsoluteBoost(0);
  SetHdrDecode(false, 4.0f);
}

TEST(HdrPlane, RefusalsNoHeadroomAndNonFiniteSamples) {
  LogCapture log;
  FloatRows wide{std::vector<float>(16385 * 3, 2.0f), 16385, 3};
  ImageData img;
  EXPECT_FALSE(BuildHdrPlane(img, 16385, 1, 3, FloatRows::Row, &wide, nullptr, 4, false, "t", nullptr));
  // Nothing here exceeds SDR white, so a plane would add nothing and none is made.
  FloatRows flat{std::vector<float>(8 * 8 * 3, 1.0f), 8, 3};
  EXPECT_FALSE(BuildHdrPlane(img, 8, 8, 3, FloatRows::Row, &flat, nullptr, 4, false, "t", nullptr));
  EXPECT_EQ(img.hdr, nullptr);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The first pixel supplies the headroom without which no plane is built; the second carries the
  // bad values. Here infinity becomes 0, not the largest half, and a NaN alpha becomes opaque.
  FloatRows odd{{3.0f, 3.0f, 3.0f, 1.0f, nan, inf, -inf, nan}, 2, 4};
  ASSERT_TRUE(BuildHdrPlane(img, 2, 1, 4, FloatRows::Row, &odd, nullptr, 4, true, "t", nullptr));
  const uint16_t* p = reinterpret_cast<const uint16_t*>(img.hdr.get());
  EXPECT_EQ((std::vector<int>{p[4], p[5], p[6], p[7]}), (std::vector<int>{0, 0, 0, 0x3C00}));  // 0, 0, 0, alpha 1
  const std::string& t = log.Text();
  EXPECT_NE(t.find("t skip size 16385x1 (>16384)"), std::string::npos);
  EXPECT_NE(t.find("t no-headroom maxComp=1.000"), std::string::npos);
  EXPECT_NE(t.find("t 2x1 maxComp=3.000"), std::string::npos);
}

TEST(HdrSdr, CicpToneMapAndPlaneRenditionHandleAlphaAndThreads) {
  // A transparent pixel and a white one, PQ at 203 cd/m2 (SDR white -> knee 0.5).
  const uint16_t white = static_cast<uint16_t>(PqInverseEotf(203.0f) * 65535.0f + 0.5f);
  const std::vector<uint16_t> px = {white, white, white, 0, white, white, white, 65535};
  uint8_t out[8];
  ASSERT_TRUE(ToneMapCicpToSdr(out, 8, px.data(), 16, 2, 1, 4, false, 16, 16, 1, "t", nullptr));
  EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{0, 0, 0, 0}));
  // 203 cd/m2 is linear 1.0, the knee halves it, and sRGB encodes 0.5 as 188.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[4 + c], 188, 1);
  EXPECT_EQ(out[7], 255);
  EXPECT_FALSE(ToneMapCicpToSdr(out, 8, px.data(), 16, 2, 1, 4, false, 16, 1, 1, "t", nullptr));  // not PQ/HLG

  // Banded output equals the single-thread output.
  const uint32_t w = 1200, h = 900;
  std::vector<uint16_t> big;
  for (uint32_t i = 0; i < w * h; ++i)
    big.insert(big.end(), {uint16_t(i * 13), uint16_t(i * 7), uint16_t(i * 3), uint16_t(65535 - i % 300)});
  std::vector<uint8_t> one(w * h * 4), many(w * h * 4);
  SetToneMapThreadsForTesting(1);
  ASSERT_TRUE(ToneMapCicpToSdr(one.data(), w * 4, big.data(), w * 8, w, h, 4, false, 16, 18, 9, "t", nullptr));
  SetToneMapThreadsForTesting(7);
  // Without this check the comparison could pass with one thread on both sides.
  EXPECT_EQ(ToneMapThreadCount(w, h), 7u);
  ASSERT_TRUE(ToneMapCicpToSdr(many.data(), w * 4, big.data(), w * 8, w, h, 4, false, 16, 18, 9, "t", nullptr));
  SetToneMapThreadsForTesting(0);
  EXPECT_EQ(one, many);

  ImageData img;
  img.orientation = 6;
  FloatRows rows{{2.0f, 2.0f, 2.0f, 1.0f, 8.0f, 0.0f, 0.0f, 0.0f}, 2, 4};
  ASSERT_TRUE(BuildHdrPlane(img, 2, 1, 4, FloatRows::Row, &rows, nullptr, 16, true, "t", nullptr));
  ImageData sdr;
  ASSERT_TRUE(img.ToneMapHdrPlane(sdr));
  // Orientation 6 is carried along, not applied: the rendition keeps the plane's width of 2.
  EXPECT_EQ(sdr.width, 2u);
  EXPECT_EQ(sdr.orientation, 6u);
  const uint8_t* s = sdr.pixels.get();
  EXPECT_EQ((std::vector<int>{s[4], s[5], s[6], s[7]}), (std::vector<int>{0, 0, 0, 0}));  // transparent stays 0
  EXPECT_EQ(s[3], 255);
  EXPECT_GT(s[0], 200);  // 2.0 soft-clipped to a bright grey
}

TEST(HdrPlane, CodeTableRowsEqualTheTransferFunctionSampleBySample) {
  const uint32_t W = 97;
  for (uint16_t transfer : {uint16_t(16), uint16_t(18)})
    for (uint32_t channels : {3u, 4u})
      for (uint32_t bits : {10u, 12u, 16u}) {
        std::vector<uint16_t> samples(size_t(W) * channels);
        uint32_t h = 12345;
        for (uint16_t& v : samples) {
          h = h * 1103515245u + 12345u;
          v = uint16_t(h >> 13);  // codes past the bit depth too
        }
        CicpHdrRowReader direct, tabled;
        for (CicpHdrRowReader* r : {&direct, &tabled}) {
          r->samples = reinterpret_cast<const uint8_t*>(samples.data());
          r->rowStride = samples.size() * 2;
          r->width = W;
          r->channels = channels;
          r->sampleScale = 1.0f / float((1u << bits) - 1);
          r->transfer = transfer;
          r->row = new float[size_t(W) * channels];
        }
        // The table depends on transfer and sampleScale, so it is attached after the fields are
        // set.
        ASSERT_TRUE(AttachCicpLinearTable(tabled));
        const float* a = ReadCicpHdrRow(&direct, 0);
        const float* b = ReadCicpHdrRow(&tabled, 0);
        // Bytes are compared, with no tolerance: the table may not change even the last bit.
        EXPECT_EQ(std::memcmp(a, b, size_t(W) * channels * 4), 0) << transfer << " " << channels << " " << bits;
      }
  // Float samples have no limited set of codes to index a table by.
  CicpHdrRowReader floats;
  floats.isFloat = true;
  floats.transfer = 16;
  EXPECT_FALSE(AttachCicpLinearTable(floats));
}
