// System keys while a region's size is typed, pressed on the X server: Alt+F4 (which the window
// manager takes and turns into a close request) and F10 do nothing and are logged as blocked;
// once the editor is closed Alt+F4 closes the window again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/x11_window/x11_window_fixture.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"
#include "viewer/region/size_edit.h"

namespace {

using namespace region::search;

class SizeEditKeys : public x11win::X11ViewerWindowTest {
 protected:
  void SetUp() override {
    X11ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string dir = testenv::MakeTempDir("x11size");
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0)
        << "convert is missing: install the Debian package imagemagick";
    ASSERT_EQ(std::system(("convert -size 1600x1200 gradient:yellow-navy " + dir + "/big.jpg").c_str()), 0);
    const std::wstring path = testfiles::W(dir + "/big.jpg");
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
    RECT rc{};
    GetClientRect(hwnd, &rc);
    EnterAdjust(*ctx, rc.right / 2 - 100, rc.bottom / 2 - 80, rc.right / 2 + 100, rc.bottom / 2 + 80);
    ASSERT_EQ(State(*ctx), RegionMode::Adjust);
  }
};

TEST_F(SizeEditKeys, AltF4AndF10AreBlockedWhileTheSizeIsTyped) {
  Activate();
  ClickSizeBox(*ctx, 0);
  ASSERT_TRUE(IsSizeEditOpen(*ctx));
  // As a person presses them: Alt held down while F4 goes down and up.
  for (const auto& [keys, vk] :
       {std::pair<const char*, int>{"keydown alt sleep 0.15 key F4 sleep 0.15 keyup alt", 115}, {"key F10", 121}}) {
    SCOPED_TRACE(keys);
    LogCapture log;
    Xdotool(keys);
    Settle(std::chrono::milliseconds(600));
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsSizeEditOpen(*ctx));
    EXPECT_TRUE(log.Has("size-edit syskey vk=" + std::to_string(vk) + " blocked")) << log.Text();
  }
  // The editor still takes the digits: no menu or other window took the keys.
  Type("321");
  EXPECT_EQ(Region().edit.text, L"321");
  Keys("Escape");
  ASSERT_FALSE(IsSizeEditOpen(*ctx));
  CancelSelection(*ctx);
  // Without the editor the same keys close the window, as the window manager's Alt+F4 does.
  Xdotool("keydown alt sleep 0.15 key F4 sleep 0.15 keyup alt");
  EXPECT_TRUE(testwin::Pump([&] { return !IsWindow(hwnd); }, std::chrono::seconds(5)));
}

}  // namespace
