// The zoom-upgrade trigger (130), the loupe hold (138), the empty-listing retry (139) and
// the region tip (145).
#include <algorithm>

#include "core/base/image_budget.h"
#include "tests/window/hooks/hooks_fixture.h"
#include "viewer/engine/engine_types.h"

using app::AppContext;

namespace hooktest {
namespace {

// The value expected in lastTriggerBudget after a request: the memory budget, capped. A budget of
// 0x40000000 passes unchanged, while 0x100000000 becomes 0x7FFF0000.
std::uint64_t Budget() { return std::min<std::uint64_t>(vrellcore::ImageMemoryBudget(), 0x7FFF0000ull); }

TEST_F(HookWindowTest, ZoomTriggerRequestsTheFullPictureUnlessRefused) {
  // One tick of the trigger: the doubles' answers, whether the error page is up, and what must
  // follow. A null line means that no particular log text is required.
  struct Case {
    bool upscale;
    const char* refusal;
    bool errorPage;
    bool requested;
    const char* line;
  };
  const Case cases[] = {
      {false, nullptr, false, false, nullptr},
      {true, "budget", false, false, nullptr},
      {true, "not-wider", false, false, nullptr},
      {true, nullptr, true, false, "skip idx=4 upscale=2.50x why=load-error-page"},
      {true, nullptr, false, true, "trigger idx=4 zoom="},
  };
  for (const Case& c : cases) {
    // The checks below count from zero, so each row starts with an empty record. The last trigger
    // budget belongs to the window code, not to the record, and needs its own reset.
    Reset();
    window::lastTriggerBudget = 0;
    ctx->nav.currentIndex = 4;
    ShowPicture(400, 300, 4000, 3000);
    // The document path is the same in each row; the error page counts as shown only when its path
    // matches, as in the fourth row.
    ctx->opening.errorPagePath = c.errorPage ? L"/x/broken.jpg" : L"";
    ctx->nav.docPath = L"/x/broken.jpg";
    C().displayUpscale = c.upscale;
    C().upscale = 2.5f;
    C().refusal = c.refusal;
    LogCapture log;
    Timer(window::kTimerZoomUpgrade);
    const std::string& text = log.Text();
    EXPECT_EQ(C().fullRequests.size(), c.requested ? 1u : 0u) << (c.refusal ? c.refusal : "none");
    if (c.requested) {
      EXPECT_EQ(C().fullRequests[0], 4u);
      EXPECT_EQ(window::lastTriggerBudget, Budget());
      EXPECT_NE(text.find("decoded=400x300 orig=4000x3000"), std::string::npos);
    } else {
      // A tick that asks for nothing must leave the budget untouched, so that it still tells what
      // the last real request was made with.
      EXPECT_EQ(window::lastTriggerBudget, 0u);
      EXPECT_EQ(text.find("trigger idx="), std::string::npos);
    }
    // A refusal arrives through the skip double with its reason. The error page is reported in the
    // log directly, so its row expects a log line and an empty skip list.
    if (c.refusal) {
      ASSERT_EQ(C().skips.size(), 1u);
      EXPECT_EQ(C().skips[0], std::string(c.refusal) + " loupe=0");
    } else {
      EXPECT_TRUE(C().skips.empty());
    }
    if (c.line) EXPECT_NE(text.find(c.line), std::string::npos) << c.line;
  }
}

TEST_F(HookWindowTest, LoupeHoldEndsTheOtherGesturesOfItsPress) {
  ShowPicture(400, 300, 4000, 3000);
  ctx->nav.currentIndex = 2;
  C().shownIsReduced = true;
  // Each tick uses up part of this state, so the whole press is set up anew before each one.
  // Setting loupeActive to false keeps an earlier success from passing as a new one.
  auto arm = [&] {
    ctx->input.loupeArmed = true;
    ctx->input.loupeActive = false;
    ctx->input.loupeDragAllowed = true;
    ctx->input.loupeHadCapture = true;
    ctx->input.loupeLongDelay = true;
    ctx->input.clickNav.armed = true;
    ctx->input.panDrag.active = true;
    ctx->input.plainDrag.candidate = true;
  };
  // With the capture: the loupe comes on, the press's other gestures end and the sharper
  // picture is asked for.
  arm();
  SetCapture(hwnd);
  {
    LogCapture log;
    Timer(window::kTimerLoupe);
    EXPECT_TRUE(log.Has("[view] loupe on"));
    EXPECT_TRUE(log.Has("loupe idx=2 decoded=400x300 orig=4000x3000"));
  }
  EXPECT_FALSE(ctx->input.loupeArmed);
  EXPECT_TRUE(ctx->input.loupeActive);
  EXPECT_FALSE(ctx->input.loupeDragAllowed);
  EXPECT_FALSE(ctx->input.loupeLongDelay);
  EXPECT_FALSE(ctx->input.clickNav.armed);
  EXPECT_FALSE(ctx->input.panDrag.active);
  EXPECT_FALSE(ctx->input.plainDrag.candidate);
  ASSERT_EQ(C().fullRequests.size(), 1u);
  EXPECT_EQ(C().fullRequests[0], 2u);
  // The loupe's request records the same capped budget as the zoom trigger's.
  EXPECT_EQ(window::lastTriggerBudget, Budget());

  // A refused upgrade is logged as a loupe skip; an upgrade in flight asks nothing.
  Reset();
  // Reset also cleared this answer; without it the shown picture would count as complete and no
  // upgrade would be considered.
  C().shownIsReduced = true;
  C().refusal = "upload-failed";
  arm();
  Timer(window::kTimerLoupe);
  // The refusal concerns only the sharper picture: the loupe still comes on with the one already
  // shown.
  EXPECT_TRUE(ctx->input.loupeActive);
  ASSERT_EQ(C().skips.size(), 1u);
  EXPECT_EQ(C().skips[0], "upload-failed loupe=1");
  EXPECT_TRUE(C().fullRequests.empty());
  Reset();
  C().shownIsReduced = true;
  // Marks entry 2, the current one, as already being upgraded. The tick must then neither ask
  // again nor log a skip.
  ctx->engine->fullUpgradeIndex = 2;
  arm();
  Timer(window::kTimerLoupe);
  EXPECT_TRUE(C().skips.empty());
  EXPECT_TRUE(C().fullRequests.empty());
  ctx->engine->fullUpgradeIndex = -1;

  // Without the capture only the hold ends.
  Reset();
  // Released before arm(), so that the timer finds exactly the flags set there.
  ReleaseCapture();
  arm();
  {
    LogCapture log;
    Timer(window::kTimerLoupe);
    EXPECT_FALSE(log.Has("loupe on"));
  }
  EXPECT_FALSE(ctx->input.loupeArmed);
  EXPECT_FALSE(ctx->input.loupeActive);
  EXPECT_FALSE(ctx->input.loupeDragAllowed);
  EXPECT_FALSE(ctx->input.loupeHadCapture);
  // Unlike in the first case, the press's click and pan stay alive, because no loupe came on to
  // replace them.
  EXPECT_TRUE(ctx->input.clickNav.armed);
  EXPECT_TRUE(ctx->input.panDrag.active);
  EXPECT_TRUE(C().fullRequests.empty());
}

TEST_F(HookWindowTest, EmptyListingGoesBackToTheListSwap) {
  ASSERT_EQ(ctx->fileList.Count(), 0u);
  ASSERT_LT(ctx->fileList.AnchorIndex(), 0);
  // The interval of ten seconds keeps the timer from firing by itself while the test delivers its
  // tick by hand.
  SetTimer(hwnd, window::kTimerListSwapped, 10000, nullptr);
  LogCapture log;
  Timer(window::kTimerListSwapped);
  engine::EngineEvent e;
  // The tick does not handle the empty list itself but puts an event into the engine's queue,
  // where the usual end of a folder listing is picked up.
  ASSERT_TRUE(ctx->engine->PopEvent(e));
  EXPECT_EQ(e.kind, static_cast<std::uint8_t>(engine::EngineEventKind::FolderEnumDone));
  EXPECT_FALSE(log.Has("list swapped without anchor"));
  // The timer killed itself: a second tick of an engine-less window does nothing either.
  ctx->engine.reset();
  Timer(window::kTimerListSwapped);
}

TEST_F(HookWindowTest, RegionTipShowsOnceWhenNothingHidesIt) {
  struct Case {
    const char* name;
    // Changes one condition on top of a state in which the tip would show, so a row that expects
    // no tip has a single cause.
    std::function<void(AppContext&)> set;
    bool shows;
  };
  const Case cases[] = {
      {"plain", [](AppContext&) {}, true},
      {"dismissed", [](AppContext& c) { c.settings.values.RegionTipDismissed = true; }, false},
      {"no picture", [](AppContext& c) { c.shown.shownBitmap.reset(); }, false},
      {"two-page", [](AppContext& c) { c.dualView.active = true; }, false},
      {"grid", [](AppContext& c) { c.gridView.active = true; }, false},
      {"slideshow", [](AppContext& c) { c.slideshow.running = true; }, false},
  };
  for (const Case& c : cases) {
    ctx->settings.values.RegionTipDismissed = false;
    ctx->dualView.active = ctx->gridView.active = ctx->slideshow.running = false;
    ctx->regionTip = {};
    // Left set on purpose: showing the tip has to clear a hover that remains from before.
    ctx->regionTip.hovered = true;
    ShowPicture(64, 48, 64, 48);
    // Runs after ShowPicture, as the "no picture" row removes the bitmap which that call puts
    // there.
    c.set(*ctx);
    LogCapture log;
    Timer(window::kTimerRegionTip);
    EXPECT_EQ(log.Has("[region] tip show"), c.shows) << c.name;
    EXPECT_EQ(ctx->regionTip.showing, c.shows) << c.name;
    if (c.shows) EXPECT_FALSE(ctx->regionTip.hovered);
  }
  // Already showing: no second show.
  LogCapture log;
  ctx->settings.values.RegionTipDismissed = false;
  ctx->dualView.active = ctx->gridView.active = ctx->slideshow.running = false;
  // The other conditions allow the tip again, so this flag alone has to prevent the second show.
  ctx->regionTip.showing = true;
  ShowPicture(64, 48, 64, 48);
  Timer(window::kTimerRegionTip);
  EXPECT_FALSE(log.Has("tip show"));
}

}  // namespace
}  // namespace hooktest
