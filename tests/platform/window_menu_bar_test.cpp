// A top-level window's menu bar in the window layer: the client area below it, children
// keeping their client positions when it comes and goes, its entries' rectangles, and its loop:
// the popups filled on WM_INITMENUPOPUP between WM_ENTERMENULOOP and WM_EXITMENULOOP (0), Left
// and Right along the bar, F10 and Alt with a mnemonic, WM_MENUCHAR with the typed character.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

using wintest::Recorder;

HMENU MakeBar(std::vector<HMENU>& popups) {
  HMENU bar = CreateMenu();
  const wchar_t* labels[] = {L"&File", L"&View", L"&Help"};
  for (const wchar_t* label : labels) {
    HMENU p = CreatePopupMenu();
    popups.push_back(p);
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(p), label);
  }
  return bar;
}

class WindowMenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    Recorder::Get().Reset();
    hwnd = CreateWindowExW(0, wintest::RecordingClass(), L"bar owner", WS_OVERLAPPEDWINDOW, 10, 20, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    wintest::Pump();
    bar = MakeBar(popups);
    FillOnOpen();
  }
  // Each popup is filled as it opens, as the owner of a menu bar does.
  void FillOnOpen() {
    Recorder::Get().On(WM_INITMENUPOPUP, [this](HWND, WPARAM wp, LPARAM lp, LRESULT& out) {
      HMENU popup = reinterpret_cast<HMENU>(wp);
      while (GetMenuItemCount(popup) > 0) DeleteMenu(popup, 0, MF_BYPOSITION);
      const int entry = LOWORD(lp);
      opened.push_back(entry);
      AppendMenuW(popup, MF_STRING, 100 + entry * 10, L"&Alpha");
      AppendMenuW(popup, MF_STRING, 101 + entry * 10, L"B&&c &Beta");
      AppendMenuW(popup, MF_STRING | MF_OWNERDRAW, 102 + entry * 10, L"drawn");
      out = 0;
      return true;
    });
  }
  void TearDown() override {
    plat::SetMenuShownHook(nullptr);
    DestroyWindow(hwnd);
    DestroyMenu(bar);
    wintest::Pump();
    Recorder::Get().Reset();
  }
  HWND hwnd = nullptr;
  HMENU bar = nullptr;
  std::vector<HMENU> popups;
  std::vector<int> opened;
};

TEST_F(WindowMenuBar, TheClientAreaLiesBelowTheBar) {
  RECT before{};
  GetClientRect(hwnd, &before);
  POINT originBefore{0, 0};
  ClientToScreen(hwnd, &originBefore);
  HWND child = CreateWindowExW(0, wintest::RecordingClass(), L"child", WS_CHILD | WS_VISIBLE, 5, 7, 50, 40, hwnd,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(SetMenu(hwnd, bar));
  EXPECT_EQ(GetMenu(hwnd), bar);
  MENUBARINFO info{};
  ASSERT_TRUE(GetMenuBarInfo(hwnd, OBJID_MENU, 0, &info));
  const int height = info.rcBar.bottom - info.rcBar.top;
  EXPECT_GT(height, 0);
  RECT after{};
  GetClientRect(hwnd, &after);
  EXPECT_EQ(after.bottom, before.bottom - height);
  POINT originAfter{0, 0};
  ClientToScreen(hwnd, &originAfter);
  EXPECT_EQ(originAfter.y, originBefore.y + height);
  EXPECT_EQ(info.rcBar.bottom, originAfter.y);
  // The child keeps its client position, and its screen position follows the client.
  RECT childRect{};
  GetWindowRect(child, &childRect);
  EXPECT_EQ(childRect.top, originAfter.y + 7);
  // Each entry lies inside the bar, left to right.
  MENUBARINFO first{}, second{};
  ASSERT_TRUE(GetMenuBarInfo(hwnd, OBJID_MENU, 1, &first));
  ASSERT_TRUE(GetMenuBarInfo(hwnd, OBJID_MENU, 2, &second));
  EXPECT_LT(first.rcBar.left, second.rcBar.left);
  EXPECT_GE(first.rcBar.top, info.rcBar.top);
  EXPECT_FALSE(GetMenuBarInfo(hwnd, OBJID_MENU, 4, &first));
  // Colours given and taken back.
  const plat::MenuBarColors dark{RGB(32, 32, 32), RGB(240, 240, 240), RGB(160, 160, 160), RGB(90, 90, 90),
                                 RGB(60, 60, 60), RGB(80, 80, 80)};
  plat::MenuBarColors read{};
  EXPECT_FALSE(plat::GetMenuBarColors(hwnd, &read));
  ASSERT_TRUE(plat::SetMenuBarColors(hwnd, &dark));
  ASSERT_TRUE(plat::GetMenuBarColors(hwnd, &read));
  EXPECT_EQ(read.back, dark.back);
  EXPECT_EQ(read.pressed, dark.pressed);
  plat::SetMenuBarColors(hwnd, nullptr);
  EXPECT_FALSE(plat::GetMenuBarColors(hwnd, &read));
  // Taking the bar away gives the client its height back; the child stays where it was.
  ASSERT_TRUE(SetMenu(hwnd, nullptr));
  EXPECT_FALSE(GetMenuBarInfo(hwnd, OBJID_MENU, 0, &info));
  GetClientRect(hwnd, &after);
  EXPECT_EQ(after.bottom, before.bottom);
  GetWindowRect(child, &childRect);
  EXPECT_EQ(childRect.top, originBefore.y + 7);
  EXPECT_TRUE(IsMenu(bar));
  // A popup menu is no bar, and a child window has none.
  HMENU popup = CreatePopupMenu();
  EXPECT_FALSE(SetMenu(hwnd, popup));
  EXPECT_FALSE(SetMenu(child, bar));
  DestroyMenu(popup);
}

struct LoopCase {
  const char* name;
  std::vector<UINT> keys;  // after the first popup opened; 0 types 'b'
  std::vector<int> opened;
  UINT posted;  // the command posted at the end (0 none)
};

TEST_F(WindowMenuBar, TheLoopMovesAlongTheBarAndPostsTheChoice) {
  const LoopCase cases[] = {
      {"escape", {VK_ESCAPE}, {1}, 0},
      {"right then enter", {VK_RIGHT, VK_RETURN}, {1, 2}, 120},
      {"left wraps", {VK_LEFT, VK_LEFT, VK_DOWN, VK_RETURN}, {1, 0, 2}, 121},
      {"mnemonic skips the literal ampersand", {0}, {1}, 111},
  };
  ASSERT_TRUE(SetMenu(hwnd, bar));
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    Recorder::Get().Reset();
    FillOnOpen();
    size_t step = 0;
    plat::SetMenuShownHook([&](HMENU, POINT) {
      while (step < c.keys.size()) {
        const UINT key = c.keys[step++];
        if (key == 0) {
          QWidget* popup = QApplication::activePopupWidget();
          ASSERT_NE(popup, nullptr);
          QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
          QCoreApplication::sendEvent(popup, &press);
          return;
        }
        plat::PressTrackedMenuKey(key);
        // A move along the bar opens another popup, whose own showing answers the next key.
        if (key == VK_LEFT || key == VK_RIGHT) return;
      }
    });
    ASSERT_TRUE(plat::OpenMenuBarEntry(hwnd, 1, true));
    plat::SetMenuShownHook(nullptr);
    EXPECT_EQ(opened, c.opened);
    const auto seq = Recorder::Get().Sequence(hwnd, {WM_ENTERMENULOOP, WM_EXITMENULOOP});
    ASSERT_EQ(seq.size(), 2u);
    EXPECT_EQ(seq[0], WM_ENTERMENULOOP);
    for (const auto& s : Recorder::Get().All())
      if (s.msg == WM_ENTERMENULOOP || s.msg == WM_EXITMENULOOP) EXPECT_EQ(s.wParam, 0u);
    wintest::Pump();
    UINT posted = 0;
    for (const auto& s : Recorder::Get().All())
      if (s.msg == WM_COMMAND) posted = LOWORD(s.wParam);
    EXPECT_EQ(posted, c.posted);
  }
}

TEST_F(WindowMenuBar, OwnerDrawnItemsAskTheOwnerWithTheWholeCharacter) {
  ASSERT_TRUE(SetMenu(hwnd, bar));
  WPARAM asked = 0;
  Recorder::Get().On(WM_MENUCHAR, [&](HWND, WPARAM wp, LPARAM, LRESULT& out) {
    asked = wp;
    out = MAKELPARAM(2, MNC_EXECUTE);  // the owner-drawn third item
    return true;
  });
  plat::SetMenuShownHook([](HMENU, POINT) {
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // A character outside the basic plane, which no text item carries as its mnemonic.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(U"\U0001D4B3"));
    QCoreApplication::sendEvent(popup, &press);
  });
  ASSERT_TRUE(plat::OpenMenuBarEntry(hwnd, 0, false));
  plat::SetMenuShownHook(nullptr);
  EXPECT_EQ(asked >> 32, 0x1D4B3u);
  EXPECT_EQ(HIWORD(static_cast<DWORD>(asked)), MF_POPUP);
  wintest::Pump();
  int posted = 0;
  for (const auto& s : Recorder::Get().All())
    if (s.msg == WM_COMMAND) posted = LOWORD(s.wParam);
  EXPECT_EQ(posted, 102);
}

TEST_F(WindowMenuBar, F10AndAltWithAMnemonicOpenTheBar) {
  ASSERT_TRUE(SetMenu(hwnd, bar));
  plat::SetMenuShownHook([](HMENU, POINT) { plat::PressTrackedMenuKey(VK_RETURN); });
  DefWindowProcW(hwnd, WM_SYSCHAR, L'v', 1 << 29);
  DefWindowProcW(hwnd, WM_SYSKEYDOWN, VK_F10, 0);
  DefWindowProcW(hwnd, WM_SYSCHAR, L'q', 1 << 29);  // no entry has it
  plat::SetMenuShownHook(nullptr);
  EXPECT_EQ(opened, (std::vector<int>{1, 0}));
  wintest::Pump();
  std::vector<int> posted;
  for (const auto& s : Recorder::Get().All())
    if (s.msg == WM_COMMAND) posted.push_back(LOWORD(s.wParam));
  // Opened from the keyboard, each popup starts on its first item.
  EXPECT_EQ(posted, (std::vector<int>{110, 100}));
}

}  // namespace
