// The tag-setting recipe over whole small files: pointer repair, refusals, new blocks.
#include "viewer/metadata/edit/tag_edit.h"

#include <gtest/gtest.h>

#include "tests/metadata/edit/metaedit_fixtures.h"
#include "viewer/metadata/edit/byte_order.h"

namespace {

using editfix::Bytes;
using editfix::Hex;
using editfix::Text;
using editfix::ToHex;

// The count given beside each string includes the NUL added here: 19 date characters make a count
// of 20, and "N" makes 2.
Bytes Ascii(const std::string& s) {
  Bytes b = Text(s);
  b.push_back(0);
  return b;
}

metadata::EditSource Load(const Bytes& file) {
  metadata::EditSource src;
  src.bytes = file;
  const char* why = "ok";
  EXPECT_EQ(metadata::LocateLoaded(src, &why), 0) << why;
  return src;
}

metadata::EditSource Reload(const Bytes& image) { return Load(image); }

TEST(TagEdit, SameSizeDateChangesOnlyTheValue) {
  const Bytes block = editfix::DateBlock();
  const metadata::EditSource src = Load(editfix::Jpeg(&block));
  metadata::TagChanges c;
  c.exif.push_back({0x9003, 2, 20, Ascii("2021:05:06 07:08:09")});
  Bytes image;
  const char* why = "ok";
  ASSERT_EQ(metadata::RunTagEdit(src, c, image, &why), 0) << why;
  ASSERT_EQ(image.size(), src.bytes.size());
  int differing = 0;
  for (std::size_t i = 0; i < image.size(); ++i) differing += image[i] != src.bytes[i];
  EXPECT_EQ(differing, 6);  // "2020:01:02 03:04:05" -> "2021:05:06 07:08:09"
  // Again with the same value: nothing to change.
  const metadata::EditSource again = Reload(image);
  Bytes none;
  // Code 1 separates "nothing to change" from a written edit (0) and from the refusals below (2
  // and 3).
  EXPECT_EQ(metadata::RunTagEdit(again, c, none, &why), 1);
  EXPECT_STREQ(why, "no-change");
}

TEST(TagEdit, MovedExifIfdIsRepointedAndFoundAtItsNewPlace) {
  const Bytes block = editfix::DateBlock();
  const metadata::EditSource src = Load(editfix::Png({editfix::PngChunk("eXIf", block)}));
  metadata::TagChanges c;
  // With the Z the value needs 21 bytes, one more than the 20 stored, so it cannot be overwritten
  // in place and the Exif IFD has to be rebuilt.
  c.exif.push_back({0x9003, 2, 21, Ascii("2021:05:06 07:08:09Z")});
  c.gps.push_back({0x0001, 2, 2, Ascii("N")});
  Bytes image;
  const char* why = "ok";
  ASSERT_EQ(metadata::RunTagEdit(src, c, image, &why), 0) << why;
  const metadata::EditSource out = Reload(image);
  // Exif rebuilt at 150 (value at 128, one pad byte); GPS appended behind it at 180; IFD0,
  // gaining the GPS pointer, rebuilt behind that at 198.
  EXPECT_EQ(out.tiff.ifd0.offset, 198u);
  EXPECT_EQ(out.tiff.exif.offset, 150u);
  ASSERT_TRUE(out.tiff.gps.present);
  // An IFD takes 2 bytes of count, 12 per entry and 4 for the next offset: 30 for the two Exif
  // entries, then 18 for the one GPS entry, whose 2-byte value sits inline. That gives 180 + 18 =
  // 198 for IFD0.
  EXPECT_EQ(out.tiff.gps.offset, 150u + 30);
  // The header points at the new IFD0.
  EXPECT_EQ(metadata::LoadU32(image.data() + out.location.tiffOffset + 4, true), out.tiff.ifd0.offset);
  // The old block's bytes are all still there, unchanged but for the IFD0 offset.
  EXPECT_EQ(Bytes(image.begin() + 41 + 8, image.begin() + 41 + 128), Bytes(block.begin() + 8, block.end()));
}

TEST(TagEdit, Refusals) {
  struct Case {
    Bytes file;
    metadata::TagChanges changes;
    int code;
    const char* word;
  };
  Bytes brokenExif = editfix::DateBlock();
  // IFD0 starts at 8, its count takes 2 bytes, the first entry 12, and the value field sits 8 into
  // the second entry, so byte 30 is the low byte of the Exif offset. 0xF0 makes that offset at
  // least 240 in a 128-byte block.
  brokenExif[8 + 2 + 12 + 8] = 0xF0;  // the Exif pointer leads outside the block
  Bytes brokenGps = Hex("49 49 2A 00 08 00 00 00 01 00 25 88 04 00 01 00 00 00 F0 00 00 00 00 00 00 00");
  // IFD0 ends at 26 (0x1A), where the Exif pointer leads; the last two bytes are that table's
  // entry count, 0x0200 = 512, the largest the strict reader takes.
  Bytes wide = Hex("49 49 2A 00 08 00 00 00 01 00 69 87 04 00 01 00 00 00 1A 00 00 00 00 00 00 00 00 02");
  for (unsigned i = 0; i < 512; ++i) {
    Bytes e = Hex("00 00 01 00 01 00 00 00 07 00 00 00");
    e[0] = static_cast<std::uint8_t>(i + 1);
    e[1] = static_cast<std::uint8_t>((i + 1) >> 8);
    editfix::Append(wide, e);
  }
  editfix::Append(wide, Hex("00 00 00 00"));
  metadata::TagChanges date, gps, extra;
  date.exif.push_back({0x9003, 2, 20, Ascii("2021:05:06 07:08:09")});
  gps.gps.push_back({0x0001, 2, 2, Ascii("N")});
  // 0xF000 is not among the tags 1 to 512, so setting it adds a 513th entry instead of replacing
  // one.
  extra.exif.push_back({0xF000, 1, 1, Hex("01")});
  const Case cases[] = {
      {brokenExif, date, 3, "exif-ifd-corrupt"},
      {brokenGps, gps, 3, "gps-ifd-corrupt"},
      {wide, extra, 3, "exif-ifd-rebuild-failed"},
      {editfix::Jpeg(nullptr, {editfix::Segment(0xE1, [] {
                                 Bytes p = Text("http://ns.adobe.com/xap/1.0/");
                                 p.push_back(0);
                                 editfix::Append(p, Text("<x:xmpmeta>"));
                                 p.push_back(0);
                                 return p;
                               }())}),
       date, 3, "xmp-corrupt"},
      {editfix::Heif({{1, "hvc1", "", Hex("00 11 22 33")}}), date, 2, "heif-no-exif-item"},
  };
  for (const Case& c : cases) {
    // Load expects each of these files to be located without error, so the refusal has to come
    // from RunTagEdit itself.
    const metadata::EditSource src = Load(c.file);
    Bytes image = Hex("55");
    const char* why = "ok";
    EXPECT_EQ(metadata::RunTagEdit(src, c.changes, image, &why), c.code) << c.word;
    EXPECT_STREQ(why, c.word);
  }
}

TEST(TagEdit, FileWithoutExifGetsANewLittleEndianBlock) {
  const metadata::EditSource src = Load(editfix::Jpeg(nullptr));
  metadata::TagChanges c;
  c.ifd0.push_back({0x0132, 2, 20, Ascii("2021:05:06 07:08:09")});
  Bytes image;
  const char* why = "ok";
  ASSERT_EQ(metadata::RunTagEdit(src, c, image, &why), 0) << why;
  // Segment length 0x36 = 54: 2 for the length field, 6 for the Exif mark, 46 for the block. In
  // the block the 20-byte date follows the 8-byte header, which puts IFD0 at 28 (0x1C), with 18
  // bytes for its one entry.
  EXPECT_EQ(ToHex(Bytes(image.begin(), image.begin() + 20)),
            "FF D8 FF E1 00 36 45 78 69 66 00 00 49 49 2A 00 1C 00 00 00");
  const metadata::EditSource out = Reload(image);
  ASSERT_EQ(out.tiff.ifd0.entries.size(), 1u);
  EXPECT_EQ(out.tiff.ifd0.entries[0].tag, 0x0132);
}

}  // namespace
