// The ISO-BMFF EXIF reader over boxes built by hand: HEIF items in the file and in `idat`,
// items beyond the head with and without the path, the unsupported forms with their log
// lines, extent limits, the item layouts, CR3's Canon boxes and the MRW block list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/metadata/meta_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/iso_bmff.h"
#include "viewer/metadata/read/tiff_reader.h"

using metadata::ExifInfo;
using metadata::MetaDump;
using metadata::MetaTagRow;

namespace {

using namespace metafix;
using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& b, const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); }
// The string goes in by its size, so a NUL byte survives only when the std::string was built with
// an explicit length, as std::string("Exif\0\0", 6) is below.
void Put(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Keeps the low 16 bits and drops the rest: 0x12345 is written as 23 45. Be32 masks its lower half
// before calling it.
void Be16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void Be32(Bytes& b, std::uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v & 0xFFFF);
}

Bytes Box(const std::string& type, const Bytes& payload) {
  Bytes b;
  // The size field counts its own four bytes and the four of the type, so a 16-byte payload gives
  // 24. The type has to be exactly four characters, or the payload would start at the wrong place.
  Be32(b, static_cast<std::uint32_t>(payload.size() + 8));
  Put(b, type);
  Put(b, payload);
  return b;
}
Bytes FullBox(const std::string& type, std::uint8_t version, const Bytes& rest) {
  // The version byte and three zero flag bytes are part of the payload Box measures, so a FullBox
  // is 12 bytes longer than its rest.
  Bytes p = {version, 0, 0, 0};
  Put(p, rest);
  return Box(type, p);
}

Bytes Ftyp(const std::string& brand) {
  Bytes p;
  Put(p, brand);
  // Minor version 0 stands between the major brand and the same brand repeated as the one
  // compatible brand. With a four-character brand the box is 20 bytes.
  Be32(p, 0);
  Put(p, brand);
  return Box("ftyp", p);
}

// A camera block with make, date, exposure and GPS.
Bytes Tiff() {
  TiffBuilder b(true);
  b.Ascii(kIfd0, 271, "HeifMaker");
  b.Rationals(kExifIfd, 33434, {{1, 250}});
  b.Ascii(kExifIfd, 36867, "2022:03:04 05:06:07");
  b.Ascii(kGpsIfd, 1, "N");
  // Degrees, minutes and seconds as three fractions: 10, 30, 0 is 10.5 degrees north.
  b.Rationals(kGpsIfd, 2, {{10, 1}, {30, 1}, {0, 1}});
  b.Ascii(kGpsIfd, 3, "E");
  b.Rationals(kGpsIfd, 4, {{20, 1}, {0, 1}, {0, 1}});
  return b.Build();
}

// The HEIF Exif item layout: the offset word 6, "Exif\0\0", the TIFF block.
Bytes ExifItem(const Bytes& tiff) {
  Bytes b;
  // The word counts from the byte after itself, so 6 steps over "Exif\0\0" and the TIFF block
  // starts at byte 4 + 6 = 10 of the item.
  Be32(b, 6);
  Put(b, std::string("Exif\0\0", 6));
  Put(b, tiff);
  return b;
}

struct Heif {
  Bytes item;
  int method = 0;    // 0 file (in `mdat`), 1 `idat`
  int extents = 1;   // pieces of the item
  unsigned dref = 0;
  // Has to be 0 or at least 8: Build takes the 8 header bytes off it to size the payload, and a
  // smaller value would wrap.
  std::size_t pad = 0;  // a `free` box of this size between `meta` and `mdat`
  // Has an effect with method 1 alone. The lengths in iloc still describe the whole item, so the
  // last extent then runs past the end of idat.
  std::uint32_t idatCut = 0;  // bytes of the item left out of `idat`

  Bytes Build() const {
    std::vector<std::uint32_t> offs, lens;
    // Rounds up, so the last piece is the short one: 23 bytes in 5 extents give pieces of 5, 5, 5,
    // 5 and 3. An empty item gives a piece of 0 and the loop never starts.
    const std::size_t piece = (item.size() + extents - 1) / extents;
    for (std::size_t at = 0; at < item.size(); at += piece) {
      offs.push_back(static_cast<std::uint32_t>(at));
      lens.push_back(static_cast<std::uint32_t>(std::min(piece, item.size() - at)));
    }
    // Offsets are written as fixed 32-bit words, so the size of the box does not depend on base.
    // Build uses that: it calls this once with 0 to measure and again with the real base.
    auto metaBox = [&](std::uint32_t base) {
      Bytes infe;  // item id 1, protection 0, type, empty name
      Be16(infe, 1);
      Be16(infe, 0);
      Put(infe, std::string("Exif\0", 5));
      Bytes iinfRest;
      Be16(iinfRest, 2);
      // Standing before the Exif entry, it makes the reader pick the item by type and id rather
      // than take the first one listed.
      Bytes other;  // an item of another type first
      Be16(other, 2);
      Be16(other, 0);
      Put(other, std::string("hvc1\0", 5));
      Put(iinfRest, FullBox("infe", 2, other));
      Put(iinfRest, FullBox("infe", 2, infe));
      // 0x44 declares 4-byte extent offsets and 4-byte lengths; 0x00 declares that base offset and
      // extent index are absent. The fields written below have to match these widths.
      Bytes iloc = {0x44, 0x00};
      Be16(iloc, 1);
      Be16(iloc, 1);  // item id
      Be16(iloc, static_cast<std::uint32_t>(method));
      Be16(iloc, dref);
      Be16(iloc, static_cast<std::uint32_t>(offs.size()));
      for (std::size_t k = 0; k < offs.size(); ++k) {
        // With no base offset field, the extent itself carries the full position: from the start
        // of the file for method 0, from the start of the idat payload for method 1.
        Be32(iloc, offs[k] + base);
        Be32(iloc, lens[k]);
      }
      Bytes payload;
      Put(payload, FullBox("hdlr", 0, Bytes(20, 0)));
      Put(payload, FullBox("iinf", 0, iinfRest));
      Put(payload, FullBox("iloc", 1, iloc));
      if (method == 1) Put(payload, Box("idat", Bytes(item.begin(), item.end() - idatCut)));
      return FullBox("meta", 0, payload);
    };
    const Bytes ftyp = Ftyp("heic");
    const std::size_t metaSize = metaBox(0).size();
    // The item begins after ftyp, meta, the optional free box and the 8-byte mdat header. With one
    // extent and no pad that is 20 + 132 + 0 + 8 = 160. Offsets into idat start at 0.
    const std::uint32_t base =
        method == 1 ? 0 : static_cast<std::uint32_t>(ftyp.size() + metaSize + (pad ? pad : 0) + 8);
    Bytes file = ftyp;
    Put(file, metaBox(base));
    if (pad) Put(file, Box("free", Bytes(pad - 8, 0)));
    // For method 1 mdat holds 16 zero bytes, so a reader that wrongly looked for the item there
    // would not find it.
    Put(file, Box("mdat", method == 1 ? Bytes(16, 0) : item));
    return file;
  }
};

struct Read {
  ExifInfo info;
  MetaDump dump;
  Bytes tiff;
  bool ok = false;
};

// Runs the reader on the first head bytes of the file, as a caller holding just the start of a
// file would. An empty path becomes a null pointer, which leaves the reader nothing but those
// bytes.
Read ReadBytes(const Bytes& file, std::size_t head = SIZE_MAX, const std::string& path = "") {
  Read r;
  const std::wstring wide = W(path);
  metadata::FileReader reader;
  reader.data = file.data();
  reader.size = std::min(head, file.size());
  // The reader gets the address of a local string, so wide has to stay alive until ReadIsoBmffExif
  // returns.
  reader.path = path.empty() ? nullptr : &wide;
  r.ok = metadata::ReadIsoBmffExif(reader, r.info, &r.dump, &r.tiff);
  return r;
}

TEST(IsoBmffTest, HeifItemInTheFileOrInIdat) {
  for (int method : {0, 1}) {
    Heif h;
    h.item = ExifItem(Tiff());
    h.method = method;
    const Read r = ReadBytes(h.Build());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info.make, L"HeifMaker") << method;
    EXPECT_EQ(r.info.dateTimeOriginal, L"2022:03:04 05:06:07");
    EXPECT_EQ(r.info.exposureTime, L"1/250 sec");
    EXPECT_TRUE(r.info.hasGps);
    EXPECT_FALSE(r.dump.tagRows.empty());
    // The captured block is the bare TIFF data, without the offset word and "Exif\0\0" that
    // ExifItem put before it.
    EXPECT_EQ(r.tiff, Tiff());
  }
}

TEST(IsoBmffTest, AnItemBeyondTheHeadIsReadThroughThePathOnly) {
  Heif h;
  h.item = ExifItem(Tiff());
  // Moves the item to offset 200160, past the 98304-byte head, while ftyp and meta stay well
  // inside it. The reader therefore knows where the item is but does not have its bytes.
  h.pad = 200000;
  const Bytes file = h.Build();
  const std::string path = WriteTemp("far.heic", file);
  const Read memory = ReadBytes(file, 98304);
  // A well-formed container whose item is out of reach still counts as a successful read; just the
  // fields stay empty.
  EXPECT_TRUE(memory.ok);
  EXPECT_TRUE(memory.info.make.empty());
  const Read withPath = ReadBytes(file, 98304, path);
  EXPECT_EQ(withPath.info.make, L"HeifMaker");
  // An item past the end of the file: nothing, no failure.
  const std::string cut = WriteTemp("cut.heic", Bytes(file.begin(), file.end() - 40));
  // The head comes from the whole file, so iloc names the full item, but the file at the path
  // lacks its last 40 bytes, which belong to that item.
  const Read shortFile = ReadBytes(file, 98304, cut);
  EXPECT_TRUE(shortFile.ok);
  EXPECT_TRUE(shortFile.info.make.empty());
  // A FIFO in the file's place is refused, never waited on.
  const std::string fifo = WriteTemp("fifo-base", std::string()) + ".fifo";
  // The plain file written first merely supplies a usable path; the suffix gives a new name,
  // because mkfifo fails on one that exists.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A reader
  // that lost its check would hang the test rather than fail an expectation.
  const Read fromFifo = ReadBytes(file, 98304, fifo);
  EXPECT_TRUE(fromFifo.info.make.empty());
}

TEST(IsoBmffTest, UnsupportedFormsLogTheirLine) {
  struct Case {
    int method;
    unsigned dref;
    std::uint32_t idatCut;
    const char* line;
  } cases[] = {
      {2, 0, 0, "isobmff unsupported (dref=0 method=2) \xE2\x80\x94 fallback"},
      {0, 1, 0, "isobmff unsupported (dref=1 method=0) \xE2\x80\x94 fallback"},
      {1, 0, 5, "isobmff idat out-of-range \xE2\x80\x94 fallback"},
  };
  for (const Case& c : cases) {
    Heif h;
    h.item = ExifItem(Tiff());
    // Build lays the item out in mdat with correct offsets for method 2 just as for method 0, and
    // dref does not change the layout either. The refusal can therefore come only from the numbers
    // in iloc.
    h.method = c.method;
    h.dref = c.dref;
    h.idatCut = c.idatCut;
    // Has to exist before the read, so that the line is logged while the capture is active.
    LogCapture log;
    const Read r = ReadBytes(h.Build());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.info.make.empty()) << c.line;
    EXPECT_TRUE(log.Has(std::string("[exif] ") + c.line)) << log.Text();
  }
}

TEST(IsoBmffTest, ItemSizesExtentsAndLayouts) {
  // 7 bytes, and more than 512 KiB: not read.
  for (std::size_t n : {std::size_t(7), std::size_t(524289)}) {
    Heif h;
    h.item = ExifItem(Tiff());
    // 524289 is 512 * 1024 + 1. The long item still begins with a valid EXIF block, so size alone
    // is what keeps it from being read; the short one ends before its TIFF data.
    h.item.resize(n, 0);
    EXPECT_TRUE(ReadBytes(h.Build()).tiff.empty()) << n;
  }
  // Five extents: the first four are joined; the item is cut there.
  {
    Heif h;
    h.item = ExifItem(Tiff());
    const std::size_t whole = h.item.size();
    // The growth makes four pieces cover the whole original item. If it had 200 bytes, the new
    // size is 254, a piece is 258 / 5 = 51, and four pieces hold 204 bytes, 4 of them filler.
    h.item.resize(whole + whole / 4 + 4, 0xEE);  // the fifth piece is the tail
    h.extents = 5;
    const Read r = ReadBytes(h.Build());
    const std::size_t piece = (h.item.size() + 4) / 5;
    // The 10 bytes taken off are the offset word and "Exif\0\0". The piece size above has to
    // follow the same rounding as Build.
    EXPECT_EQ(r.tiff.size(), 4 * piece - 10);
    EXPECT_EQ(r.info.make, L"HeifMaker");
  }
  // A wrong offset word with "Exif\0\0" at the start: read from byte 6.
  {
    Heif h;
    // There is no offset word here, so the letters "Exif" are taken as one: 0x45786966, far beyond
    // the end of the item.
    h.item = {'E', 'x', 'i', 'f', 0, 0};
    Put(h.item, Tiff());
    EXPECT_EQ(ReadBytes(h.Build()).info.make, L"HeifMaker");
  }
  // An offset word of 0xFFFFFFFF: the sum does not wrap to a small offset, and the item read
  // from byte 0 is no TIFF block.
  {
    Heif h;
    h.item = Bytes{0xFF, 0xFF, 0xFF, 0xF5};
    Put(h.item, Tiff());
    const Read r = ReadBytes(h.Build());
    EXPECT_TRUE(r.info.make.empty());
    EXPECT_TRUE(r.tiff.empty());
  }
}

TEST(IsoBmffTest, FirstBoxAndHeadForms) {
  ExifInfo info;
  Bytes notFtyp = Box("free", Bytes(16, 0));
  EXPECT_FALSE(ReadBytes(notFtyp).ok);
  Bytes zero = Ftyp("heic");
  // The size 20 sits in this low byte, so clearing it gives a box size of 0. That form is refused
  // for the first box, though it is accepted for meta further down.
  zero[3] = 0;
  EXPECT_FALSE(metadata::ReadIsoBmffHead(zero.data(), zero.size(), std::wstring(), info));
  EXPECT_FALSE(info.parsed);
  // A zero-size `meta` at the end of the head, and a 64-bit box size before it.
  Bytes file = Ftyp("heic");
  // A size field of 1 means that the real size follows the type as 64 bits: 24 here, 16 for the
  // header and 8 for the payload.
  Bytes large = {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 24};
  Put(large, Bytes(8, 0));
  Put(file, large);
  Put(file, Bytes{0, 0, 0, 0, 'm', 'e', 't', 'a'});
  EXPECT_TRUE(metadata::ReadIsoBmffHead(file.data(), file.size(), std::wstring(), info));
  EXPECT_TRUE(info.parsed);
  EXPECT_TRUE(info.make.empty());
  // A walk that runs out of bytes before `meta` fails.
  Bytes noMeta = Ftyp("heic");
  Put(noMeta, Box("mdat", Bytes(64, 0)));
  EXPECT_FALSE(ReadBytes(noMeta).ok);
}

Bytes CanonUuid(const std::vector<Bytes>& boxes) {
  Bytes p = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0, 0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
  for (const Bytes& b : boxes) Put(p, b);
  return Box("uuid", p);
}

Bytes Cr3(bool withUuid) {
  TiffBuilder ifd0(true);
  ifd0.Ascii(kIfd0, 271, "Canon");
  ifd0.Ascii(kIfd0, 272, "Canon EOS R6");
  // Each CMT box is a TIFF block of its own, so the Exif and GPS tags sit in the first IFD of
  // their block. The reader has to learn their kind from the box, not from a pointer tag.
  TiffBuilder exif(true);  // the Exif IFD as the block's first IFD
  exif.Rationals(kIfd0, 33434, {{1, 60}});
  exif.Ascii(kIfd0, 36867, "2021:02:03 04:05:06");
  TiffBuilder gps(false, 0x55);
  gps.Ascii(kIfd0, 1, "S");
  gps.Rationals(kIfd0, 2, {{33, 1}, {52, 1}, {0, 1}});
  gps.Ascii(kIfd0, 3, "E");
  gps.Rationals(kIfd0, 4, {{151, 1}, {12, 1}, {0, 1}});
  Bytes moov;
  Put(moov, Box("mvhd", Bytes(100, 0)));
  if (withUuid)
    Put(moov, CanonUuid({Box("CMT1", ifd0.Build()), Box("CMT2", exif.Build()), Box("CMT3", Bytes(12, 0)),
                         Box("CMT4", gps.Build())}));
  Bytes file = Ftyp("crx ");
  Put(file, Box("moov", moov));
  Put(file, Box("mdat", Bytes(32, 0)));
  return file;
}

TEST(IsoBmffTest, Cr3CanonBoxes) {
  const Read r = ReadBytes(Cr3(true));
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.info.parsed);
  EXPECT_EQ(r.info.model, L"Canon EOS R6");
  EXPECT_EQ(r.info.exposureTime, L"1/60 sec");
  EXPECT_EQ(r.info.dateTimeOriginal, L"2021:02:03 04:05:06");
  EXPECT_TRUE(r.info.hasGps);  // its block uses the magic 0x55
  bool exifRow = false, gpsRow = false;
  for (const MetaTagRow& row : r.dump.tagRows) {
    // Checks that the rows carry the kind of their box: 1 for CMT2 and 2 for CMT4, although the
    // builder wrote both blocks as a first IFD.
    exifRow |= row.ifdKind == 1 && row.tag == 33434;
    gpsRow |= row.ifdKind == 2 && row.tag == 2;
  }
  EXPECT_TRUE(exifRow && gpsRow);

  const Bytes file = Cr3(true);
  Bytes ifd0, exif, gps;
  EXPECT_TRUE(metadata::CaptureCr3Tiff(file.data(), file.size(), ifd0, exif, gps));
  // An assertion that stops the test, because the first byte of both vectors is read below.
  ASSERT_FALSE(ifd0.empty() || gps.empty());
  EXPECT_EQ(ifd0[0], 'I');
  EXPECT_FALSE(exif.empty());
  EXPECT_EQ(gps[0], 'M');

  LogCapture log;
  const Read bare = ReadBytes(Cr3(false));
  EXPECT_TRUE(bare.ok);
  EXPECT_TRUE(bare.info.make.empty());
  EXPECT_TRUE(log.Has("[exif] cr3 canon uuid not found \xE2\x80\x94 basic info only")) << log.Text();
  const Bytes plain = Cr3(false);
  EXPECT_FALSE(metadata::CaptureCr3Tiff(plain.data(), plain.size(), ifd0, exif, gps));
  // The three vectors still held the blocks of the earlier call, so this also shows that a failed
  // capture empties them.
  EXPECT_TRUE(ifd0.empty() && exif.empty() && gps.empty());
}

Bytes Mrw(int blocksBefore) {
  Bytes list;
  for (int k = 0; k < blocksBefore; ++k) {
    // A block is a 4-byte name starting with NUL, a 4-byte big-endian length and the data, so a
    // filler block takes 12 bytes.
    Put(list, std::string("\0PRD", 4));
    Be32(list, 4);
    Put(list, Bytes(4, 0));
  }
  TiffBuilder b(false);
  b.Ascii(kIfd0, 271, "Minolta");
  const Bytes tiff = b.Build();
  Put(list, std::string("\0TTW", 4));
  Be32(list, static_cast<std::uint32_t>(tiff.size()));
  Put(list, tiff);
  Bytes file = {0, 'M', 'R', 'M'};
  Be32(file, static_cast<std::uint32_t>(list.size()));
  Put(file, list);
  return file;
}

TEST(IsoBmffTest, MrwTiffBlock) {
  std::size_t offset = 0, length = 0;
  const Bytes ok = Mrw(31);
  ASSERT_TRUE(metadata::FindMrwTiffBlock(ok.data(), ok.size(), offset, length));
  // The 8-byte file header, 31 filler blocks of 12 bytes and the 8-byte header of TTW: 388. TTW is
  // the 32nd block here, the last position at which it is still found.
  EXPECT_EQ(offset, 8 + 31 * 12 + 8u);
  EXPECT_EQ(length, ok.size() - offset);
  const Bytes late = Mrw(32);  // TTW is the 33rd block
  EXPECT_FALSE(metadata::FindMrwTiffBlock(late.data(), late.size(), offset, length));
  Bytes cut = ok;
  // Leaves four bytes of the TIFF data, so the length in the block header reaches past the end of
  // the buffer.
  cut.resize(offset + 4);
  EXPECT_FALSE(metadata::FindMrwTiffBlock(cut.data(), cut.size(), offset, length));
}

}  // namespace

namespace {

// The hand-built CR3 and MRW files as exiftool reads them.
TEST(IsoBmffTest, Cr3AndMrwAgreeWithExiftool) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  const Bytes cr3 = Cr3(true);
  const std::string path = WriteTemp("agree.cr3", cr3);
  std::istringstream ref(testtool::Run("exiftool -n -s3 -Make -Model -ExposureTime -DateTimeOriginal "
                                       "-Composite:GPSLatitude -Composite:GPSLongitude '" + path + "' 2>/dev/null"));
  std::string make, model, exposure, date, lat, lon;
  // A tag that exiftool does not print leaves too few lines, and the last getline fails here
  // before shifted values are compared.
  ASSERT_TRUE(std::getline(ref, make) && std::getline(ref, model) && std::getline(ref, exposure) &&
              std::getline(ref, date) && std::getline(ref, lat) && std::getline(ref, lon));
  const Read r = ReadBytes(cr3);
  EXPECT_EQ(Narrow(r.info.make), make);
  EXPECT_EQ(Narrow(r.info.model), model);
  // exiftool prints a decimal such as 0.01666666667. Its inverse is rounded by adding 0.5 before
  // the cut to int, giving 60.
  EXPECT_EQ(Narrow(r.info.exposureTime), "1/" + std::to_string(static_cast<int>(1 / std::stod(exposure) + 0.5)) + " sec");
  EXPECT_EQ(Narrow(r.info.dateTimeOriginal), date);
  // The Composite values are signed, so the southern latitude is compared as about -33.87 and the
  // S reference has to be applied.
  EXPECT_NEAR(r.info.latitude, std::stod(lat), 1e-9);
  EXPECT_NEAR(r.info.longitude, std::stod(lon), 1e-9);

  const Bytes mrw = Mrw(3);
  const std::string mrwPath = WriteTemp("agree.mrw", mrw);
  std::size_t offset = 0, length = 0;
  ASSERT_TRUE(metadata::FindMrwTiffBlock(mrw.data(), mrw.size(), offset, length));
  ExifInfo info;
  // Offsets inside a TIFF block count from its own start, so the parser gets a pointer to the
  // block, not to the file.
  ASSERT_TRUE(metadata::ParseExifTiff(mrw.data() + offset, length, info, nullptr));
  EXPECT_EQ(Narrow(info.make) + "\n", testtool::Run("exiftool -n -s3 -Make '" + mrwPath + "' 2>/dev/null"));
}

}  // namespace
