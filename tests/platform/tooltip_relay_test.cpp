// A tooltip's rectangle tools fed by the owner's relayed mouse messages: shown on entering,
// hidden on leaving or a press, asked for their text, moved, deactivated and updated.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/common_controls.h"
#include "platform/window/toolbar.h"
#include "platform/window/window.h"
#include "tests/platform/window_test_support.h"
#include "tests/support/qt_app.h"

namespace {

MSG Move(HWND owner, int x, int y, UINT message = WM_MOUSEMOVE) {
  MSG m{};
  m.hwnd = owner;
  m.message = message;
  m.lParam = MAKELPARAM(x, y);
  return m;
}

void Relay(HWND tip, MSG m) { SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m)); }

TEST(TooltipRelay, ARectangleToolShowsWhileThePointerIsInIt) {
  testenv::EnsureQtApp();
  wintest::Recorder::Get().Reset();
  int asked = 0;
  std::wstring answer = L"first";
  wintest::Recorder::Get().On(WM_NOTIFY, [&](HWND, WPARAM, LPARAM l, LRESULT& out) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(l);
    if (info->hdr.code != TTN_GETDISPINFOW || info->hdr.idFrom != 7) return false;
    ++asked;
    info->lpszText = answer.data();
    out = 0;
    return true;
  });
  HWND owner = CreateWindowExW(0, wintest::RecordingClass(), L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                               200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                             0, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.uId = 7;
  ti.rect = RECT{100, 10, 200, 40};
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));

  struct Step {
    int x, y;
    UINT message;
    const wchar_t* shown;
    bool current;
  } const steps[] = {
      {50, 20, WM_MOUSEMOVE, L"", false},          // beside the tool
      {100, 10, WM_MOUSEMOVE, L"first", true},     // its top-left corner is inside
      {150, 20, WM_MOUSEMOVE, L"first", true},     // moving within: asked once
      {200, 20, WM_MOUSEMOVE, L"", false},         // the right edge is outside
      {120, 39, WM_MOUSEMOVE, L"first", true},     // back in
      {120, 39, WM_LBUTTONDOWN, L"", true},        // a press hides it
      {150, 20, WM_MOUSELEAVE, L"", false},        // the pointer left the owner
      {150, 20, WM_MOUSEMOVE, L"first", true},     // and came back into the tool
  };
  int expectAsked = 0;
  bool wasCurrent = false;
  for (const Step& s : steps) {
    Relay(tip, Move(owner, s.x, s.y, s.message));
    if (s.current && !wasCurrent) ++expectAsked;
    wasCurrent = s.current;
    EXPECT_EQ(plat::TooltipShownText(tip), s.shown) << s.x << "," << s.y;
    EXPECT_EQ(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, 0) != 0, s.current) << s.x << "," << s.y;
    EXPECT_EQ(asked, expectAsked) << s.x << "," << s.y;
  }
  // Another window's moves are not the tool's.
  Relay(tip, Move(nullptr, 50, 20));
  EXPECT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, 0));

  // A popup shows the current tool's text asked again, an update follows a changed text.
  answer = L"second";
  SendMessageW(tip, TTM_POPUP, 0, 0);
  EXPECT_EQ(plat::TooltipShownText(tip), L"second");
  answer = L"third";
  SendMessageW(tip, TTM_UPDATE, 0, 0);
  EXPECT_EQ(plat::TooltipShownText(tip), L"third");
  SendMessageW(tip, TTM_POP, 0, 0);
  EXPECT_EQ(plat::TooltipShownText(tip), L"");
  SendMessageW(tip, TTM_UPDATE, 0, 0);  // a hidden tip stays hidden
  EXPECT_EQ(plat::TooltipShownText(tip), L"");

  // The rectangle moves; an inactive tooltip shows nothing until it is active again.
  ti.rect = RECT{0, 100, 50, 150};
  SendMessageW(tip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
  Relay(tip, Move(owner, 150, 20));
  EXPECT_FALSE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, 0));
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  Relay(tip, Move(owner, 10, 120));
  EXPECT_EQ(plat::TooltipShownText(tip), L"");
  SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
  Relay(tip, Move(owner, 10, 120));
  EXPECT_EQ(plat::TooltipShownText(tip), L"third");
  TOOLINFOW current{};
  current.cbSize = sizeof current;
  ASSERT_TRUE(SendMessageW(tip, TTM_GETCURRENTTOOLW, 0, reinterpret_cast<LPARAM>(&current)));
  EXPECT_EQ(current.uId, 7u);
  EXPECT_EQ(current.rect.top, 100);

  // A tool with its own text needs no question.
  TOOLINFOW own = ti;
  own.uId = 8;
  own.rect = RECT{300, 0, 350, 50};
  own.lpszText = const_cast<wchar_t*>(L"own text");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&own));
  const int before = asked;
  Relay(tip, Move(owner, 310, 10));
  EXPECT_EQ(plat::TooltipShownText(tip), L"own text");
  EXPECT_EQ(asked, before);
  DestroyWindow(tip);
  EXPECT_EQ(plat::TooltipShownText(tip), L"");
  DestroyWindow(owner);
  wintest::Recorder::Get().Reset();
}

}  // namespace
