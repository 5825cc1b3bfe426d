// The strict TIFF reader and the block writer, against bytes written out by hand.
#include "viewer/metadata/edit/tiff_structure.h"

#include <gtest/gtest.h>

#include "tests/metadata/edit/metaedit_fixtures.h"

namespace {

using editfix::Hex;
using editfix::ToHex;
using metadata::Bytes;

// A little-endian block with one IFD at 8 of n inline BYTE entries.
Bytes BlockWithEntries(unsigned n) {
  Bytes b = Hex("49 49 2A 00 08 00 00 00");
  b.push_back(static_cast<std::uint8_t>(n));
  b.push_back(static_cast<std::uint8_t>(n >> 8));
  for (unsigned i = 0; i < n; ++i) {
    Bytes e = Hex("00 01 01 00 01 00 00 00 07 00 00 00");
    e[0] = static_cast<std::uint8_t>(i);
    e[1] = static_cast<std::uint8_t>(i >> 8);
    editfix::Append(b, e);
  }
  editfix::Append(b, Hex("00 00 00 00"));
  return b;
}

TEST(TiffStructure, ReadsAtMost512Entries) {
  for (const unsigned n : {0u, 1u, 512u, 513u}) {
    const Bytes b = BlockWithEntries(n);
    metadata::TiffStructure t;
    EXPECT_EQ(metadata::ParseTiff(b.data(), b.size(), t, false), n <= 512) << n;
    if (n <= 512) {
      EXPECT_EQ(t.ifd0.entries.size(), n);
    }
  }
}

TEST(TiffStructure, InlineAndOutOfLineValues) {
  // IFD0 at 8, four ASCII entries: count 4 (inline), count 5 at 0x3E (inside), count 5 at 0x40
  // (beyond the 0x43-byte block), count 5 at 4 (inside the header); then the 5 value bytes.
  const Bytes b = Hex(
      "49 49 2A 00 08 00 00 00  04 00"
      " 0E 01 02 00 04 00 00 00 61 62 63 00"
      " 0F 01 02 00 05 00 00 00 3E 00 00 00"
      " 10 01 02 00 05 00 00 00 40 00 00 00"
      " 31 01 02 00 05 00 00 00 04 00 00 00"
      " 00 00 00 00  61 62 63 64 00");
  metadata::TiffStructure t;
  ASSERT_TRUE(metadata::ParseTiff(b.data(), b.size(), t, false));
  ASSERT_EQ(t.ifd0.entries.size(), 4u);
  const auto& e = t.ifd0.entries;
  EXPECT_TRUE(e[0].inlineValue);
  EXPECT_TRUE(e[0].valid);
  EXPECT_EQ(e[0].valuePos, e[0].entryPos + 8);
  EXPECT_FALSE(e[1].inlineValue);
  EXPECT_TRUE(e[1].valid);
  EXPECT_EQ(e[1].valuePos, 0x3Eu);
  EXPECT_FALSE(e[2].valid);  // reaches past the block
  EXPECT_FALSE(e[3].valid);  // starts in the header
}

TEST(TiffStructure, OverlappingTablesMakeTheBlockUnparsable) {
  // The Exif pointer's table at 0x14 shares bytes with IFD0 [8, 0x1A); at 0x1A it does not.
  const Bytes shared = Hex("49 49 2A 00 08 00 00 00 01 00 69 87 04 00 01 00 00 00 14 00 00 00 00 00 00 00");
  const Bytes apart = Hex("49 49 2A 00 08 00 00 00 01 00 69 87 04 00 01 00 00 00 1A 00 00 00 00 00 00 00"
                          " 00 00 00 00 00 00");
  metadata::TiffStructure t;
  EXPECT_FALSE(metadata::ParseTiff(shared.data(), shared.size(), t, false));
  ASSERT_TRUE(metadata::ParseTiff(apart.data(), apart.size(), t, false));
  EXPECT_TRUE(t.exif.present);
  EXPECT_EQ(t.exif.offset, 0x1Au);
}

TEST(TiffStructure, PointerForms) {
  struct Case {
    const char* entry;
    bool seen, present;
  } cases[] = {
      {"69 87 04 00 01 00 00 00 1A 00 00 00", true, true},   // LONG
      {"69 87 03 00 01 00 00 00 1A 00 00 00", true, true},   // SHORT, count 1
      {"69 87 03 00 02 00 00 00 1A 00 1A 00", true, false},  // count 2: seen, not followed
      {"69 87 02 00 01 00 00 00 1A 00 00 00", true, false},  // ASCII
      {"69 87 04 00 01 00 00 00 F0 00 00 00", true, false},  // beyond the block
      {"0F 01 04 00 01 00 00 00 1A 00 00 00", false, false},
  };
  for (const Case& c : cases) {
    Bytes b = Hex("49 49 2A 00 08 00 00 00 01 00");
    editfix::Append(b, Hex(c.entry));
    editfix::Append(b, Hex("00 00 00 00 00 00 00 00 00 00"));
    metadata::TiffStructure t;
    ASSERT_TRUE(metadata::ParseTiff(b.data(), b.size(), t, false)) << c.entry;
    EXPECT_EQ(t.exifPointerSeen, c.seen) << c.entry;
    EXPECT_EQ(t.exif.present, c.present) << c.entry;
  }
}

TEST(TiffStructure, HeaderChecks) {
  struct Case {
    const char* hex;
    bool raw, ok;
  } cases[] = {
      {"49 49 2A 00 08 00 00 00 00 00 00 00 00 00", false, true},
      {"4D 4D 00 2A 00 00 00 08 00 00 00 00 00 00", false, true},
      {"49 49 55 00 08 00 00 00 00 00 00 00 00 00", false, false},
      {"49 49 55 00 08 00 00 00 00 00 00 00 00 00", true, true},
      {"49 4D 2A 00 08 00 00 00 00 00 00 00 00 00", false, false},
      {"49 49 2A 00 07 00 00 00 00 00 00 00 00 00", false, false},  // IFD0 inside the header
      {"49 49 2A 00 08 00 00", false, false},                       // 7 bytes
  };
  for (const Case& c : cases) {
    const Bytes b = Hex(c.hex);
    metadata::TiffStructure t;
    EXPECT_EQ(metadata::ParseTiff(b.data(), b.size(), t, c.raw), c.ok) << c.hex;
  }
}

TEST(TiffStructure, GpsRationals) {
  EXPECT_EQ(ToHex(metadata::GpsRationals(37.5665, true)),
            "25 00 00 00 01 00 00 00 21 00 00 00 01 00 00 00 50 10 09 00 10 27 00 00");
  EXPECT_EQ(ToHex(metadata::GpsRationals(59.99999999, true)),
            "3C 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 10 27 00 00");
  EXPECT_EQ(ToHex(metadata::GpsRationals(37.5665, false)),
            "00 00 00 25 00 00 00 01 00 00 00 21 00 00 00 01 00 09 10 50 00 00 27 10");
}

TEST(TiffStructure, BuildsBlocksByHand) {
  using metadata::TagValue;
  struct Case {
    bool le;
    std::vector<TagValue> ifd0, exif, gps;
    const char* hex;
  } cases[] = {
      {true, {}, {}, {}, "49 49 2A 00 08 00 00 00 00 00 00 00 00 00"},
      {false, {}, {}, {}, "4D 4D 00 2A 00 00 00 08 00 00 00 00 00 00"},
      // A 5-byte value at 8, one pad byte, the table at 0x0E.
      {true, {{0x010F, 2, 5, Hex("43 61 6D 31 00")}}, {}, {},
       "49 49 2A 00 0E 00 00 00 43 61 6D 31 00 00 01 00 0F 01 02 00 05 00 00 00 08 00 00 00 00 00 00 00"},
      // Two 5-byte values: the second after one pad byte; entries sorted by tag.
      {true, {{0x0110, 2, 5, Hex("42 42 42 42 00")}, {0x010F, 2, 5, Hex("41 41 41 41 00")}}, {}, {},
       "49 49 2A 00 14 00 00 00 41 41 41 41 00 00 42 42 42 42 00 00 02 00 0F 01 02 00 05 00 00 00 08 00 00 00"
       " 10 01 02 00 05 00 00 00 0E 00 00 00 00 00 00 00"},
      // Exif IFD, GPS IFD, then IFD0 with both pointers.
      {true, {}, {{0x9000, 7, 4, Hex("30 32 33 30")}}, {{0x0000, 1, 4, Hex("02 03 00 00")}},
       "49 49 2A 00 2C 00 00 00 01 00 00 90 07 00 04 00 00 00 30 32 33 30 00 00 00 00"
       " 01 00 00 00 01 00 04 00 00 00 02 03 00 00 00 00 00 00"
       " 02 00 69 87 04 00 01 00 00 00 08 00 00 00 25 88 04 00 01 00 00 00 1A 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    const Bytes b = metadata::BuildTiff(c.le, c.ifd0, c.exif, c.gps);
    EXPECT_EQ(ToHex(b), c.hex);
  }
}

TEST(TiffStructure, DropLargeValuesKeeps4096) {
  std::vector<metadata::TagValue> list = {
      {1, 7, 4097, Bytes(4097, 1)}, {2, 7, 4096, Bytes(4096, 2)}, {3, 7, 4, Bytes(4, 3)}, {4, 7, 9000, Bytes(9000, 4)}};
  metadata::DropLargeValues(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].tag, 2);
  EXPECT_EQ(list[1].tag, 3);
}

TEST(TiffStructure, MakeBigEndianWidths) {
  EXPECT_EQ(ToHex(metadata::MakeBigEndian(4, 0x1122334455ull)), "22 33 44 55");
  EXPECT_EQ(ToHex(metadata::MakeBigEndian(8, 0x1122334455ull)), "00 00 00 11 22 33 44 55");
  EXPECT_TRUE(metadata::MakeBigEndian(0, 7).empty());
  EXPECT_EQ(metadata::MakeBigEndian(0x104, 1).size(), 4u);
}

}  // namespace
