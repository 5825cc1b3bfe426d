// Automatic window fitting through the real window: each shown picture fits the window once,
// the timer waits while a menu is open, stale and first-stage publishes are skipped, and the
// switch returns the window to where it was unless the user resized it meanwhile.
#include <gtest/gtest.h>

#include "core/base/settings.h"
#include "viewer/foundation/lang.h"
#include "tests/commands/window/window_shape_fixture.h"
#include "viewer/commands/window_fit_state.h"

using foundation::Lang;

namespace {

using shapetest::Pump;
using shapetest::SameRect;

// A null reason means the fit need not wait. Any of 0x4, 0x8 and 0x10 gives "menu", and 0x2 gives
// "movesize", which wins when both kinds are set, as in 0x2 | 0x4.
TEST(AutoFitDefer, LoopFlagsNameTheLoop) {
  struct Row {
    DWORD flags;
    const char* reason;
  };
  const Row rows[] = {{0x0, nullptr},        {0x1, nullptr} /* caret only */, {0x2, "movesize"},
                      {0x4, "menu"},         {0x8, "menu"},                  {0x10, "menu"},
                      {0x2 | 0x4, "movesize"}, {0x20, nullptr}};
  for (const Row& r : rows) {
    const char* got = commands::AutoFitDeferReason(r.flags);
    if (!r.reason) {
      EXPECT_EQ(got, nullptr) << r.flags;
    } else {
      ASSERT_NE(got, nullptr) << r.flags;
      EXPECT_STREQ(got, r.reason);
    }
  }
}

class AutoFit : public shapetest::ShapeTest {
 protected:
  // A fatal failure in the base SetUp only returns from that function, so it is checked here
  // before ctx is used.
  void SetUp() override {
    shapetest::ShapeTest::SetUp();
    if (HasFatalFailure()) return;
    ctx->settings.values.TitleBarPinned = true;
    // ToggleAutoFitWindow ignores the switch while this is false.
    ctx->settings.savedValid = true;  // as after the start-up's Load
  }
  // The fit after an open or a toggle arrives through the message loop, so the size is waited for,
  // up to 5 s. On a timeout this returns false and the callers print the size they found.
  bool SizeIs(int w, int h) {
    return Pump([&] { return Width() == w && Height() == h; }, std::chrono::seconds(5));
  }
};

// No fit is called directly here; opening the picture has to cause it. The expected window is the
// picture's size plus 39 pixels of height: 300 gives 339 and 250 gives 289.
TEST_F(AutoFit, EachShownPictureFitsTheWindow) {
  ctx->settings.values.AutoFitWindow = true;
  Place(10, 10, 700, 500);
  OpenPicture(400, 300, "a.jpg");
  EXPECT_TRUE(SizeIs(400, 339)) << Width() << "x" << Height();
  OpenPicture(500, 250, "b.jpg");
  EXPECT_TRUE(SizeIs(500, 289)) << Width() << "x" << Height();
}

TEST_F(AutoFit, WaitsWhileAMenuIsOpenAndLogsThatOnce) {
  OpenPicture(400, 300);
  Place(10, 10, 700, 500);
  // Switched on after the picture is open and the window placed, so that opening it does not
  // already fit the window and the direct calls below do the work.
  ctx->settings.values.AutoFitWindow = true;
  ctx->window.menuLoopDepth = 1;
  enginetest::LogCapture log;
  commands::AutoFitWindowToImage(*ctx);
  commands::AutoFitWindowToImage(*ctx);
  EXPECT_EQ(Width(), 700);
  ctx->window.menuLoopDepth = 0;
  // With the menu closed the same call resizes before it returns, so the width is read without
  // pumping messages.
  commands::AutoFitWindowToImage(*ctx);
  EXPECT_EQ(Width(), 400);
  // The log is read once, at the end.
  EXPECT_EQ(log.Count("deferred (menu)"), 1u);
  EXPECT_TRUE(log.Has("resize idx=0 img=400x300"));
}

// Three calls are skipped for three different reasons, and the width is checked once after them
// all. The shown, idx and thumb values in the log tell which skip was which.
TEST_F(AutoFit, StaleOrFirstStagePublishIsSkipped) {
  OpenPicture(400, 300, "pic.jpg");
  Place(10, 10, 700, 500);
  ctx->settings.values.AutoFitWindow = true;
  enginetest::LogCapture log;
  ctx->opening.stage1Shown = true;
  commands::AutoFitWindowToImage(*ctx);
  ctx->opening.stage1Shown = false;
  ctx->nav.currentIndex = 3;  // moved on to an entry not in this list
  commands::AutoFitWindowToImage(*ctx);
  // The picture on screen is another spelling of the current entry's path: another file.
  ctx->nav.currentIndex = 0;
  // Gives the third skip its own log line, shown=1 with idx=0.
  ctx->opening.lastShownIndex = 1;
  std::wstring& shownPath = ctx->shownPath;
  const std::wstring path = shownPath;
  // The path ends in "pic.jpg", seven characters, so this replaces the three letters of the name.
  // A difference in case alone makes it another file; the real path is put back after the call.
  shownPath.replace(shownPath.size() - 7, 3, L"PIC");
  commands::AutoFitWindowToImage(*ctx);
  shownPath = path;
  EXPECT_EQ(Width(), 700);
  EXPECT_TRUE(log.Has("skip stale shown=0 idx=0 thumb=1"));
  EXPECT_TRUE(log.Has("skip stale shown=0 idx=3 thumb=0"));
  EXPECT_TRUE(log.Has("skip stale shown=1 idx=0 thumb=0"));
}

TEST_F(AutoFit, NotEligibleStopsAndFitsNothing) {
  OpenPicture(400, 300);
  Place(10, 10, 700, 500);
  ctx->settings.values.AutoFitWindow = true;
  // One flag is set at a time and cleared again, so each has to rule out the fit by itself. The
  // last check then has all of them clear and just the setting off.
  for (bool* flag : {&ctx->window.fullscreen, &ctx->gridView.active, &ctx->webtoonView.active, &ctx->dualView.active,
                     &ctx->quadView.active, &ctx->attach.framed}) {
    *flag = true;
    EXPECT_FALSE(commands::CanAutoFitWindow(*ctx));
    commands::AutoFitWindowToImage(*ctx);
    *flag = false;
  }
  ctx->settings.values.AutoFitWindow = false;
  EXPECT_FALSE(commands::CanAutoFitWindow(*ctx));
  EXPECT_EQ(Width(), 700);
}

// Switching on remembers the window's rectangle and switching off puts it back, but only if the
// window still has the fitted size. Here 30,40 with 700x500 comes back as the corners 30,40 and
// 730,540.
TEST_F(AutoFit, SwitchingOffReturnsTheWindowUnlessTheUserResizedIt) {
  OpenPicture(400, 300);
  Place(30, 40, 700, 500);
  enginetest::LogCapture log;
  commands::ToggleAutoFitWindow(*ctx);
  EXPECT_TRUE(ctx->settings.values.AutoFitWindow);
  EXPECT_EQ(ctx->notification.toastText, Lang("Cmd.AutoFitWindowOn"));
  EXPECT_EQ(ctx->notification.toastDuration, 1500u);
  EXPECT_TRUE(SizeIs(400, 339)) << Width() << "x" << Height();
  commands::ToggleAutoFitWindow(*ctx);
  EXPECT_FALSE(ctx->settings.values.AutoFitWindow);
  EXPECT_EQ(ctx->notification.toastText, Lang("Cmd.AutoFitWindowOff"));
  EXPECT_TRUE(SameRect(Rect(), RECT{30, 40, 730, 540}));

  // Resized by hand after the fit: the window stays where the user put it.
  commands::ToggleAutoFitWindow(*ctx);
  // The fit must be finished before the resize by hand, or it could arrive later and overwrite it.
  ASSERT_TRUE(SizeIs(400, 339));
  SetWindowPos(hwnd, nullptr, 5, 5, 600, 450, SWP_NOZORDER | SWP_NOACTIVATE);
  commands::ToggleAutoFitWindow(*ctx);
  EXPECT_TRUE(SameRect(Rect(), RECT{5, 5, 605, 455}));
  EXPECT_TRUE(log.Has("toggle=1 modeOk=1 zoomed=0"));
  EXPECT_TRUE(log.Has("off restore (30,40 700x500)"));
  EXPECT_TRUE(log.Has("off keep"));
}

TEST_F(AutoFit, TheEarlierRectangleComesBackInsideTheWorkArea) {
  OpenPicture(400, 300);
  // The left edge starts 250 pixels outside the work area. On the way back the window is moved in,
  // not shrunk: left becomes work.left, while the width of 700 and the top offset of 10 stay.
  Place(work.left - 250, work.top + 10, 700, 500);  // partly off the screen
  commands::ToggleAutoFitWindow(*ctx);
  ASSERT_TRUE(SizeIs(400, 339));
  commands::ToggleAutoFitWindow(*ctx);
  EXPECT_TRUE(SameRect(Rect(), RECT{work.left, work.top + 10, work.left + 700, work.top + 510}))
      << Rect().left << "," << Rect().top << " " << Width() << "x" << Height();
}

TEST_F(AutoFit, SwitchIsRefusedBeforeSettingsAreLoadedAndInTheFrame) {
  enginetest::LogCapture log;
  ctx->settings.savedValid = false;
  commands::ToggleAutoFitWindow(*ctx);
  EXPECT_FALSE(ctx->settings.values.AutoFitWindow);
  // Valid again, so that the frame alone is the reason for the second refusal.
  ctx->settings.savedValid = true;
  ctx->attach.framed = true;
  commands::ToggleAutoFitWindow(*ctx);
  EXPECT_FALSE(ctx->settings.values.AutoFitWindow);
  EXPECT_TRUE(log.Has("toggle ignored (settings not loaded)"));
  EXPECT_TRUE(log.Has("toggle denied (framed)"));
  // Neither refusal shows a toast; they are only logged.
  EXPECT_EQ(ctx->notification.showCount, 0u);
}

TEST_F(AutoFit, LeavingFullscreenRearmsTheFit) {
  OpenPicture(400, 300);
  Place(10, 10, 700, 500);
  ctx->settings.values.AutoFitWindow = true;
  commands::ToggleFullscreen(*ctx);
  // Capturing starts once fullscreen is on, so the log holds what leaving it writes. The picture
  // was already open when the setting went on, so the fit at the end comes from the rearm and not
  // from a new open.
  enginetest::LogCapture log;
  commands::ToggleFullscreen(*ctx);
  EXPECT_TRUE(log.Has("rearm why=fullscreen-exit eligible=1"));
  EXPECT_TRUE(SizeIs(400, 339)) << Width() << "x" << Height();
}

}  // namespace
