// The date-taken sort over files from Debian tools, through pellavo-listdump: a folder of
// JPEG, PNG (eXIf), WebP, TIFF and HEIC ordered by DateTimeOriginal against their names and
// modified times, and an archive whose collector finds the dates in the entries' heads.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"

namespace {

// Quotes for the shell. A path with a single quote in it would end the quoting early, so the names
// used here must have none.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// The entry lines (path before the first tab) of a listing, in order.
std::vector<std::string> Entries(const std::string& out, const std::string& indent = "") {
  std::vector<std::string> paths;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind with position 0 matches only at the start of the line. Lines with another indentation
    // are skipped, so the indent chooses which listing is read.
    if (line.rfind(indent + "/", 0) != 0) continue;
    const std::string path = line.substr(indent.size(), line.find('\t') - indent.size());
    // Cuts at the last slash or colon, so "/t/a.jpg" gives a.jpg and "/t/A.zip:p3.jpg" gives
    // p3.jpg.
    paths.push_back(path.substr(path.find_last_of("/:") + 1));
  }
  return paths;
}

void Tag(const std::string& file, const std::string& date, const std::string& mtime) {
  // touch has to come second, since exiftool rewrites the file and would leave the current time on
  // it.
  const std::string cmd = "exiftool -q -overwrite_original -DateTimeOriginal=" + Q(date) + " " + Q(file) +
                          " 2>/dev/null && touch -d " + Q(mtime) + " " + Q(file);
  // A failed ASSERT leaves only this helper; the calling test goes on and then fails on the order
  // as well.
  ASSERT_EQ(testtool::Shell(cmd.c_str()), 0) << cmd;
}

TEST(DateSortToolTest, FolderOfEveryContainerSortsByDateTaken) {
  for (const char* t : {"convert", "exiftool", "cwebp", "heif-enc"}) ASSERT_TRUE(testtool::RequireTool(t));
  const std::string dir = testenv::MakeTempDir("date-sort");
  // The source image is kept beside the folder, not in it, or it would be listed as a sixth entry.
  const std::string png = dir + "/../date-sort-src.png";
  ASSERT_EQ(testtool::Shell(("convert -size 64x64 gradient:red-blue " + Q(png)).c_str()), 0);
  ASSERT_EQ(testtool::Shell(("convert " + Q(png) + " " + Q(dir + "/a.jpg") + " && convert " + Q(png) + " " +
                             Q(dir + "/b.png") + " && cwebp -quiet " + Q(png) + " -o " + Q(dir + "/c.webp") +
                             " && convert " + Q(png) + " " + Q(dir + "/d.tif") + " && heif-enc " + Q(png) + " -o " +
                             Q(dir + "/e.heic") + " >/dev/null")
                                .c_str()),
            0);
  // Dates taken run against both the names and the modified times.
  Tag(dir + "/a.jpg", "2020:03:03 03:03:03", "2024-01-05");
  Tag(dir + "/b.png", "2020:01:01 01:01:01", "2024-01-04");
  Tag(dir + "/c.webp", "2020:05:05 05:05:05", "2024-01-03");
  Tag(dir + "/d.tif", "2020:02:02 02:02:02", "2024-01-02");
  Tag(dir + "/e.heic", "2020:04:04 04:04:04", "2024-01-01");
  std::ifstream pngFile(dir + "/b.png", std::ios::binary);
  const std::string pngBytes((std::istreambuf_iterator<char>(pngFile)), std::istreambuf_iterator<char>());
  ASSERT_NE(pngBytes.find("eXIf"), std::string::npos);  // the PNG's date is in an eXIf chunk
  const std::string out =
      testtool::Run("QT_QPA_PLATFORM=offscreen " + Q(testtool::Program("pellavo-listdump")) + " " + Q(dir) + " --sort 4");
  // Dates taken run from January to May as b, d, a, e, c. By name the order would be a to e, and
  // by modified time e, d, c, b, a or its reverse, so neither can pass for this one.
  EXPECT_EQ(Entries(out), (std::vector<std::string>{"b.png", "d.tif", "a.jpg", "e.heic", "c.webp"})) << out;
}

TEST(DateSortToolTest, ArchiveCollectorReadsTheEntriesDates) {
  for (const char* t : {"convert", "exiftool", "zip"}) ASSERT_TRUE(testtool::RequireTool(t));
  const std::string dir = testenv::MakeTempDir("date-arc");
  ASSERT_EQ(testtool::Shell(("convert -size 32x32 xc:blue " + Q(dir + "/base.jpg")).c_str()), 0);
  for (int i = 1; i <= 3; ++i) {
    const std::string p = dir + "/p" + std::to_string(i) + ".jpg";
    ASSERT_EQ(testtool::Shell(("cp " + Q(dir + "/base.jpg") + " " + Q(p)).c_str()), 0);
    // 4 - i turns the months round: p1 gets March, p2 February and p3 January, while the modified
    // times rise with the number.
    Tag(p, "2020:0" + std::to_string(4 - i) + ":01 00:00:00", "2024-01-0" + std::to_string(i));
  }
  // Entries are stored as p1, p2, p3, the opposite of the expected result, so keeping the
  // archive's own order fails the test.
  ASSERT_EQ(testtool::Shell(("cd " + Q(dir) + " && zip -q -X A.zip p1.jpg p2.jpg p3.jpg").c_str()), 0);
  const std::string data = dir + "/data";
  // The private data folder makes the program write its log under the test's directory, where it
  // is read below.
  const std::string out = testtool::Run("PELLAVO_PERFLOG=1 XDG_DATA_HOME=" + Q(data) + " QT_QPA_PLATFORM=offscreen " +
                                        Q(testtool::Program("pellavo-listdump")) + " " + Q(dir + "/A.zip") +
                                        " --resort 4");
  const std::size_t notice = out.find("# collector notice=1\n");
  ASSERT_NE(notice, std::string::npos) << out;
  // Only lines from the notice on are compared, so entries printed before it neither help nor
  // spoil the check.
  EXPECT_EQ(Entries(out.substr(notice), "  "), (std::vector<std::string>{"p3.jpg", "p2.jpg", "p1.jpg"})) << out;
  std::ifstream log(data + "/Pellavo/perf.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // All three entries must have given an EXIF date with no head failing. The space after the 0
  // makes sure the whole number is matched.
  EXPECT_NE(text.find("[sort] arc-datetaken collect n=3 exif=3 headfail=0 "), std::string::npos) << text;
}

}  // namespace
