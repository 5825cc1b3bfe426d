// pellavo-metaedit over real files made by Debian's tools (ImageMagick, exiftool, cwebp,
// heif-enc), read back with exiftool, exiv2, identify, pngcheck, webpinfo and heif-info.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cstdlib>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// Returns what the command prints, errors included. When popen fails the text is empty and the
// status keeps its old value, which is why the tests start it at -1.
std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  if (FILE* p = popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = WEXITSTATUS(rc);
  }
  return out;
}

// Single quotes stop the shell from expanding anything inside, so blanks and < pass through
// unchanged. The text itself must not contain a single quote.
std::string Q(const std::string& s) { return "'" + s + "'"; }

std::vector<unsigned char> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string Tool() { return testtool::Program("pellavo-metaedit"); }

// "key=value" of the tool's line.
std::string Field(const std::string& line, const std::string& key) {
  // The first match in the line counts, and the value runs to the next blank or line end. A
  // missing key gives an empty string, which then fails the comparison in the test.
  const std::size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 1;
  return line.substr(from, line.find_first_of(" \n", from) - from);
}

// A set makes comparisons independent of the order in which a tool prints its lines. Repeated
// lines collapse into one.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.insert(line);
  return out;
}

// The EXIF tags exiftool reads, one line each, without those whose names contain any of `skip`.
std::set<std::string> ExifLines(const std::string& path, const std::vector<std::string>& skip) {
  std::set<std::string> out;
  for (const std::string& l : Lines(Shell("exiftool -a -G1 -s -EXIF:all " + Q(path)))) {
    bool drop = false;
    // The search covers the whole line, with group name and value, so the word GPS also drops
    // every tag printed under a GPS group.
    for (const std::string& s : skip) drop = drop || l.find(s) != std::string::npos;
    if (!drop) out.insert(l);
  }
  return out;
}

// Warnings of exiftool -validate other than "Missing required ..." ones.
std::set<std::string> Warnings(const std::string& path) {
  std::set<std::string> out;
  for (const std::string& l : Lines(Shell("exiftool -validate -warning -a -s " + Q(path))))
    if (l.find("Warning") == 0 && l.find("Missing required") == std::string::npos) out.insert(l);
  return out;
}

// The flags say which extra comparisons a sample takes part in: the extracted thumbnail, and a
// second reading of the tags with exiv2.
struct Sample {
  const char* name;
  bool thumbnail;
  bool exiv2;
};

// The TIFF sample is written without a thumbnail, while the HEIC one is encoded from e.jpg, which
// has one.
const Sample kWithExif[] = {
    {"e.jpg", true, true}, {"e.png", true, true}, {"e.webp", true, true}, {"e.tif", false, true}, {"e.heic", true, false},
};

class MetaeditTool : public ::testing::Test {
 protected:
  // Runs once for the suite and makes plain files (p, pl) without EXIF and files (e) with a date,
  // a model and mostly a thumbnail. The steps are joined with &&, so the first failure ends the
  // script and gives a nonzero status.
  static void SetUpTestSuite() {
    // The samples serve every test of the suite, so they live outside the per-test folders.
    char folder[] = "/tmp/pellavo-metaedit-XXXXXX";
    // mkdtemp fills in the X letters in place, so folder holds the real name afterwards. If it
    // fails, the cd in the script fails too and the error is caught below.
    dir_ = new std::string(mkdtemp(folder) ? folder : "/nonexistent");
    const std::string d = *dir_;
    const std::string script =
        "cd " + Q(d) + " && convert -size 64x48 gradient:red-blue -strip -quality 90 p.jpg && "
        "convert -size 64x48 gradient:red-blue -strip p.png && "
        "convert -size 16x12 gradient:blue-red -strip t.jpg && "
        "convert -size 64x48 gradient:red-blue -strip -compress none e.tif && "
        "cwebp -quiet p.png -o p.webp && cwebp -quiet -lossless p.png -o pl.webp && "
        "heif-enc -q 50 p.png -o p.heic && "
        "cp p.jpg e.jpg && cp p.png e.png && cp p.webp e.webp && "
        "exiftool -q -overwrite_original -DateTimeOriginal='2020:01:02 03:04:05' -Model=Cam "
        "'-ThumbnailImage<=t.jpg' e.jpg e.png e.webp && "
        "exiftool -q -overwrite_original -DateTimeOriginal='2020:01:02 03:04:05' -Model=Cam e.tif && "
        "heif-enc -q 50 e.jpg -o e.heic";
    int status = 0;
    const std::string out = Shell(script, &status);
    // The failure is kept in the path itself, since the tests start later. SetUp looks for the //
    // mark and prints the text behind it.
    if (status != 0) *dir_ += "//failed: " + out;
  }
  static void TearDownTestSuite() {
    // Only a path with the expected prefix is removed, and it is cut at // so that a recorded
    // error text never reaches rm.
    if (dir_->rfind("/tmp/pellavo-metaedit-", 0) == 0) Shell("rm -rf " + Q(dir_->substr(0, dir_->find("//"))));
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    // The tools are checked before the samples, so a missing program is reported by name and not
    // as a failed script.
    for (const char* t : {"convert", "exiftool", "exiv2", "cwebp", "webpinfo", "heif-enc", "heif-info", "pngcheck"})
      ASSERT_TRUE(testtool::RequireTool(t));
    ASSERT_EQ(dir_->find("//failed"), std::string::npos) << *dir_;
  }
  static std::string P(const std::string& name) { return *dir_ + "/" + name; }
  // Runs settag; its line.
  static std::string Settag(const std::string& in, const std::string& out, const std::vector<std::string>& settings,
                            int* status) {
    // Each setting is quoted by itself, because dates contain a blank and must arrive as one
    // argument.
    std::string cmd = Q(Tool()) + " settag " + Q(P(in)) + " " + Q(P(out));
    for (const std::string& s : settings) cmd += " " + Q(s);
    return Shell(cmd, status);
  }
  // An empty result means that no checker is used for this type, as for JPEG and TIFF, and callers
  // must test for it before running the command.
  static std::string Checker(const std::string& name) {
    const std::string ext = name.substr(name.rfind('.') + 1);
    if (ext == "png") return "pngcheck -q " + Q(P(name));
    if (ext == "webp") return "webpinfo " + Q(P(name));
    if (ext == "heic") return "heif-info " + Q(P(name));
    return "";
  }
  static std::string* dir_;
};

std::string* MetaeditTool::dir_ = nullptr;

// A container without EXIF is still a success with code 0 and word ok; only the exif field tells
// the two apart.
TEST_F(MetaeditTool, LocateNamesTheContainer) {
  struct Case {
    const char* file;
    const char* kind;
    const char* exif;
  } cases[] = {{"e.jpg", "jpeg", "1"}, {"p.jpg", "jpeg", "0"}, {"e.png", "png", "1"}, {"pl.webp", "webp", "0"},
               {"e.tif", "tiff", "1"}, {"e.heic", "heif", "1"}, {"p.heic", "heif", "0"}};
  for (const Case& c : cases) {
    int status = -1;
    const std::string line = Shell(Q(Tool()) + " locate " + Q(P(c.file)), &status);
    EXPECT_EQ(status, 0) << line;
    EXPECT_EQ(Field(line, "kind"), c.kind) << line;
    EXPECT_EQ(Field(line, "exif"), c.exif) << line;
    EXPECT_EQ(Field(line, "code"), "0") << line;
    EXPECT_EQ(Field(line, "word"), "ok") << line;
  }
}

// The new date is as long as the old one, so it can be written in place. The limit of 24 leaves
// room for the 20-byte value and a 4-byte PNG CRC. Between these two dates just seven characters
// differ.
TEST_F(MetaeditTool, SameSizeDateKeepsTheFileSizeAndChangesAtMost24Bytes) {
  for (const Sample& s : kWithExif) {
    const std::string out = std::string("d_") + s.name;
    int status = -1;
    const std::string line = Settag(s.name, out, {"exif.0x9003=ascii:2021:06:07 08:09:10"}, &status);
    ASSERT_EQ(status, 0) << s.name << ": " << line;
    EXPECT_EQ(Field(line, "code"), "0") << line;
    const auto a = Read(P(s.name)), b = Read(P(out));
    ASSERT_EQ(a.size(), b.size()) << s.name;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i];
    EXPECT_LE(changed, 24u) << s.name;
    // At least one byte must differ, or a plain copy of the input would pass the size checks.
    EXPECT_GT(changed, 0u) << s.name;
    EXPECT_NE(Shell("exiftool -s -s -s -DateTimeOriginal " + Q(P(out))).find("2021:06:07 08:09:10"), std::string::npos);
  }
}

TEST_F(MetaeditTool, GrowthEditChangesOnlyTheTagsSet) {
  // With its NUL the text takes 300 bytes, far too many for the entry's 4-byte value field, so the
  // block has to grow.
  const std::string description(299, 'd');
  // The latitude is 37 + 33/60 + 59.4/3600 = 37.5665, the decimal number looked for further down.
  const std::vector<std::string> settings = {"0.0x010E=ascii:" + description, "gps.0=byte:2,3,0,0", "gps.1=ascii:N",
                                          "gps.2=rational:37/1,33/1,594000/10000", "gps.3=ascii:E",
                                          "gps.4=rational:126/1,58/1,40000/10000"};
  for (const Sample& s : kWithExif) {
    const std::string out = std::string("g_") + s.name;
    int status = -1;
    const std::string line = Settag(s.name, out, settings, &status);
    ASSERT_EQ(status, 0) << s.name << ": " << line;
    ASSERT_EQ(Field(line, "code"), "0") << line;
    const std::string before = Shell(Q(Tool()) + " locate " + Q(P(s.name)));
    const std::string after = Shell(Q(Tool()) + " locate " + Q(P(out)));
    const auto a = Read(P(s.name)), b = Read(P(out));
    ASSERT_GT(b.size(), a.size());
    const std::string tb = Field(before, "tiff"), ta = Field(after, "tiff");
    // The tool prints the block as offset+length, so the part behind the plus sign is the length
    // and the part before it the file offset.
    const std::uint64_t lenBefore = std::stoull(tb.substr(tb.find('+') + 1)), lenAfter = std::stoull(ta.substr(ta.find('+') + 1));
    if (std::string(s.name) == "e.heic") {
      // A second mdat at the end; the old bytes stay but for the item's iloc fields.
      EXPECT_GE(std::stoull(ta.substr(0, ta.find('+'))), a.size()) << after;
      std::size_t changed = 0;
      // Only the length of the old file is compared, since everything after it is the appended
      // box.
      for (std::size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i];
      // Eight bytes are enough for a 4-byte extent offset and a 4-byte length.
      EXPECT_LE(changed, 8u);
    } else {
      // Only the EXIF block grew.
      EXPECT_EQ(b.size() - a.size(), lenAfter - lenBefore) << before << after;
    }
    std::vector<std::string> set = {"ImageDescription", "GPS"};
    // exiftool gives the thumbnail's offset in the file; the HEIF item, and so the thumbnail
    // with it, moved (its offset inside the block did not: the extracted bytes are compared).
    if (std::string(s.name) == "e.heic") set.push_back("ThumbnailOffset");
    // Tags outside the edited set must read the same before and after, which shows that the values
    // moved by the growth are still reached through correct offsets.
    EXPECT_EQ(ExifLines(P(s.name), set), ExifLines(P(out), set)) << s.name;
    EXPECT_NE(Shell("exiftool -s -s -s -ImageDescription " + Q(P(out))).find(description), std::string::npos) << s.name;
    EXPECT_NE(Shell("exiftool -s -s -s -n -GPSLatitude " + Q(P(out))).find("37.5665"), std::string::npos) << s.name;
    if (s.exiv2) {
      // exiv2 reads the same tags before and after but for those set (and the new GPS IFD's
      // pointer).
      std::set<std::string> e0, e1;
      const auto kept = [](const std::string& l) {
        return l.find("ImageDescription") == std::string::npos && l.find("GPSInfo") == std::string::npos &&
               l.find("GPSTag") == std::string::npos;
      };
      for (const std::string& l : Lines(Shell("exiv2 -q -pa " + Q(P(s.name)))))
        if (kept(l)) e0.insert(l);
      for (const std::string& l : Lines(Shell("exiv2 -q -pa " + Q(P(out)))))
        if (kept(l)) e1.insert(l);
      // Two empty sets would be equal, so this makes sure that exiv2 really read something.
      EXPECT_FALSE(e0.empty()) << s.name;
      EXPECT_EQ(e0, e1) << s.name;
      EXPECT_NE(Shell("exiv2 -q -K Exif.Image.ImageDescription -Pv " + Q(P(out))).find(description), std::string::npos)
          << s.name;
      EXPECT_NE(Shell("exiv2 -q -K Exif.GPSInfo.GPSLatitude -Pv " + Q(P(out))).find("37/1 33/1 594000/10000"),
                std::string::npos)
          << s.name;
    }
    if (s.thumbnail) {
      const std::string t1 = Shell("exiftool -b -ThumbnailImage " + Q(P(s.name)));
      // Guards against two equal but empty results, or two equal short error messages, passing as
      // equal thumbnails.
      EXPECT_GT(t1.size(), 100u);
      EXPECT_EQ(t1, Shell("exiftool -b -ThumbnailImage " + Q(P(out)))) << s.name;
    }
    // The %# format prints a hash of the decoded pixels, so equal texts mean that the picture
    // itself is unchanged.
    EXPECT_EQ(Shell("identify -format %# " + Q(P(s.name))), Shell("identify -format %# " + Q(P(out)))) << s.name;
    const std::set<std::string> w0 = Warnings(P(s.name)), w1 = Warnings(P(out));
    // Warnings the sample already had are accepted; the edit may not add one.
    for (const std::string& w : w1) EXPECT_TRUE(w0.count(w)) << s.name << ": " << w;
    if (!Checker(out).empty()) {
      int rc = -1;
      const std::string report = Shell(Checker(out), &rc);
      EXPECT_EQ(rc, 0) << report;
      if (std::string(s.name).find(".webp") != std::string::npos) {
        EXPECT_NE(report.find("No error detected"), std::string::npos) << report;
        EXPECT_NE(report.find("EXIF: 1"), std::string::npos) << report;
      }
    }
  }
}

// These inputs have no EXIF at all, so the tool has to create a block and put it where each format
// wants it, not just rewrite one.
TEST_F(MetaeditTool, FirstBlocks) {
  const std::vector<std::string> date = {"exif.0x9003=ascii:2021:06:07 08:09:10"};
  struct Case {
    const char* in;
  } cases[] = {{"p.jpg"}, {"p.png"}, {"p.webp"}, {"pl.webp"}};
  for (const Case& c : cases) {
    const std::string out = std::string("f_") + c.in;
    int status = -1;
    const std::string line = Settag(c.in, out, date, &status);
    ASSERT_EQ(status, 0) << line;
    ASSERT_EQ(Field(line, "code"), "0") << line;
    const auto b = Read(P(out));
    const std::string name = c.in;
    if (name == "p.jpg") {
      ASSERT_GT(b.size(), 8u);
      EXPECT_EQ(b[2], 0xFF);
      EXPECT_EQ(b[3], 0xE1);
      // The length field at 4 counts itself but not the marker before it, so the next segment
      // starts at 4 plus that length.
      const std::size_t next = 4 + (b[4] << 8 | b[5]);
      EXPECT_EQ(b[next], 0xFF);
      EXPECT_EQ(b[next + 1], 0xE0);  // JFIF behind the new APP1
    } else if (name == "p.png") {
      // IHDR ends at 33 and the next chunk's length takes 4 bytes, so its type is at 37. The new
      // chunk must come directly after IHDR.
      EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 41), "eXIf");
    } else {
      // The first chunk follows the 12-byte RIFF header. EXIF needs the extended layout, so VP8X
      // must stand here for both the lossy and the lossless input.
      EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "VP8X");
      // The flags are the first data byte of VP8X, at 12 + 8, and 0x08 is the EXIF bit.
      EXPECT_TRUE(b[20] & 0x08);
      const std::string report = Shell(Checker(out));
      EXPECT_NE(report.find("No error detected"), std::string::npos) << report;
      EXPECT_NE(report.find("EXIF: 1"), std::string::npos) << report;
    }
    if (!Checker(out).empty()) {
      int rc = -1;
      const std::string report = Shell(Checker(out), &rc);
      EXPECT_EQ(rc, 0) << report;
    }
    EXPECT_NE(Shell("exiftool -s -s -s -DateTimeOriginal " + Q(P(out))).find("2021:06:07 08:09:10"), std::string::npos)
        << c.in;
    EXPECT_EQ(Shell("identify -format %# " + Q(P(c.in))), Shell("identify -format %# " + Q(P(out)))) << c.in;
    const std::set<std::string> w0 = Warnings(P(c.in));
    for (const std::string& w : Warnings(P(out))) EXPECT_TRUE(w0.count(w)) << c.in << ": " << w;
  }
}

// Tells the exit status from the printed code: a refused edit exits with 1, an edit with nothing
// to do with 0, and a malformed setting with 2. In the refusal and no-change cases the output path
// must not appear.
TEST_F(MetaeditTool, RefusalsWriteNothing) {
  int status = -1;
  std::string line = Settag("p.heic", "r.heic", {"exif.0x9003=ascii:2021:06:07 08:09:10"}, &status);
  EXPECT_EQ(status, 1) << line;
  EXPECT_EQ(Field(line, "code"), "2");
  EXPECT_EQ(Field(line, "word"), "heif-no-exif-item");
  EXPECT_FALSE(Exists(P("r.heic")));
  // OUT that exists is never written over; IN is only read.
  const auto in = Read(P("e.jpg"));
  { std::ofstream(P("taken.jpg")) << "keep"; }
  // The stream above is closed at the end of its block, so the four bytes are on disk before the
  // tool looks at the path.
  line = Settag("e.jpg", "taken.jpg", {"0.0x010E=ascii:x"}, &status);
  EXPECT_EQ(Field(line, "code"), "5") << line;
  // The size is still that of the word keep, so the existing file was not replaced or cut.
  EXPECT_EQ(Read(P("taken.jpg")).size(), 4u);
  EXPECT_EQ(Read(P("e.jpg")), in);
  // Nothing to change: code 1, exit 0, no OUT.
  line = Settag("e.jpg", "same.jpg", {"exif.0x9003=ascii:2020:01:02 03:04:05"}, &status);
  EXPECT_EQ(status, 0) << line;
  EXPECT_EQ(Field(line, "code"), "1");
  EXPECT_FALSE(Exists(P("same.jpg")));
  // The last argument has no equals sign and so is no setting.
  Shell(Q(Tool()) + " settag " + Q(P("e.jpg")) + " " + Q(P("bad.jpg")) + " nonsense", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
