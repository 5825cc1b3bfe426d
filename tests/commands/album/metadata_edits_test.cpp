// Date and GPS edits: which files qualify and how the dialogs are primed.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <string>

#include "tests/commands/album/album_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/metadata_edits.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;

using namespace albumtest;

namespace {

// Runs the date and GPS edit commands as far as their dialogs, and checks the parser that turns
// EXIF date text into a SYSTEMTIME. The dialog procedures are recording doubles: at WM_INITDIALOG
// they note an id, 211 for the date and 212 for GPS, and keep a copy of the parameters they were
// given. The tests therefore read the priming from Recorded() once the command has returned. A
// refused file shows itself by its toast and an empty dialogIds.
class MetadataEdits : public AlbumWindow {};

// Text without a time part is incomplete and fails. The year 1600 fails while 9999 passes, so the
// accepted years begin somewhere above 1600.
TEST(ExifDates, OnlyACompleteDateInRangePrimesTheDialog) {
  const struct {
    const wchar_t* text;
    bool ok;
  } cases[] = {{L"2024:05:06 07:08:09", true},  {L"0000:00:00 00:00:00", false}, {L"2024:13:01 00:00:00", false},
               {L"2024:05:06", false},          {L"1600:01:01 00:00:00", false}, {L"2024:02:31 23:59:60", false},
               {L"9999:12:31 23:59:59", true}};
  for (const auto& c : cases) {
    SYSTEMTIME t{};
    EXPECT_EQ(commands::ParseExifDateTime(c.text, t), c.ok) << plat::WideToUtf8(c.text);
  }
  SYSTEMTIME t{};
  ASSERT_TRUE(commands::ParseExifDateTime(L"2024:05:06 07:08:09", t));
  EXPECT_EQ(t.wYear, 2024);
  EXPECT_EQ(t.wMonth, 5);
  EXPECT_EQ(t.wDay, 6);
  EXPECT_EQ(t.wHour, 7);
  EXPECT_EQ(t.wSecond, 9);
}

TEST_F(MetadataEdits, AnUncachedFilePrimesTheDateWithItsLocalModificationTime) {
  const std::string dir = cmdtest::MakeFolder("edit-date", 1);
  const std::string file = dir + "/img01.jpg";
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so the month 2 here is March and must come back as
  // wMonth 3.
  when.tm_year = 2019 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 15;
  when.tm_min = 9;
  when.tm_sec = 26;
  // With -1 mktime itself works out whether daylight saving applies on that day, so hour 15 stays
  // 15 in the local zone.
  when.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&when);
  const utimbuf times{stamp, stamp};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  OpenAndSettle(dir, 1);
  commands::ExecuteCommand(*ctx, cmdid::kEditDate);
  ASSERT_EQ(Recorded().dialogIds, std::vector<int>{211});
  const SYSTEMTIME& t = Recorded().dateDialog.initial;
  EXPECT_EQ(t.wYear, 2019);
  EXPECT_EQ(t.wMonth, 3);
  EXPECT_EQ(t.wDay, 14);
  EXPECT_EQ(t.wHour, 15);
  EXPECT_EQ(t.wMinute, 9);
  EXPECT_EQ(t.wSecond, 26);
  EXPECT_TRUE(Recorded().dateDialog.setFileTime);
  EXPECT_FALSE(Recorded().dateDialog.accepted);
}

TEST_F(MetadataEdits, UneditableFilesAreRefusedWithoutADialog) {
  const std::string dir = cmdtest::MakeFolder("edit-refused", 1);
  Write(dir + "/raw.cr2", "raw");
  // No list entry is current, so the document path alone names the target.
  ctx->nav.currentIndex = -1;
  ctx->nav.docPath = W(dir + "/raw.cr2");
  commands::EditDateTaken(*ctx);
  EXPECT_EQ(Toast(), Lang("Cmd.EditMetaUnsupported"));
  commands::EditGps(*ctx);
  EXPECT_EQ(Toast(), Lang("Cmd.EditMetaUnsupported"));
  EXPECT_TRUE(Recorded().dialogIds.empty());
}

TEST_F(MetadataEdits, TheGpsDialogNamesTheFileAndHasNoRemoveWithoutGpsData) {
  const std::string dir = cmdtest::MakeFolder("edit-gps", 1);
  OpenAndSettle(dir, 1);
  commands::ExecuteCommand(*ctx, cmdid::kEditGps);
  ASSERT_EQ(Recorded().dialogIds, std::vector<int>{212});
  EXPECT_EQ(Recorded().gpsDialog.fileName, L"img01.jpg");
  EXPECT_FALSE(Recorded().gpsDialog.removeEnabled);
  EXPECT_FALSE(Recorded().gpsDialog.hasPosition);
}

}  // namespace
