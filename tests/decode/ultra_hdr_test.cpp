/*
 * Checks gain-map HDR decoding from the metadata parser up to whole JPEG files. The lower tests
 * feed hand-made metadata, tables and planes straight to the gain functions, where the results can
 * be worked out on paper. The upper ones assemble a two-picture JPEG in memory, or have the writer
 * produce one on disk, and load it through the general dispatcher. HDR decoding and the tone-map
 * thread count are global settings, so tests that change them must put them back. A recurring rule
 * is that a bad gain map costs the HDR plane but leaves the ordinary picture intact.
 */
#include "core/decode/ultra_hdr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/apple_gainmap.h"
#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "core/decode/iso_gainmap.h"
#include "core/decode/gainmap_jpeg.h"
#include "core/decode/hdr_tonemap.h"
#include "tests/decode/codec_tools.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/isobmff_fixtures.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using fixtures::Bytes;
using isofix::IsoMetadata;

namespace {

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

// One flat value at quality 100 without chroma subsampling keeps the decoded samples close to v,
// so expected gains can be computed from it. A null out with size 0 makes TurboJPEG allocate the
// buffer, which is why tjFree releases it after the copy.
Bytes SolidJpeg(int w, int h, uint8_t v, bool grey) {
  std::vector<uint8_t> px(size_t(w) * h * (grey ? 1 : 3), v);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long n = 0;
  tjCompress2(tj, px.data(), w, 0, h, grey ? TJPF_GRAY : TJPF_RGB, &out, &n, grey ? TJSAMP_GRAY : TJSAMP_444, 100, 0);
  Bytes r(out, out + n);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

Bytes App(uint8_t marker, const Bytes& payload) {
  Bytes s = {0xFF, marker};
  // The segment length counts its own two bytes but not the marker, so a 32-byte payload is
  // written as 34. The field is 16 bits wide, which limits the payload to 65533 bytes.
  Put16(s, uint32_t(payload.size() + 2));
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes IsoApp2(const Bytes& meta) {
  const char id[] = "urn:iso:std:iso:ts:21496:-1";
  // sizeof takes in the terminating NUL, which is part of the identifier: 27 characters give 28
  // bytes.
  Bytes p(id, id + sizeof(id));
  p.insert(p.end(), meta.begin(), meta.end());
  return App(0xE2, p);
}

// The published Ultra HDR layout, built by hand: the primary JPEG with an ISO 21496-1 APP2
// version block and an MPF APP2 index, then the gain-map JPEG carrying the ISO metadata.
Bytes UltraHdrByHand(uint8_t baseValue, uint8_t gainCode, const Bytes& meta) {
  const Bytes base = SolidJpeg(32, 16, baseValue, false);
  Bytes gain = {0xFF, 0xD8};
  const Bytes iso = IsoApp2(meta);
  gain.insert(gain.end(), iso.begin(), iso.end());
  const Bytes g = SolidJpeg(8, 4, gainCode, true);
  // The gain map's start marker was already written ahead of the ISO segment, so the encoder's own
  // two-byte one is skipped.
  gain.insert(gain.end(), g.begin() + 2, g.end());
  const Bytes version = IsoApp2({0, 0, 0, 0});
  // Builds the index segment for a given primary size. Offsets inside it count from the TIFF
  // header, the "II" after the four-byte MPF tag, and not from the start of the file.
  auto mpf = [&](uint32_t primarySize, uint32_t tiffAt) {
    Bytes p = {'M', 'P', 'F', 0, 'I', 'I', 42, 0};  // little-endian this time
    auto le16 = [&](uint32_t v) { p.push_back(uint8_t(v)); p.push_back(uint8_t(v >> 8)); };
    auto le32 = [&](uint32_t v) { for (int s = 0; s < 32; s += 8) p.push_back(uint8_t(v >> s)); };
    le32(8);
    le16(2);
    le16(0xB001); le16(4); le32(1); le32(2);
    // The 32 bytes of picture entries are too long to sit in the tag, so the tag holds their
    // offset: 8 header bytes, 2 for the count, 24 for two tags and 4 for the next-directory link,
    // 38 in all.
    le16(0xB002); le16(7); le32(32); le32(8 + 2 + 24 + 4);
    le32(0);
    le32(0x030000); le32(primarySize); le32(0); le32(0);
    // The second picture starts where the primary ends, so its offset is the primary's size less
    // the TIFF header's file position.
    le32(0); le32(uint32_t(gain.size())); le32(primarySize - tiffAt); le32(0);
    return App(0xE2, p);
  };
  // The segment's length does not depend on its arguments, so a trial build with zeros breaks the
  // circle: the primary size has to include the very segment that records it.
  const size_t mpfSize = mpf(0, 0).size();
  // The first 2 is the start marker; the last 2 takes off the one that is dropped from base when
  // it is appended.
  const uint32_t primarySize = uint32_t(2 + version.size() + mpfSize + base.size() - 2);
  // The 8 bytes are the marker, the length field and the MPF tag. With a 36-byte version segment
  // the TIFF header lands at 46.
  const uint32_t tiffAt = uint32_t(2 + version.size() + 8);
  Bytes file = {0xFF, 0xD8};
  file.insert(file.end(), version.begin(), version.end());
  const Bytes m = mpf(primarySize, tiffAt);
  file.insert(file.end(), m.begin(), m.end());
  file.insert(file.end(), base.begin() + 2, base.end());
  file.insert(file.end(), gain.begin(), gain.end());
  return file;
}

// Switches HDR decoding on for each test and off afterwards, because the setting outlives the test
// object.
class UltraHdrTest : public ::testing::Test {
 protected:
  void SetUp() override { SetHdrDecode(true, 4.0f); }
  void TearDown() override { SetHdrDecode(false, 4.0f); }
};

}  // namespace

TEST(IsoGainMapMetadata, ByteFormLimits) {
  IsoGainMapMetadata m;
  Bytes one = IsoMetadata(0, 2, 0, 2, 1, 1);
  ASSERT_EQ(one.size(), 61u);
  EXPECT_TRUE(ParseIsoGainMapMetadata(one.data(), one.size(), m));
  EXPECT_FLOAT_EQ(m.alternateHdrHeadroom, 2.0f);
  EXPECT_FLOAT_EQ(m.gainMapMax[2], 2.0f);  // one channel copied to all three
  EXPECT_FALSE(ParseIsoGainMapMetadata(one.data(), 60, m));
  Bytes multi = IsoMetadata(0, 2, 0, 2, 1, 1, true);
  ASSERT_EQ(multi.size(), 141u);
  EXPECT_TRUE(ParseIsoGainMapMetadata(multi.data(), multi.size(), m));
  // 61 bytes would satisfy the one-channel form, so the length check has to depend on the channel
  // flag.
  EXPECT_FALSE(ParseIsoGainMapMetadata(multi.data(), 61, m));
  Bytes zero = IsoMetadata(0, 2, 0, 2, 1, 0);  // gamma denominator 0
  EXPECT_FALSE(ParseIsoGainMapMetadata(zero.data(), zero.size(), m));
  Bytes version = one;
  version[1] = 1;
  EXPECT_FALSE(ParseIsoGainMapMetadata(version.data(), version.size(), m));
  std::vector<float> t;
  // The limits are log2 gains: 0 to 2 means factors from 1 to 4 over the 256 codes.
  BuildGainLut(t, 8, 0, 2, 0);  // gamma 0: exponent 1
  ASSERT_EQ(t.size(), 256u);
  EXPECT_FLOAT_EQ(t[0], 1.0f);
  EXPECT_FLOAT_EQ(t[255], 4.0f);
  // Gamma 2 takes the square root of the code's fraction first: code 1024 of 4095 is about 0.25,
  // its root 0.5, and the gain 2^0.5, about 1.414.
  BuildGainLut(t, 12, 0, 1, 2);
  EXPECT_EQ(t.size(), 4096u);
  EXPECT_NEAR(t[1024], std::exp2(std::sqrt(1024.0f / 4095)), 1e-5);
}

TEST(IsoGainMapMetadata, SideChannelSamplingAndDirection) {
  float lin[256];
  // With each base code mapped to linear 1, the output row holds the bare gain.
  for (int i = 0; i < 256; ++i) lin[i] = 1.0f;
  IsoGainMapMetadata meta;
  meta.gainMapMax[0] = meta.gainMapMax[1] = meta.gainMapMax[2] = 1;  // gain 1..2
  meta.alternateHdrHeadroom = 1;
  std::vector<float> table;
  BuildGainLut(table, 8, 0, 1, 1);
  const uint8_t base[8 * 4] = {};
  const uint8_t gainPx[2] = {0, 255};
  GainMapPlane g;
  g.pixels = gainPx;
  g.stride = 2;
  g.width = 2;
  g.height = 1;
  float row[8 * 3];
  IsoGainMapRowContext c;
  c.base = base;
  c.width = 4;
  c.height = 1;
  c.stride = 32;
  c.baseLinear = lin;
  c.gain = &g;
  c.meta = &meta;
  c.tables[0] = c.tables[1] = c.tables[2] = &table;
  c.refWidth = 4;
  c.refHeight = 1;
  c.row = row;
  ASSERT_NE(IsoGainMapRow(&c, 0), nullptr);
  // Sample position (1 + 0.5) x 2 / 4 - 0.5 = 0.25 between gains 1 and 2 gives 1.25. Blending the
  // log2 values instead would give 2^0.25, about 1.19, so the blend runs on table outputs.
  EXPECT_FLOAT_EQ(row[3], 1.25f);  // half-pixel centres: x 1 lies a quarter of the way
  // A crop of the left half of an 8-pixel-wide image: positions count on the full width.
  c.width = 2;
  c.refWidth = 8;
  IsoGainMapRow(&c, 0);
  EXPECT_FLOAT_EQ(row[0], 1.0f);
  EXPECT_FLOAT_EQ(row[3], 1.0f);  // (1.5 x 2 / 8) - 0.5 < 0: still the first gain sample
  EXPECT_EQ(IsoGainMapRow(&c, 1), nullptr);
  // Equal headrooms are refused.
  meta.alternateHdrHeadroom = 0;
  ImageData img;
  LogCapture log;
  EXPECT_FALSE(ApplyIsoGainMap(img, base, 2, 1, 8, lin, nullptr, false, false, g, meta, 4.0f, "t", nullptr));
  EXPECT_TRUE(log.Has("t skip direction baseHr=0.000 altHr=0.000"));
}

// The plane built in bands of rows equals the one built on one thread.
TEST(IsoGainMapMetadata, BandedPlaneEqualsTheSingleThreadPlane) {
  const uint32_t w = 1200, h = 900, gw = 300, gh = 225;
  std::vector<uint8_t> base(size_t(w) * h * 4), gainPx(size_t(gw) * gh);
  // The quotient term makes the pattern drift from row to row, so rows written by the wrong band
  // would show in the comparison.
  for (size_t i = 0; i < base.size(); ++i) base[i] = uint8_t(i * 7 + i / 4801);
  for (size_t i = 0; i < gainPx.size(); ++i) gainPx[i] = uint8_t(i * 3 + i / 301);
  float lin[256];
  for (int i = 0; i < 256; ++i) lin[i] = float(i) / 255.0f;
  IsoGainMapMetadata meta;
  meta.gainMapMax[0] = meta.gainMapMax[1] = meta.gainMapMax[2] = 2;
  meta.alternateHdrHeadroom = 2;
  GainMapPlane g;
  g.pixels = gainPx.data();
  g.stride = gw;
  g.width = gw;
  g.height = gh;
  ImageData one, many;
  SetToneMapThreadsForTesting(1);
  ASSERT_TRUE(ApplyIsoGainMap(one, base.data(), w, h, int32_t(w * 4), lin, nullptr, false, false, g, meta, 4.0f, "t",
                              nullptr));
  SetToneMapThreadsForTesting(7);
  ASSERT_TRUE(ApplyIsoGainMap(many, base.data(), w, h, int32_t(w * 4), lin, nullptr, false, false, g, meta, 4.0f, "t",
                              nullptr));
  // Put back before the checks below, so that a failed ASSERT there cannot leave seven threads set
  // for later tests.
  SetToneMapThreadsForTesting(0);
  ASSERT_EQ(many.hdrWidth, w);
  ASSERT_EQ(many.hdrHeight, h);
  EXPECT_EQ(one.hdrMaxComp, many.hdrMaxComp);
  // Compares 8 bytes a pixel over the whole plane, which relies on rows without padding.
  EXPECT_EQ(0, std::memcmp(one.hdr.get(), many.hdr.get(), size_t(w) * h * 8));
}

TEST(IsoGainMapMetadata, RenditionRefusesTheWrongDirectionAndNonPqBases) {
  const uint16_t base[3] = {40000, 40000, 40000};
  const uint8_t code = 0;
  GainMapPlane g;
  g.pixels = &code;
  g.stride = 1;
  g.width = g.height = 1;
  IsoGainMapMetadata meta;
  uint8_t out[4];
  LogCapture log;
  EXPECT_FALSE(RenderIsoGainMapSdr(out, 4, base, 6, 1, 1, 3, false, 16, nullptr, g, meta, "t", nullptr));
  // The base now has the larger headroom, so the direction passes and the next refusal rests on
  // the transfer code alone.
  meta.baseHdrHeadroom = 2;
  EXPECT_FALSE(RenderIsoGainMapSdr(out, 4, base, 6, 1, 1, 3, false, 18, nullptr, g, meta, "t", nullptr));
  EXPECT_TRUE(RenderIsoGainMapSdr(out, 4, base, 6, 1, 1, 3, false, 16, nullptr, g, meta, "t", nullptr));
  EXPECT_EQ(out[0], 255);  // PQ 40000/65535 (~270 cd/m2) at gain 1 is above reference white: clipped
  EXPECT_EQ(out[3], 255);
  EXPECT_TRUE(log.Has("t skip direction baseHr=0.000 altHr=0.000 (base=SDR"));
  EXPECT_TRUE(log.Has("t skip tf=18 (PQ base 만 지원 — 톤맵 폴백)"));
  EXPECT_TRUE(log.Has("t sdr-rendition 1x1 gain 1x1 ch=1 depth=8"));
}

TEST_F(UltraHdrTest, HandBuiltFileGetsThePublishedGainMath) {
  const Bytes file = UltraHdrByHand(255, 128, IsoMetadata(0, 2, 0, 2, 1, 1));
  ASSERT_TRUE(IsUltraHdrJpeg(file.data(), file.size()));
  LogCapture log;
  ImageData out;
  ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"jpg"));
  ASSERT_NE(out.hdr, nullptr);
  EXPECT_EQ(out.hdrWidth, 32u);
  // 2 x 128 / 255 is about 1.004 in log2, so white should reach about 2.005.
  EXPECT_NEAR(out.hdrMaxComp, std::exp2(2.0f * 128 / 255), 0.03);  // white times the gain of code 128
  EXPECT_TRUE(log.Has("uhdr 32x16 cg=0 roll<=4.00"));
  // Headrooms that lead down (an HDR base) or zero denominators give no plane.
  for (const Bytes& meta : {IsoMetadata(2, 0, 0, 2, 1, 1), IsoMetadata(0, 2, 0, 2, 1, 0)}) {
    const Bytes f = UltraHdrByHand(255, 128, meta);
    ImageData o;
    // The load must still succeed, since unusable gain metadata takes away just the HDR plane.
    ASSERT_TRUE(LoadImageFromMemory(f.data(), f.size(), 0, 0, ScaleMode::Within, o, nullptr, nullptr, L"jpg"));
    EXPECT_EQ(o.hdr, nullptr);
  }
}

TEST_F(UltraHdrTest, WrittenTestImageReadsBackAndDefers) {
  const std::string dir = codectools::TempDir();
  const std::string path = dir + "/u.jpg";
  {
    LogCapture log;
    ASSERT_TRUE(WriteUltraHdrTestImage(std::wstring(path.begin(), path.end())));
    EXPECT_TRUE(log.Has("uhdr synth 512x512 -> "));
  }
  const Bytes file = codectools::ReadBytes(path);
  ASSERT_TRUE(IsUltraHdrJpeg(file.data(), file.size()));
  ImageData out;
  ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"jpg"));
  ASSERT_NE(out.hdr, nullptr);
  EXPECT_NEAR(out.hdrMaxComp, 4.0f, 0.15);
  {
    HdrSplitJobOwner job;
    // With a job open, the load leaves the plane out and records which hook can build it.
    // RunHdrSplit then does that work from the same file bytes into the same image, so both must
    // still be alive.
    BeginHdrSplitJob(job, kHdrKindGainMap);
    ImageData d;
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, d, nullptr, nullptr, L"jpg"));
    EXPECT_EQ(d.hdr, nullptr);
    EXPECT_STREQ(job->hookName, "jpeg-gainmap");
    ASSERT_TRUE(RunHdrSplit(job, file.data(), file.size(), d, nullptr));
    EXPECT_NE(d.hdr, nullptr);
  }
  codectools::Run("rm -rf " + dir);
}

TEST(UltraHdrWriter, ReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
  const std::string dir = codectools::TempDir();
  const std::string victim = codectools::Write(dir, "victim.txt", {'k', 'e', 'e', 'p'});
  const std::string path = dir + "/xq-uhdr-synth.jpg";
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  // Both the target name and its .part neighbour lead to the victim, so writing through either
  // link would change the victim's text.
  ASSERT_EQ(symlink(victim.c_str(), (path + ".part").c_str()), 0);
  ASSERT_TRUE(WriteUltraHdrTestImage(std::wstring(path.begin(), path.end())));
  EXPECT_EQ(codectools::ReadBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
  struct stat st {};
  // lstat looks at the entry itself; stat would follow a surviving link and report the victim as a
  // regular file.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(IsUltraHdrJpeg(codectools::ReadBytes(path).data(), codectools::ReadBytes(path).size()));
  codectools::Run("rm -rf " + dir);
}

TEST_F(UltraHdrTest, PlainOrDamagedFilesKeepTheirPicture) {
  const Bytes plain = fixtures::MakeJpeg(32, 16);
  ImageData img;
  ASSERT_TRUE(LoadImageFromMemory(plain.data(), plain.size(), 0, 0, ScaleMode::Within, img, nullptr, nullptr, L"jpg"));
  // Copied before the failing call, so the last check can prove that DecodeUltraHdr left the
  // pixels alone.
  const Bytes before(img.pixels.get(), img.pixels.get() + img.stride * img.height);
  LogCapture log;
  EXPECT_FALSE(DecodeUltraHdr(plain.data(), plain.size(), img, 4.0f, nullptr));
  EXPECT_TRUE(log.Has("uhdr FAIL probe code=1"));
  EXPECT_EQ(img.hdr, nullptr);
  // A gain map whose image data is cut off.
  Bytes cut = UltraHdrByHand(200, 255, IsoMetadata(0, 2, 0, 2, 1, 1));
  // The gain map ends the file, so the lost 40 bytes are its own and the primary JPEG stays whole.
  cut.resize(cut.size() - 40);
  ImageData o, sdr;
  ASSERT_TRUE(LoadImageFromMemory(cut.data(), cut.size(), 0, 0, ScaleMode::Within, o, nullptr, nullptr, L"jpg"));
  // The same bytes loaded with HDR off give the plain picture that the damaged file must match
  // exactly.
  SetHdrDecode(false, 4.0f);
  ASSERT_TRUE(LoadImageFromMemory(cut.data(), cut.size(), 0, 0, ScaleMode::Within, sdr, nullptr, nullptr, L"jpg"));
  EXPECT_EQ(Bytes(o.pixels.get(), o.pixels.get() + o.stride * o.height),
            Bytes(sdr.pixels.get(), sdr.pixels.get() + sdr.stride * sdr.height));
  EXPECT_EQ(Bytes(img.pixels.get(), img.pixels.get() + img.stride * img.height), before);
}
