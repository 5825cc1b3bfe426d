// The UI-mode switch: the viewer joins the explorer frame and leaves it, and UiMode is stored
// only after a switch that succeeded; a viewer without a window cannot switch, says so and
// stores nothing. The list's way into a slideshow does nothing outside the explorer list.
#include <gtest/gtest.h>

#include "core/base/regsettings.h"
#include "platform/registry/registry.h"
#include "tests/commands/window/window_shape_fixture.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/region/region_tools.h"

using app::AppContext;

namespace {

class UiMode : public shapetest::ShapeTest {};

TEST_F(UiMode, TheSwitchAttachesToTheFrameAndBackAndStoresTheMode) {
  region::search::ZoomStack().resize(2);
  enginetest::LogCapture log;
  ASSERT_TRUE(commands::ToggleUiMode(*ctx));
  EXPECT_TRUE(ctx->attach.framed);
  HWND frame = ctx->attach.frameHwnd;
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(GetParent(hwnd), frame);
  DWORD stored = 7;
  EXPECT_TRUE(regsettings::ReadDword(L"UiMode", stored));
  EXPECT_EQ(stored, 1u);
  EXPECT_TRUE(log.Has("attach tier=1 ms="));
  EXPECT_TRUE(log.Has("toggle to=explorer ms="));
  // The region zoom history does not survive the switch.
  EXPECT_TRUE(log.Has("zoom clear depth=2 why=uimode-toggle"));
  EXPECT_TRUE(region::search::ZoomStack().empty());

  enginetest::LogCapture back;
  ASSERT_TRUE(commands::ToggleUiMode(*ctx));
  EXPECT_FALSE(ctx->attach.framed);
  EXPECT_EQ(GetParent(hwnd), nullptr);
  EXPECT_TRUE(regsettings::ReadDword(L"UiMode", stored));
  EXPECT_EQ(stored, 0u);
  EXPECT_TRUE(back.Has("detach ms="));
  EXPECT_TRUE(back.Has("toggle to=viewer ms="));
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_FALSE(IsWindowVisible(frame));
  DestroyWindow(frame);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, L"UiMode");
    RegCloseKey(key);
  }
}

TEST_F(UiMode, FailedSwitchToExplorerLeavesTheModeAndStoresNothing) {
  AppContext windowless;
  enginetest::LogCapture log;
  EXPECT_FALSE(commands::ToggleUiMode(windowless));
  EXPECT_FALSE(windowless.attach.framed);
  DWORD stored = 7;
  EXPECT_FALSE(regsettings::ReadDword(L"UiMode", stored));
  EXPECT_TRUE(log.Has("toggle to=explorer FAILED ms="));
  EXPECT_FALSE(log.Has("guide queued"));
  EXPECT_FALSE(windowless.windowShape.modeGuideQueued);
}

TEST_F(UiMode, SlideshowFromListNeedsTheExplorerList) {
  OpenPicture(400, 300);
  commands::EnterSlideshowFromList(*ctx);
  EXPECT_FALSE(ctx->window.fullscreen);
}

}  // namespace

namespace {

TEST(ModeGuideMark, ReadFromTheExplorerKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegDeleteValueW(key, L"ModeGuideDone");
  EXPECT_FALSE(window::IsModeGuideDone());
  struct Row {
    DWORD value;
    bool done;
  };
  for (const Row row : {Row{1, true}, Row{0, false}, Row{2, false}}) {
    ASSERT_EQ(RegSetValueExW(key, L"ModeGuideDone", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&row.value),
                             sizeof row.value),
              ERROR_SUCCESS);
    EXPECT_EQ(window::IsModeGuideDone(), row.done) << row.value;
  }
  // A value of another type is no mark.
  const std::vector<BYTE> text = plat::RegStringBytes(L"1");
  RegSetValueExW(key, L"ModeGuideDone", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size()));
  EXPECT_FALSE(window::IsModeGuideDone());
  RegDeleteValueW(key, L"ModeGuideDone");
  RegCloseKey(key);
}

}  // namespace
