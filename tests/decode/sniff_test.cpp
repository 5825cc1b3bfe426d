/*
 * Feeds hand-made byte strings to the header checks and compares their answers: the image format
 * by signature, the animation chunk of a PNG, the transfer function named in an ICC profile, and
 * the colour rebake rule by file extension. Nothing is decoded or read from disk. The helpers
 * assemble only as much structure as a check walks through, and many inputs sit just beside a
 * limit, since the checks must stop cleanly on short or false lengths.
 */
#include "core/decode/sniff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/decode/fixtures.h"

using namespace vrellcore;
using F = SniffedFormat;

namespace {
F Sniff(const std::string& s) { return SniffImageFormat(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
// Fills a bare signature up to 16 bytes, because input under 8 bytes is answered with Other
// whatever it starts with.
std::string Pad(std::string s) { s.resize(std::max<size_t>(s.size(), 16), ' '); return s; }
}  // namespace

TEST(SniffImageFormat, Signatures) {
  // Strings with zero bytes are given an explicit length; otherwise they would end at the first
  // zero. Near misses stand beside the hits: P6 is Pnm but P7 is not, and a PCX second byte of 5
  // is taken where 6 is refused.
  const struct { std::string bytes; F f; } cases[] = {
      {std::string("\xFF\xD8\xFF\xE0", 4) + "12345678", F::Jpeg},
      {std::string("\x89PNG\r\n\x1A\n", 8) + "1234", F::Png},
      {"RIFF1234WEBPVP8 ", F::WebP},
      {std::string("\0\0\0\x1C", 4) + "ftypavif0000", F::Avif},
      {std::string("\0\0\0\x1C", 4) + "ftypavis0000", F::Avif},
      {std::string("\0\0\0\x1C", 4) + "ftypheic0000", F::Heif},
      {std::string("\0\0\0\x1C", 4) + "ftypisom0000", F::Heif},  // an MP4 goes to HEIF, then the fallback
      {Pad("\xFF\x0A"), F::Jxl},
      {std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), F::Jxl},
      {std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), F::Jpeg2000},
      {Pad("\xFF\x4F\xFF\x51"), F::Jpeg2000},
      {Pad("\x76\x2F\x31\x01"), F::Exr},
      {Pad("BPG\xFB"), F::Bpg},
      {Pad("8BPS"), F::Psd},
      {Pad("qoif"), F::Qoi},
      {Pad("DDS "), F::Dds},
      {Pad("P6\n"), F::Pnm},
      {Pad("P7\n"), F::Other},
      {Pad("#?RADIANCE"), F::RadianceHdr},
      {Pad("#?RGBE"), F::RadianceHdr},
      {Pad(std::string("\x0A\x05\x01\x08", 4)), F::Pcx},
      {Pad(std::string("\x0A\x06\x01\x08", 4)), F::Other},
      {Pad(std::string("II*\0", 4)), F::Tiff},
      {Pad(std::string("MM\0*", 4)), F::Tiff},
      {Pad("\x1F\x8B"), F::Gzip},
      {"\xEF\xBB\xBF  \n<?xml version='1.0'?><svg>", F::Svg},
      {"<html><body></body></html>", F::Other},
      {"\xFF\xD8\xFF", F::Other},  // fewer than 8 bytes
      {"", F::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(Sniff(c.bytes), c.f) << c.bytes;
  // A null pointer has to be caught even when the size claims 100 bytes.
  EXPECT_EQ(SniffImageFormat(nullptr, 100), F::Other);
}

TEST(SniffImageFormat, SvgTagMustAppearWithinTheFirst4096Bytes) {
  // Here the tag starts at offset 4101, past the limit; in the next line it starts at 4001 and
  // lies wholly inside.
  EXPECT_EQ(Sniff("<" + std::string(4100, ' ') + "<svg>"), F::Other);
  EXPECT_EQ(Sniff("<" + std::string(4000, ' ') + "<svg>"), F::Svg);
}

namespace {
// Writes a PNG chunk: big-endian length, type, data, and four bytes in the CRC's place that are no
// real checksum, so the walk must not depend on it. The length is written as given and is not
// compared with the data.
std::string Chunk(const std::string& type, uint32_t len, const std::string& data = "") {
  std::string c;
  c.push_back(char(len >> 24)); c.push_back(char(len >> 16)); c.push_back(char(len >> 8)); c.push_back(char(len));
  c += type;
  c += data.empty() ? std::string(len, 'x') : data;
  c += "CRC!";
  return c;
}
const std::string kPngSig("\x89PNG\r\n\x1A\n", 8);
}  // namespace

TEST(PngHasActl, FindsItBeforeImageDataOnly) {
  const std::string ihdr = Chunk("IHDR", 13);
  const auto has = [](const std::string& s) { return PngHasActl(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  EXPECT_TRUE(has(kPngSig + ihdr + Chunk("acTL", 8) + Chunk("IDAT", 4)));
  // An acTL chunk counts only ahead of the first IDAT, as the APNG format demands.
  EXPECT_FALSE(has(kPngSig + ihdr + Chunk("IDAT", 4) + Chunk("acTL", 8)));
  // A chunk whose length runs past the end stops the walk.
  EXPECT_FALSE(has(kPngSig + ihdr + Chunk("tEXt", 4).substr(0, 8) + std::string("\xFF\xFF\xFF\xFF", 4)));
  std::string huge = kPngSig;
  // In 32 bits, 8 + 12 + 0xFFFFFFF0 wraps to 4, which would lead the walk back into the file. It
  // has to stop instead.
  huge += std::string("\xFF\xFF\xFF\xF0", 4) + "tEXt";
  EXPECT_FALSE(has(huge + Chunk("acTL", 8)));
}

namespace {
// A minimal profile with one "desc" tag holding the given text (mluc or desc type).
fixtures::Bytes DescProfile(const std::string& text, bool mluc) {
  // 128 bytes of header, 4 of tag count and one 12-byte tag entry, so the tag's data starts at
  // 144.
  fixtures::Bytes p(132 + 12, 0);
  auto put32 = [&p](size_t at, uint32_t v) { p[at] = v >> 24; p[at + 1] = v >> 16; p[at + 2] = v >> 8; p[at + 3] = v; };
  put32(128, 1);
  std::memcpy(&p[132], "desc", 4);
  fixtures::Bytes tag;
  if (mluc) {
    // One record for en-US. The text begins at 28, after 16 bytes of heading and the 12-byte
    // record, and is UTF-16 big-endian: a zero before each ASCII character, hence the doubled
    // length.
    tag = {'m', 'l', 'u', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12, 'e', 'n', 'U', 'S'};
    const uint32_t len = uint32_t(text.size() * 2);
    for (int s = 24; s >= 0; s -= 8) tag.push_back(uint8_t(len >> s));
    for (int s = 24; s >= 0; s -= 8) tag.push_back(uint8_t(28 >> s));
    for (char c : text) { tag.push_back(0); tag.push_back(uint8_t(c)); }
  } else {
    tag = {'d', 'e', 's', 'c', 0, 0, 0, 0};
    const uint32_t len = uint32_t(text.size());
    for (int s = 24; s >= 0; s -= 8) tag.push_back(uint8_t(len >> s));
    tag.insert(tag.end(), text.begin(), text.end());
  }
  // The tag's offset is the size before the data is appended; the profile's total size at 0 can be
  // written only afterwards.
  put32(136, uint32_t(p.size()));
  put32(140, uint32_t(tag.size()));
  p.insert(p.end(), tag.begin(), tag.end());
  put32(0, uint32_t(p.size()));
  return p;
}
}  // namespace

TEST(IccDescTransfer, ReadsTheDescription) {
  // 16 and 18 are the H.273 codes for PQ and HLG, 0 means neither. The letters PQ alone are not
  // enough, as "PQ profile" gives 0, whereas HLG counts in lower case and without 2100.
  const struct { std::string text; bool mluc; uint8_t tf; } cases[] = {
      {"ITU-R BT.2100 PQ", true, 16}, {"Rec. 2100 HLG", true, 18}, {"Rec2020 PQ-ish", false, 0}, {"BT.2100 (PQ)", false, 16},
      {"PQ profile", true, 0},        {"Display P3", false, 0},    {"hlg (lower)", false, 18},
  };
  for (const auto& c : cases) {
    const auto p = DescProfile(c.text, c.mluc);
    EXPECT_EQ(IccDescTransfer(p.data(), p.size()), c.tf) << c.text;
  }
  auto bad = DescProfile("Rec. 2100 HLG", true);
  bad[131] = 0x01;  // 257 tags
  bad[130] = 0x01;
  EXPECT_EQ(IccDescTransfer(bad.data(), bad.size()), 0);
  auto cut = DescProfile("Rec. 2100 HLG", true);
  EXPECT_EQ(IccDescTransfer(cut.data(), cut.size() - 3), 0);  // the tag no longer fits
  // One byte short of the 132 that hold the header and tag count.
  EXPECT_EQ(IccDescTransfer(cut.data(), 131), 0);
}

TEST(ThumbNeedsColorRebake, ByExtensionKind) {
  EXPECT_TRUE(ThumbNeedsColorRebake(L"/a/b.psd"));
  EXPECT_TRUE(ThumbNeedsColorRebake(L"/a/b.TIFF"));
  // An unknown extension is answered with yes, and capitals make no difference.
  EXPECT_TRUE(ThumbNeedsColorRebake(L"/a/b.unknownext"));
  EXPECT_FALSE(ThumbNeedsColorRebake(L"/a/b.png"));
  EXPECT_FALSE(ThumbNeedsColorRebake(L"/a/b.gif"));
  EXPECT_FALSE(ThumbNeedsColorRebake(L"/a/b.jpg"));
  EXPECT_FALSE(ThumbNeedsColorRebake(L"/a/b.webp"));
}
