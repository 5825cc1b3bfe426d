// "Pellavo /testmsg CLASS N [WPARAM [LPARAM]]": the test driver's message reaches the running
// program's main window and its browser frame, with the test hooks on both sides.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/viewer_process.h"
#include "tests/support/test_env.h"

namespace {

using namespace std::chrono_literals;

// A 1 x 1 red PNG.
constexpr char kPng[] =
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08"
    "\x02\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x0C\x49\x44\x41\x54\x78\xDA\x63\xF8\xCF\xC0\x00\x00\x03"
    "\x01\x01\x00\xF7\x03\x41\x43\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82";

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
  // WPARAM and LPARAM left off are 0.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22"}, true), 0);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0"}, true), 0);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "9", "0", "0"}, true), 1);
  // Without the hooks, or with malformed arguments, the sender refuses at once.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0", "0"}, false), 2);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "x"}, true), 2);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0", "1z"}, true), 2);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser"}, true), 2);
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "0", "0", "0"}, true), 2);
  // G again closes it.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoStd", "25", "71", "0"}, true), 0);
  EXPECT_TRUE(viewer.WaitForLog("[browser] close", 10s)) << viewer.PerfLog();
  viewer.Terminate(SIGTERM);
  viewer.Wait(10s);
}

// The browser over a folder whose listing is held by the stall hook: it opens, the arrow key
// still moves its selection and asks the viewer to show the file, and the held listing waits
// on the worker, never on the window's thread.
TEST(TestMessageSender, TheBrowserAnswersWhileItsFolderListingIsHeld) {
  const std::string pics = testenv::MakeTempDir("testmsg-stall");
  for (const char* name : {"c0.png", "c1.png", "c2.png"})
    std::ofstream(pics + "/" + name, std::ios::binary).write(kPng, sizeof kPng - 1);
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_STALL_PATH", (pics + "|4000").c_str(), 1);
  testapp::ViewerProcess viewer = testapp::StartViewer({pics + "/c0.png"}, testenv::MakeTempDir("testmsg-stall-data"));
  unsetenv("PELLAVO_TEST_STALL_PATH");
  unsetenv("PELLAVO_TEST_HOOKS");
  ASSERT_TRUE(viewer.WaitForLog("[ui] shown idx=0", 20s)) << viewer.PerfLog();
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoStd", "25", "71", "0"}, true), 0);
  ASSERT_TRUE(viewer.WaitForLog("[browser] open sel=0 count=3", 10s)) << viewer.PerfLog();
  ASSERT_TRUE(viewer.WaitForLog("test stall path=" + pics + " thread=worker", 10s)) << viewer.PerfLog();
  // Right, as the frame's automation injects it.
  EXPECT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoBrowser", "22", "6", "39"}, true), 0);
  EXPECT_TRUE(viewer.WaitForLog("[browser] show-request idx=1", 10s)) << viewer.PerfLog();
  EXPECT_TRUE(viewer.WaitForLog("[ui] shown idx=1", 10s)) << viewer.PerfLog();
  EXPECT_EQ(viewer.PerfLog().find("thread=ui"), std::string::npos) << viewer.PerfLog();
  viewer.Terminate(SIGTERM);
  viewer.Wait(10s);
}

}  // namespace
