// The container walkers and the loading step over small hand-made containers.
#include "viewer/metadata/edit/metadata_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/metadata/edit/byte_order.h"

namespace {

using editfix::Bytes;
using editfix::Hex;
using editfix::Text;
using metadata::ContainerKind;
using metadata::MetadataLocation;

// Puts the bytes straight into src without touching the file system, so the returned code comes
// from recognising, walking and parsing the container alone. Both src and why belong to the
// caller, who reads the location and the reason word from them afterwards.
int Locate(const Bytes& file, metadata::EditSource& src, const char** why) {
  src.bytes = file;
  return metadata::LocateLoaded(src, why);
}

// The namespace text is 28 bytes and its NUL makes 29. With the marker and length field in front,
// the packet starts 33 bytes after the start of the segment, the number the offset checks below
// use.
Bytes XmpApp1(const std::string& packet) {
  Bytes p = Text("http://ns.adobe.com/xap/1.0/");
  p.push_back(0);
  editfix::Append(p, Text(packet));
  return editfix::Segment(0xE1, p);
}

// Order must not matter: the Exif segment is found although an XMP segment comes before it, and
// the first of two equal Exif segments is the one recorded.
TEST(EditWalkers, JpegExifAfterXmpAndASecondExifIgnored) {
  const Bytes block = editfix::DateBlock();
  Bytes exifPayload = Text(std::string("Exif\0\0", 6));
  editfix::Append(exifPayload, block);
  const Bytes xmp = XmpApp1("<x:xmpmeta/>");
  // SOI, JFIF (18), XMP APP1, Exif APP1, a second Exif APP1, SOS.
  const Bytes file = editfix::Jpeg(nullptr, {xmp, editfix::Segment(0xE1, exifPayload), editfix::Segment(0xE1, exifPayload)});
  MetadataLocation loc;
  ASSERT_TRUE(metadata::WalkJpeg(file.data(), file.size(), loc));
  // SOI takes 2 bytes, JFIF 18 and the XMP segment 33 + 12 = 45, so the first Exif marker is at
  // 65.
  const std::uint64_t exifAt = 2 + 18 + xmp.size();
  EXPECT_TRUE(loc.hasExif);
  EXPECT_EQ(loc.jpegApp1Offset, exifAt);
  // Marker, length field and Exif header take 2 + 2 + 6 bytes before the TIFF block.
  EXPECT_EQ(loc.tiffOffset, exifAt + 10);
  EXPECT_EQ(loc.tiffLength, block.size());
  // The recorded length is the segment's own length field, which counts itself and the Exif header
  // but not the marker: 2 + 6 + 128 = 136.
  EXPECT_EQ(loc.jpegApp1Length, block.size() + 8);
  ASSERT_EQ(loc.xmpPieces.size(), 1u);
  EXPECT_EQ(loc.xmpPieces[0].offset, 2 + 18 + 33u);
  EXPECT_EQ(loc.xmpPieces[0].length, 12u);
}

// The 79 is 4 bytes of marker and length, 34 of namespace, its NUL, and 40 for the GUID (32), full
// length (4) and offset (4). Each segment gives a piece of its own, even when two carry the same
// bytes.
TEST(EditWalkers, JpegExtendedXmpPieceStarts79BytesAfterTheMarker) {
  Bytes p = Text("http://ns.adobe.com/xmp/extension/");
  p.push_back(0);
  p.insert(p.end(), 40, '0');  // GUID, full length, offset
  editfix::Append(p, Text("<rdf:Description/>"));
  const Bytes seg = editfix::Segment(0xE1, p);
  const Bytes file = editfix::Jpeg(nullptr, {seg, seg});
  MetadataLocation loc;
  ASSERT_TRUE(metadata::WalkJpeg(file.data(), file.size(), loc));
  ASSERT_EQ(loc.xmpPieces.size(), 2u);
  EXPECT_EQ(loc.xmpPieces[0].offset, 20 + 79u);
  EXPECT_EQ(loc.xmpPieces[1].offset, 20 + seg.size() + 79u);
  EXPECT_EQ(loc.xmpPieces[0].length, 18u);
}

TEST(EditWalkers, BrokenJpegsFailTheWalk) {
  const Bytes good = editfix::Jpeg(nullptr);
  // The sample is 2 + 18 + 10 + 9 = 39 bytes long, so SOS starts at 20. That is also the byte the
  // third case overwrites, while bytes 4 and 5 are the length field of the JFIF segment.
  const std::size_t sos = good.size() - 9 - 10;  // the SOS segment is 10 bytes, the scan 9
  const Bytes cases[] = {
      Bytes(good.begin(), good.begin() + sos),                                       // ends before SOS
      [&] { Bytes b(good.begin(), good.begin() + sos); editfix::Append(b, Hex("FF D9")); return b; }(),  // EOI
      [&] { Bytes b = good; b[20] = 0x00; return b; }(),                             // no marker
      [&] { Bytes b = good; b[4] = 0xFF; b[5] = 0xFF; return b; }(),                 // length past the end
      [&] { Bytes b = good; b[4] = 0; b[5] = 1; return b; }(),                       // length below 2
  };
  for (const Bytes& b : cases) {
    MetadataLocation loc;
    EXPECT_FALSE(metadata::WalkJpeg(b.data(), b.size(), loc));
    // The kind is set even when the walk fails, so a caller can still tell which container was
    // broken.
    EXPECT_EQ(loc.kind, ContainerKind::Jpeg);
    metadata::EditSource src;
    const char* why = "";
    EXPECT_EQ(Locate(b, src, &why), 3);
    EXPECT_STREQ(why, "container-walk-failed");
  }
  // The unchanged sample must walk, or the failures above would prove nothing about the single
  // change made in each case.
  MetadataLocation loc;
  EXPECT_TRUE(metadata::WalkJpeg(good.data(), good.size(), loc));
}

TEST(EditWalkers, PngXmpPlainAndCompressed) {
  const std::string packet = "<x:xmpmeta><rdf:RDF/></x:xmpmeta>";
  const Bytes plain = editfix::PngXmp(packet, false), packed = editfix::PngXmp(packet, true);
  // The compressed chunk goes first, so that the offsets expected for the plain one also prove
  // that the walker stepped over it correctly.
  const Bytes file = editfix::Png({packed, plain});
  MetadataLocation loc;
  std::vector<Bytes> inflated;
  ASSERT_TRUE(metadata::WalkPng(file.data(), file.size(), loc, true, &inflated));
  // The signature is 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so chunks can be inserted
  // from 33 on.
  EXPECT_EQ(loc.pngAfterIhdr, 33u);
  // Only the plain packet is a range of file bytes that can be pointed at. The compressed one has
  // no such range and comes back as inflated text instead.
  ASSERT_EQ(loc.xmpPieces.size(), 1u);
  ASSERT_EQ(loc.pngXmpChunks.size(), 1u);
  EXPECT_EQ(loc.pngXmpChunks[0], 33 + packed.size());
  // The chunk header is 8 bytes. The 22 after it are the 17-byte keyword, its NUL, the compression
  // flag and method, and the two empty strings for language and translated keyword.
  EXPECT_EQ(loc.xmpPieces[0].offset, 33 + packed.size() + 8 + 22);
  EXPECT_EQ(loc.xmpPieces[0].length, packet.size());
  ASSERT_EQ(inflated.size(), 1u);
  EXPECT_EQ(std::string(inflated[0].begin(), inflated[0].end()), packet);
  // With the flag off nothing is inflated, even though a list to fill is passed in.
  MetadataLocation off;
  std::vector<Bytes> none;
  ASSERT_TRUE(metadata::WalkPng(file.data(), file.size(), off, false, &none));
  EXPECT_TRUE(none.empty());
}

// Each broken file is one change away from the good one, so every row pins one code and word.
// Changing the fourth signature byte still counts as a PNG that fails its walk, not as an unknown
// file. In the last row the IFD0 offset becomes 0x70, inside a date text, where the bytes 3A 30
// read as 12346 entries, far more than the block holds. The chunk's CRC is left stale there, and
// the expected word is still the TIFF one.
TEST(EditWalkers, PngExifAndBrokenFiles) {
  const Bytes block = editfix::DateBlock();
  const Bytes file = editfix::Png({editfix::PngChunk("eXIf", block)});
  metadata::EditSource src;
  const char* why = "ok";
  ASSERT_EQ(Locate(file, src, &why), 0);
  EXPECT_EQ(src.location.pngExifChunkOffset, 33u);
  EXPECT_EQ(src.location.tiffOffset, 41u);
  EXPECT_TRUE(src.tiff.ok);
  struct Case {
    Bytes bytes;
    int code;
    const char* word;
  } cases[] = {
      {[&] { Bytes b = file; b[3] = 'X'; return b; }(), 3, "container-walk-failed"},  // signature
      {Bytes(file.begin(), file.end() - 12), 3, "container-walk-failed"},            // no IEND
      {[&] { Bytes b = file; b[33 + 3] = 0xF0; return b; }(), 3, "container-walk-failed"},  // chunk too long
      {Hex("00 11 22 33 44 55 66 77 88 99 AA BB CC"), 2, "unknown-magic"},
      {[&] { Bytes b = file; b[41 + 4] = 0x70; return b; }(), 3, "tiff-parse-failed"},
  };
  for (const Case& c : cases) {
    metadata::EditSource s;
    why = "ok";
    EXPECT_EQ(Locate(c.bytes, s, &why), c.code) << c.word;
    EXPECT_STREQ(why, c.word);
  }
}

TEST(EditWalkers, WebpChunks) {
  const Bytes lossy = editfix::Webp({editfix::Vp8Frame(300, 200), editfix::WebpChunk("XMP ", Text("<x/>"))});
  MetadataLocation loc;
  ASSERT_TRUE(metadata::WalkWebP(lossy.data(), lossy.size(), loc));
  EXPECT_TRUE(loc.webpHasCanvasSize);
  EXPECT_EQ(loc.webpWidth, 300);
  EXPECT_EQ(loc.webpHeight, 200);
  EXPECT_FALSE(loc.webpHasVp8x);
  // The XMP chunk follows the 12-byte RIFF header and a VP8 chunk of 8 + 14 bytes, so it starts at
  // 34.
  EXPECT_EQ(loc.webpFirstXmpChunk, 12 + 8 + 14u);
  EXPECT_EQ(loc.webpRiffEnd, lossy.size());

  // An odd chunk is followed by its pad byte; the EXIF chunk with and without "Exif\0\0".
  const Bytes block = editfix::DateBlock();
  Bytes withHeader = Text(std::string("Exif\0\0", 6));
  editfix::Append(withHeader, block);
  // VP8X stores the canvas size less one: 0F gives a width of 16 and 07 a height of 8, the same
  // size as the VP8L frame. The flag byte 10 is the alpha bit.
  const Bytes odd = editfix::Webp({editfix::WebpChunk("VP8X", Hex("10 00 00 00 0F 00 00 07 00 00")),
                                   editfix::WebpChunk("ALPH", Hex("01 02 03")), editfix::Vp8lFrame(16, 8, true),
                                   editfix::WebpChunk("EXIF", withHeader)});
  MetadataLocation l2;
  ASSERT_TRUE(metadata::WalkWebP(odd.data(), odd.size(), l2));
  EXPECT_TRUE(l2.webpHasVp8x);
  EXPECT_EQ(l2.webpVp8xFlags, 0x10);
  EXPECT_TRUE(l2.webpAlpha);
  EXPECT_EQ(l2.webpWidth, 16);
  EXPECT_EQ(l2.webpHeight, 8);
  ASSERT_TRUE(l2.hasExif);
  // The chunks in front take 18 bytes (VP8X), 8 + 3 + 1 = 12 (ALPH with its pad) and 14 (VP8L), so
  // EXIF starts at 56. A walker that forgot the pad byte would be one byte off here.
  EXPECT_EQ(l2.webpExifChunkOffset, 12 + 18 + 12 + 14u);
  // The 8-byte chunk header and the 6-byte Exif header are both skipped, so the offset points at
  // the TIFF byte order mark.
  EXPECT_EQ(l2.tiffOffset, l2.webpExifChunkOffset + 14);
  EXPECT_EQ(l2.tiffLength, block.size());
  // Without an XMP chunk this field holds the end of the RIFF data.
  EXPECT_EQ(l2.webpFirstXmpChunk, l2.webpRiffEnd);

  Bytes truncated = odd;
  truncated[4] = static_cast<std::uint8_t>(truncated[4] + 2);  // RIFF size past the file
  MetadataLocation l3;
  EXPECT_FALSE(metadata::WalkWebP(truncated.data(), truncated.size(), l3));
}

// The Exif item must lie in one extent and hold a TIFF header, otherwise the whole walk fails. An
// XMP item in two extents only sets xmpUnlocatable, and the Exif item stays usable. In the last
// row the leading offset is 0, so the TIFF header would have to start at 11 22, which is no byte
// order mark.
TEST(EditWalkers, HeifItems) {
  const Bytes payload = editfix::HeifExifPayload(editfix::DateBlock());
  const Bytes xmp = Text("<x:xmpmeta/>");
  struct Case {
    std::vector<editfix::HeifItem> items;
    bool walks, exif, xmpPiece, unlocatable;
  } cases[] = {
      {{{1, "hvc1", "", Hex("00 11 22 33")}, {2, "Exif", "", payload}, {3, "mime", "application/rdf+xml", xmp}},
       true, true, true, false},
      {{{1, "hvc1", "", Hex("00 11 22 33")}}, true, false, false, false},
      {{{2, "Exif", "", payload, 2}}, false, false, false, false},
      {{{2, "Exif", "", payload}, {3, "mime", "application/rdf+xml", xmp, 2}}, true, true, false, true},
      {{{2, "Exif", "", Hex("00 00 00 00 11 22 33 44 55 66 77 88")}}, false, false, false, false},
  };
  for (const Case& c : cases) {
    const Bytes file = editfix::Heif(c.items);
    MetadataLocation loc;
    EXPECT_EQ(metadata::WalkHeif(file.data(), file.size(), loc), c.walks);
    if (!c.walks) continue;
    EXPECT_EQ(loc.hasExif, c.exif);
    EXPECT_EQ(loc.xmpPieces.size(), c.xmpPiece ? 1u : 0u);
    EXPECT_EQ(loc.xmpUnlocatable, c.unlocatable);
    if (c.exif) {
      // The skip is the 4-byte offset field plus the 6 bytes it tells the reader to pass over.
      EXPECT_EQ(loc.heifTiffSkip, 10u);
      EXPECT_EQ(loc.tiffLength, 128u);
      EXPECT_EQ(loc.heifOffsetSize, 4);
      EXPECT_EQ(Bytes(file.begin() + static_cast<long>(loc.tiffOffset), file.begin() + static_cast<long>(loc.tiffOffset) + 8),
                Hex("49 49 2A 00 08 00 00 00"));
      // The base offset is 0 in these files, so the value stored in the iloc field is itself the
      // item's file offset. This proves that the recorded field position is the right one to
      // rewrite when the item moves.
      EXPECT_EQ(metadata::LoadBe(file.data() + loc.heifExtentOffsetField, 4), loc.heifItemOffset);
    }
  }
  // Box sizes that do not add up to the file fail; a file without meta walks with nothing found.
  Bytes file = editfix::Heif({{2, "Exif", "", payload}});
  // One byte after mdat is too short to be a box header.
  file.push_back(0);
  MetadataLocation loc;
  EXPECT_FALSE(metadata::WalkHeif(file.data(), file.size(), loc));
  const Bytes bare = Hex("00 00 00 10 66 74 79 70 68 65 69 63 00 00 00 00");
  MetadataLocation l2;
  EXPECT_TRUE(metadata::WalkHeif(bare.data(), bare.size(), l2));
  EXPECT_FALSE(l2.hasExif);
}

// A value of up to 4 bytes sits in the entry itself and gives no piece. Header, count, one entry
// and the next-IFD offset take 8 + 2 + 12 + 4 = 26 bytes, so the six-byte packet starts at 0x1A.
TEST(EditWalkers, TiffXmlPacketBecomesAPieceOnlyOutOfLine) {
  // IFD0 at 8: XMLPacket (700) UNDEFINED count 4 inline, or count 6 at 0x1A.
  struct Case {
    const char* entry;
    std::size_t pieces;
  } cases[] = {{"BC 02 07 00 04 00 00 00 3C 78 2F 3E", 0}, {"BC 02 07 00 06 00 00 00 1A 00 00 00", 1}};
  for (const Case& c : cases) {
    Bytes b = Hex("49 49 2A 00 08 00 00 00 01 00");
    editfix::Append(b, Hex(c.entry));
    editfix::Append(b, Hex("00 00 00 00 3C 78 3A 78 2F 3E"));
    metadata::EditSource src;
    const char* why = "ok";
    ASSERT_EQ(Locate(b, src, &why), 0);
    EXPECT_EQ(src.location.kind, ContainerKind::Tiff);
    ASSERT_EQ(src.location.xmpPieces.size(), c.pieces);
    if (c.pieces) {
      EXPECT_EQ(src.location.xmpPieces[0].offset, 0x1Au);
    }
  }
}

// The archive path gives 2 rather than 5 although nothing exists there, so its form is judged
// before any file is opened. Seven bytes are refused as unreadable even though they begin like a
// JPEG.
TEST(EditWalkers, LoadForEditRefusals) {
  metadata::EditSource src;
  const char* why = "ok";
  EXPECT_EQ(metadata::LoadForEdit(L"/no/such/archive.zip::inner.jpg", src, &why), 2);
  EXPECT_STREQ(why, "virtual-path");
  const std::string dir = testenv::MakeTempDir("load");
  struct Case {
    std::string name;
    Bytes bytes;
    int code;
    const char* word;
  } cases[] = {
      {"seven.jpg", Hex("FF D8 FF E0 00 10 4A"), 5, "read-failed"},
      {"empty.jpg", {}, 5, "read-failed"},
      {"good.jpg", editfix::Jpeg(nullptr), 0, "ok"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    // The stream is a temporary and closes at the end of this statement, so the bytes are on disk
    // before the load below.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<long>(c.bytes.size()));
    metadata::EditSource s;
    why = "ok";
    // Widening byte by byte is right only for ASCII paths.
    EXPECT_EQ(metadata::LoadForEdit(std::wstring(path.begin(), path.end()), s, &why), c.code) << c.name;
    EXPECT_STREQ(why, c.word);
    if (c.code == 0) {
      EXPECT_TRUE(s.identity.known);
      EXPECT_EQ(s.identity.size, c.bytes.size());
      EXPECT_NE(s.identity.inode, 0u);
    }
  }
  metadata::EditSource missing;
  EXPECT_EQ(metadata::LoadForEdit(L"/no/such/file.jpg", missing, &why), 5);
}

}  // namespace

namespace {

// At 0x14 the entry count reads as 0, so the Exif table is 2 + 4 bytes long and ends at 0x1A,
// exactly where the file does. It fits in the buffer, which leaves the overlap with IFD0 as the
// reason for refusal.
TEST(EditWalkers, LoadingWordsOfBrokenStructures) {
  const Bytes payload = editfix::HeifExifPayload(editfix::DateBlock());
  // IFD0 [8, 0x1A) and an Exif IFD at 0x14 share bytes.
  const Bytes overlapping = Hex("49 49 2A 00 08 00 00 00 01 00 69 87 04 00 01 00 00 00 14 00 00 00 00 00 00 00");
  struct Case {
    const char* what;
    Bytes file;
    int code;
    const char* word;
  } cases[] = {
      {"overlapping tables", overlapping, 3, "tiff-parse-failed"},
      {"overlapping tables in a JPEG", editfix::Jpeg(&overlapping), 3, "tiff-parse-failed"},
      {"Exif item in two extents", editfix::Heif({{2, "Exif", "", payload, 2}}), 3, "container-walk-failed"},
      {"XMP item in two extents", editfix::Heif({{2, "Exif", "", payload}, {3, "mime", "application/rdf+xml", Text("<x/>"), 2}}),
       0, "ok"},
  };
  for (const Case& c : cases) {
    metadata::EditSource src;
    const char* why = "ok";
    EXPECT_EQ(Locate(c.file, src, &why), c.code) << c.what;
    EXPECT_STREQ(why, c.word) << c.what;
    if (c.code == 0) {
      EXPECT_TRUE(src.location.xmpUnlocatable);
    }
  }
}

}  // namespace
