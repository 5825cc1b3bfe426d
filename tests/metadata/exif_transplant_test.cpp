// The EXIF transplant into a saved JPEG: the block (orientation, sizes, colour layout and
// resolution set from the target, GPS only when kept, the Software text), its one APP1 behind
// the JFIF header, and the file work: side information kept, nothing left behind, a target
// that changed meanwhile never replaced, refusals that leave the file byte for byte, the
// waits for a target that cannot be opened yet; read back by exiftool and exiv2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/exif_transplant.h"
#include "viewer/metadata/transplant/transplant_internal.h"

namespace {

using metafix::kExifIfd;
using metafix::kGpsIfd;
using metafix::kIfd0;
using metafix::TiffBuilder;
using Bytes = std::vector<std::uint8_t>;
using namespace sidefix;

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A JFIF APP0 with the given units and densities.
Bytes Jfif(std::uint8_t units, std::uint16_t x, std::uint16_t y) {
  // The payload is 14 bytes, so with the marker and its length field the segment takes 18 bytes. A
  // block placed directly behind it in a file made by Target starts at offset 2 + 18 = 20, which
  // the tests rely on.
  return editfix::Segment(0xE0, Bytes{'J', 'F', 'I', 'F', 0, 1, 1, units, static_cast<std::uint8_t>(x >> 8),
                                      static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y >> 8),
                                      static_cast<std::uint8_t>(y), 0, 0});
}
// A baseline frame header of width x height, three components.
Bytes Sof(std::uint16_t width, std::uint16_t height) {
  // A frame header stores the height before the width, the reverse of this function's parameters.
  // The 15 payload bytes are precision 8, the two sizes, the component count and three bytes for
  // each of the three components; with the length field that makes 17.
  return editfix::Segment(0xC0, Bytes{8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                      static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3, 1,
                                      0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
}
// A start-of-scan header of length 8, six bytes of scan data and the end marker. The data holds FF
// 00, a stuffed FF that is data and not a marker, so a splice that rewrote or cut the scan would
// show up in the byte comparisons.
const Bytes kScan = editfix::Hex("FF DA 00 08 01 01 00 00 3F 00 12 34 56 FF 00 78 FF D9");

// The segments go between the start marker and kScan in the order given, with nothing added. A
// target has no frame size unless the caller passes a Sof segment, which the refusal tests use to
// get a JPEG without one.
Bytes Target(const std::vector<Bytes>& segments) {
  Bytes b{0xFF, 0xD8};
  for (const Bytes& s : segments) editfix::Append(b, s);
  editfix::Append(b, kScan);
  return b;
}

Bytes ExifApp1(const Bytes& tiff) {
  // The explicit length keeps the two NUL bytes of the identifier; built from the bare literal,
  // the string would stop after "Exif" and the TIFF header would sit two bytes too early.
  Bytes payload = editfix::Text(std::string("Exif\0\0", 6));
  editfix::Append(payload, tiff);
  return editfix::Segment(0xE1, payload);
}

// A captured block as the capture writes it: the camera's tags, GPS, and optional resolution.
Bytes Captured(bool le, bool resolution) {
  // No orientation, pixel size or ResolutionUnit is written here, so when a test finds them in the
  // result the transplant has set them. The Software text is there to show whether an empty
  // software option leaves the source's value alone.
  TiffBuilder b(le);
  b.Ascii(kIfd0, 271, "Canon");
  b.Ascii(kIfd0, 272, "EOS 5D");
  b.Ascii(kIfd0, 305, "Camera firmware");
  if (resolution) {
    b.Rationals(kIfd0, 282, {{180, 1}});
    b.Rationals(kIfd0, 283, {{180, 1}});
  }
  b.Ascii(kExifIfd, 36867, "2020:01:02 03:04:05");
  // The order 4 5 6 0 stands for RGB. It differs on purpose from the 1 2 3 0 (Y Cb Cr) expected
  // after the transplant, so a value merely copied through would fail the test.
  b.Bytes(kExifIfd, 37121, 7, std::string("\4\5\6\0", 4));  // ComponentsConfiguration, set anew
  b.Ascii(kGpsIfd, 1, "N");
  b.Rationals(kGpsIfd, 2, {{37, 1}, {33, 1}, {0, 1}});
  return b.Build();
}

// The TIFF block is cut out of the JPEG, so that the entry positions in the parsed structure index
// straight into it. The offset app1At still counts from the start of the JPEG.
struct Read {
  Bytes block;
  metadata::TiffStructure tiff;
  std::size_t app1At = 0;
};

// Failures are recorded with EXPECT because a function that returns a value cannot use ASSERT. The
// early return on a missing block therefore matters: without it the offsets of an unfilled
// location would be used to slice the file.
Read ReadBack(const Bytes& jpeg) {
  Read r;
  metadata::MetadataLocation loc;
  EXPECT_TRUE(metadata::WalkJpeg(jpeg.data(), jpeg.size(), loc));
  EXPECT_TRUE(loc.hasExif);
  if (!loc.hasExif) return r;
  r.app1At = loc.jpegApp1Offset;
  r.block.assign(jpeg.begin() + static_cast<long>(loc.tiffOffset),
                 jpeg.begin() + static_cast<long>(loc.tiffOffset + loc.tiffLength));
  EXPECT_TRUE(metadata::ParseTiff(r.block.data(), r.block.size(), r.tiff, false));
  return r;
}

// Returns the raw value bytes, so a text comes back with its closing NUL and the expected strings
// have to carry it too: "Canon" is compared as 6 bytes. A missing tag gives a marker text, which
// fails the comparison with a readable message.
std::string Value(const Read& r, const metadata::IfdRecord& ifd, std::uint16_t tag) {
  const metadata::IfdEntry* e = metadata::FindEntry(ifd, tag);
  if (!e) return "<none>";
  return std::string(r.block.begin() + static_cast<long>(e->valuePos),
                     r.block.begin() + static_cast<long>(e->valuePos + e->valueLength));
}

// Reads two bytes for a SHORT and four for another type, in the block's own byte order, so a test
// need not care whether a size was stored as SHORT or LONG. For a RATIONAL this would yield the
// numerator alone. A missing tag gives 0xFFFFFFFF, a value no test expects.
std::uint32_t Number(const Read& r, const metadata::IfdRecord& ifd, std::uint16_t tag) {
  const metadata::IfdEntry* e = metadata::FindEntry(ifd, tag);
  if (!e) return 0xFFFFFFFFu;
  const std::uint8_t* p = r.block.data() + e->valuePos;
  return e->type == metadata::kShort ? metadata::LoadU16(p, r.tiff.littleEndian)
                                     : metadata::LoadU32(p, r.tiff.littleEndian);
}

// Builds, splices and verifies in memory, as the file transplant does.
Bytes InMemory(const Bytes& captured, const Bytes& target, const metadata::TransplantOptions& options,
               metadata::TransplantTiff& built) {
  // The frame size has to be read first, since the block is built with it, and the block has to
  // exist before the splice. The target stays unmodified throughout, which allows the second
  // splice below to be compared with the first.
  std::uint32_t w = 0, h = 0;
  EXPECT_TRUE(metadata::ReadFrameSize(target, w, h));
  const char* why = "";
  EXPECT_TRUE(metadata::BuildTransplantTiff(captured, options, w, h, metadata::ReadJfifResolution(target), built, &why))
      << why;
  Bytes image;
  EXPECT_TRUE(metadata::SpliceExifApp1(target, built.bytes, image, &why)) << why;
  EXPECT_TRUE(metadata::VerifyTransplant(image, built, options.keepGps, &why)) << why;
  // The file transplant writes the head and then the target from `tail` on: the same bytes.
  Bytes head;
  // An index into the target: the bytes from here on follow the new head unchanged. Head plus this
  // remainder must equal the image spliced in one piece, so the two splice functions cannot drift
  // apart unnoticed.
  std::size_t tail = 0;
  EXPECT_TRUE(metadata::SpliceExifHead(target, built.bytes, head, tail, &why)) << why;
  EXPECT_LE(tail, target.size());
  head.insert(head.end(), target.begin() + static_cast<std::ptrdiff_t>(tail), target.end());
  EXPECT_EQ(head, image);
  return image;
}

TEST(ExifTransplantBlock, TagsSetFromTheTarget) {
  for (const bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    metadata::TransplantOptions options;
    // The accented letter and the control character each become one question mark in the tag. That
    // gives 7 + 2 + 2 characters and a NUL, the 12 bytes expected below. The space behind \x01
    // also ends the hex escape, which would otherwise take in the 2.
    options.software = L"Pellavo\u00e9\x01 2";
    metadata::TransplantTiff built;
    const Bytes target = Target({Jfif(1, 300, 300), Sof(640, 480)});
    const Bytes image = InMemory(Captured(le, false), target, options, built);
    const Read r = ReadBack(image);
    EXPECT_EQ(r.app1At, 2u + 18u);  // directly behind the JFIF header
    EXPECT_EQ(r.tiff.littleEndian, le);
    EXPECT_EQ(Value(r, r.tiff.ifd0, 271), std::string("Canon\0", 6));
    EXPECT_EQ(Value(r, r.tiff.exif, 36867), std::string("2020:01:02 03:04:05\0", 20));
    // The captured block has no orientation, so this 1 (upright) is supplied by the transplant. It
    // has to describe the saved pixels, not the way the camera was held.
    EXPECT_EQ(Number(r, r.tiff.ifd0, 0x0112), 1u);
    EXPECT_EQ(Value(r, r.tiff.ifd0, 0x0131), std::string("Pellavo?? 2\0", 12));
    EXPECT_EQ(Number(r, r.tiff.ifd0, 0x0213), 1u);
    EXPECT_EQ(Number(r, r.tiff.exif, 0xA001), 1u);
    // Width and height differ in this target, so a mix-up of the two, easy to make because the
    // frame header lists the height first, would fail here.
    EXPECT_EQ(Number(r, r.tiff.exif, 0xA002), 640u);
    EXPECT_EQ(Number(r, r.tiff.exif, 0xA003), 480u);
    EXPECT_EQ(Value(r, r.tiff.exif, 0x9101), std::string("\1\2\3\0", 4));
    EXPECT_EQ(Value(r, r.tiff.exif, 0xA000), "0100");
    EXPECT_EQ(Value(r, r.tiff.exif, 0x9000), "0232");
    // The unit numbers of the two formats are one apart: JFIF's 1 means per inch, and Exif writes
    // 2 for that. A density copied together with its unit number would be wrong.
    EXPECT_EQ(Number(r, r.tiff.ifd0, 0x0128), 2u);
    // A RATIONAL is two 32-bit numbers, here 300 over 1, both in the byte order of the block and
    // not in JPEG's big-endian order.
    EXPECT_EQ(Value(r, r.tiff.ifd0, 0x011A), Str(metadata::MakeU32(le, 300)) + Str(metadata::MakeU32(le, 1)));
    EXPECT_FALSE(r.tiff.gps.present);
    EXPECT_FALSE(built.gpsKept);
    EXPECT_EQ(r.tiff.ifd0.nextOffset, 0u);
    // The count leaves out the pointer entry in IFD0 that leads to the Exif IFD, hence the 1 taken
    // off. With GPS kept there would be a second pointer, but this case drops it.
    EXPECT_EQ(built.tags, r.tiff.ifd0.entries.size() - 1 + r.tiff.exif.entries.size());
    // The scan is carried over byte for byte.
    EXPECT_EQ(Bytes(image.end() - static_cast<long>(kScan.size()), image.end()), kScan);
  }
}

// The density comes from the source if it has one, else from the JFIF header, else it is 72 per
// inch. JFIF's unit 0 gives just a pixel aspect ratio, so its 1 x 1 must not be taken as one pixel
// per inch. The last case has 180 in the source against 300 in the target, and 180 wins.
TEST(ExifTransplantBlock, ResolutionGpsAndSoftwareCases) {
  const struct {
    const char* name;
    bool sourceResolution;
    Bytes jfif;
    bool keepGps;
    std::wstring software;
    std::uint32_t x;
    std::uint32_t unit;
    std::string softwareTag;
  } kCases[] = {
      {"JFIF per inch", false, Jfif(1, 300, 300), false, L"", 300, 2, std::string("Camera firmware\0", 16)},
      {"JFIF per centimetre", false, Jfif(2, 118, 118), false, L"", 118, 3, std::string("Camera firmware\0", 16)},
      {"JFIF without units", false, Jfif(0, 1, 1), true, L"P", 72, 2, std::string("P\0", 2)},
      {"the source's own resolution stays", true, Jfif(1, 300, 300), true, L"", 180, 2,
       std::string("Camera firmware\0", 16)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    metadata::TransplantOptions options;
    options.keepGps = c.keepGps;
    options.software = c.software;
    metadata::TransplantTiff built;
    const Read r = ReadBack(InMemory(Captured(true, c.sourceResolution), Target({c.jfif, Sof(8, 8)}), options, built));
    // The first four bytes of the RATIONAL are its numerator. The order is fixed to little-endian
    // because the captured block in this test is built that way.
    EXPECT_EQ(metadata::LoadU32(r.block.data() + metadata::FindEntry(r.tiff.ifd0, 0x011A)->valuePos, true), c.x);
    EXPECT_EQ(Number(r, r.tiff.ifd0, 0x0128), c.unit);
    EXPECT_EQ(Value(r, r.tiff.ifd0, 0x0131), c.softwareTag);
    EXPECT_EQ(r.tiff.gps.present, c.keepGps);
    EXPECT_EQ(built.gpsKept, c.keepGps);
    if (c.keepGps) {
      EXPECT_EQ(Value(r, r.tiff.gps, 1), std::string("N\0", 2));
    }
  }
}

TEST(ExifTransplantBlock, OldExifSegmentsGiveWay) {
  // The maker text and the orientation 6 both differ from the captured block, so a leftover of the
  // old metadata can be told from the new. The comment segment between the two old blocks checks
  // that an unrelated segment survives while its neighbours are removed.
  TiffBuilder old(true);
  old.Ascii(kIfd0, 271, "Old");
  old.Shorts(kIfd0, 0x0112, {6});
  const Bytes oldBlock = old.Build();
  const Bytes comment = editfix::Segment(0xFE, editfix::Text("note"));
  metadata::TransplantOptions options;
  metadata::TransplantTiff built;
  // An Exif APP1 first, a second one later: the new one takes the first's place, both go.
  const Bytes image =
      InMemory(Captured(true, false), Target({ExifApp1(oldBlock), comment, ExifApp1(oldBlock), Sof(8, 8)}), options, built);
  const Read r = ReadBack(image);
  // Without a JFIF header the new segment sits directly behind the two-byte start marker.
  EXPECT_EQ(r.app1At, 2u);
  EXPECT_EQ(Value(r, r.tiff.ifd0, 271), std::string("Canon\0", 6));
  EXPECT_NE(Str(image).find(Str(comment)), std::string::npos);
  EXPECT_EQ(Str(image).find("Old"), std::string::npos);
  // With a GPS pointer left in a transplant that must not carry one, verification refuses it.
  metadata::TransplantOptions keep;
  keep.keepGps = true;
  metadata::TransplantTiff withGps;
  // This image has already passed verification inside InMemory with GPS allowed. The call below
  // changes nothing but that permission, so the refusal can come from no other cause.
  const Bytes gpsImage = InMemory(Captured(true, false), Target({Sof(8, 8)}), keep, withGps);
  const char* why = "";
  EXPECT_FALSE(metadata::VerifyTransplant(gpsImage, withGps, false, &why));
  EXPECT_STREQ(why, "verify-gps-left");
}

// Each input breaks one step of the segment walk. A segment length counts its own two bytes, so 1
// is impossible, and FF F0 claims 65,520 bytes where two follow the length field. The words are
// compared exactly, which shows that the walk stopped at the intended check.
TEST(ExifTransplantBlock, SpliceRefusals) {
  const Bytes tiff = Captured(true, false);
  const struct {
    const char* name;
    Bytes jpeg;
    const char* word;
  } kCases[] = {
      {"three bytes", Bytes{0xFF, 0xD8, 0xFF}, "target-not-jpeg"},
      {"no SOI", editfix::Hex("FF D9 FF D8 00 00"), "target-not-jpeg"},
      {"no marker", editfix::Hex("FF D8 00 FF E0 00 04 00 00"), "target-marker"},
      {"a cut header", editfix::Hex("FF D8 FF E0 00"), "target-truncated"},
      {"a length below 2", editfix::Hex("FF D8 FF E0 00 01 00 00"), "target-seglen"},
      {"a segment past the end", editfix::Hex("FF D8 FF E0 FF F0 00 00"), "target-seglen"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes out{1};
    const char* why = "";
    EXPECT_FALSE(metadata::SpliceExifApp1(c.jpeg, tiff, out, &why));
    EXPECT_STREQ(why, c.word);
  }
  std::uint32_t w = 0, h = 0;
  // First a target that goes straight from the start marker to the scan, then a frame header with
  // width 0. Both must fail, as a block built from them would have no usable pixel size to record.
  EXPECT_FALSE(metadata::ReadFrameSize(Target({}), w, h));
  EXPECT_FALSE(metadata::ReadFrameSize(Target({Sof(0, 10)}), w, h));
  // The header announces 17 bytes, but the file ends after the first byte of the width. The
  // height, 16, is complete, so a reader that checks too late would step past the end.
  const Bytes cut = editfix::Hex("FF D8 FF C0 00 11 08 00 10 00");
  EXPECT_FALSE(metadata::ReadFrameSize(cut, w, h));
}

// The file transplant, with the test seams reset after each test.
class ExifTransplantFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::MakeTempDir("transplant");
    target_ = dir_ + "/saved.jpg";
  }
  // Runs even when an ASSERT has left the test body early, so hooks installed by one test cannot
  // act on the next.
  void TearDown() override { metadata::SetTransplantHooksForTest(nullptr); }
  // Sorted because a directory is listed in no particular order. Comparing the full list is how
  // the tests notice a temporary or set-aside file left next to the target.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_, target_;
};

TEST_F(ExifTransplantFile, CameraJpegIntoImageMagickJpeg) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  const std::string camera = dir_ + "/camera.jpg", thumb = dir_ + "/thumb.jpg";
  int status = 0;
  // The commands are chained with &&, so a zero status means that each one worked. The camera file
  // gets an orientation of 6, GPS and a thumbnail, all of which must not reach the target, and
  // loses its resolution so that the target's 300 per inch has to be used.
  testtool::Run("convert -size 64x48 gradient:red-blue '" + camera + "' && convert -size 16x12 xc:green '" + thumb +
                    "' && exiftool -q -overwrite_original -Make=Canon '-Model=EOS 5D' -Orientation#=6 "
                    "'-DateTimeOriginal=2020:01:02 03:04:05' '-CreateDate=2020:01:02 03:04:05' -GPSLatitude=37.5665 "
                    "-GPSLatitudeRef=N -GPSLongitude=126.978 -GPSLongitudeRef=E '-ThumbnailImage<=" + thumb +
                    "' -XResolution= -YResolution= -ResolutionUnit= '" + camera + "' && convert -size 80x60 "
                    "gradient:white-black -density 300 -units PixelsPerInch '" + target_ + "' 2>&1",
                &status);
  ASSERT_EQ(status, 0);
  ::unlink(thumb.c_str());
  // The mode and the extended attribute belong to the file and not to its bytes. A new file put in
  // the target's place would lose them unless they are carried over, and both are checked after
  // the transplant.
  ASSERT_EQ(::chmod(target_.c_str(), 0640), 0);
  ASSERT_TRUE(SetAttr(target_, "user.note", "kept"));
  const std::string before = ReadBytes(target_);
  const std::string cameraBytes = ReadBytes(camera);
  Bytes exif;
  const char* why = "";
  ASSERT_TRUE(metadata::CaptureSourceExif(reinterpret_cast<const std::uint8_t*>(cameraBytes.data()), cameraBytes.size(),
                                          exif, &why))
      << why;
  // Must exist before the transplant runs, or its log line would be missed.
  LogCapture log;
  metadata::TransplantOptions options;
  const metadata::TransplantResult r = metadata::TransplantExif(exif, W(target_), options);
  EXPECT_EQ(r.code, 0);
  EXPECT_STREQ(r.detail, "ok");
  EXPECT_FALSE(r.gpsKept);
  EXPECT_FALSE(r.raced);
  EXPECT_EQ(r.width, 80u);
  EXPECT_EQ(r.height, 60u);
  EXPECT_TRUE(log.Has("[editmeta] transplant ok (ok) gps=0 tags=" + std::to_string(r.tags) + " 80x60 " + target_))
      << log.Text();
  EXPECT_EQ(Names(), (std::vector<std::string>{"camera.jpg", "saved.jpg"}));  // no .xqtmp, no .xqold
  EXPECT_EQ(StatOf(target_).st_mode & 07777, 0640u);
  EXPECT_EQ(GetAttr(target_, "user.note"), "kept");
  // One Exif APP1 behind JFIF, and everything from SOS on unchanged.
  const std::string after = ReadBytes(target_);
  // The new file differs in length ahead of the scan, so the scan cannot be compared at the same
  // offset. It is compared from the end instead, over the before.size() - sos bytes that the old
  // file had from this marker on.
  const std::size_t sos = before.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  EXPECT_EQ(after.substr(after.size() - (before.size() - sos)), before.substr(sos));
  EXPECT_EQ(after.compare(2, 2, "\xFF\xE0"), 0);
  // Start marker, APP0 marker, then the big-endian length, which includes its own two bytes. For a
  // 16-byte APP0 the result is 2 + 2 + 16 = 20.
  const std::size_t app1 = 2 + 2 + ((static_cast<unsigned char>(after[4]) << 8) | static_cast<unsigned char>(after[5]));
  EXPECT_EQ(after.compare(app1, 2, "\xFF\xE1"), 0);
  EXPECT_EQ(after.compare(app1 + 4, 6, std::string("Exif\0\0", 6)), 0);
  const std::string tags = testtool::Run("exiftool -a -G1 -s -n '" + target_ + "' 2>&1", &status);
  for (const char* want : {"[IFD0]          Make                            : Canon",
                           "[IFD0]          Model                           : EOS 5D",
                           "[IFD0]          Orientation                     : 1",
                           "[IFD0]          XResolution                     : 300",
                           "[IFD0]          YResolution                     : 300",
                           "[IFD0]          ResolutionUnit                  : 2",
                           "[ExifIFD]       DateTimeOriginal                : 2020:01:02 03:04:05",
                           "[ExifIFD]       CreateDate                      : 2020:01:02 03:04:05",
                           "[ExifIFD]       ExifImageWidth                  : 80",
                           "[ExifIFD]       ExifImageHeight                 : 60"})
    EXPECT_NE(tags.find(want), std::string::npos) << want << "\n" << tags;
  // The camera file did have a thumbnail and a position. Neither group may appear, the first
  // because the capture drops the thumbnail IFD, the second because the default options do not
  // keep GPS.
  EXPECT_EQ(tags.find("[IFD1]"), std::string::npos) << tags;
  EXPECT_EQ(tags.find("[GPS]"), std::string::npos) << tags;
  EXPECT_EQ(testtool::Run("exiftool -validate -warning -a -s3 '" + target_ + "' 2>&1", &status), "OK\n");
  const std::string exiv2 = testtool::Run("exiv2 -pa -K Exif.Image.Make -K Exif.Photo.PixelXDimension '" + target_ +
                                              "' 2>&1",
                                          &status);
  EXPECT_NE(exiv2.find("Canon"), std::string::npos) << exiv2;
  EXPECT_NE(exiv2.find("80"), std::string::npos) << exiv2;

  // Again with the GPS kept, through the tool.
  const std::string tool = testtool::Run(testtool::Program("pellavo-metaedit") + " transplant '" + camera + "' '" +
                                             target_ + "' --keep-gps --software 'Pellavo 1.0' 2>&1",
                                         &status);
  EXPECT_EQ(tool, "code=0 word=ok " + target_ + "\n");
  const std::string gps = testtool::Run("exiv2 -pa -K Exif.GPSInfo.GPSLatitudeRef -K Exif.Image.Software '" + target_ +
                                            "' 2>&1",
                                        &status);
  EXPECT_NE(gps.find("North"), std::string::npos) << gps;
  EXPECT_NE(gps.find("Pellavo 1.0"), std::string::npos) << gps;
  // A source without EXIF: the capture's word, the target untouched.
  const std::string bare = dir_ + "/bare.jpg", kept = ReadBytes(target_);
  WriteBytes(bare, Str(editfix::Jpeg(nullptr)));
  const std::string refused =
      testtool::Run(testtool::Program("pellavo-metaedit") + " transplant '" + bare + "' '" + target_ + "' 2>&1", &status);
  EXPECT_EQ(refused, "code=2 word=no-source-exif " + target_ + "\n");
  EXPECT_NE(status, 0);
  EXPECT_EQ(ReadBytes(target_), kept);
}

// Writes a sibling and renames it over the target, so the path leads to a different file, as it
// would after another program's save; the old file is not edited in place. The rename also uses up
// the sibling's name, which keeps the later directory listing exact.
void ReplaceByAnother(int, const std::string& target) {
  const std::string other = target + ".other";
  WriteBytes(other, "another writer's file");
  ASSERT_EQ(::rename(other.c_str(), target.c_str()), 0);
}

TEST_F(ExifTransplantFile, TargetReplacedMeanwhileIsNeverOverwritten) {
  const Bytes exif = Captured(true, false);
  const Bytes jpeg = Target({Jfif(1, 72, 72), Sof(8, 8)});
  const struct {
    const char* name;
    int stage;
    bool noExchange;
  } kCases[] = {
      {"after the read", 1, false},
      {"after the last name check, before the exchange", 2, false},
      {"after the last name check, without the exchange", 2, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(target_, Str(jpeg));
    // Static so that the lambda can read it without a capture. It is assigned anew in each round,
    // because the initialiser runs once.
    static int stage = 0;
    stage = c.stage;
    metadata::TransplantTestHooks hooks;
    hooks.noExchange = c.noExchange;
    // The pause is called at several stages with their number; the replacement happens at the one
    // under test. Replacing at stage 2 comes after the last name check, so that check alone cannot
    // catch it, with or without the exchange.
    hooks.pause = [](int now, const std::string& target) {
      if (now == stage) ReplaceByAnother(now, target);
    };
    metadata::SetTransplantHooksForTest(&hooks);
    const metadata::TransplantResult r = metadata::TransplantExif(exif, W(target_), {});
    metadata::SetTransplantHooksForTest(nullptr);
    EXPECT_EQ(r.code, 1);
    EXPECT_STREQ(r.detail, "raced");
    EXPECT_TRUE(r.raced);
    // The other writer's file must survive whole, and the directory must show that the
    // transplant's own working files are gone too.
    EXPECT_EQ(ReadBytes(target_), "another writer's file");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.jpg"});
  }
  // Without the exchange and without a race: the target steps aside and the new file moves in.
  WriteBytes(target_, Str(jpeg));
  // No pause is set here, so the path without the exchange runs undisturbed and has to succeed.
  // This proves that the refusals above came from the race and not from the missing exchange.
  metadata::TransplantTestHooks hooks;
  hooks.noExchange = true;
  metadata::SetTransplantHooksForTest(&hooks);
  const metadata::TransplantResult r = metadata::TransplantExif(exif, W(target_), {});
  EXPECT_EQ(r.code, 0) << r.detail;
  EXPECT_EQ(Names(), std::vector<std::string>{"saved.jpg"});
  const std::string now = ReadBytes(target_);
  EXPECT_NE(now.find("Canon"), std::string::npos);
}

TEST_F(ExifTransplantFile, RefusalsLeaveTheTargetAsItWas) {
  const Bytes exif = Captured(true, false);
  const std::string jpeg = Str(Target({Jfif(1, 72, 72), Sof(8, 8)}));
  // In the broken segment case the first 20 bytes are the start marker and the JFIF header. The
  // inserted segment then claims 0x7000 = 28,672 bytes, far past the end, so the walk cannot reach
  // the frame header and the word is the same as for a file without one.
  const struct {
    const char* name;
    std::string content;  // empty: no file at all
    Bytes exif;
    std::string path;     // "" the target, else a path below the folder
    int code;
    const char* word;
  } kCases[] = {
      {"no capture", jpeg, {}, "", 2, "no-source-exif"},
      {"an archive entry", jpeg, exif, "/a.zip::saved.jpg", 2, "virtual-path"},
      {"no file", "", exif, "/missing.jpg", 5, "stat-failed"},
      {"a PNG", Str(editfix::Png({})), exif, "", 2, "target-not-jpeg"},
      {"three bytes", "\xFF\xD8\xFF", exif, "", 2, "target-not-jpeg"},
      {"no frame header", Str(Target({Jfif(1, 72, 72)})), exif, "", 3, "target-sof"},
      {"a broken segment", jpeg.substr(0, 20) + std::string("\xFF\xE2\x70\x00", 4) + jpeg.substr(20), exif, "", 3, "target-sof"},
      {"a captured block that does not parse", jpeg, editfix::Text("not a tiff block"), "", 3, "source-tiff"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ::unlink(target_.c_str());
    if (!c.content.empty()) WriteBytes(target_, c.content);
    const std::string path = c.path.empty() ? target_ : dir_ + c.path;
    const metadata::TransplantResult r = metadata::TransplantExif(c.exif, W(path), {});
    EXPECT_EQ(r.code, c.code);
    EXPECT_STREQ(r.detail, c.word);
    if (!c.content.empty()) {
      EXPECT_EQ(ReadBytes(target_), c.content);
    }
    // The missing file must not be created by the attempt, so the folder stays empty in that case;
    // otherwise the target is alone in it.
    EXPECT_EQ(Names().size(), c.content.empty() ? 0u : 1u);
  }
  // A read-only file and a folder.
  WriteBytes(target_, jpeg);
  // Root can open such a file for writing regardless, so when the tests run as root the refusal
  // has to come from the mode itself and not from a failed open.
  ASSERT_EQ(::chmod(target_.c_str(), 0444), 0);
  EXPECT_STREQ(metadata::TransplantExif(exif, W(target_), {}).detail, "target-readonly");
  EXPECT_STREQ(metadata::TransplantExif(exif, W(dir_), {}).detail, "target-readonly");
  ASSERT_EQ(::chmod(target_.c_str(), 0644), 0);
  // Over 512 MiB: refused from its size, before any read (a sparse file).
  const std::string big = dir_ + "/big.jpg";
  // The four bytes begin like a JPEG, so the size is what gets the file refused. 0x20000001 is 512
  // MiB plus one byte, the smallest size over the limit, and extending by truncate takes up almost
  // no disk space.
  WriteBytes(big, "\xFF\xD8\xFF\xE0");
  ASSERT_EQ(::truncate(big.c_str(), 0x20000001), 0);
  const metadata::TransplantResult tooLarge = metadata::TransplantExif(exif, W(big), {});
  EXPECT_EQ(tooLarge.code, 4);
  EXPECT_STREQ(tooLarge.detail, "target-too-large");
  ::unlink(big.c_str());
  EXPECT_EQ(Names(), std::vector<std::string>{"saved.jpg"});
  EXPECT_EQ(ReadBytes(target_), jpeg);
}

// A target the transplanting user cannot open yet (root ignores permissions, so a child runs
// as nobody): waited for while the cancel flag is clear, given up at once when it is set.
TEST_F(ExifTransplantFile, WaitsForATargetThatOpensLater) {
  ASSERT_EQ(::geteuid(), 0u) << "the refusals run as nobody in a child: run as root";
  char shared[] = "/tmp/pellavo-transplant-XXXXXX";
  ASSERT_NE(::mkdtemp(shared), nullptr);
  const std::string folder = shared, target = folder + "/saved.jpg";
  // mkdtemp creates the folder for its owner alone. The child running as nobody has to enter it
  // and to create and rename files there, as the transplant replaces the target through a new
  // file.
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const std::string jpeg = Str(Target({Jfif(1, 72, 72), Sof(8, 8)}));
  const Bytes exif = Captured(true, false);
  const auto runAsNobody = [&](bool cancel) {
    const pid_t child = ::fork();
    if (child == 0) {
      // The group goes first, since a process that has given up root can no longer change it. Exit
      // code 90 marks a failed switch and collides with no result expected below.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(90);
      // Set before the call and left alone, so the cancelled case tests a flag already raised on
      // entry. It lives in the child's copy of the memory; the parent could not change it after
      // the fork.
      std::atomic<bool> flag{cancel};
      metadata::TransplantOptions options;
      options.cancel = &flag;
      // Result and reason are packed into the one exit byte: code times ten, plus 1 for
      // "cancelled". Code 5 with that word gives 51, a success gives 0. The child leaves through
      // _exit so that it does not run the test program's own exit work a second time.
      const metadata::TransplantResult r = metadata::TransplantExif(exif, W(target), options);
      ::_exit(r.code * 10 + (std::strcmp(r.detail, "cancelled") == 0 ? 1 : 0));
    }
    return child;
  };
  const auto wait = [](pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code; -1 matches neither expected value and so fails
    // the test.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The owner may write, nobody may read: EACCES until the mode opens.
  WriteBytes(target, jpeg);
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  EXPECT_EQ(wait(runAsNobody(true)), 51);  // 5 "cancelled"
  EXPECT_EQ(ReadBytes(target), jpeg);
  // The child starts while the file is still closed to it and has to keep trying for at least the
  // second that passes before the mode opens. Giving up sooner would end in a nonzero exit code.
  const pid_t child = runAsNobody(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
  EXPECT_EQ(wait(child), 0);
  EXPECT_NE(ReadBytes(target).find("Canon"), std::string::npos);
  std::error_code ec;
  // The error code overload keeps a failed clean-up from throwing out of the test. This folder
  // lies outside dir_, so it is removed here.
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
