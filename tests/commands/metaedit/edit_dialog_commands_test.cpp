// "Edit date…" and "Edit GPS position…" on the shown file: the date dialog proposes the file's
// last-write time for a JPEG without EXIF and OK writes it into the three date tags, keeping
// the last-write time; the location dialog shows the file's position, and a new latitude
// typed into it is written with the longitude kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/meta_edit.h"

using foundation::Lang;

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t Count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

class EditDialogCommands : public testwin::HookedViewerWindowTest {
 protected:
  void TearDown() override {
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    testwin::HookedViewerWindowTest::TearDown();
  }
  std::wstring Toast() const { return ctx->notification.toastText; }
};

TEST_F(EditDialogCommands, DateOfAJpegWithoutExifIsItsLastWriteTime) {
  const std::string dir = testwin::MakeJpegFolder("editdate", 2);
  const std::string file = dir + "/img02.jpg";
  ASSERT_EQ(Count(Read(file), "Exif"), 0u);
  std::tm when{};
  when.tm_year = 2019 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 14;
  when.tm_hour = 15;
  when.tm_min = 9;
  when.tm_sec = 26;
  when.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&when);
  const timeval times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimes(file.c_str(), times), 0);
  OpenAndSettle(dir, 2);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok", 1);
  LogCapture log;
  commands::ExecuteCommand(*ctx, cmdid::kEditDate);
  const std::string bytes = Read(file);
  EXPECT_EQ(Count(bytes, "2019:03:14 15:09:26"), 3u);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, stamp);
  EXPECT_TRUE(log.Has("setdate ok (ok) " + file)) << log.Text();
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.EditDateDone")));
}

TEST_F(EditDialogCommands, TypedLatitudeIsWrittenAndTheLongitudeKept) {
  const std::string dir = testwin::MakeJpegFolder("editgps", 2);
  const std::string file = dir + "/img01.jpg";
  ASSERT_EQ(metadata::SetGps(plat::Utf8ToWide(file), 37.5665, 126.978).code, 0);
  OpenAndSettle(dir, 1);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok:-33.8688", 1);
  commands::ExecuteCommand(*ctx, cmdid::kEditGps);
  const metadata::GpsState state = metadata::ReadGpsState(plat::Utf8ToWide(file));
  ASSERT_TRUE(state.hasPosition);
  EXPECT_NEAR(state.latitude, -33.8688, 1e-6);
  EXPECT_NEAR(state.longitude, 126.978, 1e-6);
  EXPECT_EQ(Toast(), std::wstring(Lang("Cmd.EditGpsDone")));

  // Cancel leaves the file as it is.
  const std::string before = Read(file);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
  commands::ExecuteCommand(*ctx, cmdid::kEditGps);
  EXPECT_EQ(Read(file), before);
}

}  // namespace
