// The control bar through the real main window: its geometry at a client size, the hit tests
// (elements 15 and 19 never), timer 104 (in after two ticks, out after three, parked when idle),
// the hidden setting, peek, a press's feedback, every timer start counting its ticks from 0,
// and a command only when released on the pressed element.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/views/control_bar.h"
#include "viewer/window/input/pointer.h"

using views::ControlBar;

namespace {

using enginetest::Wide;

// Drives the main window's own control bar by writing its state fields, sending the window mouse
// and timer messages, and reading back the fields and the captured log. SetUp fixes the dpi and
// client size first, because the rectangles that tests aim at are computed from both. No test
// waits for the animation timer: a tick is sent by hand and handled before the next check, so
// fades, hover growth and press feedback can be checked step by step. Tests that need a particular
// pinned, summoned or opacity state set it before the call that starts the timer.
class ControlBarTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // At 96 dpi one layout unit is one pixel, so the lengths expected below can be written
    // unscaled.
    ctx->dpi = 96;
    Resize(1200, 800);
  }
  // The base's resize, then the client size the bar is laid out in.
  void Resize(int w, int h) {
    testwin::ViewerWindowTest::Resize(w, h);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    cw = static_cast<float>(rc.right);
    ch = static_cast<float>(rc.bottom);
  }
  // SendMessageW returns only once the window has handled the message, so the next line sees the
  // finished step. The message is sent whether or not the timer is running, so tests check
  // timerRunning separately.
  void Tick() { SendMessageW(hwnd, WM_TIMER, 104, 0); }
  ControlBar& bar() { return ctx->controlBar; }
  float cw = 0, ch = 0;
};

TEST_F(ControlBarTest, GeometryFollowsTheClientWidthAndTheStripInset) {
  ASSERT_EQ(cw, 1200.0f);
  EXPECT_FLOAT_EQ(bar().SliderWidth(1200, 96), 180.0f);
  const plat::gfx::RectF r = bar().BarRect(1200, 800, 96);
  // 874 is 694 of fixed width plus the 180 slider; the same 694 returns in the narrow and animated
  // cases below.
  EXPECT_FLOAT_EQ(r.right - r.left, 874.0f);
  EXPECT_FLOAT_EQ(r.left, (1200 - 874) / 2.0f);
  EXPECT_FLOAT_EQ(r.bottom, 800 - 32.0f);
  EXPECT_FLOAT_EQ(r.bottom - r.top, 52.0f);
  EXPECT_FLOAT_EQ(bar().PillRect(1200, 800, 96).right - r.left, 800.0f);
  const plat::gfx::RectF next = bar().ElementRect(1200, 800, 96, 3);
  EXPECT_FLOAT_EQ(next.left - r.left, 16 + 126.0f);
  EXPECT_FLOAT_EQ(next.top - r.top, 5.0f);
  EXPECT_FLOAT_EQ(bar().ElementRect(1200, 800, 96, 16).left - r.left, 800.0f);
  // Elements without a place in this layout get an empty rectangle, whose right edge is 0.
  for (int e : {15, 17, 18, 19}) EXPECT_FLOAT_EQ(bar().ElementRect(1200, 800, 96, e).right, 0.0f) << e;
  // A 104 px strip on the right: 1000 − 104 − 16 = 880 ≥ 782 keeps the bar left of it.
  bar().rightInset = 104;
  EXPECT_FLOAT_EQ(bar().UsableWidth(1000, 96), 896.0f);
  EXPECT_FLOAT_EQ(bar().SliderWidth(1000, 96), 180.0f);
  EXPECT_FLOAT_EQ(bar().UsableWidth(850, 96), 850.0f) << "730 does not fit: the full width";
  // At 850 the inset is ignored, as 850 − 104 − 16 = 730 is under 782. The slider then takes what
  // the fixed parts leave, 140 instead of 180.
  EXPECT_FLOAT_EQ(bar().SliderWidth(850, 96), 850 - 16 - 694.0f);
  bar().rightInset = 0;
  // At 144 dpi every length is half as long again.
  EXPECT_FLOAT_EQ(bar().BarRect(1800, 1200, 144).right - bar().BarRect(1800, 1200, 144).left, 874 * 1.5f);
  // The animation section widens the bar by 206.
  bar().animationPresent = bar().animationSectionShown = true;
  EXPECT_FLOAT_EQ(bar().BarRect(1400, 800, 96).right - bar().BarRect(1400, 800, 96).left, 694 + 206 + 180.0f);
  bar().animationPresent = bar().animationSectionShown = false;
}

TEST_F(ControlBarTest, HitTestsNeverAnswerFifteenOrNineteen) {
  bar().shown = true;
  const plat::gfx::RectF r = bar().BarRect(cw, ch, 96);
  const int y = static_cast<int>((r.top + r.bottom) / 2);
  std::set<int> seen;
  // The sweep starts 5 px before the bar and ends 5 px after it, so -1 has to turn up. Comparing
  // whole sets checks both ways: each wanted element can be reached, and no other index is ever
  // answered.
  for (int x = static_cast<int>(r.left) - 5; x <= static_cast<int>(r.right) + 5; ++x)
    seen.insert(ControlBar::ButtonAt(hwnd, 96, x, y));
  const std::set<int> want = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16};
  EXPECT_EQ(seen, want);
  EXPECT_TRUE(ControlBar::IsOverBar(hwnd, 96, static_cast<int>(r.left), static_cast<int>(r.top)));
  EXPECT_FALSE(ControlBar::IsOverBar(hwnd, 96, static_cast<int>(r.left) - 1, y));
  // Not wanted: nothing is hit.
  bar().shown = bar().pinned = bar().summoned = false;
  EXPECT_EQ(ControlBar::ButtonAt(hwnd, 96, static_cast<int>(r.left) + 30, y), -1);
  // Hidden by the setting: nothing is hit.
  bar().pinned = true;
  bool hidden = true;
  // hiddenSetting is a pointer, aimed here at a local. It must point back at the real setting
  // before this test returns, or the bar would be left reading a dead variable.
  bar().hiddenSetting = &hidden;
  EXPECT_EQ(ControlBar::ButtonAt(hwnd, 96, static_cast<int>(r.left) + 30, y), -1);
  EXPECT_FALSE(ControlBar::IsOverBar(hwnd, 96, static_cast<int>(r.left) + 30, y));
  bar().hiddenSetting = &ctx->settings.values.ControlBarHidden;
  // The slider's index: track insets of 8 on both sides.
  const plat::gfx::RectF s = bar().ElementRect(cw, ch, 96, 6);
  // Both ends of the element lie 8 px outside the track, so the index is clamped: with 11 entries
  // the left end gives 0 and the right end 10. The middle is half of 10, so 5.
  ControlBar::ScrubTo(hwnd, static_cast<int>(s.left), 96, 11);
  EXPECT_EQ(bar().scrubIndex, 0);
  ControlBar::ScrubTo(hwnd, static_cast<int>(s.right), 96, 11);
  EXPECT_EQ(bar().scrubIndex, 10);
  ControlBar::ScrubTo(hwnd, static_cast<int>((s.left + s.right) / 2), 96, 11);
  EXPECT_EQ(bar().scrubIndex, 5);
  // With no entries there is no valid index, and -1 says so instead of a clamped 0.
  ControlBar::ScrubTo(hwnd, static_cast<int>(s.left), 96, 0);
  EXPECT_EQ(bar().scrubIndex, -1);
  EXPECT_EQ(ControlBar::CounterIndexAt(hwnd, 96, static_cast<int>(s.left)), -1) << "no animation section";
  bar().scrubIndex = -1;
}

TEST_F(ControlBarTest, TimerFadesInInTwoTicksOutInThreeAndParks) {
  enginetest::LogCapture log;
  bar().pinned = false;
  bar().opacity = 0;
  bar().peekActive = false;
  ControlBar::Wake(hwnd, "move");
  EXPECT_TRUE(bar().shown);
  ASSERT_TRUE(bar().timerRunning);
  // Hold the bar shown across the ticks (as a peek does) so the pointer's place does not matter.
  bar().summoned = true;
  Tick();
  EXPECT_FLOAT_EQ(bar().opacity, 0.65f);
  Tick();
  // The second step would reach 1.30 and is capped at 1.
  EXPECT_FLOAT_EQ(bar().opacity, 1.0f);
  // Summoned, fully shown, nothing animating: parked.
  Tick();
  // Parking takes a tick of its own after the fade in has ended, while the fade out below stops on
  // the very tick that reaches 0.
  EXPECT_FALSE(bar().timerRunning);
  // Out: three ticks and the timer stops.
  bar().summoned = false;
  bar().shown = false;
  // Clearing the flags by hand starts nothing, so the timer is started explicitly, under the
  // source name the log check looks for.
  bar().StartTimer(hwnd, "unsummon");
  ASSERT_TRUE(bar().timerRunning);
  Tick();
  Tick();
  EXPECT_GT(bar().opacity, 0.0f);
  EXPECT_TRUE(bar().timerRunning);
  Tick();
  EXPECT_FLOAT_EQ(bar().opacity, 0.0f);
  EXPECT_FALSE(bar().timerRunning);
  EXPECT_TRUE(log.Has("controlbar timer park ticks="));
  // An exact 3 also shows that the count restarted with this run and did not go on from the fade
  // in.
  EXPECT_TRUE(log.Has("controlbar timer stop why=faded ticks=3"));
  EXPECT_TRUE(log.Has("controlbar timer start src=unsummon"));
}

TEST_F(ControlBarTest, HoverGrowsTheIconInTwoTicksButNeverOnTheSliders) {
  bar().pinned = true;
  bar().opacity = 1;
  bar().hovered = 3;
  bar().StartTimer(hwnd, "hover");
  Tick();
  EXPECT_FLOAT_EQ(bar().hoverScale[3], 1.15f);
  Tick();
  EXPECT_FLOAT_EQ(bar().hoverScale[3], 1.3f);
  bar().hovered = 6;
  // Four ticks leave room for icon 3 to shrink from 1.3 back to 1 and for the timer to park
  // afterwards.
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_FLOAT_EQ(bar().hoverScale[6], 1.0f);
  EXPECT_FLOAT_EQ(bar().hoverScale[3], 1.0f);
  EXPECT_FALSE(bar().timerRunning) << "parked once every scale is at its target";
  bar().hovered = -1;
}

TEST_F(ControlBarTest, HiddenSettingRefusesWakesAndKillsTheTimer) {
  enginetest::LogCapture log;
  // Unpinned, so that the bar is shown because of the wake and not because of the pin.
  bar().pinned = false;
  ControlBar::Wake(hwnd, "move");
  ASSERT_TRUE(bar().timerRunning);
  ctx->settings.values.ControlBarHidden = true;
  // Writing the setting does not touch the running timer; this call brings the bar in line with
  // it.
  ControlBar::ApplyHiddenSetting(hwnd, "cmd");
  EXPECT_FALSE(bar().timerRunning);
  EXPECT_FALSE(bar().shown);
  ControlBar::Wake(hwnd, "move");
  EXPECT_FALSE(bar().shown);
  EXPECT_FALSE(bar().timerRunning);
  ControlBar::Peek(hwnd, 500);
  EXPECT_FALSE(bar().peekActive);
  ctx->settings.values.ControlBarHidden = false;
  // Pinned before unhiding, so the bar has a reason to come back at once.
  bar().pinned = true;
  ControlBar::ApplyHiddenSetting(hwnd, "cmd");
  EXPECT_TRUE(bar().shown);
  // A peek holds the bar shown.
  ControlBar::Peek(hwnd, 1500);
  EXPECT_TRUE(bar().peekActive);
  EXPECT_TRUE(log.Has("controlbar peek ms=1500"));
  EXPECT_TRUE(log.Has("controlbar timer stop why=hidden"));
  EXPECT_TRUE(log.Has("controlbar hidden=1 pinned=0 summoned=0 src=cmd"));
  EXPECT_TRUE(log.Has("controlbar timer start src=unhide"));
}

TEST_F(ControlBarTest, APressShowsItsFeedbackAndItEasesBackOnTheTimer) {
  enginetest::LogCapture log;
  bar().pinned = true;
  bar().opacity = 1;
  const plat::gfx::RectF next = bar().ElementRect(cw, ch, 96, 3);
  const int x = static_cast<int>((next.left + next.right) / 2), y = static_cast<int>((next.top + next.bottom) / 2);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  EXPECT_EQ(bar().pressedElement, 3);
  EXPECT_EQ(bar().rippleElement, 3);
  EXPECT_FLOAT_EQ(bar().rippleScale, 0.85f);
  EXPECT_FLOAT_EQ(bar().rippleAlpha, 1.0f);
  ASSERT_TRUE(bar().timerRunning) << "pinned and fully shown: the press itself starts the timer";
  EXPECT_TRUE(log.Has("controlbar timer start src=press pinned=1"));
  // Released off the element: nothing runs, the feedback goes on easing back.
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(bar().pressedElement, -1);
  Tick();
  // One tick adds 0.08 to the scale and takes 0.15 from the alpha.
  EXPECT_NEAR(bar().rippleScale, 0.93f, 1e-5f);
  EXPECT_NEAR(bar().rippleAlpha, 0.85f, 1e-5f);
  EXPECT_EQ(bar().rippleElement, 3);
  // These six make seven ticks in all. At 0.15 a tick the alpha is the slower one: six ticks would
  // leave 0.10, and the seventh is capped at 0.
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_FLOAT_EQ(bar().rippleScale, 1.0f);
  EXPECT_FLOAT_EQ(bar().rippleAlpha, 0.0f);
  EXPECT_EQ(bar().rippleElement, 3) << "cleared on the tick after both reached rest";
  Tick();
  EXPECT_EQ(bar().rippleElement, -1);
  EXPECT_FALSE(bar().timerRunning) << "parked once the feedback ended";
}

TEST_F(ControlBarTest, EveryStartOfTheTimerCountsItsTicksFromZero) {
  // The source is both the trace label and the src= text expected in the log. The start closure
  // runs later, in the loop, and captures by reference, so the locals it uses must outlive the
  // loop.
  struct Row {
    const char* source;
    std::function<void()> start;
  };
  const plat::gfx::RectF next = bar().ElementRect(cw, ch, 96, 3);
  const int x = static_cast<int>((next.left + next.right) / 2), y = static_cast<int>((next.top + next.bottom) / 2);
  // The rows share one window and nothing resets the bar between them, so each sets the flags its
  // own path depends on. A new row should do the same.
  const Row rows[] = {
      {"press",
       [&] {
         bar().pinned = true;
         bar().opacity = 1;
         SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
         SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
       }},
      {"summon",
       [&] {
         bar().pinned = bar().summoned = false;
         bar().opacity = 0.5f;
         // The same call serves this row and the next; the summoned flag set beforehand decides
         // which way it toggles.
         window::ToggleBars(ctx.get(), hwnd);
       }},
      {"unsummon",
       [&] {
         bar().pinned = false;
         bar().summoned = true;
         bar().opacity = 1;
         window::ToggleBars(ctx.get(), hwnd);
       }},
      {"unpin",
       [&] {
         bar().pinned = true;
         window::ExecControlBarButton(*ctx, hwnd, 16);
       }},
      {"peek", [&] { ControlBar::Peek(hwnd, 500); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    enginetest::LogCapture log;
    KillTimer(hwnd, 104);
    // KillTimer does not change the bar's own flag. Left true, it would make the check after the
    // start pass even if nothing had started.
    bar().timerRunning = false;
    // Any value but 0 will do: the zero expected below can then only come from the start itself.
    bar().timerTicks = 41;  // what an earlier run of the timer left
    row.start();
    EXPECT_TRUE(bar().timerRunning);
    EXPECT_EQ(bar().timerTicks, 0u);
    EXPECT_TRUE(log.Has(std::string("controlbar timer start src=") + row.source)) << log.Text();
    Tick();
    EXPECT_EQ(bar().timerTicks, 1u);
  }
  // The last row leaves a live timer and a peek behind, so both are ended here.
  KillTimer(hwnd, 104);
  bar().timerRunning = false;
  bar().summoned = bar().peekActive = false;
}

TEST_F(ControlBarTest, ACommandRunsOnlyWhenReleasedOnThePressedElement) {
  const std::string dir = testwin::MakeJpegFolder("bar", 3);
  StartEngine();
  window::OpenFile(*ctx, Wide(dir + "/" + testwin::JpegName(1)), window::OpenIntent::User);
  const std::wstring first = Wide(dir + "/" + testwin::JpegName(1));
  ASSERT_TRUE(Shows(first, 0));
  bar().pinned = true;
  bar().opacity = 1;
  const plat::gfx::RectF next = bar().ElementRect(cw, ch, 96, 3);
  const plat::gfx::RectF prev = bar().ElementRect(cw, ch, 96, 2);
  const int y = static_cast<int>((next.top + next.bottom) / 2);
  const int nx = static_cast<int>((next.left + next.right) / 2), px = static_cast<int>((prev.left + prev.right) / 2);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(nx, y));
  EXPECT_EQ(bar().pressedElement, 3);
  // The release lands on another element, not on empty space, so neither the pressed nor the
  // released element's command may run.
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(px, y));
  EXPECT_EQ(bar().pressedElement, -1);
  // The condition is never true, so this pumps messages for the full 150 ms and gives a wrongly
  // started navigation time to show.
  testwin::Pump([] { return false; }, std::chrono::milliseconds(150));
  EXPECT_EQ(ctx->nav.currentIndex, 0) << "released elsewhere: nothing runs";
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(nx, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(nx, y));
  EXPECT_TRUE(Shows(Wide(dir + "/" + testwin::JpegName(2)), 1));
}

}  // namespace
