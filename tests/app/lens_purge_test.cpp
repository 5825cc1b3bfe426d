// The real program and the visual search's leftover pages: its start deletes every page (the one
// a closing viewer left for the browser too), its exit only those written 180 s ago or more; no
// other file of the folder is touched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/app/viewer_process.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

void Plant(const std::string& path, time_t mtime) {
  testfiles::Write(path, "<html></html>");
  ASSERT_TRUE(testfiles::SetModified(path, mtime)) << path;
}

TEST(LensPagePurge, TheStartDeletesEveryPageAndTheExitOnlyTheOldOnes) {
  const std::string data = testenv::MakeTempDir("lens-data");
  const std::string folder = data + "/Pellavo/lens";
  std::filesystem::create_directories(folder);
  ::chmod((data + "/Pellavo").c_str(), 0700);
  ::chmod(folder.c_str(), 0700);
  const time_t now = std::time(nullptr);
  // Left by the last exit: young enough to have stayed then.
  Plant(folder + "/xqlens-00000000000000a1.html", now - 100);
  Plant(folder + "/notes.html", now - 900);
  Plant(folder + "/xqlens-00000000000000a2.txt", now - 900);

  testapp::ViewerProcess viewer = testapp::StartViewer({}, data);
  ASSERT_TRUE(viewer.WaitForLog("lens temp purge=", 20s)) << viewer.PerfLog();
  EXPECT_NE(viewer.PerfLog().find("[region] lens temp purge=1 grace=0s"), std::string::npos) << viewer.PerfLog();
  EXPECT_FALSE(std::filesystem::exists(folder + "/xqlens-00000000000000a1.html"));
  ASSERT_TRUE(viewer.WaitForLog("window shown (after first present)", 20s)) << viewer.PerfLog();

  // Pages of this run's searches: one just opened in the browser, one from minutes ago.
  Plant(folder + "/xqlens-00000000000000b1.html", now - 100);
  Plant(folder + "/xqlens-00000000000000b2.html", now - 200);
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);
  EXPECT_NE(viewer.PerfLog().find("[region] lens temp purge=1 grace=180s"), std::string::npos) << viewer.PerfLog();
  EXPECT_TRUE(std::filesystem::exists(folder + "/xqlens-00000000000000b1.html")) << "left for the browser";
  EXPECT_FALSE(std::filesystem::exists(folder + "/xqlens-00000000000000b2.html"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/notes.html"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/xqlens-00000000000000a2.txt"));
}

}  // namespace
