// The mode menu's test pick: an armed id makes the title bar's mode-menu request dump the
// menu (BOM, source, anchor, pick, one line per item, the count), destroy it and run the
// command without showing anything; unarmed, the menu is left to its caller.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/app_window.h"
#include "viewer/window/chrome/popups.h"
#include "viewer/window/guide/mode_guide.h"

using foundation::Lang;

namespace {

using testwin::ViewerWindowTest;

std::string ReadAll(const std::wstring& path) {
  std::ifstream f(plat::WideToUtf8(path), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class ModeMenuPick : public ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    foundation::Initialize();
    window::Guide() = window::GuideState{};
  }
};

TEST_F(ModeMenuPick, AnArmedPickDumpsTheMenuAndRunsTheCommandUnshown) {
  const std::wstring path = window::TestDumpPath(L"xq-uimode-modemenu.txt");
  std::remove(plat::WideToUtf8(path).c_str());
  LogCapture log;
  window::Guide().testPickId = cmdid::kUiModeViewer;
  window::ShowUiModeMenu(*ctx, hwnd);
  EXPECT_EQ(window::Guide().testPickId, -1);
  const std::string dump = ReadAll(path);
  ASSERT_GE(dump.size(), 3u);
  EXPECT_EQ(dump.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(dump.find("\xEF\xBB\xBFsource=titlebar\nanchor="), std::string::npos) << dump;
  EXPECT_NE(dump.find("\npick=40216\n"), std::string::npos) << dump;
  // Viewer mode is current and checked; the explorer row carries the switch's shortcut.
  const std::string viewer = plat::WideToUtf8(Lang("Menu.UiModeViewerItem"));
  const std::string explorer = plat::WideToUtf8(Lang("Menu.UiModeExplorerItem"));
  EXPECT_NE(dump.find("item=40216\t" + viewer + "\t\t1\t1\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("item=40217\t" + explorer + "\t"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nitems=2\n"), std::string::npos) << dump;
  EXPECT_TRUE(log.Has("mode menu test-pick source=titlebar pick=40216 items=2"));
  EXPECT_TRUE(log.Has("mode menu closed source=titlebar sel=40216"));
}

TEST_F(ModeMenuPick, UnarmedOrWithoutAMenuNothingHappens) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, cmdid::kUiModeViewer, L"x");
  unsigned pick = 7;
  EXPECT_FALSE(window::TestPickFromMenu(menu, "titlebar", POINT{1, 2}, &pick));
  EXPECT_TRUE(IsMenu(menu));
  EXPECT_EQ(pick, 7u);
  window::Guide().testPickId = cmdid::kUiModeExplorer;
  EXPECT_FALSE(window::TestPickFromMenu(nullptr, "titlebar", POINT{1, 2}, &pick));
  EXPECT_EQ(window::Guide().testPickId, cmdid::kUiModeExplorer);  // still armed for a real menu
  EXPECT_TRUE(window::TestPickFromMenu(menu, nullptr, POINT{1, 2}, &pick));
  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(pick, cmdid::kUiModeExplorer);
  const std::string dump = ReadAll(window::TestDumpPath(L"xq-uimode-modemenu.txt"));
  EXPECT_NE(dump.find("source=\nanchor=1,2\npick=40217\nitem=40216\tx\t\t0\t1\nitems=1\n"), std::string::npos) << dump;
}

}  // namespace
