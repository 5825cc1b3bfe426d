// The EXIF TIFF reader: the panel's wording of each tag in both byte orders, GPS, user
// comments, and blocks that lie about their sizes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/metadata/tiff_builder.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/tiff_reader.h"

using metadata::ExifInfo;
using metadata::MetaDump;

namespace {

using metafix::TiffBuilder;
using namespace metafix;

// One row of the tag table: the step that writes a single tag into a builder, and the text that
// must then stand in one field of the result. An empty expected text means the reader must leave
// that field blank.
struct TagCase {
  const char* what;
  // Kept as a callable rather than as finished bytes, because the same step has to run once for
  // each byte order against a new builder.
  std::function<void(TiffBuilder&)> add;
  // Being a pointer to member, it lets one loop check whichever field a row names. Its type limits
  // the table to std::wstring fields, so flags and coordinates need a test of their own.
  std::wstring ExifInfo::*member;
  std::wstring expected;
};

// Builds a block in the wanted byte order, parses it without a dump, and returns what was read.
// The parse result goes out through ok only when the caller passes a pointer; the GPS tests leave
// it out and look at the fields alone.
ExifInfo Read(const std::function<void(TiffBuilder&)>& add, bool le, bool* ok = nullptr) {
  TiffBuilder b(le);
  add(b);
  // The bytes live only until this function returns. The texts handed back are std::wstring
  // members of a returned copy, so they do not depend on the block.
  const std::vector<std::uint8_t> block = b.Build();
  ExifInfo info;
  const bool r = metadata::ParseExifTiff(block.data(), block.size(), info, nullptr);
  if (ok) *ok = r;
  return info;
}

// The explicit length of 8 matters: built from the literal alone, the string would end at the
// first NUL and hold 5 bytes, and the comment text would then start inside the 8-byte character
// code.
const std::string kAsciiCode("ASCII\0\0\0", 8);
const std::string kUnicodeCode("UNICODE\0", 8);

// Exposure: 10/1250 is 0.008, so 1/125; 3/1000 gives 1000/3, shown as 1/333; 1/4 stays a fraction
// while 4/10 turns into 0.4 sec. Maximum aperture is a power of the square root of 2, so 3 gives
// 2.83. Flash is read by bits: 0x0D is 0001101, with bit 0 for fired, bits 1-2 equal to 2 for no
// return, and bits 3-4 equal to 1 for forced.
TEST(TiffReaderTest, EachTagReadsAsThePanelWordsItInBothByteOrders) {
  // A value of the wrong type has two outcomes. ISO or exposure bias stored as RATIONAL stays
  // blank, but exposure program as RATIONAL and exposure mode as ASCII give the wording for 0,
  // "Not defined" and "Auto". Signed integers are accepted for orientation, and 0xFFFA as SSHORT
  // is -6, so it matches no wording. In the surrogate row the units D83D DE00 join into U+1F600,
  // and the D83D left over at the end becomes U+FFFD.
  const TagCase cases[] = {
      {"exposure 10/1250", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{10, 1250}}); }, &ExifInfo::exposureTime, L"1/125 sec"},
      {"exposure 2/1", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{2, 1}}); }, &ExifInfo::exposureTime, L"2.0 sec"},
      {"exposure 2/3", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{2, 3}}); }, &ExifInfo::exposureTime, L"0.7 sec"},
      {"exposure 4/10", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{4, 10}}); }, &ExifInfo::exposureTime, L"0.4 sec"},
      {"exposure 77/100", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{77, 100}}); }, &ExifInfo::exposureTime, L"0.8 sec"},
      {"exposure 1/4", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{1, 4}}); }, &ExifInfo::exposureTime, L"1/4 sec"},
      {"exposure 3/1000", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{3, 1000}}); }, &ExifInfo::exposureTime, L"1/333 sec"},
      {"exposure 1/0", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33434, {{1, 0}}); }, &ExifInfo::exposureTime, L""},
      {"f-number 28/10", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33437, {{28, 10}}); }, &ExifInfo::fNumber, L"f/2.8"},
      {"f-number 40/10", [](TiffBuilder& b) { b.Rationals(kExifIfd, 33437, {{40, 10}}); }, &ExifInfo::fNumber, L"f/4"},
      {"max aperture 4/1", [](TiffBuilder& b) { b.Rationals(kExifIfd, 37381, {{4, 1}}); }, &ExifInfo::maxAperture, L"f/4"},
      {"max aperture 3/1", [](TiffBuilder& b) { b.Rationals(kExifIfd, 37381, {{3, 1}}); }, &ExifInfo::maxAperture, L"f/2.83"},
      {"bias as RATIONAL is ignored", [](TiffBuilder& b) { b.Rationals(kExifIfd, 37380, {{2, 3}}); }, &ExifInfo::exposureBias, L""},
      {"bias -2/3", [](TiffBuilder& b) { b.SRationals(kExifIfd, 37380, {{-2, 3}}); }, &ExifInfo::exposureBias, L"-0.7 EV"},
      {"bias 0/1", [](TiffBuilder& b) { b.SRationals(kExifIfd, 37380, {{0, 1}}); }, &ExifInfo::exposureBias, L"+0.0 EV"},
      {"flash 0x19", [](TiffBuilder& b) { b.Shorts(kExifIfd, 37385, {0x19}); }, &ExifInfo::flash, L"Fired, Auto"},
      {"flash 0x10", [](TiffBuilder& b) { b.Shorts(kExifIfd, 37385, {0x10}); }, &ExifInfo::flash, L"Not fired, Suppressed"},
      {"flash 0x5F", [](TiffBuilder& b) { b.Shorts(kExifIfd, 37385, {0x5F}); }, &ExifInfo::flash,
       L"Fired, Return detected, Auto, Red-eye reduction"},
      {"flash 0x0D", [](TiffBuilder& b) { b.Shorts(kExifIfd, 37385, {0x0D}); }, &ExifInfo::flash, L"Fired, No return, Forced"},
      {"colour space 2", [](TiffBuilder& b) { b.Shorts(kExifIfd, 40961, {2}); }, &ExifInfo::colorSpace, L"Adobe RGB"},
      {"colour space 65535", [](TiffBuilder& b) { b.Shorts(kExifIfd, 40961, {65535}); }, &ExifInfo::colorSpace, L"Uncalibrated"},
      {"colour space 1", [](TiffBuilder& b) { b.Shorts(kExifIfd, 40961, {1}); }, &ExifInfo::colorSpace, L"sRGB"},
      {"exif version", [](TiffBuilder& b) { b.Bytes(kExifIfd, 36864, 7, "0231"); }, &ExifInfo::exifVersion, L"02.31"},
      {"exif version as ASCII is ignored", [](TiffBuilder& b) { b.Bytes(kExifIfd, 36864, 2, "023"); }, &ExifInfo::exifVersion, L""},
      {"orientation 6", [](TiffBuilder& b) { b.Shorts(kIfd0, 274, {6}); }, &ExifInfo::orientation, L"Rotated 90 CW"},
      {"orientation 9", [](TiffBuilder& b) { b.Shorts(kIfd0, 274, {9}); }, &ExifInfo::orientation, L""},
      {"orientation 6 as SSHORT", [](TiffBuilder& b) { b.Add(kIfd0, 274, 8, 1, {6}); }, &ExifInfo::orientation, L"Rotated 90 CW"},
      {"orientation 6 as SLONG", [](TiffBuilder& b) { b.Add(kIfd0, 274, 9, 1, {6}); }, &ExifInfo::orientation, L"Rotated 90 CW"},
      {"orientation -6 as SSHORT", [](TiffBuilder& b) { b.Add(kIfd0, 274, 8, 1, {0xFFFA}); }, &ExifInfo::orientation, L""},
      {"x resolution 72/1", [](TiffBuilder& b) { b.Rationals(kIfd0, 282, {{72, 1}}); }, &ExifInfo::xResolution, L"72"},
      {"resolution unit 3", [](TiffBuilder& b) { b.Shorts(kIfd0, 296, {3}); }, &ExifInfo::resolutionUnit, L"centimeters"},
      {"resolution unit 1", [](TiffBuilder& b) { b.Shorts(kIfd0, 296, {1}); }, &ExifInfo::resolutionUnit, L""},
      {"make", [](TiffBuilder& b) { b.Ascii(kIfd0, 271, " Canon  "); }, &ExifInfo::make, L"Canon"},
      {"make ends at its first NUL", [](TiffBuilder& b) { b.Ascii(kIfd0, 271, std::string("Nokia\0 2", 8)); }, &ExifInfo::make, L"Nokia"},
      {"ISO 400 as SHORT", [](TiffBuilder& b) { b.Shorts(kExifIfd, 34855, {400}); }, &ExifInfo::iso, L"400"},
      {"ISO 0", [](TiffBuilder& b) { b.Shorts(kExifIfd, 34855, {0}); }, &ExifInfo::iso, L""},
      {"ISO as RATIONAL", [](TiffBuilder& b) { b.Rationals(kExifIfd, 34855, {{400, 1}}); }, &ExifInfo::iso, L""},
      {"ISO in IFD0 of a plain TIFF is ignored", [](TiffBuilder& b) { b.Shorts(kIfd0, 23, {200}); }, &ExifInfo::iso, L""},
      {"focal length", [](TiffBuilder& b) { b.Rationals(kExifIfd, 37386, {{245, 10}}); }, &ExifInfo::focalLength, L"24.5 mm"},
      {"35 mm focal length", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41989, {35}); }, &ExifInfo::focalLength35mm, L"35 mm"},
      {"subject distance", [](TiffBuilder& b) { b.Rationals(kExifIfd, 37382, {{125, 100}}); }, &ExifInfo::subjectDistance, L"1.25 m"},
      {"digital zoom 0", [](TiffBuilder& b) { b.Rationals(kExifIfd, 41988, {{0, 1}}); }, &ExifInfo::digitalZoom, L""},
      {"digital zoom 3/2", [](TiffBuilder& b) { b.Rationals(kExifIfd, 41988, {{3, 2}}); }, &ExifInfo::digitalZoom, L"1.5x"},
      {"exposure program 3", [](TiffBuilder& b) { b.Shorts(kExifIfd, 34850, {3}); }, &ExifInfo::exposureProgram, L"Aperture Priority"},
      {"exposure program as RATIONAL", [](TiffBuilder& b) { b.Rationals(kExifIfd, 34850, {{3, 1}}); }, &ExifInfo::exposureProgram, L"Not defined"},
      {"metering 5", [](TiffBuilder& b) { b.Shorts(kExifIfd, 37383, {5}); }, &ExifInfo::meteringMode, L"Pattern"},
      {"metering 7", [](TiffBuilder& b) { b.Shorts(kExifIfd, 37383, {7}); }, &ExifInfo::meteringMode, L"Unknown"},
      {"light source 21", [](TiffBuilder& b) { b.Shorts(kExifIfd, 37384, {21}); }, &ExifInfo::lightSource, L"D65"},
      {"sensing 2", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41495, {2}); }, &ExifInfo::sensingMethod, L"One-chip color area"},
      {"custom rendered 1", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41985, {1}); }, &ExifInfo::customRendered, L"Custom"},
      {"exposure mode 2", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41986, {2}); }, &ExifInfo::exposureMode, L"Auto bracket"},
      {"exposure mode as ASCII", [](TiffBuilder& b) { b.Ascii(kExifIfd, 41986, "x"); }, &ExifInfo::exposureMode, L"Auto"},
      {"white balance 1", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41987, {1}); }, &ExifInfo::whiteBalance, L"Manual"},
      {"scene 3", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41990, {3}); }, &ExifInfo::sceneCaptureType, L"Night scene"},
      {"gain 4", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41991, {4}); }, &ExifInfo::gainControl, L"High gain down"},
      {"contrast 2", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41992, {2}); }, &ExifInfo::contrast, L"High"},
      {"saturation 9", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41993, {9}); }, &ExifInfo::saturation, L"Unknown"},
      {"sharpness 1", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41994, {1}); }, &ExifInfo::sharpness, L"Low"},
      {"distance range 0", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41996, {0}); }, &ExifInfo::subjectDistRange, L"Unknown"},
      {"distance range 1", [](TiffBuilder& b) { b.Shorts(kExifIfd, 41996, {1}); }, &ExifInfo::subjectDistRange, L"Macro"},
      {"lens", [](TiffBuilder& b) { b.Ascii(kExifIfd, 42036, "EF50mm"); }, &ExifInfo::lens, L"EF50mm"},
      {"date taken fills the date", [](TiffBuilder& b) { b.Ascii(kExifIfd, 36867, "2024:01:02 03:04:05"); },
       &ExifInfo::dateTime, L"2024:01:02 03:04:05"},
      {"IFD0 date wins", [](TiffBuilder& b) { b.Ascii(kIfd0, 306, "2020:01:01 00:00:00"); b.Ascii(kExifIfd, 36867, "2024:01:02 03:04:05"); },
       &ExifInfo::dateTime, L"2020:01:01 00:00:00"},
      {"first sub-second text wins", [](TiffBuilder& b) { b.Ascii(kExifIfd, 37520, "12"); b.Ascii(kExifIfd, 37521, "34"); },
       &ExifInfo::subSecTime, L"12"},
      {"ASCII comment of spaces", [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, kAsciiCode + "    "); },
       &ExifInfo::userComment, L""},
      {"ASCII comment", [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, kAsciiCode + " hello "); }, &ExifInfo::userComment, L"hello"},
      {"UNICODE comment with a little-endian mark",
       [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, kUnicodeCode + std::string("\xFF\xFEH\0i\0", 6)); },
       &ExifInfo::userComment, L"Hi"},
      {"UNICODE comment with a big-endian mark",
       [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, kUnicodeCode + std::string("\xFE\xFF\0H\0i", 6)); },
       &ExifInfo::userComment, L"Hi"},
      {"UNICODE comment without a mark, little-endian units",
       [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, kUnicodeCode + std::string("H\0e\0y\0", 6)); },
       &ExifInfo::userComment, L"Hey"},
      {"UNICODE comment with a surrogate pair and a lone surrogate",
       [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, kUnicodeCode + std::string("\xFF\xFE\x3D\xD8\x00\xDE\x3D\xD8", 8)); },
       &ExifInfo::userComment, L"\U0001F600\uFFFD"},
      {"JIS comment is ignored", [](TiffBuilder& b) { b.Bytes(kExifIfd, 37510, 7, std::string("JIS\0\0\0\0\0abc", 11)); },
       &ExifInfo::userComment, L""},
  };
  // Both orders must give the same text. That includes the UNICODE comment without a mark, whose
  // little-endian units are expected to read as "Hey" in a big-endian block too.
  for (const TagCase& c : cases) {
    for (bool le : {true, false}) {
      bool ok = false;
      const ExifInfo info = Read(c.add, le, &ok);
      // Rows that expect a blank field still require success: an unusable value costs its own
      // field and not the whole block.
      EXPECT_TRUE(ok) << c.what;
      EXPECT_TRUE(info.parsed) << c.what;
      // Member access binds tighter than the pointer-to-member operator, so this reads as
      // info.*(c.member). The suffix tells which byte order failed.
      EXPECT_EQ(info.*c.member, c.expected) << c.what << (le ? " (II)" : " (MM)");
    }
  }
}

// The counterpart of the table row that ignores ISO in IFD0. Tag 23 and the value 200 are the same
// there; the 85 given to the builder is what makes the reader take ISO from this place.
TEST(TiffReaderTest, PanasonicRawTakesIsoFromIfd0) {
  TiffBuilder b(true, 85);
  b.Shorts(kIfd0, 23, {200});
  const auto block = b.Build();
  ExifInfo info;
  ASSERT_TRUE(metadata::ParseExifTiff(block.data(), block.size(), info, nullptr));
  EXPECT_EQ(info.iso, L"200");
}

// One GPS row with the four texts and the numeric position. Rows without a usable position expect
// hasGps to be false and both coordinates to be 0, so a half-read position must not leak into the
// numbers.
struct GpsCase {
  const char* what;
  std::function<void(TiffBuilder&)> add;
  std::wstring latText, lonText, altitude, time;
  bool hasGps;
  double lat, lon;
};

// Degrees, minutes and seconds become decimal degrees: 37 + 33/60 is 37.55, and 100 + 30/60 +
// 36/3600 is 100.51. South and west make the number negative, while the text keeps it positive and
// adds the letter.
TEST(TiffReaderTest, GpsTextsAndPosition) {
  // Makes the step that writes a full position. A null reference leaves out that tag alone, so the
  // coordinate is present but its hemisphere is unknown.
  auto position = [](const char* latRef, const char* lonRef) {
    // The references are captured by value because the returned step runs long after this call has
    // ended. They point to string literals, which last for the whole program.
    return [=](TiffBuilder& b) {
      if (latRef) b.Ascii(kGpsIfd, 1, latRef);
      b.Rationals(kGpsIfd, 2, {{37, 1}, {33, 1}, {0, 1}});
      if (lonRef) b.Ascii(kGpsIfd, 3, lonRef);
      b.Rationals(kGpsIfd, 4, {{100, 1}, {30, 1}, {36, 1}});
    };
  };
  // A missing latitude reference blanks the latitude and clears hasGps, yet the longitude text
  // survives. Altitude reference 1 turns 1000/10 into -100 m. Seconds lose their fraction, so
  // 95/10 shows as 09 and 605/10 as 60. Second 60 is accepted as a leap second, but minute 60
  // drops the whole time, as does a zero denominator or an hour out of range. A coordinate needs
  // three elements that are not negative.
  const GpsCase cases[] = {
      {"north east", position("N", "E"), L"37.550000\u00B0 N", L"100.510000\u00B0 E", L"", L"", true, 37.55, 100.51},
      {"south west", position("S", "W"), L"37.550000\u00B0 S", L"100.510000\u00B0 W", L"", L"", true, -37.55, -100.51},
      {"no latitude reference", position(nullptr, "E"), L"", L"100.510000\u00B0 E", L"", L"", false, 0, 0},
      {"altitude below sea level",
       [](TiffBuilder& b) { b.Bytes(kGpsIfd, 5, 1, std::string("\1", 1)); b.Rationals(kGpsIfd, 6, {{1000, 10}}); },
       L"", L"", L"-100 m", L"", false, 0, 0},
      {"altitude above", [](TiffBuilder& b) { b.Rationals(kGpsIfd, 6, {{1234, 10}}); }, L"", L"", L"123.4 m", L"", false, 0, 0},
      {"time", [](TiffBuilder& b) { b.Rationals(kGpsIfd, 7, {{7, 1}, {8, 1}, {95, 10}}); }, L"", L"", L"", L"07:08:09", false, 0, 0},
      {"time with a zero denominator", [](TiffBuilder& b) { b.Rationals(kGpsIfd, 7, {{7, 1}, {8, 0}, {9, 1}}); },
       L"", L"", L"", L"", false, 0, 0},
      {"negative hour", [](TiffBuilder& b) { b.SRationals(kGpsIfd, 7, {{-1, 1}, {8, 1}, {9, 1}}); }, L"", L"", L"", L"", false, 0, 0},
      {"hour 4294967295", [](TiffBuilder& b) { b.Rationals(kGpsIfd, 7, {{4294967295u, 1}, {8, 1}, {9, 1}}); },
       L"", L"", L"", L"", false, 0, 0},
      {"minute 60", [](TiffBuilder& b) { b.Rationals(kGpsIfd, 7, {{1, 1}, {60, 1}, {9, 1}}); }, L"", L"", L"", L"", false, 0, 0},
      {"leap second 60.5", [](TiffBuilder& b) { b.Rationals(kGpsIfd, 7, {{23, 1}, {59, 1}, {605, 10}}); },
       L"", L"", L"", L"23:59:60", false, 0, 0},
      {"negative latitude counts as absent",
       [](TiffBuilder& b) { b.Ascii(kGpsIfd, 1, "N"); b.SRationals(kGpsIfd, 2, {{-37, 1}, {0, 1}, {0, 1}}); },
       L"", L"", L"", L"", false, 0, 0},
      {"latitude with two elements",
       [](TiffBuilder& b) { b.Ascii(kGpsIfd, 1, "N"); b.Rationals(kGpsIfd, 2, {{37, 1}, {33, 1}}); }, L"", L"", L"", L"", false, 0, 0},
  };
  for (const GpsCase& c : cases) {
    for (bool le : {true, false}) {
      const ExifInfo info = Read(c.add, le);
      EXPECT_EQ(info.gpsLatitudeText, c.latText) << c.what;
      EXPECT_EQ(info.gpsLongitudeText, c.lonText) << c.what;
      EXPECT_EQ(info.gpsAltitude, c.altitude) << c.what;
      EXPECT_EQ(info.gpsTimeStamp, c.time) << c.what;
      EXPECT_EQ(info.hasGps, c.hasGps) << c.what;
      // Summing degrees, minutes and seconds in floating point need not give exactly 37.55, so the
      // numbers are compared within a small tolerance. For rows without a position this checks for
      // 0.
      EXPECT_NEAR(info.latitude, c.lat, 1e-9) << c.what;
      EXPECT_NEAR(info.longitude, c.lon, 1e-9) << c.what;
    }
  }
}

// Covers the two GPS texts that are stored differently, in a big-endian block. The date is a plain
// ASCII tag, while the method is type 7 and opens with a character code.
TEST(TiffReaderTest, GpsProcessingMethodAndDate) {
  const ExifInfo info = Read(
      [](TiffBuilder& b) {
        // The same 8-byte code that precedes a user comment comes first here, and it must be
        // stripped so that only "GPS" is left.
        b.Bytes(kGpsIfd, 27, 7, kAsciiCode + "GPS");
        b.Ascii(kGpsIfd, 29, "2024:05:06");
      },
      false);
  EXPECT_EQ(info.gpsProcessMethod, L"GPS");
  EXPECT_EQ(info.gpsDateStamp, L"2024:05:06");
}

// Returns a copy of the block with a 16-bit value written low byte first, so it suits only blocks
// built as little-endian. Taking the block by value leaves the caller's bytes as they were. The
// position is not checked: at + 1 must lie inside the block. For example, 200 is stored as C8 00.
std::vector<std::uint8_t> Put16(std::vector<std::uint8_t> block, std::size_t at, unsigned v) {
  block[at] = static_cast<std::uint8_t>(v);
  block[at + 1] = static_cast<std::uint8_t>(v >> 8);
  return block;
}

// Each bad block is the good one with a single falsehood, so a refusal can be traced to that
// change. The ten filler entries plus the make are the 11 that the first bad row speaks of.
TEST(TiffReaderTest, BlocksThatLieAreRefusedOrReadWithinTheirBounds) {
  TiffBuilder b(true);
  for (int i = 0; i < 10; ++i) b.Shorts(kIfd0, static_cast<std::uint16_t>(40000 + i), {1});
  b.Ascii(kIfd0, 271, "Make");
  const std::vector<std::uint8_t> good = b.Build();
  struct Bad {
    const char* what;
    std::vector<std::uint8_t> block;
    bool ok;
  };
  // Changing the second letter turns the mark "II" into "IM", which names neither byte order.
  std::vector<std::uint8_t> badOrder = good;
  badOrder[1] = 'M';
  std::vector<std::uint8_t> badMagic = Put16(good, 2, 43);
  std::vector<std::uint8_t> ifd0Past = good;
  // Puts IFD0 on the last byte, so only half of its two-byte entry count lies in the block. The
  // offset is written as one byte with the other three cleared, which holds as long as the block
  // is no longer than 256 bytes.
  ifd0Past[4] = static_cast<std::uint8_t>(good.size() - 1);
  ifd0Past[5] = ifd0Past[6] = ifd0Past[7] = 0;
  std::vector<std::uint8_t> huge = good;
  // With this offset, adding the 2 bytes of the entry count in 32 bits would wrap round to 1 and
  // look like a place inside the block.
  huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
  // The good block comes first as a control; without it, a parser that refused everything would
  // pass the other rows. The last row is one byte short of the 8-byte TIFF header.
  const Bad cases[] = {
      {"the good block", good, true},
      {"200 entries claimed, 11 held", Put16(good, 8, 200), false},
      {"mixed byte order", badOrder, false},
      {"magic 43", badMagic, false},
      {"IFD0 count past the end", ifd0Past, false},
      {"IFD0 offset 0xFFFFFFFF", huge, false},
      {"seven bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 7), false},
  };
  for (const Bad& c : cases) {
    ExifInfo info;
    EXPECT_EQ(metadata::ParseExifTiff(c.block.data(), c.block.size(), info, nullptr), c.ok) << c.what;
    EXPECT_EQ(info.parsed, c.ok) << c.what;
    // A refused block must leave nothing behind. In the row claiming 200 entries the make is
    // really there, so this also shows that no entries are read before the count is found false.
    EXPECT_EQ(info.make, c.ok ? L"Make" : L"") << c.what;
  }
  ExifInfo info;
  // The length is not zero, so it is the null pointer itself that has to be refused.
  EXPECT_FALSE(metadata::ParseExifTiff(nullptr, 100, info, nullptr));
}

// In contrast to a false IFD count, a false entry costs only itself: parsing succeeds, the make is
// kept, and the four fields that the bad entries would have filled stay empty.
TEST(TiffReaderTest, EntriesWithFalseCountsOrOffsetsAreSkipped) {
  TiffBuilder b(true);
  b.Ascii(kIfd0, 271, "Make");
  b.Add(kIfd0, 272, 2, 0x1000001, {});                   // count above the ceiling
  b.Add(kIfd0, 305, 2, 0xFFFFFFFF, {});                   // count × size past 32 bits
  // 0x20000000 elements of 8 bytes make exactly 2 to the 32nd, which is 0 in 32-bit arithmetic. A
  // size computed that way would pass for an empty value.
  b.Add(kIfd0, 315, 5, 0x20000000, {});                   // 8-byte elements: 4 GiB
  // The count of 1 and the inline byte are sound here, so only the type can cause the skip.
  b.Add(kIfd0, 33432, 13, 1, {0});                        // no such type
  std::vector<std::uint8_t> block = b.Build();
  ExifInfo info;
  ASSERT_TRUE(metadata::ParseExifTiff(block.data(), block.size(), info, nullptr));
  EXPECT_EQ(info.make, L"Make");
  EXPECT_TRUE(info.model.empty());
  EXPECT_TRUE(info.software.empty());
  EXPECT_TRUE(info.artist.empty());
  EXPECT_TRUE(info.copyright.empty());

  metadata::TiffReader r;
  ASSERT_TRUE(metadata::ReadTiffHeader(block.data(), block.size(), r, nullptr));
  metadata::TiffEntry e;
  // An entry takes 12 bytes and only 11 remain from this position, so it misses by a single byte.
  EXPECT_FALSE(r.ReadEntry(block.size() - 11, e));
  // SIZE_MAX - 4 plus the 12 bytes of an entry wraps to 7, so a bounds check that adds before
  // comparing would let this position through.
  EXPECT_FALSE(r.ReadEntry(SIZE_MAX - 4, e));
}

// Redirects the Exif pointer back to IFD0 in a finished block, so that following it leads to the
// directory already being read.
TEST(TiffReaderTest, SubIfdPointersThatLoopAreEachReadOnce) {
  TiffBuilder b(true);
  b.Ascii(kIfd0, 271, "Make");
  // A tag in the Exif IFD gives IFD0 the pointer entry, tag 34665, that the loop below looks for.
  b.Shorts(kExifIfd, 34855, {100});
  std::vector<std::uint8_t> block = b.Build();
  // Point the GPS IFD at IFD0 and the Exif IFD at IFD0 too: both read once, nothing loops.
  metadata::TiffReader r;
  ASSERT_TRUE(metadata::ReadTiffHeader(block.data(), block.size(), r, nullptr));
  // Bytes 4 to 7 of the header hold the offset of IFD0. There, a two-byte count comes first and
  // the 12-byte entries follow, hence ifd0 + 2 + 12 * i.
  const std::uint32_t ifd0 = r.U32(4);
  for (unsigned i = 0, n = r.U16(ifd0); i < n; ++i) {
    const std::size_t pos = ifd0 + 2 + 12 * i;
    // An entry keeps its value or offset in bytes 8 to 11. Only the low byte is replaced, which is
    // enough while both the old and the new offset are below 256. The write is in place, so the
    // vector's storage does not move under the reader.
    if (r.U16(pos) == 34665) block[pos + 8] = static_cast<std::uint8_t>(ifd0);
  }
  ExifInfo info;
  MetaDump dump;
  ASSERT_TRUE(metadata::ParseExifTiff(block.data(), block.size(), info, &dump));
  EXPECT_EQ(info.make, L"Make");
  // IFD0 holds two entries, the make and the Exif pointer. Read once as IFD0 and once more as the
  // Exif IFD, they give at most 4 rows; a loop would go beyond that.
  EXPECT_LE(dump.tagRows.size(), 4u);
}

}  // namespace
