// Ctrl+Alt+W in the real main window: the shown PNG decoded on its own, dialog 214 answered
// with Apply, the composed picture of each monitor dumped and the choices stored; and the
// refusal when the target cannot be decoded and the shown picture may not stand in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/regsettings.h"
#include "platform/sys/message_box.h"
#include "tests/output/output_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/tool_run.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/wallpaper.h"
#include "viewer/window/opening/opening.h"

using foundation::Lang;

namespace {

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class WallpaperCommand : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    dir_ = testenv::MakeTempDir("wallcmd");
    setenv("PELLAVO_TEST_MSGBOX_ANSWER", "ok", 1);
  }
  void TearDown() override {
    for (const char* v : {"PELLAVO_TEST_DIALOG_ANSWER", "PELLAVO_TEST_MSGBOX_ANSWER", "PELLAVO_WALLPAPER_DUMP"})
      unsetenv(v);
    testwin::HookedViewerWindowTest::TearDown();
  }
  // 1200 x 900, the left half red, the right half blue.
  std::string RedBluePng() {
    const std::string path = dir_ + "/redblue.png";
    EXPECT_TRUE(testtool::RequireTool("convert"));
    EXPECT_EQ(std::system(("convert -size 600x900 xc:red -size 600x900 xc:blue +append '" + path + "'").c_str()), 0);
    return path;
  }
  std::string dir_;
};

TEST_F(WallpaperCommand, ApplyDumpsEachMonitorsPictureAndStoresTheChoices) {
  const std::string png = RedBluePng();
  window::OpenFile(*ctx, W(png), window::OpenIntent::User);
  ASSERT_TRUE(Shows(W(png), 0));
  const std::string dump = dir_ + "/dump";
  std::filesystem::create_directories(dump);
  setenv("PELLAVO_WALLPAPER_DUMP", dump.c_str(), 1);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok", 1);
  LogCapture log;
  commands::HandleKeyDown(*ctx, 'W', foundation::kModCtrl | foundation::kModAlt);
  EXPECT_TRUE(log.Has("indep decode 1200x900")) << log.Text();
  const std::vector<output::wallpaper::MonitorTarget> monitors = output::wallpaper::DesktopMonitors();
  ASSERT_FALSE(monitors.empty());
  const int w = monitors[0].rect.right - monitors[0].rect.left, h = monitors[0].rect.bottom - monitors[0].rect.top;
  EXPECT_TRUE(log.Has("compose mon=0 " + std::to_string(w) + "x" + std::to_string(h) + " bg=000000 scale=1.00"))
      << log.Text();
  const vrellcore::ImageData wall = outtest::Decode(dump + "/wall_0.png");
  ASSERT_EQ(wall.width, static_cast<uint32_t>(w));
  ASSERT_EQ(wall.height, static_cast<uint32_t>(h));
  // The picture fitted by width or height, centred: red at the left of its middle row, blue
  // at the right.
  const double base = std::min({h / 900.0, w / 1200.0, 1.0});
  const int left = static_cast<int>(std::lround(w / 2.0 - 600 * base));
  EXPECT_EQ(outtest::PixelAt(wall, static_cast<uint32_t>(left + 2), static_cast<uint32_t>(h / 2)), 0xFFFF0000u);
  EXPECT_EQ(outtest::PixelAt(wall, static_cast<uint32_t>(w - left - 3), static_cast<uint32_t>(h / 2)), 0xFF0000FFu);
  DWORD v = 9;
  ASSERT_TRUE(regsettings::ReadDword(L"WallpaperApplyAll", v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(regsettings::ReadDword(L"WallpaperBgMode", v));
  EXPECT_EQ(v, 0u);
}

// Without a desktop tool the pictures are only saved: the outcome names their folder in a box
// that stays until the user dismisses it, not in a toast that passes.
TEST_F(WallpaperCommand, PicturesOnlySavedAreSaidInABoxThatStays) {
  const std::string png = RedBluePng();
  window::OpenFile(*ctx, W(png), window::OpenIntent::User);
  ASSERT_TRUE(Shows(W(png), 0));
  const std::string bin = dir_ + "/no-tools";
  std::filesystem::create_directories(bin);
  testenv::ScopedEnv path("PATH", bin.c_str());
  testenv::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok", 1);
  ctx->notification.toastText.clear();
  MessageBoxW(nullptr, L"(none)", L"(none)", MB_OK);
  commands::HandleKeyDown(*ctx, 'W', foundation::kModCtrl | foundation::kModAlt);
  const plat::TestMessageBox box = plat::LastTestMessageBox();
  EXPECT_EQ(box.text.rfind(std::wstring(Lang("Wallpaper.SavedOnly")) + L" /", 0), 0u);
  EXPECT_NE(box.text.find(L"/Pellavo/wallpaper"), std::wstring::npos);
  EXPECT_EQ(box.caption, Lang("Wallpaper.Title"));
  EXPECT_EQ(ctx->notification.toastText.find(Lang("Wallpaper.SavedOnly")), std::wstring::npos);
}

TEST_F(WallpaperCommand, AnUndecodableTargetWithoutStandInIsAMessageAndNoDialog) {
  const std::string bad = dir_ + "/broken.png";
  std::FILE* f = std::fopen(bad.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  setenv("PELLAVO_TEST_DIALOG_ANSWER", "ok", 1);
  LogCapture log;
  output::wallpaper::SetAsWallpaper(*ctx, W(bad), false);
  EXPECT_TRUE(log.Has("target decode failed")) << log.Text();
  EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Misc.ImageOpenFailed"));
  EXPECT_EQ(plat::LastTestMessageBox().caption, Lang("Wallpaper.Title"));
  EXPECT_FALSE(log.Has("compose mon="));
}

}  // namespace
