/*
 * Tests HEIC decoding end to end on files encoded during the run. Decode calls the decoder itself,
 * while Load goes through the dispatcher, the road on which a waiting job can take over the plane.
 * Both give SDR pixels as BGRA; an HDR plane is added from a PQ or HLG signal or from an Apple
 * gain map, at once or later through RunHdrSplit. HDR and colour settings stay in force between
 * calls, so the order of the Set calls within a test matters.
 */
#include "core/decode/heif_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/hdr_tonemap.h"
#include "core/decode/png_decoder.h"
#include "tests/decode/codec_tools.h"
#include "tests/decode/encoder_fixture.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/heif_fixtures.h"
#include "tests/decode/isobmff_fixtures.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"

using namespace vrellcore;
using codectools::Bytes;

namespace {

class HeifTest : public codectools::EncoderTest {
 protected:
  // Encodes one flat colour as 10-bit HEIC with BT.2020 primaries (9); transfer 16 is PQ and 18 is
  // HLG. An empty result means encoding failed, so callers check for it first.
  Bytes Pq(uint32_t w, uint32_t h, int transfer = 16) {
    heiffix::HeicSpec s;
    s.width = w;
    s.height = h;
    s.bits = 10;
    s.rgba[0] = 770;  // PQ ~0.75 of 1023: about 1000 cd/m2
    s.rgba[1] = 470;
    s.rgba[2] = 310;
    s.primaries = 9;
    s.transfer = transfer;
    s.matrix = 9;
    return heiffix::EncodeHeic(s, dir_);
  }
};

float PlaneRed(const ImageData& img, uint32_t x, uint32_t y) {
  // Plane rows are packed at 8 bytes a pixel. For (5, 7) in a 128-wide plane that is 7 * 128 * 8 =
  // 7168 bytes, then 5 * 4 = 20 halves.
  const uint16_t* h = reinterpret_cast<const uint16_t*>(img.hdr.get() + size_t(y) * img.hdrWidth * 8) + x * 4;
  return HalfToFloatTable()[h[0]];
}

bool Decode(const Bytes& b, ImageData& out) {
  HeifDecoder d;
  return d.DecodeMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, nullptr);
}

bool Load(const Bytes& b, ImageData& out) {
  return LoadImageFromMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"heic");
}

}  // namespace

TEST_F(HeifTest, MatchesHeifConvert) {
  ASSERT_TRUE(testtool::RequireTool("heif-enc"));
  ASSERT_TRUE(testtool::RequireTool("heif-convert"));
  Bytes rgba;
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 66; ++x)
      for (uint8_t v : {uint8_t(x * 3), uint8_t(y * 6), uint8_t(90), uint8_t(255)}) rgba.push_back(v);
  // Quality 80 is lossy, so the source pixels cannot serve as the reference; heif-convert's
  // rendering of the same file does.
  const Bytes heic = EncodeWith("heif-enc --no-alpha -q 80 {in} -o {out}", pngfix::Rgba8(66, 40, rgba), "g", "heic");
  ASSERT_FALSE(heic.empty());
  ASSERT_TRUE(codectools::Run("heif-convert " + dir_ + "/g.heic " + dir_ + "/ref.png"));
  const Bytes refPng = codectools::ReadBytes(dir_ + "/ref.png");
  ImageData out, ref;
  WuffsPngDecoder png;
  ASSERT_TRUE(png.DecodeMemory(refPng.data(), refPng.size(), 0, 0, ScaleMode::Within, ref, nullptr));
  DecodeStats st;
  ASSERT_TRUE(LoadImageFromMemory(heic.data(), heic.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"heic"));
  EXPECT_STREQ(st.decoder, "heif");
  ASSERT_EQ(out.width, ref.width);
  ASSERT_EQ(out.height, ref.height);
  for (uint32_t y = 0; y < out.height; ++y)
    ASSERT_EQ(std::memcmp(out.pixels.get() + y * out.stride, ref.pixels.get() + y * ref.stride, out.width * 4), 0)
        << y;
}

TEST_F(HeifTest, PqAndHlgAreToneMappedWithTheirPlaneNowOrDeferred) {
  for (int tf : {16, 18}) {
    const Bytes heic = Pq(32, 16, tf);
    ASSERT_FALSE(heic.empty());
    // The picture decoded with HDR off is the reference: adding a plane must not change a byte of
    // the SDR pixels.
    SetHdrDecode(false, 4.0f);
    ImageData plain;
    ASSERT_TRUE(Decode(heic, plain));
    EXPECT_EQ(plain.hdr, nullptr);
    SetHdrDecode(true, 4.0f);
    {
      LogCapture log;
      ImageData out;
      ASSERT_TRUE(Decode(heic, out));
      ASSERT_NE(out.hdr, nullptr) << tf;
      EXPECT_GT(out.hdrMaxComp, 1.02f);
      EXPECT_TRUE(log.Has("heif sdr-tonemap 32x16 tf=" + std::to_string(tf) + " prim=9"));
      EXPECT_TRUE(log.Has("heif-cicp 32x16 bpp=10 tf=" + std::to_string(tf) + " prim=9 ok=1"));
      EXPECT_EQ(std::memcmp(out.pixels.get(), plain.pixels.get(), 32 * 16 * 4), 0);
    }
    {
      HdrSplitJobOwner job;
      BeginHdrSplitJob(job, kHdrKindTransfer);
      ImageData out;
      ASSERT_TRUE(Load(heic, out));
      // With a transfer job waiting, the decode leaves the plane out and only installs its hook;
      // RunHdrSplit builds the plane later from the same file bytes.
      EXPECT_EQ(out.hdr, nullptr);
      EXPECT_STREQ(job->hookName, "heif-cicp");
      ASSERT_TRUE(RunHdrSplit(job, heic.data(), heic.size(), out, nullptr));
      EXPECT_NE(out.hdr, nullptr);
    }
  }
}

TEST_F(HeifTest, AlphaIsPremultipliedAfterTheColourStep) {
  heiffix::HeicSpec s;
  s.width = s.height = 16;
  s.alpha = true;
  s.lossless = true;
  s.rgba[0] = 200;
  s.rgba[1] = 100;
  s.rgba[2] = 50;
  s.rgba[3] = 128;
  const Bytes heic = heiffix::EncodeHeic(s, dir_);
  ASSERT_FALSE(heic.empty());
  ImageData out;
  ASSERT_TRUE(Decode(heic, out));
  EXPECT_NEAR(out.pixels[3], 128, 2);
  EXPECT_NEAR(out.pixels[2], 100, 3);  // red 200 at half coverage
  // Premultiplied blue: 50 * 128 / 255 is about 25.
  EXPECT_NEAR(out.pixels[0], 25, 3);
}

TEST_F(HeifTest, OversizedHandleAndTruncatedBytesFail) {
  const Bytes heic = Pq(32, 16);
  ASSERT_FALSE(heic.empty());
  HeifHandleHolder ok;
  EXPECT_TRUE(OpenHeif(heic.data(), heic.size(), ok));
  // The image spatial extent claims 30000 x 20000 = 600,000,000 pixels.
  Bytes big = heic;
  size_t at = 0;
  // An ispe box holds its type, 4 bytes of version and flags, then width and height, hence i + 8.
  // The bound keeps all 8 size bytes inside the buffer, and with several boxes the last one is
  // patched.
  for (size_t i = 0; i + 16 < big.size(); ++i)
    if (std::memcmp(big.data() + i, "ispe", 4) == 0) at = i + 8;
  ASSERT_NE(at, 0u);
  // Big-endian: 0x7530 is 30000 and 0x4e20 is 20000.
  const uint8_t wh[8] = {0, 0, 0x75, 0x30, 0, 0, 0x4e, 0x20};
  std::memcpy(big.data() + at, wh, 8);
  HeifHandleHolder refused;
  EXPECT_FALSE(OpenHeif(big.data(), big.size(), refused));
  ImageData out;
  EXPECT_FALSE(Decode(big, out));
  EXPECT_FALSE(Decode(Bytes(heic.begin(), heic.begin() + heic.size() / 2), out));
  EXPECT_FALSE(Decode(Bytes(heic.begin(), heic.begin() + 30), out));
  EXPECT_FALSE(Decode(Bytes(64, 0x33), out));
  // After all these failures the shared output must still hold no picture.
  EXPECT_FALSE(out.IsValid());
}

TEST_F(HeifTest, AppleGainMapTakesItsHeadroomFromAuxXmpPrimaryXmpOrTheMakerNote) {
  // Grey 200 is 0.5776 in linear light; the gain code 255 multiplies it by the headroom.
  const float lin = 0.57758f;
  // Sources are tried in the order auxiliary XMP, primary XMP, maker note. The first row fills all
  // three with different values so that the winner shows.
  struct Case {
    heiffix::AppleHeadroom where;
    const char* line;
    float headroom;
  } cases[] = {
      {{"2.5", "3.0", true}, "apple-heic src=xmp Hc=2.500 ok=1", 2.5f},
      {{"", "3.0", true}, "apple-heic src=xmp Hc=3.000 ok=1", 3.0f},
      {{"0.5", "", true}, "apple-heic src=maker Hc=8.000 ok=1", 8.0f},  // an aux value below 1 is passed over
      {{"", "", false}, "apple-heic aux present, headroom 미발견 — skip", 0},
  };
  // The boost must exceed the brightest result, 0.57758 * 8 = 4.62; at 4 the plane would be
  // compressed and miss the expected value.
  SetHdrDecode(true, 16.0f);
  for (const Case& c : cases) {
    const Bytes heic = heiffix::AppleHeic(dir_, c.where);
    ASSERT_FALSE(heic.empty());
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(Decode(heic, out));
    EXPECT_TRUE(log.Has(c.line)) << c.line << "\n" << log.Text();
    EXPECT_NEAR(out.pixels[2], 200, 1);
    if (c.headroom == 0) {
      EXPECT_EQ(out.hdr, nullptr);
      continue;
    }
    ASSERT_NE(out.hdr, nullptr) << c.line;
    EXPECT_TRUE(log.Has("apple-gainmap-heic base 128x64 gain 64x64"));
    // For headroom 2.5 red should be 0.57758 * 2.5 = 1.444. The tolerance grows with the headroom
    // because coding errors are multiplied too.
    EXPECT_NEAR(PlaneRed(out, 5, 7), lin * c.headroom, 0.02f * c.headroom) << c.line;
  }
}

TEST_F(HeifTest, AppleGainMapOnlyWithHdrOnAndNeverWithAlpha) {
  const Bytes heic = heiffix::AppleHeic(dir_, {"2.5", "", false});
  const Bytes translucent = heiffix::AppleHeic(dir_, {"2.5", "", false}, 200, true);
  ASSERT_FALSE(heic.empty());
  ASSERT_FALSE(translucent.empty());
  ImageData out;
  ASSERT_TRUE(Decode(heic, out));
  EXPECT_EQ(out.hdr, nullptr);
  SetHdrDecode(true, 4.0f);
  ASSERT_TRUE(Decode(translucent, out));
  EXPECT_NEAR(out.pixels[3], 128, 2);
  EXPECT_EQ(out.hdr, nullptr);
  ASSERT_TRUE(Decode(heic, out));
  EXPECT_NE(out.hdr, nullptr);
  BeginHdrSplitSuppression();
  ASSERT_TRUE(Decode(heic, out));
  EndHdrSplitSuppression();
  // The same object held a plane from the decode before, so null also shows that a decode drops
  // the old one.
  EXPECT_EQ(out.hdr, nullptr);
}

TEST_F(HeifTest, AppleGainMapIsDeferredToTheHeicAppleHookWhenAGainMapJobWaits) {
  // A linear-light profile: colour management rewrites the picture in place, so the hook
  // must keep a copy of the pixels as they were decoded.
  const Bytes heic = heiffix::AppleHeic(dir_, {"2.5", "", false}, 200, false, fixtures::LinearRec2020Profile());
  ASSERT_FALSE(heic.empty());
  SetHdrDecode(true, 4.0f);
  ImageData now;
  ASSERT_TRUE(Decode(heic, now));
  ASSERT_NE(now.hdr, nullptr);
  // Runs with colour management off and then on: the deferred plane must equal the immediate one
  // both times, which fails if the hook works from pixels already converted.
  for (int cm : {0, 1}) {
    SetColorManagement(cm);
    HdrSplitJobOwner job;
    BeginHdrSplitJob(job, kHdrKindGainMap);
    ImageData out;
    ASSERT_TRUE(Load(heic, out));
    EXPECT_EQ(out.hdr, nullptr);
    if (cm) EXPECT_GT(out.pixels[2], 215);  // grey 200 in linear light is sRGB 230
    ASSERT_STREQ(job->hookName, "heic-apple");
    ASSERT_TRUE(RunHdrSplit(job, heic.data(), heic.size(), out, nullptr));
    ASSERT_NE(out.hdr, nullptr);
    EXPECT_EQ(std::memcmp(out.hdr.get(), now.hdr.get(), size_t(128) * 64 * 8), 0) << cm;
  }
  // A job for transfer-coded planes only leaves the gain map to the decode itself.
  HdrSplitJobOwner job;
  BeginHdrSplitJob(job, kHdrKindTransfer);
  ImageData out;
  ASSERT_TRUE(Load(heic, out));
  EXPECT_NE(out.hdr, nullptr);
  // A null name shows that no hook was installed for a kind the job did not ask for.
  EXPECT_EQ(job->hookName, nullptr);
}
