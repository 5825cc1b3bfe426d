// The real program with the real editor: Ctrl+E in a headless Pellavo starts the PellavoEditor
// beside it on the shown picture; the editor's window opens and reports OPENED with the
// picture's size and its window, the state dump shows the open session, and when the editor
// is ended its CLOSED reply closes the session before the process exits cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/app/viewer_process.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"

namespace {

using namespace std::chrono_literals;
using testwin::Pump;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first capture of re in text, or empty.
std::string Capture(const std::string& text, const std::string& re) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(re)) ? m[1].str() : std::string();
}

// A message to the viewer's window through the program's own test-message sender.
int Post(const char* message, const char* wParam, const char* lParam) {
  return testapp::RunTestMessage({"/testmsg", "PellavoStd", message, wParam, lParam}, true);
}

TEST(EditorRealSession, CtrlEOpensTheRealEditorAndItsEndClosesTheSession) {
  ASSERT_TRUE(testtool::RequireTool("convert"));
  const std::string dir = testenv::MakeTempDir("editor-real");
  const std::string runtime = dir + "/run";
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string photo = dir + "/photo.png";
  int status = 0;
  const std::string made = testtool::Run("convert -size 160x90 gradient:blue-yellow '" + photo + "' 2>&1", &status);
  ASSERT_EQ(status, 0) << made;
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv rt("XDG_RUNTIME_DIR", runtime);
  testenv::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
  testapp::ViewerProcess viewer = testapp::StartViewer({photo}, dir + "/data");
  ASSERT_TRUE(viewer.WaitForLog("window shown (after first present)", 20s)) << viewer.PerfLog();
  // The editor beside the viewer, and the test folder allowed as the copy's folder.
  ASSERT_EQ(Post("42", "2", "1"), 0);
  ASSERT_EQ(Post("42", "4", "1"), 0);
  ASSERT_TRUE(viewer.WaitForLog("ctrl ignoreTempPolicy=1", 10s)) << viewer.PerfLog();
  // Ctrl+E until the editor has started (the picture may still be on its way).
  ASSERT_TRUE(Pump(
      [&] {
        if (viewer.PerfLog().find("launch pid=") != std::string::npos) return true;
        Post("25", "69", "1");
        std::this_thread::sleep_for(500ms);
        return viewer.PerfLog().find("launch pid=") != std::string::npos;
      },
      30s))
      << viewer.PerfLog();
  const std::string pidText = Capture(viewer.PerfLog(), "launch pid=(\\d+) ");
  ASSERT_FALSE(pidText.empty()) << viewer.PerfLog();
  const int editor = std::atoi(pidText.c_str());
  ASSERT_GT(editor, 0);

  // OPENED after the editor window's first paint: the picture's size and the window.
  ASSERT_TRUE(viewer.WaitForLog("editor opened total=", 30s)) << viewer.PerfLog();
  const std::string opened = Capture(viewer.PerfLog(), "(editor opened total=[^\\n]*)");
  EXPECT_TRUE(std::regex_search(opened, std::regex("editor=[1-9]\\d*ms 160x90 pid=" + pidText + " hwnd=0x0*[1-9A-F]")))
      << opened;
  const std::string dumpPath = runtime + "/Pellavo/xq-editor-state.txt";
  ASSERT_EQ(Post("42", "0", "0"), 0);
  ASSERT_TRUE(Pump([&] { return ReadAll(dumpPath).find("\nlastEvent=type=1 ") != std::string::npos; }, 10s))
      << ReadAll(dumpPath);
  std::string dump = ReadAll(dumpPath);
  EXPECT_EQ(dump.rfind("\xEF\xBB\xBF" "exe=" + testenv::BinDir() + "/PellavoEditor\navailable=1\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("\nsessions=1\nsession0=pid=" + pidText + " opened=1 closed=0 errored=0 err=0 saves=0 hwnd=0x"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\nlastEvent=type=1 flags=0 w=160 h=90 saveCount=0 "), std::string::npos) << dump;
  EXPECT_NE(dump.find(" src=" + photo + " saved=\n"), std::string::npos) << dump;

  // Ended by SIGTERM, the unmodified editor reports CLOSED and exits with 0.
  ASSERT_EQ(::kill(editor, SIGTERM), 0);
  ASSERT_TRUE(viewer.WaitForLog("exited pid=" + pidText + " ", 30s)) << viewer.PerfLog();
  const std::string log = viewer.PerfLog();
  EXPECT_NE(log.find("closed saves=0 flags=0 pid=" + pidText), std::string::npos) << log;
  EXPECT_NE(log.find("exited pid=" + pidText + " code=0 closed=1 saves=0 abnormal=0"), std::string::npos) << log;
  EXPECT_EQ(log.find("CLOSED reply lost"), std::string::npos) << log;
  ASSERT_EQ(Post("42", "0", "0"), 0);
  ASSERT_TRUE(Pump([&] { return ReadAll(dumpPath).find("\nlastEvent=type=3 ") != std::string::npos; }, 10s))
      << ReadAll(dumpPath);
  dump = ReadAll(dumpPath);
  EXPECT_NE(dump.find("\nsessions=0\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nlastEvent=type=3 flags=0 w=160 h=90 saveCount=0 "), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nabnormalExits=0\n"), std::string::npos) << dump;

  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(15s), 0) << viewer.PerfLog();
}

}  // namespace
