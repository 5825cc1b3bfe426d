/*
 * Checks the way from an Apple-style JPEG with a second, gain-map JPEG behind it to an HDR plane.
 * The helpers build such files byte by byte: a grey JPEG gets an XMP segment, and the primary gets
 * an index that points at it. The tests then climb from the parts to the whole: finding the map,
 * reading the headroom from a maker note, computing one row, and loading through the dispatcher.
 * There the plane is made either during the load or later by a recorded hook. Damaged or
 * out-of-range input must leave the SDR picture usable.
 */
#include "core/decode/apple_gainmap.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/decode/decode_context.h"
#include "core/decode/dispatch.h"
#include "tests/decode/fixtures.h"
#include "tests/decode/isobmff_fixtures.h"
#include "tests/support/log_capture.h"

using namespace vrellcore;
using fixtures::Bytes;
using isofix::AppleExif;
using isofix::AppleXmp;

namespace {

// High byte first, to agree with the 'MM' byte order mark that the index declares.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// A grey JPEG whose every sample is the value.
Bytes GreyJpeg(int w, int h, uint8_t value) {
  std::vector<uint8_t> px(size_t(w) * h, value);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long n = 0;
  // The pitch is w because a grey pixel is one byte. Since out starts null, turbojpeg allocates
  // the buffer itself; it must be released with tjFree, after the bytes have been copied into r.
  tjCompress2(tj, px.data(), w, w, h, TJPF_GRAY, &out, &n, TJSAMP_GRAY, 95, 0);
  Bytes r(out, out + n);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

Bytes XmpPayload(const std::string& packet) {
  Bytes p;
  const char id[] = "http://ns.adobe.com/xap/1.0/";
  p.insert(p.end(), id, id + sizeof(id));  // with its NUL: 29 bytes
  p.insert(p.end(), packet.begin(), packet.end());
  return p;
}

// The Apple layout: the primary JPEG with an MPF APP2 index (big-endian TIFF) listing
// count images, followed by the secondary JPEGs in order.
Bytes AppleJpeg(const Bytes& primary, const std::vector<Bytes>& secondaries, uint32_t count = 0) {
  // A count of 0 means the true number of images. Any other value makes the index claim that many,
  // whatever the file holds.
  const uint32_t n = count ? count : uint32_t(secondaries.size() + 1);
  // Entries from listed onward have no JPEG behind them. With one secondary and count 33, listed
  // is 2, and entries 2 to 32 get a made-up size of 100 at the end of the file.
  const uint32_t listed = std::min<uint32_t>(n, uint32_t(secondaries.size() + 1));
  // The payload length depends on n but not on primarySize, which is what lets the caller measure
  // it with a dummy size first.
  auto mpf = [&](uint32_t primarySize) {
    Bytes p = {'M', 'P', 'F', 0, 'M', 'M', 0, 42};
    Put32(p, 8);  // IFD at TIFF offset 8
    Put16(p, 3);
    Put16(p, 0xB000); Put16(p, 7); Put32(p, 4); p.insert(p.end(), {'0', '1', '0', '0'});
    Put16(p, 0xB001); Put16(p, 4); Put32(p, 1); Put32(p, n);
    // The image table follows the directory: 8 bytes of TIFF header, 2 of entry count, 3 entries
    // of 12 and 4 for the next-IFD offset put it at 50. Adding a directory entry moves it.
    const uint32_t entries = 8 + 2 + 3 * 12 + 4;
    Put16(p, 0xB002); Put16(p, 7); Put32(p, 16 * n); Put32(p, entries);
    Put32(p, 0);  // next IFD
    // File offset of the next secondary; the first one starts right where the primary ends.
    uint32_t at = primarySize;
    for (uint32_t i = 0; i < n; ++i) {
      const bool real = i < listed;
      const uint32_t sz = i == 0 ? primarySize : real ? uint32_t(secondaries[i - 1].size()) : 100;
      Put32(p, i == 0 ? 0x030000 : 0);
      Put32(p, sz);
      // The 10 bytes are SOI (2), the marker (2), the segment length (2) and "MPF" with its NUL
      // (4). This holds only while the segment directly follows SOI. The primary's own entry is 0.
      Put32(p, i == 0 ? 0 : at - 10);  // relative to the TIFF header at file offset 10
      Put16(p, 0);
      Put16(p, 0);
      if (i > 0 && real) at += sz;
    }
    return p;
  };
  // The index lies inside the primary whose size it states, so its length is needed before its
  // contents. The extra 4 bytes are the marker and the length field.
  const size_t segment = mpf(0).size() + 4;
  Bytes file = fixtures::InsertSegment(primary, 0xE2, mpf(uint32_t(primary.size() + segment)));
  for (const Bytes& s : secondaries) file.insert(file.end(), s.begin(), s.end());
  return file;
}

// By default each sample is 255, the full gain, and the map is half the 64x48 primary in both
// directions.
Bytes GainJpeg(const std::string& xmp, uint8_t code = 255, int w = 32, int h = 24) {
  return fixtures::InsertSegment(GreyJpeg(w, h, code), 0xE1, XmpPayload(xmp));
}

}  // namespace

TEST(AppleGainMap, LocatorReadsTheMpfIndexAndTheGainMapXmp) {
  const Bytes primary = fixtures::MakeJpeg(64, 48);
  AppleGainMapLocation loc;
  const Bytes file = AppleJpeg(primary, {GainJpeg(AppleXmp("2.5"))});
  ASSERT_TRUE(FindAppleGainMapJpeg(file.data(), file.size(), loc));
  EXPECT_FLOAT_EQ(loc.headroom, 2.5f);
  EXPECT_EQ(file[loc.offset], 0xFF);
  // The only secondary is the last thing in the file, so its range has to end exactly at the
  // file's end.
  EXPECT_EQ(loc.offset + loc.size, file.size());
  const Bytes element = AppleJpeg(primary, {GainJpeg(AppleXmp("2.5", true))});
  ASSERT_TRUE(FindAppleGainMapJpeg(element.data(), element.size(), loc));
  EXPECT_FLOAT_EQ(loc.headroom, 2.5f);
  // A later secondary image still matches after one without a usable headroom.
  const Bytes later = AppleJpeg(primary, {GainJpeg(AppleXmp("0")), GainJpeg(AppleXmp("3.25"))});
  ASSERT_TRUE(FindAppleGainMapJpeg(later.data(), later.size(), loc));
  EXPECT_FLOAT_EQ(loc.headroom, 3.25f);
  // Zero, negative, far too large and not a number: none is a usable headroom, and with no other
  // secondary to try the search fails.
  for (const char* bad : {"0", "-1", "1000", "abc"}) {
    const Bytes f = AppleJpeg(primary, {GainJpeg(AppleXmp(bad))});
    EXPECT_FALSE(FindAppleGainMapJpeg(f.data(), f.size(), loc)) << bad;
  }
  // The gain map itself is good in both files, so the count alone causes the refusal: 1 lists just
  // the primary, 33 claims more images than the locator accepts.
  for (uint32_t count : {1u, 33u}) {
    const Bytes f = AppleJpeg(primary, {GainJpeg(AppleXmp("2.5"))}, count);
    EXPECT_FALSE(FindAppleGainMapJpeg(f.data(), f.size(), loc)) << count;
  }
  EXPECT_FALSE(FindAppleGainMapJpeg(primary.data(), primary.size(), loc));
  // Every cut of the file fails or finds the same map, never reading past the end.
  for (size_t cut = 0; cut < file.size(); cut += 97) {
    // The cut is copied into its own buffer instead of passing a shorter length over the whole
    // file, so that a memory checker can catch a read past the cut.
    const Bytes part(file.begin(), file.begin() + cut);
    if (FindAppleGainMapJpeg(part.data(), part.size(), loc)) EXPECT_LE(loc.offset + loc.size, cut);
  }
}

TEST(AppleGainMap, MakerNoteHeadroom) {
  struct Case {
    uint32_t an, ad, bn, bd;
    bool ok;
    float headroom;
  } cases[] = {
      {1, 1, 0, 1, true, 8.0f},
      {1, 2, 0, 1, true, 3.4822f},
      {1, 1, 5, 100, true, std::exp2(2.303f - 0.303f * 0.05f)},
      {1, 1, 8, 1, false, 0},  // stops at or below 0: headroom 1
      {1, 0, 0, 1, false, 0},  // zero denominator
  };
  for (const Case& c : cases) {
    const Bytes t = AppleExif(c.an, c.ad, c.bn, c.bd);
    float h = 0;
    EXPECT_EQ(ReadAppleMakerNoteHeadroom(t.data(), t.size(), &h), c.ok) << c.an << "/" << c.ad;
    if (c.ok) EXPECT_NEAR(h, c.headroom, 1e-3) << c.an << "/" << c.ad;
  }
  const Bytes t = AppleExif(1, 1, 0, 1);
  float h = 0;
  EXPECT_FALSE(ReadAppleMakerNoteHeadroom(t.data(), t.size() - 5, &h));  // maker note past the block
}

TEST(AppleGainMap, RowSamplesTheGainAtPixelCentres) {
  float lin[256], table[256];
  // With lin at 1 for every code, a row holds the gain alone: code 0 gives 1.0 and code 255 gives
  // 2.0.
  for (int i = 0; i < 256; ++i) lin[i] = 1.0f, table[i] = 1.0f + i / 255.0f;
  const uint8_t base[4 * 4] = {};
  const uint8_t gain[2 * 4] = {0, 0, 0, 0, 255, 255, 255, 255};
  float row[4 * 3];
  AppleGainMapRowContext c{base, 4, 1, 16, gain, 2, 1, 8, lin, table, row};
  // Base pixel x falls at (x + 0.5) * 2 / 4 - 0.5 in the gain map: -0.25, 0.25, 0.75 and 1.25. The
  // outer two clamp to the edge pixels. The row has three floats per pixel, so the checks step by
  // 3.
  ASSERT_NE(AppleGainMapRow(&c, 0), nullptr);
  EXPECT_FLOAT_EQ(row[0], 1.0f);
  EXPECT_FLOAT_EQ(row[3], 1.25f);  // x 1 maps to 0.25 between the two gain pixels
  EXPECT_FLOAT_EQ(row[6], 1.75f);
  EXPECT_FLOAT_EQ(row[9], 2.0f);
  // The base is one row high, so row 1 is out of range and yields null.
  EXPECT_EQ(AppleGainMapRow(&c, 1), nullptr);
  // The same size uses each code directly.
  AppleGainMapRowContext same{base, 2, 1, 8, gain, 2, 1, 8, lin, table, row};
  AppleGainMapRow(&same, 0);
  EXPECT_FLOAT_EQ(row[0], 1.0f);
  EXPECT_FLOAT_EQ(row[3], 2.0f);
}

TEST(AppleGainMap, JpegGetsItsPlaneNowOrThroughTheHook) {
  SetHdrDecode(true, 4.0f);
  const Bytes file = AppleJpeg(fixtures::MakeJpeg(64, 48), {GainJpeg(AppleXmp("2.5"))});
  {
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"jpg"));
    ASSERT_NE(out.hdr, nullptr);
    EXPECT_EQ(out.hdrWidth, 64u);
    EXPECT_GT(out.hdrMaxComp, 1.5f);
    // The file's headroom of 2.5 is below the display's 4, so the file's value is the one that
    // bounds the plane.
    EXPECT_LE(out.hdrMaxComp, 2.51f);
    EXPECT_TRUE(log.Has("apple-gainmap base 64x48 gain 32x24 Hc=2.500 Hd=4.000 icc=0"));
  }
  {
    HdrSplitJobOwner job;
    // With a gain-map job open, the load only records a hook and leaves the plane empty.
    // RunHdrSplit then needs the same file bytes and the picture that the load filled.
    BeginHdrSplitJob(job, kHdrKindGainMap);
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(file.data(), file.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr, L"jpg"));
    EXPECT_EQ(out.hdr, nullptr);
    EXPECT_STREQ(job->hookName, "jpeg-gainmap");
    ASSERT_TRUE(RunHdrSplit(job, file.data(), file.size(), out, nullptr));
    EXPECT_NE(out.hdr, nullptr);
  }
  {
    // A damaged gain-map JPEG leaves the picture as it was.
    Bytes broken = file;
    AppleGainMapLocation loc;
    ASSERT_TRUE(FindAppleGainMapJpeg(broken.data(), broken.size(), loc));
    JpegAppSegments seg;
    ASSERT_TRUE(ScanJpegAppSegments(broken.data(), broken.size(), loc.offset, broken.size(), seg));
    // The XMP stays intact, so the map is still found and its headroom read; the failure comes
    // only when its pixels are decoded.
    std::memset(broken.data() + seg.xmpOffset + seg.xmpLength, 0, 64);  // the tables after the XMP
    LogCapture log;
    ImageData out;
    ASSERT_TRUE(LoadImageFromMemory(broken.data(), broken.size(), 0, 0, ScaleMode::Within, out, nullptr, nullptr,
                                    L"jpg"));
    EXPECT_EQ(out.hdr, nullptr);
    EXPECT_TRUE(log.Has("apple-gainmap aux decode FAIL"));
  }
  SetHdrDecode(false, 4.0f);
}

TEST(AppleGainMap, RendererRefusesOversizedBasesAndFlatHeadroom) {
  const uint8_t px[8] = {};
  ImageData img;
  LogCapture log;
  // The buffer has 8 bytes while the call claims a row of 16385 pixels, so the size check must
  // come before any pixel is read.
  EXPECT_FALSE(ApplyAppleGainMap(img, px, 16385, 1, 16385 * 4, px, 1, 1, 4, nullptr, 0, 2.0f, 4.0f, "t", nullptr));
  EXPECT_TRUE(log.Has("t skip size 16385x1"));
  EXPECT_FALSE(ApplyAppleGainMap(img, px, 1, 1, 4, px, 1, 1, 4, nullptr, 0, 1.0f, 4.0f, "t", nullptr));
  // NaN makes every ordered comparison false, so a test for headroom <= 1 alone would let it
  // through.
  EXPECT_FALSE(ApplyAppleGainMap(img, px, 1, 1, 4, px, 1, 1, 4, nullptr, 0, NAN, 4.0f, "t", nullptr));
  EXPECT_EQ(img.hdr, nullptr);
}
