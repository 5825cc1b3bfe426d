/*
 * Tests JPEG XL decoding against files made on the spot by cjxl, with djxl as the reference for
 * plain pictures. The fixture tests encode a small generated PNG, decode the result, and compare
 * pixels, the optional HDR plane and the log lines that tell which route was taken. Gain-map files
 * are built by appending a hand-made box to an encoded container. The last test needs no encoder:
 * it feeds assembled bytes straight to the box finder. HDR decoding is a process-wide switch, so
 * its state when a decode starts decides whether a plane is expected.
 */
#include "core/decode/jxl_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/png_decoder.h"
#include "tests/decode/codec_tools.h"
#include "tests/decode/encoder_fixture.h"
#include "tests/decode/png_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"

using namespace vrellcore;
using codectools::Bytes;

namespace {

class JxlTest : public codectools::EncoderTest {
 protected:
  // Both tools are required before the base set-up runs; a failed ASSERT here ends SetUp and the
  // test body is not run.
  void SetUp() override {
    ASSERT_TRUE(testtool::RequireTool("cjxl"));
    ASSERT_TRUE(testtool::RequireTool("djxl"));
    EncoderTest::SetUp();
  }
  // Encodes the PNG with cjxl and the options; empty on failure.
  Bytes Encode(const Bytes& png, const std::string& options, const std::string& name = "x") {
    // The name keeps files of one test apart, as with "base" and "gain"; the djxl comparison
    // relies on the default and reads x.jxl.
    return EncodeWith("cjxl {in} {out} " + options, png, name, "jxl");
  }
};

Bytes Solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Bytes rgba;
  // The product is taken in 64 bits so that large sides cannot wrap the pixel count.
  for (uint64_t i = 0; i < uint64_t(w) * h; ++i)
    for (uint8_t v : {r, g, b, a}) rgba.push_back(v);
  return pngfix::Rgba8(w, h, rgba);
}

bool Decode(const Bytes& b, ImageData& out) {
  JxlImageDecoder d;
  return d.DecodeMemory(b.data(), b.size(), 0, 0, ScaleMode::Within, out, nullptr);
}

Bytes Box(const char type[4], const Bytes& content) {
  // The big-endian size counts its own four bytes and the type as well: 4 bytes of content give
  // 12, written 00 00 00 0C.
  const uint32_t n = uint32_t(content.size() + 8);
  Bytes b = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), content.begin(), content.end());
  return b;
}

// A "jhgm" box content: version 0, metadata, no colour encoding, an ICC of iccSize bytes,
// then the codestream.
Bytes GainMapContent(const Bytes& meta, uint32_t iccSize, const Bytes& codestream) {
  // The tests below patch bytes by offset, so the layout matters. With 12 bytes of metadata, byte
  // 0 is the version, 1-2 the metadata size, 3-14 the metadata, 15 the colour encoding size and
  // 16-19 the ICC size, high byte first.
  Bytes c = {0, uint8_t(meta.size() >> 8), uint8_t(meta.size())};
  c.insert(c.end(), meta.begin(), meta.end());
  c.push_back(0);
  for (int s = 24; s >= 0; s -= 8) c.push_back(uint8_t(iccSize >> s));
  c.insert(c.end(), iccSize, 0x11);
  c.insert(c.end(), codestream.begin(), codestream.end());
  return c;
}

}  // namespace

TEST_F(JxlTest, MatchesDjxlThroughTheDispatcher) {
  Bytes rgba;
  // The steps keep each channel within a byte: x * 4 ends at 208 and y * 6 at 216, so the
  // gradients do not wrap.
  for (uint32_t y = 0; y < 37; ++y)
    for (uint32_t x = 0; x < 53; ++x)
      for (uint8_t v : {uint8_t(x * 4), uint8_t(y * 6), uint8_t(77), uint8_t(255)}) rgba.push_back(v);
  for (const char* options : {"-d 1", "-d 0 --container=1"}) {
    const Bytes jxl = Encode(pngfix::Rgba8(53, 37, rgba), options);
    ASSERT_FALSE(jxl.empty()) << options;
    ASSERT_TRUE(codectools::Run("djxl " + dir_ + "/x.jxl " + dir_ + "/ref.png"));
    const Bytes refPng = codectools::ReadBytes(dir_ + "/ref.png");
    ImageData out, ref;
    WuffsPngDecoder png;
    // The reference goes through the PNG decoder so that both sides are ImageData in the same
    // channel order.
    ASSERT_TRUE(png.DecodeMemory(refPng.data(), refPng.size(), 0, 0, ScaleMode::Within, ref, nullptr));
    DecodeStats st;
    ASSERT_TRUE(LoadImageFromMemory(jxl.data(), jxl.size(), 0, 0, ScaleMode::Within, out, &st, nullptr, L"jxl"));
    EXPECT_STREQ(st.decoder, "jxl");
    ASSERT_EQ(out.width, 53u);
    ASSERT_EQ(out.height, 37u);
    // Rows are compared one at a time, 53 * 4 bytes each, because the two images may have
    // different strides and padding is not part of the picture.
    for (uint32_t y = 0; y < 37; ++y)
      ASSERT_EQ(std::memcmp(out.pixels.get() + y * out.stride, ref.pixels.get() + y * ref.stride, 53 * 4), 0)
          << options << " row " << y;
  }
}

TEST_F(JxlTest, PqAndHlgAreToneMappedWithTheirPlaneNowOrDeferred) {
  const Bytes png = pngfix::Rgba16Solid(24, 16, 49152, 30000, 20000, 65535);
  struct Case {
    const char* space;
    // The transfer code expected in the log: 16 is PQ and 18 is HLG, and prim=9 stands for the
    // BT.2020 primaries.
    int tf;
  } cases[] = {{"RGB_D65_202_Rel_PeQ", 16}, {"RGB_D65_202_Rel_HLG", 18}};
  for (const Case& c : cases) {
    const Bytes jxl = Encode(png, std::string("-x color_space=") + c.space);
    ASSERT_FALSE(jxl.empty()) << c.space;
    const std::string tf = std::to_string(c.tf);
    // Declared outside the blocks because the decode with HDR on is compared with it.
    ImageData plain;
    {
      LogCapture log;
      ASSERT_TRUE(Decode(jxl, plain));
      EXPECT_EQ(plain.hdr, nullptr);  // HDR decoding off: tone-mapped only
      EXPECT_TRUE(log.Has("jxl sdr-tonemap 24x16 tf=" + tf + " prim=9"));
    }
    SetHdrDecode(true, 4.0f);
    {
      LogCapture log;
      ImageData out;
      ASSERT_TRUE(Decode(jxl, out));
      ASSERT_NE(out.hdr, nullptr);
      EXPECT_GT(out.hdrMaxComp, 1.02f);
      EXPECT_TRUE(log.Has("jxl-hdr 24x16 tf=" + tf + " prim=9 comps=4 ok=1"));
      // Building the plane must not change the tone-mapped pixels.
      EXPECT_EQ(std::memcmp(out.pixels.get(), plain.pixels.get(), 24 * 16 * 4), 0);
    }
    {
      HdrSplitJobOwner job;
      // With a split job open, the load returns the SDR pixels only and records in the job which
      // hook owes the plane. RunHdrSplit then gets the same encoded bytes and the same image, and
      // fills in hdr.
      BeginHdrSplitJob(job, kHdrKindTransfer);
      ImageData out;
      ASSERT_TRUE(LoadImageFromMemory(jxl.data(), jxl.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"jxl"));
      EXPECT_EQ(out.hdr, nullptr);
      EXPECT_STREQ(job->hookName, "jxl-hdr");
      ASSERT_TRUE(RunHdrSplit(job, jxl.data(), jxl.size(), out, nullptr));
      EXPECT_NE(out.hdr, nullptr);
    }
    SetHdrDecode(false, 4.0f);
  }
}

TEST_F(JxlTest, TruncatedAndForeignBytesFail) {
  const Bytes jxl = Encode(Solid(64, 64, 10, 200, 30, 255), "-d 1");
  ASSERT_FALSE(jxl.empty());
  ImageData out;
  // Unlike a JPEG cut short, which still gives a picture, half a JXL file fails.
  EXPECT_FALSE(Decode(Bytes(jxl.begin(), jxl.begin() + jxl.size() / 2), out));
  EXPECT_FALSE(Decode(Bytes(jxl.begin(), jxl.begin() + 3), out));
  EXPECT_FALSE(Decode(Bytes(80, 0x42), out));
  EXPECT_FALSE(Decode(Bytes(), out));
  // All four calls share this record, so one check shows that none of them left a usable picture
  // in it.
  EXPECT_FALSE(out.IsValid());
}

TEST_F(JxlTest, GainMapBoxGivesAnSdrBaseItsPlane) {
  // The container form is needed because the gain map is appended as another box, and a bare
  // codestream has no boxes.
  const Bytes base = Encode(Solid(16, 8, 255, 255, 255, 255), "-d 0 --container=1", "base");
  Bytes grey;
  for (int i = 0; i < 8 * 4; ++i) grey.insert(grey.end(), {128, 128, 128, 255});
  const Bytes gain = Encode(pngfix::Rgba8(8, 4, grey), "-d 0", "gain");
  ASSERT_FALSE(base.empty());
  ASSERT_FALSE(gain.empty());
  // ISO 21496-1 metadata: one channel, headrooms 0 -> 2, gain log2 0..2, gamma 1, no offsets.
  Bytes meta = {0, 0, 0, 0, 0x40};
  // Seven fractions as big-endian numerator and denominator pairs: base headroom 0/1, alternate
  // headroom 2/1, gain minimum 0/1, gain maximum 2/1, gamma 1/1, then two offsets of 0/1.
  for (uint32_t v : {0u, 1u, 2u, 1u, 0u, 1u, 2u, 1u, 1u, 1u, 0u, 1u, 0u, 1u})
    for (int s = 24; s >= 0; s -= 8) meta.push_back(uint8_t(v >> s));
  Bytes file = base;
  const Bytes box = Box("jhgm", GainMapContent(meta, 0, gain));
  file.insert(file.end(), box.begin(), box.end());
  ImageData sdr;
  ASSERT_TRUE(Decode(file, sdr));
  EXPECT_EQ(sdr.hdr, nullptr);  // HDR decoding off
  SetHdrDecode(true, 4.0f);
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(Decode(file, out));
  ASSERT_NE(out.hdr, nullptr);
  // The base is white, so the peak is the gain itself: 2 * 128 / 255 is about 1.004 stops, or a
  // factor near 2.005.
  EXPECT_NEAR(out.hdrMaxComp, std::exp2(2.0f * 128 / 255), 0.03);
  EXPECT_TRUE(log.Has("jxl-gainmap base 16x8 gain 8x4 ch="));
  EXPECT_EQ(std::memcmp(out.pixels.get(), sdr.pixels.get(), 16 * 8 * 4), 0);
  // A gain codestream that does not decode leaves the picture without a plane.
  Bytes bad = base;
  Bytes junk = gain;
  junk.resize(junk.size() / 2);
  const Bytes badBox = Box("jhgm", GainMapContent(meta, 0, junk));
  bad.insert(bad.end(), badBox.begin(), badBox.end());
  LogCapture badLog;
  ImageData b;
  // The decode still succeeds: a broken gain map costs only the plane, not the base picture.
  ASSERT_TRUE(Decode(bad, b));
  EXPECT_EQ(b.hdr, nullptr);
  EXPECT_TRUE(badLog.Has("jxl-gainmap 코드스트림 디코드 실패"));
}

TEST_F(JxlTest, PqBaseWithAGainMapLeadingDownShowsTheRendition) {
  const Bytes png = pngfix::Rgba16Solid(24, 16, 38000, 38000, 38000, 65535);
  const Bytes pq = Encode(png, "-x color_space=RGB_D65_202_Rel_PeQ --container=1", "pq");
  Bytes grey;
  // Code 255 is the top of the map, so each pixel gets the full gain of 2 stops, a factor of 4.
  for (int i = 0; i < 12 * 8; ++i) grey.insert(grey.end(), {255, 255, 255, 255});
  const Bytes gain = Encode(pngfix::Rgba8(12, 8, grey), "-d 0", "gain");
  ASSERT_FALSE(pq.empty());
  ASSERT_FALSE(gain.empty());
  // Headrooms 2 -> 0: the map leads from the HDR base (grey near 203 cd/m2) down to SDR;
  // code 255 divides by 4.
  Bytes meta = {0, 0, 0, 0, 0x40};
  for (uint32_t v : {2u, 1u, 0u, 1u, 0u, 1u, 2u, 1u, 1u, 1u, 0u, 1u, 0u, 1u})
    for (int s = 24; s >= 0; s -= 8) meta.push_back(uint8_t(v >> s));
  Bytes file = pq;
  const Bytes box = Box("jhgm", GainMapContent(meta, 0, gain));
  file.insert(file.end(), box.begin(), box.end());
  ImageData toneMapped, rendition;
  ASSERT_TRUE(Decode(pq, toneMapped));
  // The capture starts after the plain PQ decode, which may log a tone-map of its own; the check
  // that no such line appears must see only the gain-map file.
  LogCapture log;
  ASSERT_TRUE(Decode(file, rendition));
  EXPECT_TRUE(log.Has("jxl-rendition sdr-rendition 24x16 gain 12x8"));
  EXPECT_FALSE(log.Has("jxl sdr-tonemap"));
  // About reference white divided by 4 by the map, against about half of it tone-mapped.
  EXPECT_LT(rendition.pixels[1] + 20, toneMapped.pixels[1]) << int(rendition.pixels[1]) << " vs " << int(toneMapped.pixels[1]);
  EXPECT_EQ(rendition.pixels[3], 255);
}

TEST(JxlGainMapBox, BoxWalkAndContent) {
  // The finder hands metadata back without interpreting it, so filler bytes are enough here.
  const Bytes meta(12, 0x5a);
  const Bytes cs = {0xff, 0x0a, 1, 2, 3};
  const Bytes sig = Box("JXL ", {0x0d, 0x0a, 0x87, 0x0a});
  const Bytes jhgm = Box("jhgm", GainMapContent(meta, 7, cs));
  JxlGainMapBundle b;
  Bytes file = sig;
  file.insert(file.end(), jhgm.begin(), jhgm.end());
  ASSERT_TRUE(FindJxlGainMapBox(file.data(), file.size(), b));
  EXPECT_EQ(b.metadataSize, 12u);
  EXPECT_EQ(b.metadata[0], 0x5a);
  ASSERT_EQ(b.codestreamSize, 5u);
  EXPECT_EQ(b.codestream[0], 0xff);

  // Size 0: the box runs to the end.
  Bytes last = file;
  // Clears the size field of the second box, which starts right after the signature box.
  std::memset(last.data() + sig.size(), 0, 4);
  EXPECT_TRUE(FindJxlGainMapBox(last.data(), last.size(), b));

  // Size 1 with a 64-bit size that overflows the file (and the address space).
  Bytes huge = sig;
  const Bytes big = {0, 0, 0, 1, 'f', 't', 'y', 'p', 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xf0};
  huge.insert(huge.end(), big.begin(), big.end());
  huge.insert(huge.end(), jhgm.begin(), jhgm.end());
  EXPECT_FALSE(FindJxlGainMapBox(huge.data(), huge.size(), b));
  // Size 1 whose 64-bit size is right steps over the box.
  Bytes wide = sig;
  // 18 is the 16-byte long header plus the two payload bytes, so the walk lands exactly on the
  // next box.
  const Bytes skip = {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 18, 7, 7};
  wide.insert(wide.end(), skip.begin(), skip.end());
  wide.insert(wide.end(), jhgm.begin(), jhgm.end());
  EXPECT_TRUE(FindJxlGainMapBox(wide.data(), wide.size(), b));
  // A box smaller than its header, an ICC size past the content, a colour encoding, a
  // version other than 0 and a one-byte codestream are unusable.
  Bytes tiny = sig;
  // A size of 4 would put the next step inside this box's own header, so the walk has to give up
  // even though a good box follows.
  const Bytes small = {0, 0, 0, 4, 'f', 'r', 'e', 'e'};
  tiny.insert(tiny.end(), small.begin(), small.end());
  tiny.insert(tiny.end(), jhgm.begin(), jhgm.end());
  EXPECT_FALSE(FindJxlGainMapBox(tiny.data(), tiny.size(), b));
  Bytes c = GainMapContent(meta, 7, cs);
  c[3 + meta.size() + 4] = 0x7f;  // ICC size 0x7f000007
  Bytes badIcc = Box("jhgm", c);
  EXPECT_FALSE(FindJxlGainMapBox(badIcc.data(), badIcc.size(), b));
  c = GainMapContent(meta, 7, cs);
  c[3 + meta.size()] = 3;
  Bytes enc = Box("jhgm", c);
  EXPECT_FALSE(FindJxlGainMapBox(enc.data(), enc.size(), b));
  // The bundle is partly filled even on failure, so callers must go by the return value. It also
  // shows that the walk reached the content without a signature box in front.
  EXPECT_EQ(b.colorEncodingSize, 3);
  c = GainMapContent(meta, 7, cs);
  c[0] = 1;
  Bytes ver = Box("jhgm", c);
  EXPECT_FALSE(FindJxlGainMapBox(ver.data(), ver.size(), b));
  Bytes one = Box("jhgm", GainMapContent(meta, 0, {0xff}));
  EXPECT_FALSE(FindJxlGainMapBox(one.data(), one.size(), b));
  // Metadata size past the content.
  c = GainMapContent(meta, 0, cs);
  // The high byte makes the metadata size 0xff0c, or 65,292, in a content of 25 bytes.
  c[1] = 0xff;
  Bytes m = Box("jhgm", c);
  EXPECT_FALSE(FindJxlGainMapBox(m.data(), m.size(), b));
}
