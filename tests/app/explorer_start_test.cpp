// The real program started in explorer mode: the viewer attached to its frame before the
// graphics start, the frame shown and reachable from another process, its saved place taken
// back on the next start and pulled onto the screen when it lies off it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "tests/app/viewer_process.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class ExplorerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(regsettings::WriteDword(L"UiMode", 1));
    for (const wchar_t* name : {L"WindowX", L"WindowY", L"WindowW", L"WindowH", L"WindowMaximized"})
      testapp::SetExplorerValue(name, std::nullopt);
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
  }
  void TearDown() override {
    unsetenv("PELLAVO_TEST_HOOKS");
    regsettings::WriteDword(L"UiMode", 0);
  }
};

TEST_F(ExplorerStart, TheFirstStartShowsTheFrameThatHoldsTheViewer) {
  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("explorer-first"));
  ASSERT_TRUE(viewer.WaitForLog("uimode explorer (attached before gfx.Init) via=", 20s)) << viewer.PerfLog();
  ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 20s)) << viewer.PerfLog();
  EXPECT_NE(viewer.PerfLog().find("frame created"), std::string::npos);
  EXPECT_EQ(viewer.PerfLog().find("frame placement restored"), std::string::npos);
  // The viewer is the frame's child: only the frame answers for it, and its capture works
  // through the frame.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoStd", "2", "0", "0"}, true), 1);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoFrame", "2", "0", "0"}, true), 0);
  const std::string png = viewer.dataHome + "/Pellavo/frame.png";
  for (int i = 0; i < 100 && !FileExists(png); ++i) usleep(50 * 1000);
  EXPECT_TRUE(FileExists(png));
  // A second start hands its path over to the framed viewer through the frame.
  ASSERT_TRUE(regsettings::WriteDword(L"SingleInstance", 1));
  const std::string path = testenv::MakeTempDir("explorer-paths") + "/b.jpg";
  testapp::ViewerProcess second = testapp::StartViewer({path}, testenv::MakeTempDir("explorer-second"));
  EXPECT_EQ(second.Wait(20s), 0);
  EXPECT_TRUE(viewer.WaitForLog("[shell] forwarded-open " + path, 10s)) << viewer.PerfLog();
  regsettings::WriteDword(L"SingleInstance", 0);
  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(20s), 0);
}

TEST_F(ExplorerStart, TheNextStartTakesTheSavedPlaceOrPullsItOnScreen) {
  const struct {
    DWORD x, w;
    const char* line;
  } cases[] = {{120, 600, "frame placement restored (120,80 600x400) max=0"},
               {5000, 600, "frame restore pulled (5000,80 600x400)->("},
               {120, 399, nullptr}};
  for (const auto& c : cases) {
    testapp::SetExplorerValue(L"WindowX", c.x);
    testapp::SetExplorerValue(L"WindowY", 80);
    testapp::SetExplorerValue(L"WindowW", c.w);
    testapp::SetExplorerValue(L"WindowH", 400);
    testapp::SetExplorerValue(L"WindowMaximized", 0);
    testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("explorer-next"));
    ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 20s)) << viewer.PerfLog();
    const std::string log = viewer.PerfLog();
    if (c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      EXPECT_NE(log.find("frame placement restored ("), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("frame placement restored"), std::string::npos) << log;
    }
    viewer.Terminate(SIGTERM);
    EXPECT_EQ(viewer.Wait(20s), 0);
  }
}

}  // namespace
