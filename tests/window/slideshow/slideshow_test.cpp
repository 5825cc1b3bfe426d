// The slideshow over the real window, engine and file list: the interval is run out by moving
// its start back, and Slideshow::Tick is the timer's handler, so no test waits for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/folders/folders.h"
#include "platform/text/text.h"
#include "tests/support/log_capture.h"
#include "tests/support/png_read.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/render/renderer.h"

using output::Slideshow;
using render::KenBurnsPose;

using namespace std::chrono_literals;
using enginetest::Wide;

namespace {

// Sets each option of the show that these tests depend on to a plain value, so a test switches on
// only what it is about.
class SlideshowTest : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    auto& v = ctx->settings.values;
    v.SlideshowInterval = 5;
    v.SlideshowLoop = false;
    v.SlideshowRandom = false;
    v.SlideshowEffect = 0;
    v.SlideshowKenBurns = false;
    v.ShowSlideshowProgress = false;
    v.SlideshowInset = false;
  }
  void TearDown() override {
    // Stop needs the context, so it runs before the base class tears the window down. It also ends
    // a show that a failed assertion left running.
    Slideshow::Stop(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }
  // A folder of n pictures, the first of them on screen.
  void OpenFolder(int n, const char* hint) {
    // Set before the open, since PathOf builds its paths from this folder.
    dir = testwin::MakeJpegFolder(hint, n);
    StartEngine();
    OpenAndSettle(dir, 1);
  }
  // List indices start at 0 and the file names at 1, so PathOf(0) is picture number 1.
  std::wstring PathOf(int index) const { return Wide(dir + "/" + testwin::JpegName(index + 1)); }
  // The interval has run out: the next tick steps.
  void RunOutInterval() { ctx->slideshow.intervalStart = GetTickCount() - 5000; }
  bool Settled(int index) { return Shows(PathOf(index), index); }
  testenv::PngImage Capture() {
    const std::string frame = plat::WideToUtf8(plat::AppDataDir()) + "/frame.png";
    // An earlier frame is removed first, or the wait below could end at once with the old picture.
    std::remove(frame.c_str());
    SendMessageW(hwnd, window::kMsgCaptureFrame, 0, 0);
    // Waits until the file decodes, not merely until it exists, so a half-written one is not
    // taken. When the time runs out the result is a null image, which the caller has to check.
    testwin::Pump([&] { return !testenv::ReadPng(frame).IsNull(); }, 3000ms);
    return testenv::ReadPng(frame);
  }
  std::string dir;
};

}  // namespace

TEST_F(SlideshowTest, StepsOnTheIntervalAndEndsOrWrapsAtTheLastPicture) {
  // An empty list starts nothing.
  {
    LogCapture log;
    // No folder is open yet, so the toggle must leave the show off and log no start.
    Slideshow::Toggle(*ctx);
    EXPECT_FALSE(ctx->slideshow.running);
    EXPECT_FALSE(log.Has("start "));
  }
  OpenFolder(3, "show-steps");
  for (bool loop : {false, true}) {
    ctx->settings.values.SlideshowLoop = loop;
    // The round without the loop ends on the last picture, so each round opens the first one
    // again.
    window::OpenFile(*ctx, PathOf(0), window::OpenIntent::User);
    ASSERT_TRUE(Settled(0));
    // The capture begins after the open has settled; the user's own opening is thus not in the log
    // that is searched for a manual step below.
    LogCapture log;
    Slideshow::Toggle(*ctx);
    ASSERT_TRUE(ctx->slideshow.running);
    // Before the interval is over nothing moves.
    Slideshow::Tick(*ctx);
    EXPECT_EQ(ctx->nav.currentIndex, 0);
    for (int next : {1, 2}) {
      // Each step starts a new interval, so it has to be run out again before the next tick.
      RunOutInterval();
      Slideshow::Tick(*ctx);
      ASSERT_TRUE(Settled(next)) << loop;
    }
    RunOutInterval();
    Slideshow::Tick(*ctx);
    if (loop) {
      ASSERT_TRUE(Settled(0));
      EXPECT_TRUE(ctx->slideshow.running);
      // With the loop the show would go on for ever, so it is switched off here. That also
      // produces the "power-block off" line, which the other branch gets from the show's own end.
      Slideshow::Toggle(*ctx);
    } else {
      EXPECT_FALSE(ctx->slideshow.running);
      EXPECT_EQ(ctx->nav.currentIndex, 2);
    }
    const std::string& text = log.Text();
    EXPECT_NE(text.find("start interval=5s loop=" + std::to_string(loop ? 1 : 0) + " random=0 effect=0"),
              std::string::npos);
    EXPECT_NE(text.find("power-block on (prev=0x80000000)"), std::string::npos);
    EXPECT_NE(text.find("advance next 0 -> 1"), std::string::npos);
    EXPECT_NE(text.find("advance next 1 -> 2"), std::string::npos);
    EXPECT_NE(text.find(loop ? "advance wrap -> 0" : "end (loop off)"), std::string::npos);
    EXPECT_NE(text.find("power-block off"), std::string::npos);
    // The show's own steps change the current index as well, and must not be mistaken for the
    // user's.
    EXPECT_EQ(text.find("manual-nav reset"), std::string::npos) << text;
  }
}

TEST_F(SlideshowTest, TheUsersOwnStepRestartsTheIntervalAndARenumberingDoesNot) {
  OpenFolder(4, "show-manual");
  Slideshow::Toggle(*ctx);
  {
    LogCapture log;
    // The interval runs out before the step, so the window's own ticks while the step settles
    // would advance were the step not seen as the user's.
    RunOutInterval();
    commands::NavigateBy(*ctx, +1);
    ASSERT_TRUE(Settled(1));
    Slideshow::Tick(*ctx);
    // The reset names its cause and both indices: the step went from 0 to 1.
    EXPECT_TRUE(log.Has("manual-nav reset why=nav idx=1 from=0"));
    EXPECT_FALSE(log.Has("advance next"));
  }
  // The current entry removed: the list renumbers under it, and the interval runs on.
  {
    LogCapture log;
    // A known second of the interval has passed. If the removal restarted it, the elapsed time
    // checked at the end of this block would be close to 0 instead of at least 1000.
    ctx->slideshow.intervalStart = GetTickCount() - 1000;
    commands::RemoveCurrentEntry(*ctx);
    // The list must have shrunk from 4 to 3 and a picture must be on screen again, so the tick
    // meets the renumbered list and not the state in between.
    ASSERT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == 3 && !ctx->shownPath.empty(); }));
    Slideshow::Tick(*ctx);
    EXPECT_TRUE(log.Has("(not a manual nav)")) << log.Text();
    EXPECT_FALSE(log.Has("manual-nav reset"));
    EXPECT_GE(GetTickCount() - ctx->slideshow.intervalStart, 1000u);
  }
  // A new open is a manual navigation too.
  {
    LogCapture log;
    // The removed entry was the one at index 1, so the first picture is still there to open.
    window::OpenFile(*ctx, PathOf(0), window::OpenIntent::User);
    Slideshow::Tick(*ctx);
    EXPECT_TRUE(log.Has("manual-nav reset why=open"));
  }
}

TEST_F(SlideshowTest, PauseKeepsTheTimeLeftAndTheIntervalIsClamped) {
  OpenFolder(2, "show-pause");
  Slideshow::Toggle(*ctx);
  // Two of the five seconds are used up. The upper bounds of 3000 below leave a second for a slow
  // machine.
  ctx->slideshow.intervalStart = GetTickCount() - 2000;
  {
    LogCapture log;
    Slideshow::TogglePause(*ctx);
    EXPECT_TRUE(ctx->slideshow.paused);
    EXPECT_GE(ctx->slideshow.elapsedAtPause, 2000u);
    EXPECT_LT(ctx->slideshow.elapsedAtPause, 3000u);
    // Paused, even a run-out interval does not step.
    ctx->slideshow.intervalStart = GetTickCount() - 60000;
    Slideshow::Tick(*ctx);
    EXPECT_EQ(ctx->nav.currentIndex, 0);
    Slideshow::TogglePause(*ctx);
    EXPECT_FALSE(ctx->slideshow.paused);
    // Resuming puts the start back by the time kept at the pause, so about 2000 ms have passed
    // again and not the 60000 written above.
    const std::uint32_t elapsed = GetTickCount() - ctx->slideshow.intervalStart;
    EXPECT_GE(elapsed, 2000u);
    EXPECT_LT(elapsed, 3000u);
    // The text is matched as a beginning, so values from 2000 to 2099 pass and a few milliseconds
    // of delay do no harm.
    EXPECT_TRUE(log.Has("pause elapsed=20"));
    EXPECT_TRUE(log.Has("resume elapsed=20"));
  }
  // The range is 1 to 60 seconds: 0 is raised to 1, 61 is lowered to 60, and 7 stays as it is.
  for (const auto& [asked, stored] : {std::pair{0, 1}, {61, 60}, {7, 7}}) {
    Slideshow::SetInterval(*ctx, asked);
    EXPECT_EQ(ctx->settings.values.SlideshowInterval, stored) << asked;
  }
  // Stopping releases the power block and the timers.
  LogCapture log;
  // The show has been running since the resume, so this toggle stops it.
  Slideshow::Toggle(*ctx);
  EXPECT_FALSE(ctx->slideshow.running);
  EXPECT_TRUE(log.Has("power-block off"));
  // The bracket ends the log tag, so this matches only a message that itself begins with "stop".
  EXPECT_TRUE(log.Has("] stop"));
}

TEST_F(SlideshowTest, RandomOrderOfTwoPicturesPicksTheOtherThenEndsOrWraps) {
  OpenFolder(2, "show-random");
  ctx->settings.values.SlideshowRandom = true;
  for (bool loop : {false, true}) {
    ctx->settings.values.SlideshowLoop = loop;
    window::OpenFile(*ctx, PathOf(0), window::OpenIntent::User);
    ASSERT_TRUE(Settled(0));
    {
      LogCapture log;
      Slideshow::Toggle(*ctx);
      RunOutInterval();
      // With two pictures the draw is repeated while it hits the current one, so 1 is all but
      // certain to follow 0.
      Slideshow::Tick(*ctx);
      // Eight equal draws of 0 in a row are a 1 in 256 case; the draw then keeps the last one.
      if (log.Has("advance random 0 -> 0")) GTEST_SKIP() << "eight equal draws";
      EXPECT_TRUE(log.Has("advance random 0 -> 1"));
    }
    ASSERT_TRUE(Settled(1));
    LogCapture log;
    RunOutInterval();
    // Both pictures have now been shown, so the round is over: with the loop it wraps to 0,
    // without it the show ends.
    Slideshow::Tick(*ctx);
    if (loop) {
      ASSERT_TRUE(Settled(0));
      EXPECT_TRUE(log.Has("advance wrap -> 0"));
      Slideshow::Toggle(*ctx);
    } else {
      EXPECT_FALSE(ctx->slideshow.running);
      EXPECT_TRUE(log.Has("end (loop off)"));
    }
  }
}

TEST_F(SlideshowTest, TheMotionRunsOnlyAtAPlainFitAndZoomsInThenOut) {
  OpenFolder(3, "show-kenburns");
  ctx->settings.values.SlideshowKenBurns = true;
  ctx->settings.values.TitleBarPinned = false;
  Slideshow::Toggle(*ctx);
  Slideshow& s = ctx->slideshow;
  {
    LogCapture log;
    // A result of 0 means that the motion may run; each blocked state below must give something
    // else.
    EXPECT_EQ(Slideshow::UpdateKenBurnsGate(*ctx, true), 0);
    EXPECT_TRUE(log.Has("kenburns gate=live poll=10ms"));
    EXPECT_TRUE(log.Has("why=rebase"));
  }
  // Each case sets one state that blocks the motion, together with the way back, so that no gate
  // hides the next.
  struct Case {
    const char* gate;
    std::function<void()> apply, undo;
  } cases[] = {
      {"zoom", [&] { ctx->viewport.SetZoom(1.5f); }, [&] { ctx->viewport.SetZoom(1.0f); }},
      {"rot", [&] { ctx->viewport.SetRotation(45); }, [&] { ctx->viewport.SetRotation(0); }},
      {"overlay", [&] { ctx->input.loupeActive = true; }, [&] { ctx->input.loupeActive = false; }},
      {"mode", [&] { ctx->quadView.active = true; }, [&] { ctx->quadView.active = false; }},
  };
  for (const Case& c : cases) {
    LogCapture log;
    c.apply();
    EXPECT_NE(Slideshow::UpdateKenBurnsGate(*ctx, true), 0) << c.gate;
    c.undo();
    // Taking the state back has to open the gate again, and the motion then starts from a new
    // base, logged as a rebase. While it was blocked the poll was 30 ms instead of 10.
    EXPECT_EQ(Slideshow::UpdateKenBurnsGate(*ctx, true), 0) << c.gate;
    EXPECT_TRUE(log.Has(std::string("kenburns gate=") + c.gate + " poll=30ms")) << c.gate;
    EXPECT_TRUE(log.Has("why=rebase")) << c.gate;
  }
  // One interval zooms in to 1.1 towards a diagonal, the next back out to 1.0.
  KenBurnsPose pose;
  // Moving the start back by a full duration puts the pose at the end of the segment without
  // waiting for it.
  s.segmentStartMs -= s.segmentDurationMs;
  Slideshow::ComputeKenBurnsPose(*ctx, pose);
  EXPECT_NEAR(pose.scale, 1.1f, 1e-4);
  // Only the size of the pan is checked, since its sign depends on which diagonal is in turn.
  EXPECT_NEAR(std::fabs(pose.panX), 0.7f, 1e-6);
  EXPECT_NEAR(std::fabs(pose.panY), 0.7f, 1e-6);
  const std::uint32_t focal = s.kenBurnsFocalCounter;
  Slideshow::RestartInterval(*ctx, GetTickCount(), true, "advance");
  // The next segment starts from the scale reached, so the picture does not jump, and runs back to
  // 1.0.
  EXPECT_NEAR(s.kenBurnsFrom, 1.1f, 1e-4);
  EXPECT_EQ(s.kenBurnsTo, 1.0f);
  // Zooming out keeps the focal point of the zoom in; a new one is taken only when the next zoom
  // in begins, as checked after the second restart.
  EXPECT_EQ(s.kenBurnsFocalCounter, focal);
  s.segmentStartMs -= s.segmentDurationMs;
  Slideshow::RestartInterval(*ctx, GetTickCount(), true, "advance");
  EXPECT_NEAR(s.kenBurnsTo, 1.1f, 1e-6);
  EXPECT_EQ(s.kenBurnsFocalCounter, focal + 1);
  // With the inset view the motion zooms about the centre at 0.8 of the amplitude.
  ctx->settings.values.SlideshowInset = true;
  ctx->settings.values.BlurBgLevel = 2;
  // The segment is set by hand to a zoom in from 1.0 to 1.1, so the result does not depend on the
  // restarts above.
  s.kenBurnsFrom = 1.0f, s.kenBurnsTo = 1.1f;
  s.segmentStartMs -= s.segmentDurationMs;
  Slideshow::ComputeKenBurnsPose(*ctx, pose);
  // The amplitude of 0.1 is cut to 0.1 × 0.8 = 0.08, which gives 1.08 at the end of the segment.
  EXPECT_NEAR(pose.scale, 1.08f, 1e-4);
  EXPECT_EQ(pose.panX, 0.0f);
}

TEST_F(SlideshowTest, AChangeOfPictureCapturesTheOutgoingOneButNotTheFirst) {
  OpenFolder(3, "show-transition");
  ctx->settings.values.SlideshowEffect = 2;
  LogCapture log;
  // Starting the show changes no picture, so it must not capture; the count at the end allows for
  // the one step only.
  Slideshow::Toggle(*ctx);
  RunOutInterval();
  Slideshow::Tick(*ctx);
  ASSERT_TRUE(Settled(1));
  Slideshow& s = ctx->slideshow;
  EXPECT_TRUE(log.Has("transition capture idx=1 prev=0 effect=2"));
  // The capture is the first picture (41 pixels wide), not the one now on screen.
  ASSERT_TRUE(s.captureBitmap);
  EXPECT_EQ(s.captureWidth, 41.0f);
  EXPECT_EQ(s.captureBitmap->Size().width, 41.0f);
  // The second picture is 42 pixels wide, which proves that the screen had already moved on when
  // the capture was measured.
  EXPECT_EQ(ctx->shown.shownImage.width, 42u);
  // Drawn while it lasts, over after 250 ms.
  plat::gfx::DeviceContext* dc = ctx->gfx.context.get();
  // The window draws on its own while the step settles, so the transition may be over by now. The
  // block is then skipped, as there is nothing left to end.
  if (s.transitionActive) {
    s.transitionStart = GetTickCount() - 300;
    // With 300 ms gone the call draws nothing, reports false, and drops both the active flag and
    // the captured bitmap.
    EXPECT_FALSE(Slideshow::DrawTransition(*ctx, dc, {42, 30}, nullptr));
    EXPECT_FALSE(s.transitionActive);
    EXPECT_FALSE(s.captureBitmap);
  }
  EXPECT_EQ(log.Count("transition capture"), 1u);
}

TEST_F(SlideshowTest, TheProgressBarFillsAlongTheBottom) {
  OpenFolder(2, "show-progress");
  // A known size gives the sample points below known distances from the middle.
  Resize(400, 300);
  ctx->settings.values.ShowSlideshowProgress = true;
  ctx->settings.values.ShowFilmstrip = false;
  Slideshow::Toggle(*ctx);
  // 2500 of the 5000 ms have passed, which is half of the bar.
  ctx->slideshow.intervalStart = GetTickCount() - 2500;
  const testenv::PngImage frame = Capture();
  ASSERT_FALSE(frame.IsNull());
  // The second row from the bottom, which lies within the bar.
  const int y = frame.height - 2;
  // Tests for a range of colours and not one exact value, so small differences in drawing do not
  // matter.
  auto orange = [&](int x) {
    const uint32_t p = frame.Pixel(x, y);
    return testenv::Red(p) > 200 && testenv::Green(p) > 120 && testenv::Green(p) < 190 && testenv::Blue(p) < 60;
  };
  // Half of the interval: the done part reaches about the middle.
  EXPECT_TRUE(orange(5));
  EXPECT_TRUE(orange(frame.width / 2 - 30));
  // The bar goes on growing until the frame is captured. At a width of 400 it gains 0.08 pixels
  // per millisecond, so 40 pixels past the middle leave about 500 ms for the capture.
  EXPECT_FALSE(orange(frame.width / 2 + 40));
  EXPECT_FALSE(orange(frame.width - 5));
}
