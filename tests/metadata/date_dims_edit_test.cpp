// The date and dimension edits over files: where each date tag goes, the new block of a file
// without EXIF, sub-second tags zeroed at their size, the last-write time, the refusals with
// their words (the file untouched), and size tags kept SHORT or widened to LONG; read back by
// the edit loader and by exiftool and exiv2.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/text/text.h"
#include "tests/metadata/edit/metaedit_fixtures.h"
#include "tests/metadata/side_fixtures.h"
#include "tests/metadata/tiff_builder.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/meta_edit.h"
#include "viewer/metadata/pipeline/edit_pipeline.h"

namespace {

using namespace sidefix;

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }

// An empty block stands for a file without EXIF, so the tables below can write {} for that case.
std::string JpegAround(const std::vector<std::uint8_t>& block) {
  const editfix::Bytes jpeg = editfix::Jpeg(block.empty() ? nullptr : &block);
  return std::string(jpeg.begin(), jpeg.end());
}

// The tag's value as the edit loader reads it back: the text without its NUL, or the number.
std::string Value(const metadata::EditSource& src, const metadata::IfdRecord& ifd, std::uint16_t tag) {
  // An absent tag reads as "-", and numbers carry their type as a letter: a SHORT of 640 is
  // "S640", a LONG "L640". A plain number would hide whether an edit widened the tag.
  const metadata::IfdEntry* e = metadata::FindEntry(ifd, tag);
  if (!e) return "-";
  // Value positions count from the start of the TIFF block, not of the file, so the block's offset
  // is added.
  const std::uint8_t* v = src.bytes.data() + src.location.tiffOffset + e->valuePos;
  // Going through c_str() cuts the text at its first NUL: the four stored bytes of "000" read back
  // as three characters.
  if (e->type == metadata::kAscii) return std::string(v, v + e->valueLength).c_str();
  // Whatever is neither ASCII nor SHORT is read as four bytes, so the helper suits only the text,
  // SHORT and LONG tags used here. The top byte is cast first because a shift by 24 could
  // otherwise reach the sign bit of an int.
  const bool le = src.tiff.littleEndian;
  std::uint32_t n = 0;
  if (e->type == metadata::kShort)
    n = le ? v[0] | v[1] << 8 : v[0] << 8 | v[1];
  else n = le ? v[0] | v[1] << 8 | v[2] << 16 | static_cast<std::uint32_t>(v[3]) << 24
              : static_cast<std::uint32_t>(v[0]) << 24 | v[1] << 16 | v[2] << 8 | v[3];
  return (e->type == metadata::kShort ? "S" : "L") + std::to_string(n);
}

class DateDimsEditTest : public ::testing::Test {
 protected:
  // The backup switch is global, not part of the fixture. TearDown turns it on again, or later
  // tests in the same process would run with backups off.
  void SetUp() override {
    dir_ = testenv::MakeTempDir("datedims");
    file_ = dir_ + "/photo.jpg";
    metadata::BackupEnabled().store(false);
  }
  void TearDown() override { metadata::BackupEnabled().store(true); }
  // Uses EXPECT because ASSERT does not compile in a function that returns a value. After a failed
  // load the caller still goes on, with whatever `src` then holds.
  metadata::EditSource Load() {
    metadata::EditSource src;
    const char* why = "";
    EXPECT_EQ(metadata::LoadForEdit(W(file_), src, &why), 0) << why;
    return src;
  }
  // Three -s options make exiftool print bare values, one per line. Its error output is merged in,
  // so a warning about the edited file also breaks the comparison.
  std::string Exiftool(const std::string& args) {
    int status = 0;
    return testtool::Run("exiftool -s -s -s " + args + " '" + file_ + "' 2>&1", &status);
  }
  std::string dir_, file_;
};

TEST_F(DateDimsEditTest, EachDateGoesWhereTheFileKeepsIt) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  ASSERT_TRUE(testtool::RequireTool("exiv2"));
  const metadata::DateTimeFields when{2019, 3, 14, 15, 9, 26};
  const std::string text = "2019:03:14 15:09:26";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    std::string ifd0Date, exifOriginal, exifDigitized, subSec;  // after the edit; "-" absent
  };
  metafix::TiffBuilder onlyIfd0(true);
  onlyIfd0.Ascii(metafix::kIfd0, 0x0132, "2001:01:01 01:01:01");
  onlyIfd0.Ascii(metafix::kExifIfd, 0x829A, "x");  // an Exif IFD without dates
  // This block has neither DateTime nor DateTimeDigitized, yet its row expects all three dates, so
  // the edit has to add the two that are absent. The sub-second "123" becomes "000", which takes
  // the same four bytes with its NUL.
  metafix::TiffBuilder subSec(false);
  subSec.Ascii(metafix::kExifIfd, 0x9003, "2001:01:01 01:01:01");
  subSec.Ascii(metafix::kExifIfd, 0x9290, "123");
  const Case kCases[] = {
      {"DateTime only in IFD0", onlyIfd0.Build(), text, text, text, "-"},
      {"no EXIF: a new block of three tags", {}, text, text, text, "-"},
      {"big-endian with a sub-second time", subSec.Build(), text, text, text, "000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file_, JpegAround(c.block));
    // The last argument asks for the file's modified time to be set as well, which the end of the
    // loop checks.
    const metadata::EditResult r = metadata::SetDateTaken(W(file_), when, true);
    ASSERT_EQ(r.code, 0) << r.detail;
    EXPECT_STREQ(r.detail, "ok");
    const metadata::EditSource src = Load();
    ASSERT_TRUE(src.tiff.ok);
    EXPECT_EQ(Value(src, src.tiff.ifd0, 0x0132), c.ifd0Date);
    EXPECT_EQ(Value(src, src.tiff.exif, 0x9003), c.exifOriginal);
    EXPECT_EQ(Value(src, src.tiff.exif, 0x9004), c.exifDigitized);
    EXPECT_EQ(Value(src, src.tiff.exif, 0x9290), c.subSec);
    if (c.block.empty()) {
      EXPECT_TRUE(src.tiff.littleEndian);
      EXPECT_EQ(src.tiff.ifd0.entries.size() + src.tiff.exif.entries.size(), 4u);  // three dates and the pointer
    }
    // In exiftool's names CreateDate is the DateTimeDigitized tag and ModifyDate is DateTime in
    // IFD0, so this covers the same three tags as the loader checks above.
    EXPECT_EQ(Exiftool("-DateTimeOriginal -CreateDate -ModifyDate"), text + "\n" + text + "\n" + text + "\n");
    int status = 0;
    EXPECT_EQ(testtool::Run("exiv2 -K Exif.Photo.DateTimeOriginal -Pv '" + file_ + "'", &status), text + "\n");
    // The date has no time zone and is taken as local time, so the modified time is compared after
    // conversion to local fields. Years count from 1900 and months from 0: 119 and 2 are March
    // 2019.
    struct tm local {};
    const time_t mtime = StatOf(file_).st_mtime;
    localtime_r(&mtime, &local);
    EXPECT_EQ(local.tm_year, 119);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 14);
    EXPECT_EQ(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 15 * 3600 + 9 * 60 + 26);
  }
}

TEST_F(DateDimsEditTest, RefusalsAreLoggedAndLeaveTheFile) {
  metafix::TiffBuilder corrupt(true);
  corrupt.Longs(metafix::kIfd0, 0x8769, {0x7FFF0});  // the Exif pointer far past the block
  const std::string plain = JpegAround(editfix::DateBlock());
  // Code 3 marks a refusal and code 1 an edit with nothing to change. The "already set" row
  // depends on DateBlock() holding exactly 2020-01-02 03:04:05; if that fixture changes, the row
  // must follow.
  const struct {
    const char* name;
    std::string file;
    metadata::DateTimeFields when;
    bool fileTime;
    int code;
    const char* word;
  } kCases[] = {
      {"month 13", plain, {2019, 13, 1, 0, 0, 0}, false, 3, "bad-datetime"},
      {"year 1600", plain, {1600, 1, 1, 0, 0, 0}, false, 3, "bad-datetime"},
      {"second 60", plain, {2019, 1, 1, 0, 0, 60}, false, 3, "bad-datetime"},
      {"31 February as a file time", plain, {2019, 2, 31, 0, 0, 0}, true, 3, "bad-datetime"},
      {"the dates already set", plain, {2020, 1, 2, 3, 4, 5}, false, 1, "no-change"},
      {"an unreadable Exif IFD", JpegAround(corrupt.Build()), {2019, 1, 1, 0, 0, 0}, false, 3, "exif-ifd-corrupt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file_, c.file);
    // A known modified time reveals a rewrite even if the bytes come out the same.
    SetMtime(file_, 1425427200);
    LogCapture log;
    const metadata::EditResult r = metadata::SetDateTaken(W(file_), c.when, c.fileTime);
    EXPECT_EQ(r.code, c.code);
    EXPECT_STREQ(r.detail, c.word);
    EXPECT_EQ(ReadBytes(file_), c.file);
    EXPECT_EQ(StatOf(file_).st_mtime, 1425427200);
    EXPECT_TRUE(log.Has(std::string("[editmeta] setdate ") + metadata::CodeWord(c.code) + " (" + c.word + ") " + file_))
        << log.Text();
  }
  // Without a file time the day is not held against the month.
  WriteBytes(file_, plain);
  // The same 31 February is refused in the table only because that row also asks for a file time,
  // which needs a real calendar day.
  EXPECT_EQ(metadata::SetDateTaken(W(file_), {2019, 2, 31, 0, 0, 0}, false).code, 0);
}

TEST_F(DateDimsEditTest, SizeTagsKeepTheirTypeOrWidenAndNoneIsAdded) {
  ASSERT_TRUE(testtool::RequireTool("exiftool"));
  // The last three columns are what the tags read as after the call, so refused edits list the old
  // values. Each tag widens on its own: 70000 does not fit in 16 bits and turns the width tags
  // into LONG, while a height of 480 stays SHORT.
  const struct {
    const char* name;
    bool shortTags;
    bool sizeTags;
    bool exif;
    int width, height;
    int code;
    const char* word;
    std::string pixelX, imageWidth, imageLength;
  } kCases[] = {
      {"SHORT stays SHORT", true, true, true, 640, 480, 0, "ok", "S640", "S640", "S480"},
      {"SHORT widens to LONG past 65535", true, true, true, 70000, 480, 0, "ok", "L70000", "L70000", "S480"},
      {"LONG stays LONG", false, true, true, 12, 34, 0, "ok", "L12", "L12", "L34"},
      {"no size tags", true, false, true, 12, 34, 1, "no-dim-tags", "-", "-", "-"},
      {"no EXIF", true, false, false, 12, 34, 1, "no-exif", "", "", ""},
      {"a zero width", true, true, true, 0, 34, 3, "bad-dims", "S100", "S100", "S80"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    metafix::TiffBuilder b(true);
    // The date gives the block an Exif IFD even in the row without size tags. Its text is read
    // again at the end, because an edit that changes entries or moves values could damage a
    // neighbour.
    b.Ascii(metafix::kExifIfd, 0x9003, "2001:01:01 01:01:01");
    if (c.sizeTags) {
      if (c.shortTags) {
        b.Shorts(metafix::kIfd0, 0x0100, {100});
        b.Shorts(metafix::kIfd0, 0x0101, {80});
        b.Shorts(metafix::kExifIfd, 0xA002, {100});
      } else {
        b.Longs(metafix::kIfd0, 0x0100, {100});
        b.Longs(metafix::kIfd0, 0x0101, {80});
        b.Longs(metafix::kExifIfd, 0xA002, {100});
      }
    }
    const std::string before = JpegAround(c.exif ? b.Build() : std::vector<std::uint8_t>{});
    WriteBytes(file_, before);
    const metadata::EditResult r = metadata::SetDimensions(W(file_), c.width, c.height);
    EXPECT_EQ(r.code, c.code);
    EXPECT_STREQ(r.detail, c.word);
    if (c.code != 0) {
      EXPECT_EQ(ReadBytes(file_), before);
    }
    // Without EXIF there are no tags to read back, so the empty strings in that row are never
    // compared.
    if (!c.exif) continue;
    const metadata::EditSource src = Load();
    EXPECT_EQ(Value(src, src.tiff.exif, 0xA002), c.pixelX);
    EXPECT_EQ(Value(src, src.tiff.exif, 0xA003), "-");  // never added
    EXPECT_EQ(Value(src, src.tiff.ifd0, 0x0100), c.imageWidth);
    EXPECT_EQ(Value(src, src.tiff.ifd0, 0x0101), c.imageLength);
    EXPECT_EQ(Value(src, src.tiff.exif, 0x9003), "2001:01:01 01:01:01");
    if (c.code == 0) {
      EXPECT_EQ(Exiftool("-ExifImageWidth"), std::to_string(c.width) + "\n");
    }
  }
}

TEST(LocalFileTime, DaysPastTheMonthEndAreRefused) {
  std::int64_t ft = 0;
  // 2020 is a leap year and 2019 is not, so the same 29 February passes once and fails once.
  EXPECT_TRUE(metadata::LocalFileTime({2020, 2, 29, 12, 0, 0}, ft));
  EXPECT_FALSE(metadata::LocalFileTime({2019, 2, 29, 12, 0, 0}, ft));
  EXPECT_FALSE(metadata::LocalFileTime({2019, 4, 31, 12, 0, 0}, ft));
  ASSERT_TRUE(metadata::LocalFileTime({2019, 3, 14, 15, 9, 26}, ft));
  struct tm tm {};
  tm.tm_year = 119;
  tm.tm_mon = 2;
  tm.tm_mday = 14;
  tm.tm_hour = 15;
  tm.tm_min = 9;
  tm.tm_sec = 26;
  // -1 lets mktime decide whether daylight saving applies on that day; a fixed 0 could be an hour
  // off in some time zones.
  tm.tm_isdst = -1;
  // A file time counts 100 ns ticks from 1601. 11644473600 is the number of seconds from there to
  // 1970, and each second has 10,000,000 ticks.
  EXPECT_EQ(ft, (static_cast<std::int64_t>(std::mktime(&tm)) + 11644473600LL) * 10000000LL);
}

}  // namespace
