// Popup menus of the window layer: items with their states, TrackPopupMenu's nested loop
// (timers and posts keep running, the owner hears the menu-loop and measure messages), the
// returned or posted choice, and failure on a destroyed menu.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/menu.h"
#include "platform/window/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

using wintest::Recorder;

class WindowMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    Recorder::Get().Reset();
    hwnd = CreateWindowExW(0, wintest::RecordingClass(), L"owner", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    plat::SetMenuShownHook(nullptr);
    DestroyWindow(hwnd);
    wintest::Pump();
    Recorder::Get().Reset();
  }
  HWND hwnd = nullptr;
};

HMENU ThreeItems() {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 10, L"One\tCtrl+1");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING | MF_GRAYED, 11, L"Two");
  AppendMenuW(m, MF_STRING | MF_CHECKED | MF_OWNERDRAW, 12, L"Three");
  return m;
}

TEST_F(WindowMenus, ItemsKeepTheirTextsIdsAndStates) {
  HMENU m = ThreeItems();
  ASSERT_EQ(GetMenuItemCount(m), 4);
  EXPECT_EQ(GetMenuItemID(m, 0), 10u);
  EXPECT_EQ(GetMenuItemID(m, 1), 0u);
  EXPECT_NE(GetMenuState(m, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  EXPECT_NE(GetMenuState(m, 11, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(GetMenuState(m, 12, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(m, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
  wchar_t text[32];
  EXPECT_EQ(GetMenuStringW(m, 0, text, 32, MF_BYPOSITION), 10);
  EXPECT_EQ(std::wstring(text), L"One\tCtrl+1");
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(m));
  EXPECT_FALSE(AppendMenuW(m, MF_STRING, 1, L"x"));
  EXPECT_FALSE(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr));
}

TEST_F(WindowMenus, TrackingRunsANestedLoopAndReturnsTheChoice) {
  HMENU m = ThreeItems();
  int timerTicks = 0, posted = 0;
  // The loop keeps the thread's posts and timers running while the menu is open: the choice
  // is made from the timer, inside the menu's loop.
  Recorder::Get().On(WM_TIMER, [&](HWND, WPARAM, LPARAM, LRESULT&) {
    if (++timerTicks >= 2 && posted == 1 && plat::TrackedPopupMenu()) plat::ChooseTrackedMenuItem(12);
    return true;
  });
  Recorder::Get().On(WM_APP + 5, [&](HWND, WPARAM, LPARAM, LRESULT&) { return ++posted, true; });
  Recorder::Get().On(WM_MEASUREITEM, [&](HWND, WPARAM, LPARAM lp, LRESULT& r) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
    EXPECT_EQ(mis->itemID, 12u);
    mis->itemHeight = 20;
    r = TRUE;
    return true;
  });
  SetTimer(hwnd, 7, 10, nullptr);
  PostMessageW(hwnd, WM_APP + 5, 0, 0);
  plat::SetMenuShownHook([&](HMENU shown, POINT at) {
    EXPECT_EQ(shown, m);
    EXPECT_EQ(at.x, 40);
    EXPECT_EQ(plat::TrackedPopupMenu(), m);
  });
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(m, TPM_RETURNCMD, 40, 50, 0, hwnd, nullptr));
  KillTimer(hwnd, 7);
  EXPECT_EQ(chosen, 12u);
  EXPECT_GE(timerTicks, 2);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(plat::TrackedPopupMenu(), nullptr);
  const auto seq = Recorder::Get().Sequence(hwnd, {WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_EXITMENULOOP});
  EXPECT_EQ(seq, (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_MEASUREITEM, WM_EXITMENULOOP}));
  // Without TPM_RETURNCMD the choice reaches the owner as WM_COMMAND.
  plat::SetMenuShownHook([](HMENU, POINT) { plat::ChooseTrackedMenuItem(10); });
  EXPECT_TRUE(TrackPopupMenu(m, TPM_LEFTBUTTON, 0, 0, 0, hwnd, nullptr));
  wintest::Pump();
  EXPECT_EQ(Recorder::Get().Count(WM_COMMAND, hwnd), 1);
  // Dismissed: nothing chosen.
  plat::SetMenuShownHook([](HMENU, POINT) { EndMenu(); });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, hwnd, nullptr), 0);
  DestroyMenu(m);
}

}  // namespace
