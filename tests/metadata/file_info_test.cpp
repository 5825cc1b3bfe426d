// The file rows: names of plain paths and archive entries, size texts, format names, and the
// modification time in the zone's rule for its date.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/text/text.h"
#include "tests/metadata/meta_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/metadata_parse.h"

using metadata::ExifInfo;

namespace {

using metafix::W;

// Sets the length with ftruncate rather than by writing, so the 3500000-byte case needs no data;
// the contents read as zeros. O_TRUNC discards what an earlier case left under the same name.
std::string MakeFile(const std::string& dir, const std::string& name, off_t size) {
  const std::string path = dir + "/" + name;
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

struct FileCase {
  const char* what;
  std::string path;  // below the case folder unless it starts with '/'
  off_t size;        // -1: not created
  // Size passed in by the caller; it counts only when no file size can be read, so sized.bmp shows
  // 2048 bytes and not 999999.
  std::uint64_t hint;
  // A sizeText of "keep" means the value set before the call must survive, which happens when the
  // size is zero or unknown.
  std::wstring name, sizeText, format;
  bool dated;
};

TEST(FileInfoTest, NamesSizesAndFormats) {
  const std::string dir = testenv::MakeTempDir("fileinfo");
  // The container exists, yet rows for entries inside it expect the hint as size and no date: the
  // archive's own 10 bytes and time must not stand in for the entry's.
  MakeFile(dir, "book.cbz", 10);
  // Sizes divide by 1024 and keep two decimals: 500 / 1024 gives 0.49 KB, and 3500000 / 1048576
  // gives 3.34 MB.
  const FileCase cases[] = {
      {"camera JPEG", "IMG_0001.JPG", 3500000, 0, L"IMG_0001.JPG", L"3.34 MB", L"JPEG", true},
      {"small file", "small.png", 500, 0, L"small.png", L"0.49 KB", L"PNG", true},
      {"empty file leaves the size", "empty.gif", 0, 0, L"empty.gif", L"keep", L"GIF", true},
      {"the file's size wins over the hint", "sized.bmp", 2048, 999999, L"sized.bmp", L"2.00 KB", L"BMP", true},
      {"archive entry", "book.cbz::pages/001.webp", -1, 123000, L"001.webp", L"120.12 KB", L"WebP", false},
      {"archive entry with a backslash", "book.cbz::pages\\002.HEIC", -1, 2 * 1048576, L"002.HEIC", L"2.00 MB", L"HEIF", false},
      {"backslash in a Linux file name", "x\\y.jpg", 100, 0, L"x\\y.jpg", L"0.10 KB", L"JPEG", true},
      {"double extension", "photo.jpeg.backup", 10, 0, L"photo.jpeg.backup", L"0.01 KB", L"BACKUP", true},
      {"trailing dot", "name.", 10, 0, L"name.", L"0.01 KB", L"", true},
      {"no dot", "README", 10, 0, L"README", L"0.01 KB", L"", true},
      {"RAW", "shot.CR3", 10, 0, L"shot.CR3", L"0.01 KB", L"RAW", true},
      {"missing file takes the hint", "gone.exr", -1, 1536, L"gone.exr", L"1.50 KB", L"OpenEXR", false},
      {"missing entry of a missing archive", "none.zip::a/b.jxl", -1, 0, L"b.jxl", L"keep", L"JPEG-XL", false},
  };
  for (const FileCase& c : cases) {
    if (c.size >= 0) MakeFile(dir, c.path, c.size);
    ExifInfo info;
    // Markers set beforehand show which fields the call writes. The format must be replaced even
    // when the name has no extension, while the dimensions must stay.
    info.fileSize = L"keep";
    info.modifiedDate = L"keep";
    info.formatName = L"stale";
    info.dimensions = L"10 x 10";
    metadata::FillFileInfo(W(dir + "/" + c.path), c.hint, info);
    EXPECT_EQ(info.fileName, c.name) << c.what;
    EXPECT_EQ(info.fileSize, c.sizeText) << c.what;
    EXPECT_EQ(info.formatName, c.format) << c.what;
    EXPECT_EQ(info.modifiedDate != L"keep", c.dated) << c.what;
    EXPECT_EQ(info.dimensions, L"10 x 10") << c.what;
  }
}

TEST(FileInfoTest, AFifoIsStatedNotOpened) {
  const std::string path = testenv::MakeTempDir("fifo") + "/pipe.jpg";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  ExifInfo info;
  metadata::FillFileInfo(W(path), 0, info);  // would block forever on an open
  EXPECT_EQ(info.fileName, L"pipe.jpg");
  EXPECT_TRUE(info.fileSize.empty());
  EXPECT_EQ(info.formatName, L"JPEG");
}

TEST(FileInfoTest, ModificationTimesFollowTheZonesRuleForTheirDate) {
  // Without the zone's data, the C library and date would both fall back to UTC and agree, so the
  // test would pass without trying summer time.
  struct stat zone {};
  ASSERT_EQ(::stat("/usr/share/zoneinfo/Europe/Berlin", &zone), 0) << "install the Debian package tzdata";
  const std::string dir = testenv::MakeTempDir("mtime");
  const char* oldTz = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // Berlin is two hours ahead of UTC at the first time and one at the second, so one fixed offset
  // for both would fail.
  for (const time_t t : {time_t(1720000000), time_t(1705000000)}) {  // July 2024 (CEST), January 2024 (CET)
    const std::string path = MakeFile(dir, "t" + std::to_string(t) + ".png", 1);
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ExifInfo info;
    metadata::FillFileInfo(W(path), 0, info);
    std::string expected = testtool::Run("TZ=Europe/Berlin date -d @" + std::to_string(t) + " '+%F %T'");
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(metafix::Narrow(info.modifiedDate), expected) << t;
  }
  // A TZ that was unset is removed again, since an empty value differs from none.
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
