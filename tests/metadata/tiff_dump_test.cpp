// The full tag dump: every entry of every IFD, generic value texts, the XMP and ICC hand-off,
// the row ceiling, and the (IFD, tag, type, count) set against exiv2's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include "tests/metadata/meta_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/tiff_reader.h"

using metadata::ExifInfo;
using metadata::ExifTextMember;
using metadata::ExifTextMembers;
using metadata::kExifTextCount;
using metadata::MetaDump;
using metadata::MetaTagRow;

namespace {

using namespace metafix;

// Takes the entries as a callback so that one description can be built in both byte orders.
MetaDump Dump(const std::function<void(TiffBuilder&)>& add, bool le) {
  TiffBuilder b(le);
  add(b);
  const auto block = b.Build();
  MetaDump dump;
  metadata::DumpTiff(block.data(), block.size(), dump);
  return dump;
}

// Returns the first match, or null if there is none. The pointer leads into the dump's own rows,
// so it is valid only while the dump exists and its rows do not change.
const MetaTagRow* Row(const MetaDump& d, unsigned kind, std::uint16_t tag) {
  for (const MetaTagRow& r : d.tagRows)
    if (r.ifdKind == kind && r.tag == tag) return &r;
  return nullptr;
}

// The builder's IFD number is compared directly with the row's ifdKind, so the two numberings have
// to agree.
struct ValueCase {
  const char* what;
  int ifd;
  std::uint16_t tag;
  std::function<void(TiffBuilder&)> add;
  std::wstring name, value;
};

TEST(TiffDumpTest, ValueTextsInBothByteOrders) {
  std::vector<std::uint64_t> thirty;
  for (std::uint64_t i = 1; i <= 30; ++i) thirty.push_back(i * 1000);
  std::string bytes20(20, 'a');
  // One control byte among 20 is enough to turn the text into a byte count.
  bytes20[5] = 1;
  // Each row fixes one rule of the value texts. Number lists stop after 24 values and end with the
  // full count; a rational with denominator 0 reads 0/0. UNDEFINED data appears as text, as
  // numbers or as a byte count depending on content and length. In the first XPTitle the control
  // character becomes a blank, which gives two blanks in a row, and a single byte is less than one
  // UTF-16 unit and gives an empty text. Tags 50000 to 50004 have no name but still get their
  // values.
  const ValueCase cases[] = {
      {"maker note", kExifIfd, 37500, [](TiffBuilder& b) { b.Bytes(kExifIfd, 37500, 7, std::string(12000, 'x')); },
       L"MakerNote", L"(12000 bytes)"},
      {"bits per sample", kIfd0, 258, [](TiffBuilder& b) { b.Shorts(kIfd0, 258, {8, 8, 8}); }, L"BitsPerSample", L"8 8 8"},
      {"30 LONGs", kIfd0, 273, [=](TiffBuilder& b) { b.Longs(kIfd0, 273, thirty); }, L"StripOffsets",
       L"1000 2000 3000 4000 5000 6000 7000 8000 9000 10000 11000 12000 13000 14000 15000 16000 17000 18000 19000 20000 "
       L"21000 22000 23000 24000 ... (30)"},
      {"72/1", kIfd0, 282, [](TiffBuilder& b) { b.Rationals(kIfd0, 282, {{72, 1}}); }, L"XResolution", L"72"},
      {"1/3", kIfd0, 283, [](TiffBuilder& b) { b.Rationals(kIfd0, 283, {{1, 3}}); }, L"YResolution", L"0.333333"},
      {"5/0", kExifIfd, 37386, [](TiffBuilder& b) { b.Rationals(kExifIfd, 37386, {{5, 0}}); }, L"FocalLength", L"0/0"},
      {"SRATIONAL", kExifIfd, 37380, [](TiffBuilder& b) { b.SRationals(kExifIfd, 37380, {{-2, 3}, {1, 2}}); },
       L"ExposureCompensation", L"-0.666667 0.5"},
      {"UNDEFINED text", kExifIfd, 36864, [](TiffBuilder& b) { b.Bytes(kExifIfd, 36864, 7, "0231"); }, L"ExifVersion", L"0231"},
      {"UNDEFINED 20 bytes with 0x01", kExifIfd, 41730, [=](TiffBuilder& b) { b.Bytes(kExifIfd, 41730, 7, bytes20); },
       L"CFAPattern", L"(20 bytes)"},
      {"UNDEFINED 1 2 3 4", kExifIfd, 41730, [](TiffBuilder& b) { b.Bytes(kExifIfd, 41730, 7, "\1\2\3\4"); }, L"CFAPattern",
       L"1 2 3 4"},
      {"XPTitle", kIfd0, 0x9C9B, [](TiffBuilder& b) { b.Bytes(kIfd0, 0x9C9B, 1, Utf16Le(u"Sunset\u00E9 \u0001x")); }, L"XPTitle",
       L"Sunset\u00E9  x"},
      {"XPTitle of one byte", kIfd0, 0x9C9B, [](TiffBuilder& b) { b.Bytes(kIfd0, 0x9C9B, 1, "A"); }, L"XPTitle", L""},
      {"SSHORTs", kIfd0, 50000, [](TiffBuilder& b) { b.Add(kIfd0, 50000, 8, 2, {0xFFFF, 5}); }, L"", L"-1 5"},
      {"SLONG", kIfd0, 50001, [](TiffBuilder& b) { b.Add(kIfd0, 50001, 9, 1, {0xFFFFFFFE}); }, L"", L"-2"},
      {"SBYTEs", kIfd0, 50002, [](TiffBuilder& b) { b.Add(kIfd0, 50002, 6, 2, {0x80, 0x7F}); }, L"", L"-128 127"},
      {"FLOAT", kIfd0, 50003, [](TiffBuilder& b) { b.Add(kIfd0, 50003, 11, 1, {0x40200000}); }, L"", L"2.5"},
      {"DOUBLE", kIfd0, 50004, [](TiffBuilder& b) { b.Add(kIfd0, 50004, 12, 1, {0x3FF8000000000000ull}); }, L"", L"1.5"},
      {"ASCII user comment", kExifIfd, 37510,
       [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, std::string("ASCII\0\0\0", 8) + "note"); }, L"UserComment", L"note"},
      {"UNICODE user comment", kExifIfd, 37510, [](TiffBuilder& b) {
         // The callback is given only the builder, so it learns the byte order from the first byte
         // of a trial build. The text has to follow the block's order, and the explicit lengths
         // keep its zero bytes.
         b.Bytes(kExifIfd, 37510, 7, std::string("UNICODE\0", 8) + std::string(b.Build()[0] == 'I' ? "O\0K\0" : "\0O\0K", 4));
       }, L"UserComment", L"OK"},
      {"GPS processing method", kGpsIfd, 27,
       [](TiffBuilder& b) { b.Bytes(kGpsIfd, 27, 7, std::string("ASCII\0\0\0", 8) + "GPS"); }, L"GPSProcessingMethod", L"GPS"},
      {"GPS latitude", kGpsIfd, 2, [](TiffBuilder& b) { b.Rationals(kGpsIfd, 2, {{37, 1}, {33, 1}, {0, 1}}); }, L"GPSLatitude",
       L"37 33 0"},
      {"Interop index", kInteropIfd, 1, [](TiffBuilder& b) { b.Ascii(kInteropIfd, 1, "R98"); }, L"InteropIndex", L"R98"},
      {"IFD1 compression", kIfd1, 259, [](TiffBuilder& b) { b.Shorts(kIfd1, 259, {6}); }, L"Compression", L"6"},
  };
  for (const ValueCase& c : cases) {
    // Both orders must give the same text, so a swap that is missed or done twice shows up in one
    // of them.
    for (bool le : {true, false}) {
      const MetaDump d = Dump(c.add, le);
      const MetaTagRow* r = Row(d, c.ifd, c.tag);
      // A missing row ends the test here, before the pointer is used.
      ASSERT_NE(r, nullptr) << c.what;
      EXPECT_EQ(r->name, c.name) << c.what;
      EXPECT_EQ(r->value, c.value) << c.what << (le ? " (II)" : " (MM)");
    }
  }
}

TEST(TiffDumpTest, PointerTagsGiveNoRowsButOrdinaryRowsWithoutPointerArguments) {
  TiffBuilder b(true);
  b.Ascii(kIfd0, 271, "M");
  b.Shorts(kExifIfd, 34855, {100});
  b.Rationals(kGpsIfd, 6, {{1, 1}});
  b.Ascii(kInteropIfd, 1, "R98");
  const auto block = b.Build();
  MetaDump d;
  metadata::DumpTiff(block.data(), block.size(), d);
  // The pointer entries are in the block, because Build added them, but a full dump follows them
  // and does not list them. The rows checked next prove that they were followed.
  EXPECT_EQ(Row(d, 0, 34665), nullptr);
  EXPECT_EQ(Row(d, 0, 34853), nullptr);
  EXPECT_EQ(Row(d, 1, 40965), nullptr);
  EXPECT_NE(Row(d, 1, 34855), nullptr);
  EXPECT_NE(Row(d, 2, 6), nullptr);
  EXPECT_NE(Row(d, 3, 1), nullptr);

  metadata::TiffReader r;
  ASSERT_TRUE(metadata::ReadTiffHeader(block.data(), block.size(), r, nullptr));
  MetaDump plain;
  // U32(4) reads the offset of IFD0 from the header. With null for the three pointer arguments
  // there is nowhere to hand the offsets, so the pointer entries come out as ordinary named rows.
  r.DumpIfd(r.U32(4), 0, plain, nullptr, nullptr, nullptr);
  const MetaTagRow* exif = Row(plain, 0, 34665);
  ASSERT_NE(exif, nullptr);
  EXPECT_EQ(exif->name, L"ExifOffset");
}

TEST(TiffDumpTest, Ifd1AtTheOffsetOfIfd0IsNotDumpedTwice) {
  TiffBuilder b(false);
  b.Ascii(kIfd0, 271, "M");
  b.LoopIfd1ToIfd0();
  const auto block = b.Build();
  MetaDump d;
  metadata::DumpTiff(block.data(), block.size(), d);
  // Following the link back to IFD0 would list the Make entry a second time, as an IFD1 row.
  ASSERT_EQ(d.tagRows.size(), 1u);
  EXPECT_EQ(d.tagRows[0].ifdKind, 0u);
}

TEST(TiffDumpTest, RowsStopAt1024AcrossBlocks) {
  TiffBuilder b(true);
  // The tags 1000 to 1699 are distinct within each IFD. Together the two IFDs hold 1400 entries,
  // so the ceiling is reached inside IFD1.
  for (unsigned i = 0; i < 700; ++i) b.Shorts(kIfd0, static_cast<std::uint16_t>(1000 + i), {i});
  for (unsigned i = 0; i < 700; ++i) b.Shorts(kIfd1, static_cast<std::uint16_t>(1000 + i), {i});
  const auto block = b.Build();
  MetaDump d;
  metadata::DumpTiff(block.data(), block.size(), d);
  EXPECT_EQ(d.tagRows.size(), MetaDump::kMaxTagRows);
  // The dump is not cleared, so a second block would append to it. The ceiling counts the rows of
  // the whole dump and not those of one call.
  metadata::DumpTiff(block.data(), block.size(), d);
  EXPECT_EQ(d.tagRows.size(), MetaDump::kMaxTagRows);
}

void ExpectSameRows(const MetaDump& got, const MetaDump& want, const char* what) {
  // Equal sizes are required before the loop indexes both lists. A fatal failure leaves only this
  // helper, and the calling test goes on.
  ASSERT_EQ(got.tagRows.size(), want.tagRows.size()) << what;
  for (std::size_t i = 0; i < want.tagRows.size(); ++i) {
    const MetaTagRow &g = got.tagRows[i], &w = want.tagRows[i];
    // Comparing all six fields at once also catches a name or count left behind by an earlier row.
    EXPECT_EQ(std::tie(g.ifdKind, g.tag, g.type, g.count, g.name, g.value),
              std::tie(w.ifdKind, w.tag, w.type, w.count, w.name, w.value))
        << what << " row " << i;
  }
}

// A dump cleared and read again writes over the texts of the earlier read's rows: the rows
// must be those of a fresh dump, with nothing of the earlier texts left.
TEST(TiffDumpTest, AReadIntoAClearedDumpEqualsAReadIntoAFreshOne) {
  const auto camera = CameraBlock(true);
  TiffBuilder b(false);
  b.Ascii(kIfd0, 270, "x");
  b.Shorts(kIfd0, 274, {1});
  b.Bytes(kIfd0, 0x9C9B, 1, Utf16Le(u"T"));
  b.Rationals(kIfd0, 282, {{1, 3}});
  // Most texts here are shorter than the camera's, which would expose leftover characters, while
  // this one is longer and has to outgrow the earlier text.
  b.Ascii(kIfd0, 305, "a much longer software name than the camera's");
  b.Bytes(kIfd0, 700, 1, "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  b.Add(kIfd0, 50000, 11, 2, {0x3FC00000, 0x40200000});  // an unnamed tag, FLOATs 1.5 and 2.5
  b.Bytes(kIfd0, 50001, 7, std::string("\1\2", 2));
  const auto small = b.Build();
  // Each reference comes from a dump that has never been used before, so no reuse can influence
  // it.
  MetaDump freshCamera, freshSmall;
  metadata::DumpTiff(camera.data(), camera.size(), freshCamera);
  metadata::DumpTiff(small.data(), small.size(), freshSmall);
  // Checks the reference itself first: two dumps that are wrong in the same way would also compare
  // equal.
  ASSERT_TRUE(freshSmall.xmpSeen);
  const MetaTagRow* floats = Row(freshSmall, 0, 50000);
  ASSERT_NE(floats, nullptr);
  EXPECT_EQ(floats->name, L"");
  EXPECT_EQ(floats->value, L"1.5 2.5");

  MetaDump d;
  metadata::DumpTiff(camera.data(), camera.size(), d);
  d.Clear();
  EXPECT_TRUE(d.tagRows.empty());
  metadata::DumpTiff(small.data(), small.size(), d);
  ExpectSameRows(d, freshSmall, "small after camera");
  EXPECT_EQ(d.xmpBytes, freshSmall.xmpBytes);
  d.Clear();
  // Clear has to reset the flags and sizes as well as the lists, or a later block without XMP or
  // ICC would still appear to have them.
  EXPECT_TRUE(d.tagRows.empty() && d.xmpProps.empty() && d.iccRows.empty() && d.textRows.empty());
  EXPECT_FALSE(d.xmpSeen || d.iccSeen || d.extendedXmp || d.iccCompressed || d.ok);
  EXPECT_EQ(d.xmpBytes + d.iccBytes, 0u);
  // Several rounds, because rows left over from one read are written over by the next, and an
  // error might appear only after the second clear.
  for (int round = 0; round < 3; ++round) {
    metadata::DumpTiff(camera.data(), camera.size(), d);
    ExpectSameRows(d, freshCamera, "camera again");
    d.Clear();
  }
}

TEST(TiffDumpTest, EmbeddedXmpAndIccGoToTheirReadersAndKeepTheirRows) {
  TiffBuilder b(true);
  const std::string xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description xmp:Rating='4' xmlns:xmp='http://ns.adobe.com/xap/1.0/'/></rdf:RDF></x:xmpmeta>";
  b.Bytes(kIfd0, 700, 1, xmp);
  std::string icc(200, '\0');
  // Bytes 8 and 9 of an ICC header hold the version: 4 is the major number and the upper half of
  // 0x30 is the minor one, hence "4.3.0" below.
  icc[8] = 4;
  icc[9] = 0x30;
  // Three four-letter header fields from offset 12: the device class "mntr", the colour space "RGB
  // " and the connection space "XYZ ". The blanks belong to the codes.
  icc.replace(12, 12, "mntrRGB XYZ ");
  b.Bytes(kIfd0, 34675, 7, icc);
  const auto block = b.Build();
  MetaDump d;
  metadata::DumpTiff(block.data(), block.size(), d);
  EXPECT_TRUE(d.xmpSeen);
  EXPECT_EQ(d.xmpBytes, xmp.size());
  // Only the rating counts as a property; the namespace declarations next to it do not.
  ASSERT_EQ(d.xmpProps.size(), 1u);
  EXPECT_EQ(d.xmpProps[0].first, L"xmp:Rating");
  EXPECT_TRUE(d.iccSeen);
  EXPECT_EQ(d.iccBytes, 200u);
  ASSERT_EQ(d.iccRows.size(), 4u);
  EXPECT_EQ(d.iccRows[0].second, L"4.3.0");
  ASSERT_NE(Row(d, 0, 700), nullptr);
  // Handing the data to its own reader does not replace the ordinary row, which shows just the
  // size.
  EXPECT_EQ(Row(d, 0, 700)->value, L"(" + std::to_wstring(xmp.size()) + L" bytes)");
  EXPECT_EQ(Row(d, 0, 34675)->value, L"(200 bytes)");
}

TEST(TiffDumpTest, LittleAndBigEndianTwinsDumpTheSameRows) {
  MetaDump a, b;
  const auto le = CameraBlock(true), be = CameraBlock(false);
  ExifInfo ia, ib;
  // The parsed fields and the dump are filled by the same call, so one pass covers both results.
  ASSERT_TRUE(metadata::ParseExifTiff(le.data(), le.size(), ia, &a));
  ASSERT_TRUE(metadata::ParseExifTiff(be.data(), be.size(), ib, &b));
  ASSERT_EQ(a.tagRows.size(), b.tagRows.size());
  // Guards against two dumps that agree only because both are empty or were cut short.
  ASSERT_GT(a.tagRows.size(), 40u);
  for (std::size_t i = 0; i < a.tagRows.size(); ++i) {
    EXPECT_EQ(a.tagRows[i].tag, b.tagRows[i].tag);
    EXPECT_EQ(a.tagRows[i].value, b.tagRows[i].value) << a.tagRows[i].tag;
  }
  const ExifTextMember* m = ExifTextMembers();
  // The table holds pointers to members, so each text field is compared without being named here.
  for (int i = 0; i < kExifTextCount; ++i) EXPECT_EQ(ia.*m[i], ib.*m[i]) << i;
}

// exiv2's group names in the order of the IFD kinds.
int KindOfGroup(const std::string& group) {
  // The index is the result, so "Photo" gives 1. Other groups give -1, and the caller skips them.
  static const char* const kGroups[] = {"Image", "Photo", "GPSInfo", "Iop", "Thumbnail"};
  for (int k = 0; k < 5; ++k)
    if (group == kGroups[k]) return k;
  return -1;
}

int TypeOfName(const std::string& type) {
  // The index is the TIFF type code, so "Rational" gives 5. Code 0 is no type, and the search
  // starts at 1. The caller does not skip an unknown name: its -1 goes into the set and makes the
  // comparison fail.
  static const char* const kTypes[] = {"",      "Byte",      "Ascii",     "Short", "Long",  "Rational", "SByte",
                                       "Undefined", "SShort", "SLong", "SRational", "Float", "Double"};
  for (int t = 1; t <= 12; ++t)
    if (type == kTypes[t]) return t;
  return -1;
}

TEST(TiffDumpTest, TheTagSetEqualsExiv2sWithoutThePointers) {
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  for (bool le : {true, false}) {
    const std::string path = WriteTemp(le ? "camera-le.tif" : "camera-be.tif", CameraBlock(le));
    using Key = std::tuple<int, int, int, unsigned>;  // kind, tag, type, count
    // Sets make the comparison independent of the order in which the two sides list entries. The
    // kind is part of the key because a tag such as 282 occurs in both IFD0 and IFD1.
    std::set<Key> ours, theirs;
    ExifInfo info;
    MetaDump d;
    const auto block = CameraBlock(le);
    ASSERT_TRUE(metadata::ParseExifTiff(block.data(), block.size(), info, &d));
    for (const MetaTagRow& r : d.tagRows) ours.insert({static_cast<int>(r.ifdKind), r.tag, r.type, r.count});
    int status = 0;
    // The option asks for the Exif entries with hexadecimal tag, key, type and count, in the order
    // in which the words are read below.
    const std::string out = testtool::Run("exiv2 -PExkyc '" + path + "' 2>/dev/null", &status);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // Exif.GROUP.Name  0xTTTT TYPE COUNT ...
      std::istringstream words(line);
      std::string key, tagHex, type;
      unsigned count = 0;
      // A line without these four words is not an entry and is passed over.
      if (!(words >> tagHex >> key >> type >> count)) continue;
      // In "Exif.Photo.Name" the dots are at 4 and 10, so the group is the 5 characters from
      // position 5.
      const std::size_t a = key.find('.'), b = key.find('.', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      const int kind = KindOfGroup(key.substr(a + 1, b - a - 1));
      const int tag = static_cast<int>(std::stoul(tagHex, nullptr, 16));
      // exiv2 lists the pointer entries like any others, while the dump leaves them out, so they
      // are dropped from this side.
      if (kind < 0 || tag == 34665 || tag == 34853 || tag == 40965) continue;
      theirs.insert({kind, tag, TypeOfName(type), count});
    }
    // Without entries from exiv2 there is nothing to compare; the test stops and shows what the
    // tool printed.
    ASSERT_FALSE(theirs.empty()) << out;
    EXPECT_EQ(ours, theirs) << out;
  }
}

}  // namespace
