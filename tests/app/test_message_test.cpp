// "Pellavo /testmsg CLASS N WPARAM LPARAM": the test driver's message reaches the running
// program's main window and its browser frame, with the test hooks on both sides.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/viewer_process.h"
#include "tests/support/test_env.h"

namespace {

using namespace std::chrono_literals;

TEST(TestMessageSender, ReachesTheMainWindowAndTheBrowserFrame) {
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("testmsg"));
  unsetenv("PELLAVO_TEST_HOOKS");
  ASSERT_TRUE(viewer.WaitForLog("window shown (after first present)", 20s)) << viewer.PerfLog();

  // No browser window is open: nothing of that class answers.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0", "0"}, true), 1);
  // G ("mode.browser") injected into the main window opens the browser.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoStd", "25", "71", "0"}, true), 0);
  ASSERT_TRUE(viewer.WaitForLog("[browser] open sel=", 10s)) << viewer.PerfLog();
  // The frame takes WM_APP+22 and refuses any other message.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0", "0"}, true), 0);
  EXPECT_TRUE(viewer.WaitForLog("[browser] filter-focus 1", 10s)) << viewer.PerfLog();
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "9", "0", "0"}, true), 1);
  // Without the hooks, or with malformed arguments, the sender refuses at once.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0", "0"}, false), 2);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "x"}, true), 2);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0", "1z"}, true), 2);
  // G again closes it.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoStd", "25", "71", "0"}, true), 0);
  EXPECT_TRUE(viewer.WaitForLog("[browser] close", 10s)) << viewer.PerfLog();
  viewer.Terminate(SIGTERM);
  viewer.Wait(10s);
}

}  // namespace
