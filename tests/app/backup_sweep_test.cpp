// The real program's start-up sweep of the metadata-edit backups: own files older than 24
// hours go; younger and future-dated ones, foreign names and folders stay.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/viewer_process.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

// The time is set after the write, which would otherwise make the file new again.
void Plant(const std::string& path, time_t mtime) {
  testfiles::Write(path, "backup");
  testfiles::SetModified(path, mtime);
}

TEST(BackupStartupSweep, RemovesOnlyExpiredOwnFiles) {
  const std::string data = testenv::MakeTempDir("data");
  const std::string folder = data + "/Pellavo/MetaBackup";
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  const time_t now = std::time(nullptr);
  // The names of our form all carry the same date, yet their fates differ: age comes from the
  // modification time. 25 hours is just past the limit, and the foreign name has one digit too few
  // in its date.
  const struct {
    const char* name;
    time_t mtime;
    bool stays;
  } kCases[] = {
      {"20250101-010203_expired.jpg", now - 25 * 3600, false},
      {"20250101-010203_expired.jpg.xqinfo", now - 25 * 3600, false},
      {"20250101-010203_young.jpg", now - 3600, true},
      {"20250101-010203_future.jpg", now + 48 * 3600, true},
      {"2025010-010203_foreign.jpg", now - 72 * 3600, true},
      {"holiday.jpg", now - 72 * 3600, true},
  };
  for (const auto& c : kCases) Plant(folder + "/" + c.name, c.mtime);
  std::filesystem::create_directories(folder + "/20250101-010203_folder");

  testapp::ViewerProcess viewer = testapp::StartViewer({}, data);
  // Ending the program before this line appears could cut the sweep short.
  ASSERT_TRUE(viewer.WaitForLog("backup judge scan=sweep ", 20s)) << viewer.PerfLog();
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);
  // The four of ours are the two expired files, the young one and the future one; the foreign
  // names and the folder are not counted, although the folder's name has the right form.
  EXPECT_NE(viewer.PerfLog().find("[editmeta] backup judge scan=sweep seen=9 ours=4 expired=2 removed=2"),
            std::string::npos)
      << viewer.PerfLog();
  // Looked at after the program has ended, so nothing can still be removing files.
  for (const auto& c : kCases) EXPECT_EQ(std::filesystem::exists(folder + "/" + c.name), c.stays) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/20250101-010203_folder"));
}

}  // namespace
