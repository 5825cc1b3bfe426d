// The GPS edit over files and the XMP GPS scan: positions written with their references into
// a new or existing GPS IFD (other GPS tags kept), XMP GPS properties blanked to spaces of the
// same length while the packet still parses, and the refusals that write nothing; read back by
// exiftool and exiv2.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_edit.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"

namespace {

using namespace sidefix;

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

std::string Str(const editfix::Bytes& b) { return std::string(b.begin(), b.end()); }

// The text with each of the parts turned into spaces of its length.
std::string Blank(std::string text, const std::vector<std::string>& parts) {
  // Blanks the first occurrence of each part; a part that isn't found leaves the text as it was.
  for (const std::string& p : parts) {
    const std::size_t at = text.find(p);
    if (at != std::string::npos) text.replace(at, p.size(), std::string(p.size(), ' '));
  }
  return text;
}

// Holds one GPS property in each form the scan must find, hence the count of 3: an attribute, an
// element with text and an empty element.
const char kThreeForms[] =
    "<d exif:GPSLatitude='37,33.99N'><exif:GPSAltitude>12/1</exif:GPSAltitude><exif:GPSMapDatum/></d>";

// Builds a JPEG APP1 segment: the XMP namespace name, the NUL that ends it, then the packet.
// Without that NUL a reader wouldn't recognise the segment as XMP.
editfix::Bytes XmpSegment(const std::string& packet) {
  editfix::Bytes payload = editfix::Text("http://ns.adobe.com/xap/1.0/");
  payload.push_back(0);
  editfix::Append(payload, editfix::Text(packet));
  return editfix::Segment(0xE1, payload);
}

TEST(XmpGpsScan, CountsAndBlanksEachForm) {
  const struct {
    const char* name;
    std::string text;
    // Zero means no GPS property was found; -1 means the packet names one but can't be parsed
    // reliably, so a caller must not edit it. A NUL alone gives 0, a NUL beside a GPS name -1.
    int count;
    std::string blanked;  // after the overwrites; empty when the text stays
  } kCases[] = {
      {"attribute, element with text, empty element", kThreeForms, 3,
       Blank(kThreeForms, {"exif:GPSLatitude='37,33.99N'", "<exif:GPSAltitude>12/1</exif:GPSAltitude>",
                           "<exif:GPSMapDatum/>"})},
      {"no prefix, or inside text", "<d GPSLatitude='1'>see x:GPSFoo here</d>", 0, ""},
      {"a NUL with a GPS name", std::string("<d a:GPSX='1'>\0</d>", 19), -1, ""},
      {"a NUL without a GPS name", std::string("<d a='1'>\0</d>", 14), 0, ""},
      {"an unclosed value", "<d a:GPSX='1 </d>", -1, ""},
      {"an unclosed element", "<d><a:GPSX>1</d>", -1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The leading space puts the packet at offset 1, so a scan that recorded offsets from the
    // packet instead of the file would blank one byte too early.
    const editfix::Bytes file = editfix::Text(" " + c.text);
    const metadata::XmpPiece piece{1, c.text.size()};
    // A null plan only counts. The second call also records the overwrites, and both must report
    // the same number.
    EXPECT_EQ(metadata::FindXmpGpsProperties(file.data(), file.size(), piece, nullptr), c.count);
    metadata::EditPlan plan(file.data(), file.size());
    EXPECT_EQ(metadata::FindXmpGpsProperties(file.data(), file.size(), piece, &plan), c.count);
    // With no property or a refusal there is no edited image to compare.
    if (c.count <= 0) continue;
    editfix::Bytes image;
    const char* why = "";
    ASSERT_EQ(metadata::ApplyPlan(plan, image, &why), 0);
    EXPECT_EQ(Str(image), " " + (c.blanked.empty() ? c.text : c.blanked));
  }
}

class GpsEditTest : public ::testing::Test {
 protected:
  // The backup switch is shared by the whole process, so it is turned off for each test here and
  // TearDown turns it on again, whatever it held before.
  void SetUp() override {
    dir_ = testenv::MakeTempDir("gpsedit");
    file_ = dir_ + "/photo.jpg";
    metadata::BackupEnabled().store(false);
  }
  void TearDown() override { metadata::BackupEnabled().store(true); }
  // Joins stderr to the output, so a tool's complaint breaks the exact comparisons below. The exit
  // status is dropped; tests judge by the text alone.
  std::string Run(const std::string& command) {
    int status = 0;
    return testtool::Run(command + " 2>&1", &status);
  }
  std::string dir_, file_;
};

TEST_F(GpsEditTest, PositionsLandInExifAndXmpGpsIsBlanked) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  // The rating sits in the same element as the GPS attributes and shows later that blanking them
  // left its neighbour readable.
  const std::string xmp =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:exif='http://ns.adobe.com/exif/1.0/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
      " exif:GPSLatitude='37,33.99N' exif:GPSLongitude='126,58.68E' xmp:Rating='2'/></rdf:RDF></x:xmpmeta>";
  metafix::TiffBuilder withGps(false);
  // The old position is north and east. The new one is south, so a reference left unchanged would
  // put the photo in the wrong hemisphere.
  withGps.Ascii(metafix::kIfd0, 0x010F, "Camera");
  withGps.Ascii(metafix::kGpsIfd, 0x0001, "N");
  withGps.Rationals(metafix::kGpsIfd, 0x0002, {{37, 1}, {33, 1}, {0, 1}});
  withGps.Ascii(metafix::kGpsIfd, 0x0003, "E");
  withGps.Rationals(metafix::kGpsIfd, 0x0004, {{126, 1}, {58, 1}, {0, 1}});
  withGps.Rationals(metafix::kGpsIfd, 0x0006, {{123, 1}});  // altitude, kept
  const editfix::Bytes gpsBlock = withGps.Build();
  const editfix::Bytes dateBlock = editfix::DateBlock();
  const struct {
    const char* name;
    editfix::Bytes file;
    std::string altitude;
  } kCases[] = {
      {"no EXIF, XMP with GPS", editfix::Jpeg(nullptr, {XmpSegment(xmp)}), ""},
      {"EXIF without GPS", editfix::Jpeg(&dateBlock), ""},
      {"big-endian with a GPS IFD", editfix::Jpeg(&gpsBlock, {XmpSegment(xmp)}), "123 m"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file_, Str(c.file));
    // EXIF stores coordinates as unsigned rationals, so the sign moves into the reference:
    // -33.8688 becomes S with 33.8688, and 151.2093 becomes E.
    const metadata::EditResult r = metadata::SetGps(W(file_), -33.8688, 151.2093);
    ASSERT_EQ(r.code, 0) << r.detail;
    EXPECT_EQ(Run("exiftool -n -s3 -EXIF:GPSLatitudeRef -EXIF:GPSLatitude -EXIF:GPSLongitudeRef -EXIF:GPSLongitude '" +
                  file_ + "'"),
              "S\n33.8688\nE\n151.2093\n");
    // With -s3 exiftool prints bare values and nothing for an absent tag, so an empty result means
    // the XMP latitude is gone.
    EXPECT_EQ(Run("exiftool -s3 -XMP:GPSLatitude '" + file_ + "'"), "");
    EXPECT_EQ(Run("exiftool -s3 -EXIF:GPSAltitude '" + file_ + "'"), c.altitude.empty() ? "" : c.altitude + "\n");
    EXPECT_EQ(Run("exiv2 -K Exif.GPSInfo.GPSLatitudeRef -Pv '" + file_ + "'"), "S\n");
    // Skips the case whose name starts with a capital E, the one without XMP. The check hangs on
    // the case names, so renaming one can change what is tested.
    if (c.name[0] != 'E') {
      EXPECT_EQ(Run("exiftool -s3 -XMP:Rating '" + file_ + "'"), "2\n");  // the packet still parses
    }
  }
}

TEST_F(GpsEditTest, RefusalsWriteNothing) {
  const editfix::Bytes block = editfix::DateBlock();
  metafix::TiffBuilder corrupt(true);
  corrupt.Longs(metafix::kIfd0, 0x8825, {0x7FFF0});  // the GPS pointer far past the block
  // The quote after GPSLatitude= never closes, so the value has no end and the scan can't tell
  // which bytes to blank.
  const std::string bad = std::string("<x:xmpmeta><rdf:Description a:GPSLatitude='1/></x:xmpmeta>");
  const struct {
    const char* name;
    editfix::Bytes file;
    // NaN compares false with every bound, so a check that only asks whether a value is too large
    // or too small would let it through.
    double latitude, longitude;
    // A null word marks the case that uses corruptFile in place of its own file and expects
    // "gps-ifd-corrupt".
    const char* word;
  } kCases[] = {
      {"latitude 91", editfix::Jpeg(&block), 91, 0, "bad-coords"},
      {"longitude -180.5", editfix::Jpeg(&block), 0, -180.5, "bad-coords"},
      {"NaN", editfix::Jpeg(&block), std::numeric_limits<double>::quiet_NaN(), 0, "bad-coords"},
      {"a GPS pointer outside the block", editfix::Jpeg(nullptr, {}), 1, 1, nullptr},
      {"malformed GPS XMP", editfix::Jpeg(&block, {XmpSegment(bad)}), 1, 1, "xmp-gps-unparsable"},
  };
  editfix::Bytes corruptFile;
  {
    const editfix::Bytes b = corrupt.Build();
    corruptFile = editfix::Jpeg(&b);
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const editfix::Bytes& file = c.word ? c.file : corruptFile;
    WriteBytes(file_, Str(file));
    const metadata::EditResult r = metadata::SetGps(W(file_), c.latitude, c.longitude);
    EXPECT_EQ(r.code, 3);
    EXPECT_STREQ(r.detail, c.word ? c.word : "gps-ifd-corrupt");
    // The whole file is compared, so a refusal must come before the first byte is written, even
    // when the EXIF part could have been edited.
    EXPECT_EQ(ReadBytes(file_), Str(file));
  }
}

TEST_F(GpsEditTest, RemovalKeepsTheSizeTheOrderAndAddsNoValidationWarning) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  ASSERT_TRUE(testtool::RequireTool("convert"));
  // The same checks run on four containers, since each stores its EXIF and XMP differently.
  for (const char* ext : {"jpg", "png", "webp", "tif"}) {
    SCOPED_TRACE(ext);
    const std::string file = dir_ + "/gps." + ext;
    Run("convert -size 16x16 xc:red '" + file + "'");
    // XPTitle sorts behind the GPS pointer: a pointer turned into another tag in place would
    // leave IFD0 out of order.
    Run("exiftool -q -overwrite_original -GPSLatitude=37.5665 -GPSLatitudeRef=N -GPSLongitude=126.978 "
        "-GPSLongitudeRef=E -GPSAltitude=10 -XPTitle=hello -XMP-exif:GPSLatitude=37.5665 '" + file + "'");
    const metadata::GpsState before = metadata::ReadGpsState(W(file));
    EXPECT_TRUE(before.hasPosition);
    EXPECT_TRUE(before.gpsPresent);
    // The position is stored as rationals of degrees, minutes and seconds, so the decimal value
    // may come back slightly rounded.
    EXPECT_NEAR(before.latitude, 37.5665, 1e-6);
    EXPECT_NEAR(before.longitude, 126.978, 1e-6);
    // Taken before the removal, because a freshly made file may already have warnings that the
    // edit must not be blamed for.
    const std::string warnings = Run("exiftool -validate -warning -a '" + file + "'");
    const std::size_t size = ReadBytes(file).size();
    const metadata::EditResult r = metadata::RemoveGps(W(file));
    ASSERT_EQ(r.code, 0) << r.detail;
    // An equal size means the GPS data was overwritten where it stood and not cut out, so nothing
    // behind it moved.
    EXPECT_EQ(ReadBytes(file).size(), size);
    const std::string after = Run("exiftool -validate -warning -a '" + file + "'");
    // Only the warnings about GPS tags may go; none comes.
    std::string kept;
    // Walks the output line by line; a last line without a newline ends at the text's end, and the
    // next start then lies past it and stops the loop.
    for (std::size_t at = 0, end; at < warnings.size(); at = end + 1) {
      end = warnings.find('\n', at);
      if (end == std::string::npos) end = warnings.size();
      const std::string line = warnings.substr(at, end - at);
      // Keeps the lines that begin with "Warning " and don't mention GPS; other lines, such as the
      // validation result, are ignored.
      if (line.find("Warning ") == 0 && line.find("GPS") == std::string::npos) kept += line + "\n";
    }
    std::string afterWarnings;
    for (std::size_t at = 0, end; at < after.size(); at = end + 1) {
      end = after.find('\n', at);
      if (end == std::string::npos) end = after.size();
      const std::string line = after.substr(at, end - at);
      // No GPS filter here: a GPS warning that is still there after the removal, or a new one,
      // makes the comparison fail.
      if (line.find("Warning ") == 0) afterWarnings += line + "\n";
    }
    EXPECT_EQ(afterWarnings, kept);
    EXPECT_EQ(Run("exiftool -s3 -gps:all -XMP:GPSLatitude '" + file + "'"), "");
    EXPECT_EQ(Run("exiftool -s3 -XPTitle '" + file + "'"), "hello\n");
    // grep -c prints 0 when nothing matches but exits with status 1, which does no harm because
    // Run returns only the text.
    EXPECT_EQ(Run("exiv2 -pt '" + file + "' | grep -c GPS"), "0\n");
    const metadata::GpsState gone = metadata::ReadGpsState(W(file));
    EXPECT_FALSE(gone.hasPosition);
    EXPECT_FALSE(gone.gpsPresent);
    // A second removal finds nothing to do and returns 1, distinct from 0 for an edit and 3 for a
    // refusal.
    EXPECT_EQ(metadata::RemoveGps(W(file)).code, 1);
  }
  // A file that can't be read gives the same empty state as one without GPS, with no error to
  // check.
  const metadata::GpsState none = metadata::ReadGpsState(W(dir_ + "/missing.jpg"));
  EXPECT_FALSE(none.hasPosition || none.gpsPresent);
  EXPECT_EQ(none.latitude, 0);
}

}  // namespace
