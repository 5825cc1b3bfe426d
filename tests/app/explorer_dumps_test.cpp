// The real program in explorer mode read back through its state dumps: the frame's dump line
// and file, the pane's lines in the chrome dump after a selection made by control, the DPI
// override, and a file operation held by the worker's test delay seen running in the dump.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "tests/app/explorer_program.h"
#include "tests/app/viewer_process.h"
#include "tests/support/file_helpers.h"
#include "tests/support/test_env.h"

using namespace std::chrono_literals;

namespace {

using testfiles::Read;
using testfiles::Write;

constexpr unsigned kCtrl = 1 << 16;

std::string Runtime(const char* name) { return plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/" + name; }

void Frame(unsigned command, long arg) {
  ASSERT_EQ(testapp::RunTestMessage({"/testmsg", "PellavoFrame", "44", std::to_string(command), std::to_string(arg)},
                                    true),
            0);
}

// The dump file once it holds `line` (a whole "key=value" line), within the limit.
std::string WaitForDump(const std::string& path, const std::string& line, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::string text;
  do {
    text = Read(path);
    if (("\n" + text).find("\n" + line + "\n") != std::string::npos) return text;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return text;
}

class ExplorerDumps : public testapp::ExplorerProgramTest {
 protected:
  void SetUp() override {
    ExplorerProgramTest::SetUp();
    for (const char* name : {"xq-uimode-state.txt", "xq-uimode-chrome.txt"}) std::remove(Runtime(name).c_str());
  }
};

}  // namespace

TEST_F(ExplorerDumps, TheDumpsFollowTheControlsAndARunningFileOperation) {
  const std::string root = testenv::MakeTempDir("exdump-e2e");
  const std::string d = root + "/d", e = root + "/e";
  ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(e.c_str(), 0700), 0);
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) Write(d + "/" + n, std::string("\xFF\xD8\xFF\xD9 ") + n);

  testapp::ViewerProcess viewer = testapp::StartViewer({}, testenv::MakeTempDir("exdump-e2e-data"));
  ASSERT_TRUE(viewer.WaitForLog("frame shown at start cmd=", 30s)) << viewer.PerfLog();
  // The pane sent to a folder by control 8.
  const auto navigate = [&](const std::string& folder) {
    Write(Runtime("xq-uimode-nav.txt"), folder);
    Frame(8, 0);
    return viewer.WaitForLog("list navigate " + folder + " source=folder", 30s);
  };
  ASSERT_TRUE(navigate(d)) << viewer.PerfLog();

  // The frame's dump: its line and its file.
  Frame(0, 0);
  EXPECT_TRUE(viewer.WaitForLog("dump framed=1 fs=0 chromeHidden=0 top=", 30s)) << viewer.PerfLog();
  const std::string state = WaitForDump(Runtime("xq-uimode-state.txt"), "framed=1", 30s);
  EXPECT_NE(state.find("\nuiState=0\n"), std::string::npos) << state;
  EXPECT_NE(state.find("\ntheme=0\nthemeDark=0\n"), std::string::npos) << state;

  // Two files selected by control, as the chrome dump's pane group tells.
  Frame(30, 1 << 16);
  ASSERT_TRUE(viewer.WaitForLog("ctrl select-range 0..1 sel=2", 30s)) << viewer.PerfLog();
  Frame(5, 0);
  std::string chrome = WaitForDump(Runtime("xq-uimode-chrome.txt"), "list.sel=2", 30s);
  EXPECT_NE(chrome.find("\nlist.inited=1\n"), std::string::npos) << chrome;
  EXPECT_NE(chrome.find("\nlist.loc=" + d + "\n"), std::string::npos) << chrome;
  EXPECT_NE(chrome.find("\nlist.cellDip=160\n"), std::string::npos) << chrome;
  EXPECT_NE(chrome.find("\nlist.cell.0="), std::string::npos) << chrome;

  // The DPI override, clamped both ways.
  Frame(36, 1000);
  EXPECT_TRUE(viewer.WaitForLog("frame dpi 480", 30s)) << viewer.PerfLog();
  Frame(36, 0);
  EXPECT_TRUE(viewer.WaitForLog("frame dpi 96", 30s)) << viewer.PerfLog();

  // A paste held three seconds by the worker's test delay runs while the dump is written.
  Frame(13, static_cast<long>(kCtrl | 'A'));
  Frame(13, static_cast<long>(kCtrl | 'C'));
  ASSERT_TRUE(viewer.WaitForLog("list multi copy n=3 ok=1", 30s)) << viewer.PerfLog();
  ASSERT_TRUE(navigate(e)) << viewer.PerfLog();
  Frame(35, 3000);
  ASSERT_TRUE(viewer.WaitForLog("ctrl fileop test-delay ms=3000", 30s)) << viewer.PerfLog();
  Frame(13, static_cast<long>(kCtrl | 'V'));
  ASSERT_TRUE(viewer.WaitForLog("start kind=copy n=3 same=0 dest=" + e, 30s)) << viewer.PerfLog();
  Frame(5, 0);
  chrome = WaitForDump(Runtime("xq-uimode-chrome.txt"), "list.fileOpBusy=1", 30s);
  EXPECT_NE(chrome.find("\nlist.fileOpBusy=1\n"), std::string::npos) << chrome;
  ASSERT_TRUE(viewer.WaitForLog("done kind=copy tag=2 ok=3 fail=0", 60s)) << viewer.PerfLog();

  viewer.Terminate(SIGTERM);
  EXPECT_EQ(viewer.Wait(30s), 0);
}
