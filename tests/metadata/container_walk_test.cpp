// The JPEG segment walk and the PNG chunk walk over files built segment by segment: where
// each block is found, what only the dump reads, ICC pieces out of order, comments and text
// chunks as generation sources, and walks cut short by bad lengths or the end of the head.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/metadata/sd_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/container_walk.h"

using metadata::ExifInfo;
using metadata::MetaDump;
using metadata::MetaTextRow;

namespace {

using namespace metafix;
using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void Put(Bytes& b, const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); }

// The length field is big-endian and counts its own two bytes but not the marker: a 10-byte
// payload gives 00 0C. A payload may hold at most 65533 bytes, since a longer one would lose its
// high bits in the casts and the walk would land in the middle of the data.
Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  Bytes b = {0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
             static_cast<std::uint8_t>((payload.size() + 2) & 0xFF)};
  Put(b, payload);
  return b;
}
Bytes Segment(std::uint8_t marker, const std::string& payload) { return Segment(marker, Bytes(payload.begin(), payload.end())); }

// The six bytes "Exif\0\0" tell this APP1 segment from the XMP one, which has the same marker.
// Offsets inside the block count from the first byte after them.
Bytes ExifSegment(const Bytes& tiff) {
  Bytes p = {'E', 'x', 'i', 'f', 0, 0};
  Put(p, tiff);
  return Segment(0xE1, p);
}

const std::string kXmpPacket =
    "<x:xmpmeta><rdf:RDF><rdf:Description xmp:Rating='4' xmp:CreatorTool='Walker'/></rdf:RDF></x:xmpmeta>";

// The explicit length 29 is the 28 characters of the namespace plus its NUL. Built from the
// literal alone, the string would stop before the NUL and the prefix would run straight into the
// packet.
Bytes XmpSegment() { return Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + kXmpPacket); }

// Wraps the segments in the start and end markers, in the order given. The filler after the scan
// header is 0x55, so it holds no 0xFF that could pass for a marker.
Bytes Jpeg(const std::vector<Bytes>& segments, bool withScan = true) {
  Bytes b = {0xFF, 0xD8};
  for (const Bytes& s : segments) Put(b, s);
  if (withScan) {
    Put(b, Segment(0xDA, std::string(10, '\0')));
    Put(b, std::string(100, '\x55'));
    // A segment after the scan is never reached.
    Put(b, Segment(0xFE, std::string("Steps: 1, after the scan")));
  }
  b.push_back(0xFF);
  b.push_back(0xD9);
  return b;
}

Bytes ReadFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// APP2 pieces of `profile` of at most `piece` bytes, numbered from 1, in the order given.
std::vector<Bytes> IccSegments(const Bytes& profile, std::size_t piece, const std::vector<int>& order) {
  // Rounds up, so a short last piece is counted too: 187484 bytes in pieces of 65519 make 3, the
  // last of 56446 bytes. The count is stored in one byte, which limits a profile to 255 pieces.
  const int count = static_cast<int>((profile.size() + piece - 1) / piece);
  std::vector<Bytes> out;
  for (int seq : order) {
    Bytes p;
    Put(p, std::string("ICC_PROFILE\0", 12));
    p.push_back(static_cast<std::uint8_t>(seq));
    p.push_back(static_cast<std::uint8_t>(count));
    // Sequence numbers start at 1, so piece 2 of 65519 bytes starts at offset 65519. Each number
    // in `order` must lie between 1 and the count, or the range would start past the end of the
    // profile.
    const std::size_t from = static_cast<std::size_t>(seq - 1) * piece;
    p.insert(p.end(), profile.begin() + from, profile.begin() + std::min(profile.size(), from + piece));
    out.push_back(Segment(0xE2, p));
  }
  return out;
}

std::wstring Row(const std::vector<MetaTextRow>& rows, const std::wstring& key) {
  for (const auto& r : rows)
    if (r.first == key) return r.second;
  return L"<none>";
}

TEST(ContainerWalkTest, JpegExifBeforeOrAfterXmpAndOnlyTheDumpReadsXmp) {
  const Bytes tiff = metafix::CameraBlock(true);
  // Both segments are APP1, so a walk that took the first APP1 for the EXIF one would lose the
  // make in one of the two orders.
  for (bool xmpFirst : {true, false}) {
    const Bytes jpeg = xmpFirst ? Jpeg({XmpSegment(), ExifSegment(tiff)}) : Jpeg({ExifSegment(tiff), XmpSegment()});
    ExifInfo summary;
    // A null dump asks for the summary alone; the make has to arrive without it.
    ASSERT_TRUE(metadata::ReadJpegMetadata(jpeg.data(), jpeg.size(), summary, nullptr));
    EXPECT_TRUE(summary.parsed);
    EXPECT_EQ(summary.make, L"Canon") << xmpFirst;
    ExifInfo info;
    MetaDump dump;
    ASSERT_TRUE(metadata::ReadJpegMetadata(jpeg.data(), jpeg.size(), info, &dump));
    EXPECT_EQ(info.make, L"Canon");
    EXPECT_TRUE(dump.xmpSeen);
    EXPECT_EQ(Row(dump.xmpProps, L"xmp:Rating"), L"4");
    EXPECT_FALSE(dump.tagRows.empty());
  }
}

TEST(ContainerWalkTest, JpegIccPiecesJoinInSequenceOrder) {
  const Bytes profile = ReadFile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  ASSERT_EQ(profile.size(), 187484u) << "install the Debian package libgs-common";
  // 65519 is the largest piece that fits: with the 12-byte tag, the two numbering bytes and the
  // two length bytes it comes to 65535.
  const Bytes jpeg = Jpeg(IccSegments(profile, 65519, {2, 1, 3}));
  ExifInfo info;
  MetaDump dump;
  ASSERT_TRUE(metadata::ReadJpegMetadata(jpeg.data(), jpeg.size(), info, &dump));
  EXPECT_TRUE(dump.iccSeen);
  EXPECT_EQ(dump.iccBytes, 187484u);
  // The byte count would be right in any order of joining. These two rows are not: the profile's
  // header and tag table are in piece 1, which comes second in the file.
  EXPECT_EQ(Row(dump.iccRows, L"desc"), L"Artifex CMYK SWOP Profile");
  EXPECT_EQ(Row(dump.iccRows, L"pcs"), L"Lab");

  // 131 bytes in all are not read; a 65th piece is dropped.
  const Bytes small(profile.begin(), profile.begin() + 131);
  // The pieces hold 100 and 31 bytes and are numbered correctly, so only the total size keeps the
  // profile from being reported.
  const Bytes tiny = Jpeg(IccSegments(small, 100, {1, 2}));
  MetaDump none;
  metadata::ReadJpegMetadata(tiny.data(), tiny.size(), info, &none);
  EXPECT_FALSE(none.iccSeen);
  std::vector<int> order;
  for (int i = 1; i <= 65; ++i) order.push_back(i);
  // 65 pieces of 100 bytes make 6500; with the last one dropped 64 * 100 = 6400 remain, and the
  // profile still counts as seen.
  const Bytes many = Jpeg(IccSegments(Bytes(profile.begin(), profile.begin() + 65 * 100), 100, order));
  MetaDump cut;
  metadata::ReadJpegMetadata(many.data(), many.size(), info, &cut);
  EXPECT_TRUE(cut.iccSeen);
  EXPECT_EQ(cut.iccBytes, 6400u);
}

TEST(ContainerWalkTest, JpegExtendedXmpCommentsAndCutWalks) {
  // The prefix is 34 characters and a NUL, followed by 32 characters in the place of the GUID. The
  // packet behind them has properties that would give rows if it were parsed, so the empty
  // xmpProps below shows that only the flag is set.
  const Bytes extended =
      Segment(0xE1, std::string("http://ns.adobe.com/xmp/extension/\0", 35) + std::string(32, 'A') + kXmpPacket);
  Bytes jpeg = Jpeg({extended});
  ExifInfo info;
  MetaDump dump;
  metadata::ReadJpegMetadata(jpeg.data(), jpeg.size(), info, &dump);
  EXPECT_TRUE(dump.extendedXmp);
  EXPECT_TRUE(dump.xmpProps.empty());

  // The last three columns are the expected userComment, sdParametersText and sdTool. A comment
  // segment fills either the first or the other two, depending on whether its text reads as
  // generation settings.
  const struct {
    const char* what;
    std::vector<Bytes> segments;
    std::wstring comment, parameters, tool;
  } cases[] = {
      {"a settings line", {Segment(0xFE, std::string("Steps: 20, Sampler: Euler a"))}, L"", L"Steps: 20, Sampler: Euler a",
       L"A1111"},
      {"a plain comment", {Segment(0xFE, std::string("Holiday"))}, L"Holiday", L"", L""},
      {"the first plain comment stays",
       {Segment(0xFE, std::string("one")), Segment(0xFE, std::string("two"))}, L"one", L"", L""},
      {"the EXIF user comment comes first",
       {ExifSegment([] {
          TiffBuilder b(true);
          // The value is an 8-byte character code and 9 bytes of text, 17 in all. The code must
          // not show up in the comment that is read.
          b.Bytes(kExifIfd, 37510, 7, std::string("ASCII\0\0\0from exif", 17));
          return b.Build();
        }()),
        Segment(0xFE, std::string("from com"))},
       L"from exif", L"", L""},
      {"a length of 1 ends the walk",
       {Segment(0xFE, std::string("kept")), Bytes{0xFF, 0xE1, 0x00, 0x01}, Segment(0xFE, std::string("Steps: 2"))}, L"kept",
       L"", L""},
  };
  for (const auto& c : cases) {
    // Jpeg() puts a "Steps: 1" comment behind the scan of every case, so the rows that expect
    // empty parameters also prove that the walk stopped at the scan.
    const Bytes j = Jpeg(c.segments);
    ExifInfo out;
    // The walk returns true even when a bad length stops it. A length counts its own two bytes and
    // so cannot be below 2; in that row "Steps: 2" would fill the parameters if the walk went on.
    ASSERT_TRUE(metadata::ReadJpegMetadata(j.data(), j.size(), out, nullptr)) << c.what;
    EXPECT_EQ(out.userComment, c.comment) << c.what;
    EXPECT_EQ(out.sdParametersText, c.parameters) << c.what;
    EXPECT_EQ(out.sdTool, c.tool) << c.what;
  }

  // A head that ends inside the EXIF segment keeps the comment read before it.
  const Bytes full = Jpeg({Segment(0xFE, std::string("before")), ExifSegment(metafix::CameraBlock(true))});
  ExifInfo head;
  // The start marker takes 2 bytes and the comment segment 10, so the EXIF segment begins at byte
  // 12 and is cut at 200. None of its values may be taken from the part that is there.
  ASSERT_TRUE(metadata::ReadJpegMetadata(full.data(), 200, head, nullptr));
  EXPECT_EQ(head.userComment, L"before");
  EXPECT_TRUE(head.make.empty());
  ExifInfo no;
  const Bytes png = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(metadata::ReadJpegMetadata(png.data(), png.size(), no, nullptr));
  // Three bytes hold the start marker but no whole segment marker after it. Both refused calls
  // share `no`, so the check of `parsed` below covers the two.
  EXPECT_FALSE(metadata::ReadJpegMetadata(full.data(), 3, no, nullptr));
  EXPECT_FALSE(no.parsed);
}

// Unlike a JPEG segment length, the chunk length counts the data alone, without length, type or
// CRC, so a chunk takes n + 12 bytes.
Bytes Chunk(const char* type, const Bytes& data) {
  const std::size_t n = data.size();
  Bytes b = {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
             static_cast<std::uint8_t>(n)};
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(type[k]));
  Put(b, data);
  Put(b, std::string(4, '\0'));  // the CRC is not checked
  return b;
}
Bytes Chunk(const char* type, const std::string& data) { return Chunk(type, Bytes(data.begin(), data.end())); }

// The signature and IHDR take 8 + 25 = 33 bytes. No IEND is added, so a test that needs one passes
// it as a chunk.
Bytes Png(const std::vector<Bytes>& chunks) {
  Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  Put(b, Chunk("IHDR", std::string(13, '\1')));
  for (const Bytes& c : chunks) Put(b, c);
  return b;
}

TEST(ContainerWalkTest, PngChunks) {
  const std::string a1111 = "a cat\nNegative prompt: blurry\nSteps: 20, Seed: 3";
  const Bytes iend = Chunk("IEND", "");
  const Bytes idat = Chunk("IDAT", std::string(64, 'x'));
  // After the 17-character keyword come five zero bytes: its terminator, the compression flag, the
  // method, and the ends of an empty language tag and an empty translated keyword. The compressed
  // variant below sets the flag to 1.
  const Bytes xmp = Chunk("iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + kXmpPacket);
  const Bytes zxmp = Chunk("iTXt", std::string("XML:com.adobe.xmp\0\1\0\0\0", 22) + sdfix::Deflate(kXmpPacket));
  // The name, its NUL and the method byte make 19 bytes. The 300 bytes after them are no valid
  // deflate stream, so the row and the size expected below can come only from the name and the
  // stored length.
  const Bytes iccp = Chunk("iCCP", std::string("sRGB IEC61966-2.1\0\0", 19) + std::string(300, 'z'));
  const Bytes iccp2 = Chunk("iCCP", std::string("second\0\0", 8) + std::string(30, 'z'));
  const Bytes exif = Chunk("eXIf", metafix::CameraBlock(false));
  const Bytes params = Chunk("tEXt", sdfix::TextChunk("parameters", a1111));

  const Bytes png = Png({exif, iccp, iccp2, xmp, idat, params, iend, Chunk("tEXt", sdfix::TextChunk("Comment", "late"))});
  ExifInfo info;
  MetaDump dump;
  ASSERT_TRUE(metadata::ReadPngMetadata(png.data(), png.size(), info, &dump));
  EXPECT_TRUE(info.parsed);
  EXPECT_EQ(info.make, L"Canon");
  EXPECT_EQ(info.sdTool, L"A1111");
  EXPECT_EQ(info.sdPrompt, L"a cat");
  EXPECT_EQ(Row(dump.xmpProps, L"xmp:CreatorTool"), L"Walker");
  // Comparing the whole list shows that the second iCCP chunk adds no row and does not replace the
  // first.
  EXPECT_EQ(dump.iccRows, (std::vector<MetaTextRow>{{L"desc", L"sRGB IEC61966-2.1"}}));
  EXPECT_TRUE(dump.iccCompressed);
  EXPECT_EQ(dump.iccBytes, 300u);
  // Text rows: the generation text after IDAT, not the one after IEND; the XMP keyword is no source.
  ASSERT_EQ(dump.textRows.size(), 1u);
  EXPECT_EQ(dump.textRows[0].first, L"parameters");

  ExifInfo summary;
  ASSERT_TRUE(metadata::ReadPngMetadata(png.data(), png.size(), summary, nullptr));
  EXPECT_EQ(summary.sdTool, L"A1111");

  MetaDump z;
  const Bytes compressed = Png({zxmp});
  metadata::ReadPngMetadata(compressed.data(), compressed.size(), info, &z);
  EXPECT_TRUE(z.xmpSeen);
  // Compressed XMP is noticed and measured but not inflated. Of the 22 bytes ahead of the stream 2
  // are counted, as many as the ends of the two empty strings take.
  EXPECT_EQ(z.xmpBytes, 2 + sdfix::Deflate(kXmpPacket).size());
  EXPECT_TRUE(z.xmpProps.empty());

  // The sampler's positive input is a link to output 0 of node 6, so the prompt is found by
  // following the link to that node's text.
  const std::string graph = R"({"6":{"class_type":"CLIPTextEncode","inputs":{"text":"a dog"}},)"
                            R"("3":{"class_type":"KSampler","inputs":{"positive":["6",0]}}})";
  const Bytes comfy = Png({Chunk("tEXt", sdfix::TextChunk("prompt", graph)), iend});
  ExifInfo c;
  metadata::ReadPngMetadata(comfy.data(), comfy.size(), c, nullptr);
  EXPECT_EQ(c.sdTool, L"ComfyUI");
  EXPECT_EQ(c.sdPrompt, L"a dog");

  // A chunk running past the head ends the walk; what came before stays.
  const Bytes cut = Png({params, exif});
  ExifInfo head;
  // Ten bytes less removes the 4-byte CRC and the last 6 bytes of the EXIF data, so the declared
  // length runs past the end.
  ASSERT_TRUE(metadata::ReadPngMetadata(cut.data(), cut.size() - 10, head, nullptr));
  EXPECT_EQ(head.sdTool, L"A1111");
  EXPECT_TRUE(head.make.empty());
  Bytes huge = Png({});
  // Added up in 32 bits, this length would wrap: 33 + 8 + 0xFFFFFFF0 gives 25, which looks like a
  // position inside the 81-byte file. The walk has to stop here and still return true, as IHDR was
  // whole.
  Put(huge, Bytes{0xFF, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'});
  Put(huge, std::string(40, 'q'));
  ExifInfo h;
  EXPECT_TRUE(metadata::ReadPngMetadata(huge.data(), huge.size(), h, nullptr));
  const Bytes sig = Png({});
  // 19 bytes hold the signature but only 11 of the 25 bytes of IHDR, and that is refused.
  EXPECT_FALSE(metadata::ReadPngMetadata(sig.data(), 19, h, nullptr));
}

}  // namespace
