// pellavo-meta's file modes over files from Debian tools: the summary, the full dump and the
// date of JPEG, TIFF, WebP, HEIC and AVIF against exiftool and exiv2; an ICC profile in three
// APP2 segments out of order and a PNG iCCP; EXIF past the head of HEIC and WebP with and
// without the path; an archive entry; and the log lines of the run.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "tests/metadata/meta_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

using namespace metafix;
using Bytes = std::vector<std::uint8_t>;

std::string Tool() { return testtool::Program("pellavo-meta"); }

// The arguments go to the shell as they are, so callers quote paths with Q. A caller that passes
// its own env replaces the default and has to repeat LC_ALL=C to keep it. Error output is dropped.
std::string RunTool(const std::string& args, int* code = nullptr, const std::string& env = "LC_ALL=C") {
  int status = 0;
  const std::string out = testtool::Run(env + " '" + Tool() + "' " + args + " 2>/dev/null", &status);
  // A run that did not exit normally gives -1, which cannot be mistaken for one of the tool's exit
  // codes.
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string Value(const std::string& out, const std::string& key) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "<none>";
}

// Makes one shell word of the text. It does no escaping, so the text must not contain a single
// quote itself.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// A file that cannot be opened gives an empty vector, which callers notice through their checks on
// size or content.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Goes into shell commands unchanged, hence the quotes around values with spaces. The exposure
// 0.004 is 1/250 s. The tests below repeat the make and the date as literals, so a change here has
// to be made there too.
const char kTags[] =
    "-Make=TestCam -Model='Test Model 1' -DateTimeOriginal='2023:05:06 07:08:09' -ExposureTime=0.004 "
    "-FNumber=2.8 -ISO=400 -GPSLatitude=37.55 -GPSLatitudeRef=N -GPSLongitude=126.99 -GPSLongitudeRef=E";

// A picture of `kind` (jpg, png, tif, webp, heic, avif) written by the Debian tools, carrying kTags;
// "heic-mdat" is a HEIC that heif-enc made from a tagged JPEG, its EXIF item in `mdat`
// (exiftool puts the item it adds into `idat`).
std::string Picture(const std::string& kind, const std::string& size = "320x240") {
  // EXPECT is used because the fatal ASSERT forms work only in functions that return void. A
  // failed step therefore marks the test as failed but the function still returns a path.
  for (const char* t : {"convert", "exiftool"}) EXPECT_TRUE(testtool::RequireTool(t));
  const std::string dir = testenv::MakeTempDir("meta-file-" + kind);
  // The kind becomes the extension, so the heic-mdat file is named pic.heic-mdat and its name does
  // not give the format away in the usual form.
  const std::string png = dir + "/src.png", jpg = dir + "/src.jpg", out = dir + "/pic." + kind;
  EXPECT_EQ(testtool::Shell(("convert -size " + size + " gradient:red-blue " + Q(png)).c_str()), 0);
  if (kind == "heic-mdat") {
    EXPECT_TRUE(testtool::RequireTool("heif-enc"));
    // The tags go into the JPEG before heif-enc runs, which copies them into the HEIC. The early
    // return matters: the tagging step at the end would let exiftool change the finished file.
    const std::string make = "convert " + Q(png) + " " + Q(jpg) + " && exiftool -q -overwrite_original " + kTags + " " +
                             Q(jpg) + " && heif-enc -q 60 " + Q(jpg) + " -o " + Q(out) + " >/dev/null";
    EXPECT_EQ(testtool::Shell(make.c_str()), 0) << make;
    return out;
  }
  std::string make;
  if (kind == "jpg" || kind == "png" || kind == "tif") {
    make = "convert " + Q(png) + " " + Q(out);
  } else if (kind == "webp") {
    EXPECT_TRUE(testtool::RequireTool("cwebp"));
    make = "cwebp -quiet " + Q(png) + " -o " + Q(out);
  } else if (kind == "heic") {
    EXPECT_TRUE(testtool::RequireTool("heif-enc"));
    make = "heif-enc -q 60 " + Q(png) + " -o " + Q(out) + " >/dev/null";
  } else {
    EXPECT_TRUE(testtool::RequireTool("avifenc"));
    make = "avifenc " + Q(png) + " " + Q(out) + " >/dev/null";
  }
  EXPECT_EQ(testtool::Shell(make.c_str()), 0) << make;
  // The other kinds are encoded from an untagged PNG and get their tags here, in the finished
  // container.
  const std::string tag = std::string("exiftool -q -overwrite_original ") + kTags + " " + Q(out);
  EXPECT_EQ(testtool::Shell(tag.c_str()), 0) << tag;
  return out;
}

// "KIND 0xTTTT" of every tag row of a dump, pointer tags left out.
std::set<std::string> DumpTags(const std::string& out) {
  std::set<std::string> tags;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("tag ", 0) != 0) continue;
    std::istringstream w(line.substr(4));
    std::string kind, tag;
    w >> kind >> tag;
    // Lower case lets the hex digits match both the pointer tags below and the spelling exiv2
    // prints.
    for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These hold the offsets of the Exif, GPS and interoperability IFDs, so they describe layout
    // rather than content. Exiv2Tags drops the same three, and the two lists have to stay equal.
    if (tag == "0x8769" || tag == "0x8825" || tag == "0xa005") continue;
    tags.insert(kind + " " + tag);
  }
  return tags;
}

// The same set from exiv2 -PExkyc: groups Image, Photo, GPSInfo, Iop and Thumbnail.
std::set<std::string> Exiv2Tags(const std::string& path) {
  std::set<std::string> tags;
  // The letters choose the Exif data and the columns: tag number in hex, key, type and count. The
  // loop needs just the first two.
  std::istringstream lines(testtool::Run("exiv2 -PExkyc " + Q(path) + " 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string tag, key;
    if (!(w >> tag >> key)) continue;
    // Cuts the group out of the key. In "Exif.Photo.ExposureTime" the second dot is at 10, so 10 -
    // 5 = 5 characters from position 5 give "Photo".
    const std::string group = key.substr(5, key.find('.', 5) - 5);
    // Maps the group to the digit the tool prints as the kind of a tag row. Other groups, such as
    // those of maker notes, map to null and are skipped.
    const char* kind = group == "Image" ? "0" : group == "Photo" ? "1" : group == "GPSInfo" ? "2"
                       : group == "Iop" ? "3" : group == "Thumbnail" ? "4" : nullptr;
    if (!kind || tag == "0x8769" || tag == "0x8825" || tag == "0xa005") continue;
    tags.insert(std::string(kind) + " " + tag);
  }
  return tags;
}

TEST(MetaFileToolTest, SummaryAgreesWithExiftoolPerContainer) {
  for (const std::string kind : {"jpg", "png", "tif", "webp", "heic", "heic-mdat", "avif"}) {
    const std::string path = Picture(kind);
    int code = 1;
    const std::string out = RunTool(Q(path), &code);
    EXPECT_EQ(code, 0) << kind;
    // With -s3 exiftool prints bare values, one to a line, in the order asked for, so the getline
    // calls below have to keep that order.
    std::istringstream ref(testtool::Run("exiftool -n -s3 -Make -DateTimeOriginal -ExposureTime "
                                         "-Composite:GPSLatitude -Composite:GPSLongitude " + Q(path) + " 2>/dev/null"));
    std::string make, date, exposure, lat, lon;
    std::getline(ref, make);
    std::getline(ref, date);
    std::getline(ref, exposure);
    std::getline(ref, lat);
    std::getline(ref, lon);
    EXPECT_EQ(Value(out, "info.make"), make) << kind << "\n" << out;
    EXPECT_EQ(Value(out, "info.dateTimeOriginal"), date) << kind;
    // exiftool gives 0.004; the inverse is 250, and adding 0.5 before the cut to int guards
    // against 249.999. The tool is expected to print "1/250 sec".
    EXPECT_EQ(Value(out, "info.exposureTime"), "1/" + std::to_string(static_cast<int>(1 / std::stod(exposure) + 0.5)) + " sec")
        << kind;
    EXPECT_NEAR(std::stod(Value(out, "info.latitude")), std::stod(lat), 1e-6) << kind;
    EXPECT_NEAR(std::stod(Value(out, "info.longitude")), std::stod(lon), 1e-6) << kind;
    // The date mode prints dashes in the date where EXIF has colons, and nothing else: the whole
    // output is compared, line end included.
    EXPECT_EQ(RunTool("--date " + Q(path)), "date=2023-05-06 07:08:09\n") << kind;
  }
}

TEST(MetaFileToolTest, FullDumpTagsEqualExiv2s) {
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  for (const std::string kind : {"jpg", "tif", "webp", "heic-mdat", "heic"}) {
    const std::string path = Picture(kind);
    int code = 1;
    const std::string out = RunTool("--full " + Q(path), &code);
    EXPECT_EQ(code, 0) << kind;
    const std::set<std::string> ours = DumpTags(out);
    // Without this, two empty sets would compare equal and the test would pass on a dump with no
    // tags.
    EXPECT_FALSE(ours.empty()) << kind;
    std::string reference = path;
    if (kind == "heic") {
      // exiv2 does not read items in `idat`: it reads the block exiftool takes out of it.
      reference = path + ".exif.tif";
      // The block that comes out begins with a TIFF header, so exiv2 can open it as a TIFF file.
      EXPECT_EQ(testtool::Shell(("exiftool -b -EXIF " + Q(path) + " > " + Q(reference)).c_str()), 0);
    }
    EXPECT_EQ(ours, Exiv2Tags(reference)) << kind << "\n" << out;
  }
}

// "prefix:name\tvalue" of the XMP rows of a dump, the name in lower case.
std::set<std::string> DumpXmp(const std::string& out) {
  std::set<std::string> props;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("xmp ", 0) != 0) continue;
    std::string row = line.substr(4);
    // Lowers the name alone: "dc:Title\tHarbour at dawn" becomes "dc:title\tHarbour at dawn". In a
    // row without a colon find returns npos, and adding 1 wraps to 0, so the scan starts at the
    // beginning.
    for (std::size_t i = row.find(':') + 1; i < row.size() && row[i] != '\t'; ++i)
      row[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(row[i])));
    props.insert(row);
  }
  return props;
}

// The same from exiftool's XMP groups, the toolkit attribute left out.
std::set<std::string> ExiftoolXmp(const std::string& path) {
  std::set<std::string> props;
  // -G1 prints the namespace group, such as XMP-dc, which gives the prefix. -sep joins the values
  // of a list with "; ", and the tool's rows have to use the same form to compare equal.
  std::istringstream lines(testtool::Run("exiftool -XMP:all -G1 -s -n -sep '; ' " + Q(path) + " 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    // "[XMP-dc]        Title                           : Harbour at dawn"
    const std::size_t close = line.find(']'), colon = line.find(" : ");
    if (line.rfind("[XMP-", 0) != 0 || close == std::string::npos || colon == std::string::npos) continue;
    // Position 5 is just behind "[XMP-". In "[XMP-dc]" the bracket closes at 7, so two characters
    // remain: "dc".
    const std::string prefix = line.substr(5, close - 5);
    std::istringstream rest(line.substr(close + 1, colon - close - 1));
    std::string name;
    // Extraction stops at white space, which strips the padding exiftool puts between the name and
    // the colon.
    rest >> name;
    if (prefix == "x") continue;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    props.insert(prefix + ":" + name + "\t" + line.substr(colon + 3));
  }
  return props;
}

TEST(MetaFileToolTest, XmpPropertiesAgreeWithExiftool) {
  for (const std::string kind : {"jpg", "webp", "tif"}) {
    const std::string path = Picture(kind);
    const std::string tag = "exiftool -q -overwrite_original -XMP-dc:Title='Harbour at dawn' -XMP-xmp:Rating=4 "
                            "-XMP-dc:Creator='Jane Doe' -XMP-photoshop:City=Seoul " + Q(path);
    ASSERT_EQ(testtool::Shell(tag.c_str()), 0);
    const std::string out = RunTool("--full " + Q(path));
    const std::set<std::string> ours = DumpXmp(out);
    // One row for each of the four properties set above. The count also catches a case in which
    // both sides miss the same property and still agree.
    EXPECT_EQ(ours.size(), 4u) << kind << "\n" << out;
    EXPECT_EQ(ours, ExiftoolXmp(path)) << kind << "\n" << out;
  }
}

// APP2 segments of `profile` in three pieces, stored in the order 2, 1, 3.
Bytes JpegWithIcc(const Bytes& jpeg, const Bytes& profile) {
  // Rounds up so that three pieces always cover the profile: 187484 bytes give 62495, 62495 and
  // 62494.
  const std::size_t piece = (profile.size() + 2) / 3;
  // The first two bytes are the start-of-image marker, which has to stay in front; the new
  // segments go right behind it.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (int seq : {2, 1, 3}) {
    const std::size_t from = static_cast<std::size_t>(seq - 1) * piece;
    const std::size_t n = std::min(piece, profile.size() - from);
    // The segment length counts its own 2 bytes and the 14 of signature, number and count, but not
    // the marker. For 62495 bytes it is 62511, which still fits the 16-bit field; a piece may have
    // at most 65519 bytes.
    const std::size_t length = 2 + 14 + n;
    out.insert(out.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    const std::string sig("ICC_PROFILE\0", 12);
    out.insert(out.end(), sig.begin(), sig.end());
    // Segment numbers start at 1. As number 2 is stored first, a reader that joined the pieces in
    // file order would get a scrambled profile.
    out.push_back(static_cast<std::uint8_t>(seq));
    out.push_back(3);
    out.insert(out.end(), profile.begin() + from, profile.begin() + from + n);
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

void Chunk(Bytes& png, const std::string& type, const Bytes& data) {
  // The length covers the data alone, without type and checksum.
  for (int k = 3; k >= 0; --k) png.push_back(static_cast<std::uint8_t>(data.size() >> (8 * k)));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  // The checksum covers the type and the data but not the length, which is why the two are joined
  // in one buffer first.
  const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
  for (int k = 3; k >= 0; --k) png.push_back(static_cast<std::uint8_t>(crc >> (8 * k)));
}

TEST(MetaFileToolTest, IccProfilesOfJpegAndPng) {
  const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  const Bytes profile = ReadFile(cmyk);
  // The dump is compared with this exact number below, so another edition of the profile has to
  // stop the test here, with a hint on what to install.
  ASSERT_EQ(profile.size(), 187484u) << "install the Debian package libgs-common";
  const Bytes base = ReadFile(Picture("jpg"));
  const std::string jpeg = WriteTemp("icc213.jpg", JpegWithIcc(base, profile));
  std::string out = RunTool("--full " + Q(jpeg));
  EXPECT_NE(out.find("icc desc\tArtifex CMYK SWOP Profile\n"), std::string::npos) << out;
  EXPECT_NE(out.find("icc pcs\tLab\n"), std::string::npos) << out;
  // The spaces at both ends keep the match to whole fields, so 187484 cannot match the start of a
  // longer number.
  EXPECT_NE(out.find(" iccBytes=187484 iccCompressed=0 "), std::string::npos) << out;
  EXPECT_EQ(testtool::Run("exiftool -s3 -ICC_Profile:ProfileDescription " + Q(cmyk)), "Artifex CMYK SWOP Profile\n");

  // A PNG whose iCCP carries the same profile compressed.
  uLongf packed = compressBound(static_cast<uLong>(profile.size()));
  Bytes z(packed);
  ASSERT_EQ(compress2(z.data(), &packed, profile.data(), static_cast<uLong>(profile.size()), 9), Z_OK);
  z.resize(packed);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
  // An iCCP chunk starts with a profile name, its closing NUL and the compression method 0; the
  // zlib stream follows.
  Bytes iccp = {'S', 'W', 'O', 'P', 0, 0};
  iccp.insert(iccp.end(), z.begin(), z.end());
  Chunk(png, "iCCP", iccp);
  Chunk(png, "IEND", {});
  const std::string pngPath = WriteTemp("iccp.png", png);
  out = RunTool("--full " + Q(pngPath));
  // For a PNG the tool reports the name in the chunk, SWOP, and the compressed length. exiftool
  // unpacks the profile and so prints the description inside it, which shows that the chunk is
  // sound.
  EXPECT_NE(out.find("icc desc\tSWOP\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" iccBytes=" + std::to_string(z.size()) + " iccCompressed=1 "), std::string::npos) << out;
  EXPECT_EQ(testtool::Run("exiftool -s3 -ICC_Profile:ProfileDescription " + Q(pngPath)), "Artifex CMYK SWOP Profile\n");
}

TEST(MetaFileToolTest, ExifPastTheHeadNeedsThePath) {
  ASSERT_TRUE(testtool::RequireTool("heif-enc"));
  ASSERT_TRUE(testtool::RequireTool("cwebp"));
  const std::string dir = testenv::MakeTempDir("meta-far");
  const std::string jpg = dir + "/noise.jpg", heic = dir + "/far.heic", webp = dir + "/far.webp";
  // Noise does not compress: the image data runs far past the head.
  ASSERT_EQ(testtool::Shell(("convert -size 700x700 xc: +noise Random -quality 95 " + Q(jpg) + " && exiftool -q "
                             "-overwrite_original " + std::string(kTags) + " " + Q(jpg)).c_str()),
            0);
  // heif-enc stores the EXIF it copies after the image data; WebP puts EXIF after it too.
  ASSERT_EQ(testtool::Shell(("heif-enc -q 90 " + Q(jpg) + " -o " + Q(heic) + " >/dev/null").c_str()), 0);
  ASSERT_EQ(testtool::Shell(("cwebp -quiet -q 95 " + Q(jpg) + " -o " + Q(webp) + " && exiftool -q -overwrite_original " +
                             std::string(kTags) + " " + Q(webp)).c_str()),
            0);
  for (const std::string& path : {heic, webp}) {
    // Makes sure the noise really produced a file much longer than the 98304-byte head; with a
    // small file the run without the path would find the EXIF too.
    ASSERT_GT(ReadFile(path).size(), 300000u) << path;
    EXPECT_EQ(Value(RunTool("--head 98304 " + Q(path)), "info.make"), "TestCam") << path;
    int code = 0;
    const std::string none = RunTool("--head 98304 --no-path " + Q(path), &code);
    EXPECT_EQ(Value(none, "info.make"), "<none>") << path;
    // The file name is still printed, so the missing make comes from the EXIF out of reach and not
    // from a run that gave no summary.
    EXPECT_EQ(Value(none, "info.fileName"), path.substr(path.rfind('/') + 1));
    EXPECT_EQ(RunTool("--date " + Q(path)), "date=2023-05-06 07:08:09\n") << path;
  }
}

TEST(MetaFileToolTest, ArchiveEntryUsageAndLogLines) {
  ASSERT_TRUE(testtool::RequireTool("zip"));
  const std::string jpg = Picture("jpg");
  const std::string dir = jpg.substr(0, jpg.rfind('/'));
  // Changing into the directory first stores the entry as plain pic.jpg, the name used after "::"
  // below.
  ASSERT_EQ(testtool::Shell(("cd " + Q(dir) + " && zip -q -X a.zip pic.jpg").c_str()), 0);
  const std::string whole = RunTool("--full " + Q(jpg));
  int code = 1;
  // The whole text is compared, so the dump of an archive entry may not differ from that of the
  // file on disk in a single line.
  EXPECT_EQ(RunTool("--full " + Q(dir + "/a.zip::pic.jpg"), &code), whole);
  EXPECT_EQ(code, 0);

  // Wrong usage ends with 2, apart from the 1 expected below for a file the tool cannot make sense
  // of.
  for (const char* bad : {"--head 5 --full x", "--no-path --date x", "--date", "x --head 0"}) {
    RunTool(bad, &code);
    EXPECT_EQ(code, 2) << bad;
  }
  const std::string junk = WriteTemp("junk.dat", std::string(100, 'q'));
  RunTool(Q(junk), &code);
  EXPECT_EQ(code, 1);
  // The date mode answers in words when there is no date, rather than printing nothing.
  EXPECT_EQ(RunTool("--date " + Q(junk)), "date=none\n");

  // A CR3 without Canon's metadata box logs its line to perf.log.
  Bytes cr3 = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' ', 0, 0, 0, 1};
  const Bytes moov = {0, 0, 0, 32, 'm', 'o', 'o', 'v', 0, 0, 0, 24, 'm', 'v', 'h', 'd'};
  cr3.insert(cr3.end(), moov.begin(), moov.end());
  // Supplies the 16 payload bytes of mvhd, which bring it to its declared 24 and moov to 32.
  cr3.resize(cr3.size() + 16, 0);
  const std::string cr3Path = WriteTemp("bare.cr3", cr3);
  const std::string data = testenv::MakeTempDir("meta-log");
  // PELLAVO_PERFLOG turns the log on and XDG_DATA_HOME sends it to a fresh directory, so the text
  // read below can come from this run alone.
  EXPECT_EQ(RunTool(Q(cr3Path), &code, "LC_ALL=C PELLAVO_PERFLOG=1 XDG_DATA_HOME=" + Q(data)).find("info.make"),
            std::string::npos);
  EXPECT_EQ(code, 0);
  std::ifstream log(data + "/Pellavo/perf.log");
  // The extra parentheses around the first argument are needed: without them the line would
  // declare a function named text.
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[exif] cr3 canon uuid not found \xE2\x80\x94 basic info only"), std::string::npos) << text;
}

}  // namespace

namespace {

// Adds the signature and the IHDR but no IEND; callers pass that themselves, so that a case can
// put a chunk behind it.
Bytes PngOf(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
  for (const auto& c : chunks) Chunk(png, c.first, c.second);
  return png;
}
// The layout of an uncompressed tEXt chunk: the keyword, one NUL, then the text up to the end of
// the chunk with no terminator.
Bytes TextData(const std::string& keyword, const std::string& text) {
  Bytes b(keyword.begin(), keyword.end());
  b.push_back(0);
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// The generation texts as the engine's read finds them in PNG text chunks and JPEG comments.
TEST(MetaFileToolTest, GenerationTextThroughTheEnginesRead) {
  const std::string a1111 = "a cat\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, Seed: 3";
  // A small node graph: the sampler, node 3, takes its positive input from output 0 of node 6,
  // which holds the prompt text.
  const std::string graph = R"({"6":{"class_type":"CLIPTextEncode","inputs":{"text":"a dog"}},)"
                            R"("3":{"class_type":"KSampler","inputs":{"positive":["6",0]}}})";
  struct Case {
    std::string name;
    Bytes file;
    const char* tool;
    const char* comment;
  };
  // These bytes are not a zlib stream, so the cases pass only if the summary does not depend on
  // decoding the picture.
  const Bytes idat = Bytes(20, 0x11);
  std::vector<Case> cases = {
      // Text after the image data is read; text after IEND is not.
      {"after-idat.png", PngOf({{"IDAT", idat}, {"tEXt", TextData("parameters", a1111)}, {"IEND", {}}}), "A1111", nullptr},
      {"after-iend.png", PngOf({{"IDAT", idat}, {"IEND", {}}, {"tEXt", TextData("parameters", a1111)}}), nullptr, nullptr},
      {"comfy.png", PngOf({{"tEXt", TextData("prompt", graph)}, {"IDAT", idat}, {"IEND", {}}}), "ComfyUI", nullptr},
  };
  const Bytes base = ReadFile(Picture("jpg"));
  auto withComment = [&](const std::string& text) {
    Bytes out(base.begin(), base.begin() + 2);
    // The length counts its own two bytes, so a comment of 18 characters is stored as 20.
    const std::size_t length = text.size() + 2;
    out.insert(out.end(), {0xFF, 0xFE, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), base.begin() + 2, base.end());
    return out;
  };
  // The two JPEG cases are opposites: a comment recognised as generation settings gives a tool and
  // no user comment, while plain text gives the user comment and no tool. kTags sets no user
  // comment, so the text can come only from the added segment.
  cases.push_back({"settings.jpg", withComment(a1111), "A1111", nullptr});
  cases.push_back({"plain.jpg", withComment("holiday at the sea"), nullptr, "holiday at the sea"});
  for (const Case& c : cases) {
    const std::string path = WriteTemp(c.name, c.file);
    const std::string out = RunTool(Q(path));
    EXPECT_EQ(Value(out, "info.sdTool"), c.tool ? c.tool : "<none>") << c.name << "\n" << out;
    EXPECT_EQ(Value(out, "info.userComment"), c.comment ? c.comment : "<none>") << c.name;
  }
}

}  // namespace

// The tool's start stays light: it decides its log session by PELLAVO_PERFLOG alone, so neither
// the settings store (SQLite) nor its data protection (libcrypto) nor the toolkit is loaded.
TEST(MetaFileToolTest, StartLoadsNoSettingsStoreNorToolkit) {
  ASSERT_TRUE(testtool::RequireTool("readelf"));
  int status = 0;
  // Lists the libraries the program itself names as needed. Those pulled in by other libraries do
  // not appear here.
  const std::string needed = testtool::Run("readelf -d " + Q(Tool()), &status);
  ASSERT_EQ(status, 0);
  // The checks below look for absent names, so empty or unexpected output would pass them; this
  // makes sure there is a list to search.
  ASSERT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  // The names carry no version or suffix, so a match is found whatever follows, and libQt6 covers
  // modules such as libQt6Core.
  for (const char* lib : {"libsqlite3", "libcrypto", "libQt6"})
    EXPECT_EQ(needed.find(lib), std::string::npos) << lib << "\n" << needed;
}
