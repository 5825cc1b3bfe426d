// The notices of the real main window, with time driven through the notices' tick clock:
// toast lifetime and replacement, the redirect hook, what DismissTransient removes, the
// badge stack, the end-of-list card's hit test and 4 s timer, the mini title, the welcome
// animation's timer, and the minimised window.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/commands/navigation/window_fixture.h"
#include "tests/views/notify/toast_box.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/notification.h"
#include "viewer/views/welcome_message.h"
#include "viewer/window/frame_flow.h"

using views::BoundaryPromptName;
using views::Notification;

namespace {

// The time the notices see. It moves only when a test changes it, and moving it fires no timer: a
// test sets the time first and then sends the tick or paints.
DWORD g_now = 0;
DWORD FakeNow() { return g_now; }

class Notices : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // If the window could not be set up there may be no context to reach the notices through, so
    // nothing below may run.
    if (HasFatalFailure()) return;
    N().clock = &FakeNow;
    // Set anew for every test, because the tests leave it at different values, one of them just
    // past a wrap.
    g_now = 100000;
  }
  void TearDown() override {
    testwin::ViewerWindowTest::TearDown();
  }
  Notification& N() { return ctx->notification; }
  // SendMessageW returns after the window has handled the timer message, so the state can be
  // checked right away.
  void Tick(UINT_PTR id) { SendMessageW(hwnd, WM_TIMER, id, 0); }
};

TEST_F(Notices, AToastLivesItsDurationThenTimer100EndsIt) {
  Notification::Show(hwnd, L"저장했습니다", 1000, Notification::Ordinary);
  EXPECT_EQ(N().toastText, L"저장했습니다");
  EXPECT_EQ(N().toastStart, 100000u);
  EXPECT_EQ(N().toastDuration, 1000u);
  EXPECT_TRUE(N().toastTimerArmed);
  g_now += 1000;  // the last millisecond of its life
  Tick(100);
  EXPECT_EQ(N().toastText, L"저장했습니다");
  EXPECT_TRUE(N().toastTimerArmed);
  // Only an age greater than the duration ends the toast: at 1000 ms it stood, at 1001 ms it goes.
  g_now += 1;
  Tick(100);
  EXPECT_TRUE(N().toastText.empty());
  EXPECT_FALSE(N().toastTimerArmed);
  // A wrap of the tick counter does not end a toast early.
  g_now = 0xFFFFFF00u;
  Notification::Show(hwnd, L"wrap", 1000, Notification::Ordinary);
  // The later tick is the smaller number, so only the unsigned 32-bit difference is right: 0x100 -
  // 0xFFFFFF00 = 0x200, which is 512 and below 1000.
  g_now = 0x100;  // 512 ms later
  Tick(100);
  EXPECT_EQ(N().toastText, L"wrap");
  // The paint sees an expired toast first as well.
  g_now += 1000;
  window::Render(*ctx);
  EXPECT_TRUE(N().toastText.empty());
  EXPECT_FALSE(N().toastTimerArmed);
  // Ids that are not the notices' pass on.
  EXPECT_FALSE(Notification::OnTimer(hwnd, 101));
  EXPECT_FALSE(Notification::OnTimer(hwnd, 114));
  // An id of the notices is claimed even when there is nothing on screen for it to end.
  EXPECT_TRUE(Notification::OnTimer(hwnd, 110));
}

TEST_F(Notices, TheSameTextAgainKeepsItsLayoutAnotherTextStartsAnew) {
  // Capture starts before the first paint, since the count further down includes the layout line
  // that this paint logs.
  enginetest::LogCapture log;
  const std::wstring longText = L"폴더를 새로 고치는 동안 잠시 기다려 주세요. 사진이 많으면 시간이 조금 걸릴 수 있습니다. "
                                L"작업이 끝나면 목록이 다시 정렬되고 보던 사진이 그대로 다시 표시됩니다.";
  Notification::Show(hwnd, longText, 3000, Notification::Ordinary);
  window::Render(*ctx);
  ASSERT_TRUE(N().slots[0].cache.valid);
  EXPECT_GE(N().slots[0].loggedLines, 2u);
  g_now += 500;
  Notification::Show(hwnd, longText, 3000, Notification::Ordinary);
  EXPECT_TRUE(N().slots[0].cache.valid);
  EXPECT_EQ(N().toastStart, g_now);  // only the time restarts
  window::Render(*ctx);
  // Two paints but one layout line: the second paint found the layout kept from the first.
  EXPECT_EQ(log.Count("toast layout slot=toast"), 1u) << log.Text();
  Notification::Show(hwnd, L"다른 알림", 3000, Notification::Ordinary);
  EXPECT_FALSE(N().slots[0].cache.valid);
  EXPECT_EQ(N().slots[0].loggedLines, 0u);
  // An expired toast shown again with its old text also starts anew.
  window::Render(*ctx);
  g_now += 3001;
  Tick(100);
  ASSERT_FALSE(N().toastTimerArmed);
  // Expiry cleared the text, so it is put back by hand. Now the texts are equal but no timer is
  // armed, which shows that equal text alone does not keep a layout.
  N().toastText = L"다른 알림";
  Notification::Show(hwnd, L"다른 알림", 3000, Notification::Ordinary);
  EXPECT_FALSE(N().slots[0].cache.valid);
}

TEST_F(Notices, ARedirectHookThatTakesTheToastLeavesTheCanvasAlone) {
  std::wstring seen;
  unsigned long seenMs = 0;
  Notification::Category seenCat = Notification::Ordinary;
  bool take = true;
  // The hook holds its variables by reference, so changing take later changes its answer without
  // installing it again. The text is copied because the pointer need not outlive the call.
  N().redirect = [&](const wchar_t* text, unsigned long ms, Notification::Category cat) {
    seen = text;
    seenMs = ms;
    seenCat = cat;
    return take;
  };
  Notification::Show(hwnd, L"상태 줄로", 800, Notification::Transient);
  EXPECT_EQ(seen, L"상태 줄로");
  EXPECT_EQ(seenMs, 800u);
  EXPECT_EQ(seenCat, Notification::Transient);
  EXPECT_TRUE(N().toastText.empty());
  EXPECT_FALSE(N().toastTimerArmed);
  // Only toasts that reach the canvas are counted; one taken by the hook leaves the count at 0.
  EXPECT_EQ(N().showCount, 0u);
  take = false;
  Notification::Show(hwnd, L"캔버스로", 800, Notification::Ordinary);
  EXPECT_EQ(N().toastText, L"캔버스로");
  EXPECT_TRUE(N().toastTimerArmed);
  EXPECT_EQ(N().showCount, 1u);
  Notification::Show(hwnd, static_cast<const wchar_t*>(nullptr), 800, Notification::Ordinary);  // nothing
  EXPECT_EQ(N().toastText, L"캔버스로");
}

TEST_F(Notices, DismissTransientRemovesOnlyTransientToastsButAlwaysBadgesAndCard) {
  for (Notification::Category cat : {Notification::Ordinary, Notification::Transient}) {
    SCOPED_TRACE(static_cast<int>(cat));
    // In the second round the ordinary toast with the same text is still up, so the category has
    // to follow the latest call even when the text does not change.
    Notification::Show(hwnd, L"100%", 800, cat);
    N().ShowBoundaryBadge(hwnd, true);
    N().ShowBoundaryBadge(hwnd, false);
    N().ShowBoundaryPrompt(hwnd, +1, L"", L"다음 폴더");
    // The card hides the badges, so one is shown again after it. Otherwise the badge would be gone
    // before DismissTransient is called and the check would prove nothing.
    N().ShowBoundaryBadge(hwnd, true);
    Notification::DismissTransient(hwnd);
    EXPECT_EQ(N().toastText.empty(), cat == Notification::Transient);
    EXPECT_EQ(N().toastTimerArmed, cat == Notification::Ordinary);
    EXPECT_FALSE(N().firstBadgeShown);
    EXPECT_FALSE(N().lastBadgeShown);
    EXPECT_FALSE(N().promptShown);
  }
}

TEST_F(Notices, TheBadgeStackOnlyMovesDown) {
  struct Case {
    // The base and the stacked places are in DIP, the box above and the returned top in pixels.
    float base, abovePx;
    int dpi;
    float stackedBefore, px, stackedAfter;
  };
  // The place is the largest of the base, the bottom of the box above plus 4, and the place held
  // before. For 240 px at 192 dpi that is 120 + 4 = 124 DIP, returned as 248 px.
  const Case cases[] = {
      {110, 0, 96, 0, 110, 110},        // nothing above: its own place
      {110, 120, 96, 0, 124, 124},      // under a toast ending at 120 DIP
      {110, 240, 192, 0, 248, 124},     // the same at 200 %: DIP kept, px doubled
      {110, 0, 96, 124, 124, 124},      // the toast went away: it stays down
      {110, 50, 96, 124, 124, 124},     // a shorter box above: stays too
      {160, 0, 96, 0, 160, 160},        // the last badge alone
      {160, 200, 96, 0, 204, 204},      // under the first badge
      {110, 100, 0, 0, 0, 110},         // no dpi: the box counts as absent, nothing on screen
  };
  enginetest::LogCapture log;
  for (const Case& c : cases) {
    // A copy, because the call writes the new place back through its last argument.
    float stacked = c.stackedBefore;
    EXPECT_FLOAT_EQ(N().StackBadgeTop("first", "toast", c.base, c.abovePx, c.dpi, stacked), c.px) << c.abovePx;
    EXPECT_FLOAT_EQ(stacked, c.stackedAfter);
  }
  EXPECT_TRUE(log.Has("boundary stack slot=first y=124.0 base=110.0 above=120.0 by=toast dpi=96")) << log.Text();
  // One line for each case in which the box above pushes the badge down: 120 at 96 dpi, 240 at 192
  // dpi and 200 at 96 dpi. Staying in place logs nothing.
  EXPECT_EQ(log.Count("boundary stack"), 3u) << log.Text();
}

TEST_F(Notices, BadgesStackUnderTheToastAndStayDownAfterIt) {
  Notification::Show(hwnd, L"첫 번째 알림", 3000, Notification::Ordinary);
  N().ShowBoundaryBadge(hwnd, true);
  window::Render(*ctx);
  const float s = ctx->dpi / 96.0f;
  // Taken while the toast text is still set, since the expected box is worked out from it, and
  // turned from pixels into the DIP in which the badge places are kept.
  const float toastBottomDip = notifytest::ExpectedToastBox(*ctx, N().toastText).bottom / s;
  ASSERT_GT(toastBottomDip, 60);
  EXPECT_FLOAT_EQ(N().firstBadgeTop, std::max(110.0f, toastBottomDip + 4));
  const float stacked = N().firstBadgeTop;
  g_now += 3001;
  window::Render(*ctx);  // the toast is gone; the badge keeps its place
  EXPECT_TRUE(N().toastText.empty());
  EXPECT_FLOAT_EQ(N().firstBadgeTop, stacked);
  // The last badge stacks under the first.
  N().ShowBoundaryBadge(hwnd, false);
  window::Render(*ctx);
  EXPECT_GT(N().lastBadgeTop, stacked);
  // Hidden and shown again, a badge starts from its own place.
  Tick(110);
  EXPECT_FALSE(N().firstBadgeShown);
  N().ShowBoundaryBadge(hwnd, true);
  // Zero means not placed yet. The next paint works out the place, so the old stacked value cannot
  // carry over into a new showing.
  EXPECT_EQ(N().firstBadgeTop, 0);
  EXPECT_FALSE(N().slots[1].cache.valid);
  window::Render(*ctx);
  // The toast is gone and the last badge, though still shown, does not push the first one down, so
  // it gets its base of 110.
  EXPECT_FLOAT_EQ(N().firstBadgeTop, 110);
}

TEST_F(Notices, TheCardsButtonsAnswerTheHitTest) {
  // The state is written directly instead of painted, so that the rectangles have known numbers at
  // any dpi.
  N().promptShown = true;
  N().promptPrevName = L"이전 폴더";
  N().promptNextName = L"다음 폴더";
  N().prevButtonRect = {10, 20, 110, 50};
  N().nextButtonRect = {10, 60, 110, 90};
  struct Case {
    int x, y, result;
  };
  // Both edges belong to a button: (10, 20) and (110, 50) hit, while x = 111 and y = 91 miss. y =
  // 55 falls in the gap between the two buttons.
  const Case cases[] = {{50, 30, -1}, {10, 20, -1}, {110, 50, -1}, {50, 75, 1}, {110, 90, 1},
                        {111, 30, 0}, {50, 55, 0},  {9, 60, 0},    {50, 91, 0}};
  for (const Case& c : cases) EXPECT_EQ(N().HitTestBoundaryPrompt(c.x, c.y), c.result) << c.x << "," << c.y;
  N().promptPrevName.clear();  // a side without a container does not answer
  EXPECT_EQ(N().HitTestBoundaryPrompt(50, 30), 0);
  // With edges counted in, x = 110 would still match a rectangle of zero width, so emptiness needs
  // a check of its own.
  N().nextButtonRect = {110, 60, 110, 90};  // an empty rectangle never answers
  EXPECT_EQ(N().HitTestBoundaryPrompt(110, 75), 0);
  N().promptPrevName = L"이전 폴더";
  // Names and rectangles are all still there; the shown flag alone must silence the card.
  N().promptShown = false;
  EXPECT_EQ(N().HitTestBoundaryPrompt(50, 30), 0);
}

TEST_F(Notices, TheCardIsPlacedAtItsEndAndStaysWhileThePointerRestsOnIt) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const float s = ctx->dpi / 96.0f;
  N().ShowBoundaryBadge(hwnd, true);
  N().ShowBoundaryPrompt(hwnd, -1, L"", L"다음 폴더");  // the card takes the badges' place
  EXPECT_FALSE(N().firstBadgeShown);
  EXPECT_EQ(N().promptSelectedDir, -1);
  window::Render(*ctx);
  // All places are DIP times the scale: the card starts at 24, 90 and is 440 by 128. The second
  // button begins at 90 + 82 = 172 and ends at 206, inside the card's bottom at 218.
  EXPECT_FLOAT_EQ(N().cardRect.left, 24 * s);
  EXPECT_FLOAT_EQ(N().cardRect.top, 90 * s);
  EXPECT_FLOAT_EQ(N().cardRect.right - N().cardRect.left, 440 * s);
  EXPECT_FLOAT_EQ(N().cardRect.bottom - N().cardRect.top, 128 * s);
  EXPECT_FLOAT_EQ(N().prevButtonRect.top, (90 + 42) * s);
  EXPECT_FLOAT_EQ(N().nextButtonRect.top, (90 + 82) * s);
  EXPECT_FLOAT_EQ(N().nextButtonRect.bottom - N().nextButtonRect.top, 34 * s);
  // The button has its rectangle even without a container, so the empty name is what makes this
  // point answer 0.
  EXPECT_EQ(N().HitTestBoundaryPrompt(static_cast<int>(N().prevButtonRect.left + 5),
                                      static_cast<int>(N().prevButtonRect.top + 5)),
            0);  // no previous container
  N().ShowBoundaryPrompt(hwnd, +1, L"이전", L"다음");
  EXPECT_TRUE(N().promptAtLast);
  EXPECT_EQ(N().cardRect.right, 0);  // zeroed until painted
  window::Render(*ctx);
  EXPECT_FLOAT_EQ(N().cardRect.right, static_cast<float>(client.right) - 24 * s);
  // Timer 113: the pointer on the card keeps it; elsewhere it goes.
  N().cardRect = {-100000, -100000, 100000, 100000};
  // The test cannot know where the real pointer is, so the card is first made to cover any
  // position and then emptied, instead of moving the pointer.
  Tick(113);
  EXPECT_TRUE(N().promptShown);
  N().cardRect = {};
  Tick(113);
  EXPECT_FALSE(N().promptShown);
}

TEST_F(Notices, ThePointerHoversTheCardsButtons) {
  N().ShowBoundaryPrompt(hwnd, +1, L"이전", L"다음");
  window::Render(*ctx);
  const plat::gfx::RectF prev = N().prevButtonRect, next = N().nextButtonRect;
  // The return value tells whether the hovered button changed. Entering one is a change, moving on
  // within it is not, and leaving for an empty spot is one again, with direction 0.
  EXPECT_TRUE(N().OnPointerMove(hwnd, static_cast<int>(prev.left) + 3, static_cast<int>(prev.top) + 3));
  EXPECT_EQ(N().promptHoverDir, -1);
  EXPECT_FALSE(N().OnPointerMove(hwnd, static_cast<int>(prev.left) + 4, static_cast<int>(prev.top) + 4));
  EXPECT_TRUE(N().OnPointerMove(hwnd, static_cast<int>(next.right) - 3, static_cast<int>(next.bottom) - 3));
  EXPECT_EQ(N().promptHoverDir, 1);
  EXPECT_TRUE(N().OnPointerMove(hwnd, 0, 0));
  EXPECT_EQ(N().promptHoverDir, 0);
}

TEST_F(Notices, LongContainerNamesAreCut) {
  const std::wstring name36(36, L'가'), name37(37, L'가');
  EXPECT_EQ(BoundaryPromptName(name36), name36);
  // 36 letters fit. A longer name keeps 35 and gets an ellipsis, so the result is again 36
  // characters long.
  EXPECT_EQ(BoundaryPromptName(name37), std::wstring(35, L'가') + L"\u2026");
  EXPECT_EQ(BoundaryPromptName(L""), L"");
}

TEST_F(Notices, TheMiniTitleShowsTwoAndAHalfSeconds) {
  // An empty title shows nothing and must not arm the timer.
  N().ShowMiniTitle(hwnd, L"");
  EXPECT_FALSE(N().miniTitleTimerArmed);
  N().ShowMiniTitle(hwnd, L"page 7.jpg [7/9]");
  EXPECT_TRUE(N().miniTitleTimerArmed);
  g_now += 2500;
  Tick(112);
  EXPECT_EQ(N().miniTitle, L"page 7.jpg [7/9]");
  g_now += 1;
  Tick(112);
  EXPECT_TRUE(N().miniTitle.empty());
  EXPECT_FALSE(N().miniTitleTimerArmed);
  // Suppressed, it still expires in the paint.
  N().ShowMiniTitle(hwnd, L"next.jpg");
  g_now += 2501;
  // The last argument suppresses the drawing. Expiry has to be checked before that, or a
  // suppressed title would keep its timer armed.
  N().PaintMiniTitle(ctx->gfx, hwnd, ctx->dpi, true);
  EXPECT_TRUE(N().miniTitle.empty());
  EXPECT_FALSE(N().miniTitleTimerArmed);
}

TEST_F(Notices, AToastThatExpiresWhileMinimisedIsGoneAfterTheRestore) {
  enginetest::LogCapture log;
  Notification::Show(hwnd, L"최소화", 1000, Notification::Ordinary);
  ShowWindow(hwnd, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(hwnd));
  // The toast still has its full time left, so this tick only notes that repainting is paused. The
  // next one, 1001 ms on, must end the toast although nothing can be painted.
  Tick(100);
  EXPECT_TRUE(N().repaintPaused);
  EXPECT_EQ(N().toastText, L"최소화");
  g_now += 1001;
  Tick(100);
  EXPECT_TRUE(N().toastText.empty());
  EXPECT_FALSE(N().toastTimerArmed);
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(N().CheckRepaintPaused(hwnd));
  EXPECT_FALSE(N().repaintPaused);
  EXPECT_EQ(log.Count("toast expired while minimized"), 1u) << log.Text();
  // Two ticks arrived while minimised, but the pause is logged only when it begins, and the resume
  // once when the check finds the window restored.
  EXPECT_EQ(log.Count("overlay repaint paused (minimized)"), 1u);
  EXPECT_EQ(log.Count("overlay repaint resumed"), 1u);
}

TEST_F(Notices, TheWelcomeTextAnimatesOnlyInTheEmptyViewer) {
  ctx->settings.values.ShowWelcomeMsg = true;
  ctx->settings.values.WelcomeMsg = L"펠라보";
  // The first paint in the empty viewer starts the animation, places the text and moves the phase
  // one step, to 0.05.
  window::Render(*ctx);
  EXPECT_TRUE(ctx->welcome.animating);
  ASSERT_TRUE(ctx->welcome.textRectValid);
  RECT client{};
  GetClientRect(hwnd, &client);
  const plat::gfx::RectF& r = ctx->welcome.textRect;
  EXPECT_NEAR((r.left + r.right) / 2, client.right / 2.0f, 0.5f);
  // Centred below the in-canvas title band.
  const float band = ctx->settings.values.TitleBarPinned && !ctx->window.fullscreen ? ctx->dpi * 58.0f / 144 : 0.0f;
  // The middle of the space left under the band: with a band of 58 and a client height of 560 it
  // is 58 + 251 = 309.
  EXPECT_NEAR((r.top + r.bottom) / 2, band + (client.bottom - band) * 0.5f, 0.5f);
  EXPECT_NEAR(ctx->welcome.phase, 0.05f, 1e-6);
  // The hover area reaches 30 px beyond the text: 30 to the left still counts, 31 does not.
  EXPECT_TRUE(ctx->welcome.Hovers(r.left - 30, r.top));
  EXPECT_FALSE(ctx->welcome.Hovers(r.left - 31, r.top));
  // Set by hand so that the stop can be seen to clear it. Setting the path alone changes nothing
  // until the timer message looks at it.
  ctx->welcome.hovered = true;
  ctx->nav.docPath = L"/pics/a.jpg";  // something is open: the animation stops
  SendMessageW(hwnd, WM_TIMER, 103, 0);
  EXPECT_FALSE(ctx->welcome.animating);
  EXPECT_FALSE(ctx->welcome.hovered);
  EXPECT_FALSE(ctx->welcome.textRectValid);
}

}  // namespace
