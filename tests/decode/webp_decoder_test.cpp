/*
 * Tests the WebP decoder on files encoded in memory with libwebp: stills, stills with a colour
 * profile, and a two-frame animation. Helpers build the bytes, and the tests decode them directly
 * or through the dispatcher, then check sizes and chosen pixels against computed values. Colour
 * management is a global setting that some tests switch off, so the fixture turns it on before
 * each one.
 */
#include "core/decode/webp_decoder.h"

#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "tests/decode/fixtures.h"

using namespace vrellcore;
using fixtures::Bytes;

namespace {

Bytes EncodeWebp(int w, int h, uint8_t alpha) {
  std::vector<uint8_t> bgra(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 90, p[3] = alpha;
    }
  uint8_t* out = nullptr;
  // Pictures wider than 1000 are coded lossily, which suits size checks alone; the smaller ones
  // are lossless, so their pixels can be compared with the values set above.
  const size_t n = w > 1000 ? WebPEncodeBGRA(bgra.data(), w, h, w * 4, 50, &out)
                           : WebPEncodeLosslessBGRA(bgra.data(), w, h, w * 4, &out);
  Bytes r(out, out + n);
  WebPFree(out);
  return r;
}

Bytes WithIccp(const Bytes& webp, const Bytes& icc) {
  WebPData in{webp.data(), webp.size()}, iccData{icc.data(), icc.size()}, assembled;
  WebPMux* mux = WebPMuxCreate(&in, 1);
  // The final 1 makes the mux keep its own copy of the profile.
  WebPMuxSetChunk(mux, "ICCP", &iccData, 1);
  WebPMuxAssemble(mux, &assembled);
  Bytes r(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return r;
}

Bytes Animated(int w, int h) {
  WebPAnimEncoderOptions opt;
  WebPAnimEncoderOptionsInit(&opt);
  WebPAnimEncoder* enc = WebPAnimEncoderNew(w, h, &opt);
  WebPConfig cfg;
  WebPConfigInit(&cfg);
  cfg.lossless = 1;
  for (int f = 0; f < 2; ++f) {
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.width = w, pic.height = h, pic.use_argb = 1;
    WebPPictureAlloc(&pic);
    // Stored as ARGB, the first frame's colour reads back as the BGRA bytes 80 40 20 FF; the grey
    // second frame would reveal a decoder that returned the wrong one.
    for (int i = 0; i < w * h; ++i) pic.argb[i] = f == 0 ? 0xFF204080u : 0xFF808080u;
    WebPAnimEncoderAdd(enc, &pic, f * 100, &cfg);
    WebPPictureFree(&pic);
  }
  // A null picture ends the sequence: its timestamp of 200 ms gives the second frame, begun at
  // 100, its duration.
  WebPAnimEncoderAdd(enc, nullptr, 200, nullptr);
  WebPData data;
  WebPAnimEncoderAssemble(enc, &data);
  Bytes r(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(enc);
  return r;
}

class WebpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitorProfile(L"");
    SetColorManagement(1);
  }
};

}  // namespace

TEST_F(WebpTest, StillPicturesFitTheBoxInEveryMode) {
  const Bytes big = EncodeWebp(4000, 3000, 255), small = EncodeWebp(500, 400, 255);
  struct Case {
    const Bytes* b;
    uint32_t bw, bh;
    uint32_t w, h;
  } cases[] = {{&big, 1000, 1000, 1000, 750}, {&small, 1000, 1000, 500, 400}, {&big, 0, 600, 4000, 3000}};
  for (const Case& c : cases)
    for (ScaleMode m : {ScaleMode::Within, ScaleMode::Cover, ScaleMode::Thumb, ScaleMode::Fit}) {
      WebPDecoder dec;
      ImageData out;
      ASSERT_TRUE(dec.DecodeMemory(c.b->data(), c.b->size(), c.bw, c.bh, m, out, nullptr));
      EXPECT_EQ(out.width, c.w);
      EXPECT_EQ(out.height, c.h);
      EXPECT_EQ(out.srcWidth, c.b == &big ? 4000u : 500u);
      // Only the full-size case gets past this line to the break, so that large decode runs for
      // one mode instead of four.
      if (c.b != &big || c.bw != 0) continue;
      break;
    }
  ImageData out;
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(big.data(), big.size(), 1000, 1000, ScaleMode::Cover, out, &st, nullptr, L"webp"));
  EXPECT_STREQ(st.decoder, "webp");
  EXPECT_EQ(out.width, 1000u);
  EXPECT_EQ(out.height, 750u);
}

TEST_F(WebpTest, ProfileWithAlphaConvertsStraightThenPremultiplies) {
  const Bytes icc = fixtures::DisplayP3Profile();
  const Bytes opaque = WithIccp(EncodeWebp(4, 4, 255), icc), half = WithIccp(EncodeWebp(4, 4, 100), icc);
  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadWebpIcc(half.data(), half.size(), got));
  EXPECT_EQ(got, icc);
  WebPDecoder dec;
  ImageData a, b;
  ASSERT_TRUE(dec.DecodeMemory(opaque.data(), opaque.size(), 0, 0, ScaleMode::Within, a, nullptr));
  ASSERT_TRUE(dec.DecodeMemory(half.data(), half.size(), 0, 0, ScaleMode::Within, b, nullptr));
  const uint8_t* o = a.pixels.get() + 3 * a.stride + 3 * 4;
  const uint8_t* t = b.pixels.get() + 3 * b.stride + 3 * 4;
  EXPECT_EQ(t[3], 100);
  // The opaque decode supplies the converted straight colour; a value of 90 at alpha 100 becomes
  // 9255 >> 8 = 36. Converting already darkened values would put them at another point of the
  // profile's curve.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[c], (o[c] * 100 + 255) >> 8, 1);
  // Colour management off: the profile is not read and the pixels are as coded.
  SetColorManagement(0);
  ImageData c;
  ASSERT_TRUE(dec.DecodeMemory(half.data(), half.size(), 0, 0, ScaleMode::Within, c, nullptr));
  const uint8_t* u = c.pixels.get() + 3 * c.stride + 3 * 4;
  EXPECT_NEAR(u[2], (90 * 100 + 255) >> 8, 1);
  SetColorManagement(1);
}

TEST_F(WebpTest, AnimationGivesItsFirstFrameFittedToTheBox) {
  const Bytes anim = Animated(64, 48);
  WebPDecoder dec;
  SetColorManagement(0);
  struct Case {
    uint32_t box, w, h;
  } cases[] = {{16, 16, 12}, {0, 64, 48}, {1000, 64, 48}};
  for (const Case& c : cases) {
    ImageData out;
    ASSERT_TRUE(dec.DecodeMemory(anim.data(), anim.size(), c.box, c.box, ScaleMode::Cover, out, nullptr)) << c.box;
    EXPECT_TRUE(out.animated);
    EXPECT_EQ(out.width, c.w);
    EXPECT_EQ(out.height, c.h);
    EXPECT_EQ(out.srcWidth, 64u);
    EXPECT_EQ(out.srcHeight, 48u);
    // The last pixel of the last row shows that the fitted frame fills the output to its far
    // corner.
    const uint8_t* p = out.pixels.get() + (size_t(c.h - 1) * out.stride + (c.w - 1) * 4);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0x80, 0x40, 0x20, 0xFF})) << c.box;
  }
  SetColorManagement(1);
  ImageData out;
  // Twenty bytes cover the RIFF header and one chunk header, so there is no frame to decode.
  const Bytes cut(anim.begin(), anim.begin() + 20);
  EXPECT_FALSE(dec.DecodeMemory(cut.data(), cut.size(), 0, 0, ScaleMode::Within, out, nullptr));
}
