// Hostile input for the walkers, the strict TIFF parse and the tag recipe: truncations,
// loops and counts that would overflow stay bounded and never read outside the buffer (the
// suite also runs under ASan and UBSan, and the libFuzzer targets go further).
#include <gtest/gtest.h>

#include "tests/metadata/edit/metaedit_fixtures.h"
#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/tag_edit.h"

namespace {

using editfix::Bytes;
using editfix::Hex;
using editfix::Text;

Bytes Box(const char type[5], const Bytes& payload) {
  Bytes b = metadata::MakeU32(false, static_cast<std::uint32_t>(payload.size() + 8));
  b.insert(b.end(), type, type + 4);
  editfix::Append(b, payload);
  return b;
}

// Every prefix of every sample walks (or fails) and, when it loads, takes a tag edit.
TEST(HostileInput, EveryTruncationStaysInside) {
  const Bytes block = editfix::DateBlock();
  const Bytes samples[] = {
      editfix::Jpeg(&block, {editfix::Segment(0xE1, Text(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)))}),
      editfix::Png({editfix::PngChunk("eXIf", block), editfix::PngXmp("<x:xmpmeta/>", true)}),
      editfix::Webp({editfix::Vp8Frame(8, 8), editfix::WebpChunk("EXIF", block), editfix::WebpChunk("XMP ", Text("<x/>"))}),
      editfix::Heif({{2, "Exif", "", editfix::HeifExifPayload(block)}, {3, "mime", "application/rdf+xml", Text("<x/>")}}),
      block,
  };
  metadata::TagChanges changes;
  changes.exif.push_back({0x9003, 2, 21, Text(std::string("2021:06:07 08:09:10Z") + '\0')});
  for (const Bytes& s : samples) {
    for (std::size_t n = 0; n <= s.size(); ++n) {
      metadata::EditSource src;
      // A copy of exactly n bytes, so that ASan sees any read past the end.
      src.bytes.assign(s.begin(), s.begin() + static_cast<long>(n));
      src.bytes.shrink_to_fit();
      const char* why = "";
      if (n < 12 || metadata::LocateLoaded(src, &why) != 0) continue;
      Bytes image;
      metadata::RunTagEdit(src, changes, image, &why);
    }
  }
}

TEST(HostileInput, CraftedCountsAndLoops) {
  struct Case {
    const char* what;
    Bytes file;
    int code;
  };
  // IFD0 whose LONG entry claims 0xFFFFFFFF values, and whose next-IFD offset loops to itself.
  const Bytes hugeCount = Hex("49 49 2A 00 08 00 00 00 01 00 0E 01 04 00 FF FF FF FF 1A 00 00 00 08 00 00 00 00 00");
  // 300 top-level boxes behind ftyp: more than a level may hold.
  Bytes manyBoxes = Box("ftyp", Text(std::string("heic\0\0\0\0", 8)));
  for (int i = 0; i < 300; ++i) editfix::Append(manyBoxes, Box("free", {}));
  // meta with an iinf claiming 0xFFFFFFFF entries and an iloc claiming 0xFFFFFFFF items (version 2).
  Bytes meta = Hex("00 00 00 00");
  editfix::Append(meta, Box("iinf", Hex("01 00 00 00 FF FF FF FF")));
  editfix::Append(meta, Box("iloc", Hex("02 00 00 00 44 00 FF FF FF FF 00 00 00 01")));
  Bytes bigCounts = Box("ftyp", Text(std::string("heic\0\0\0\0", 8)));
  editfix::Append(bigCounts, Box("meta", meta));
  // A 64-bit box size far past the file.
  Bytes wideBox = Box("ftyp", Text(std::string("heic\0\0\0\0", 8)));
  editfix::Append(wideBox, Hex("00 00 00 01 6D 64 61 74 FF FF FF FF FF FF FF F0"));
  // PNG and WebP chunk lengths near 2^32.
  Bytes png = editfix::Png({});
  png[33] = png[34] = png[35] = png[36] = 0xFF;
  Bytes webp = editfix::Webp({editfix::Vp8Frame(8, 8)});
  webp[16] = webp[17] = webp[18] = webp[19] = 0xFF;
  // A JPEG of fill bytes only.
  Bytes fill{0xFF, 0xD8};
  fill.insert(fill.end(), 4096, 0xFF);
  const Case cases[] = {
      {"huge count", hugeCount, 0},
      {"300 boxes", manyBoxes, 3},
      {"iinf/iloc counts", bigCounts, 0},
      {"64-bit box size", wideBox, 3},
      {"png chunk length", png, 3},
      {"webp chunk size", webp, 3},
      {"fill bytes", fill, 3},
  };
  for (const Case& c : cases) {
    metadata::EditSource src;
    src.bytes = c.file;
    const char* why = "ok";
    EXPECT_EQ(metadata::LocateLoaded(src, &why), c.code) << c.what << ": " << why;
  }
  metadata::TiffStructure t;
  ASSERT_TRUE(metadata::ParseTiff(hugeCount.data(), hugeCount.size(), t, false));
  EXPECT_FALSE(t.ifd0.entries[0].valid);
  EXPECT_EQ(t.ifd0.entries[0].valueLength, 0xFFFFFFFFull * 4);
  EXPECT_EQ(t.ifd0.nextOffset, 8u);  // the loop is kept as a number, never followed here
}

}  // namespace
