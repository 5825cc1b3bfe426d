// The follow-ups of committing a published picture (two- and four-page views, explorer
// preview, region tip, metadata panel, GPS facts) and the frame's flush, insets and repoke.
#include <cmath>
#include <chrono>
#include <thread>

#include "core/base/perf_log.h"
#include "platform/gfx/display.h"
#include "tests/support/engine_test_access.h"
#include "tests/window/hooks/hooks_fixture.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/opening/opening.h"
#include "viewer/window/opening/publish_commit.h"

using metadata::ExifInfo;
using render::UploadBitmap;
using views::FilmStrip;

namespace hooktest {
namespace {

// Runs CommitPublish directly on a hand-built PendingPublish, so no decode is needed. The tests
// read the context and the recorded calls as soon as Commit returns, so whatever a case depends on
// (current index, views, panel state) must be set before it.
class CommitTest : public HookWindowTest {
 protected:
  // Commits a full (or pinned-passed) picture for list index idx.
  void Commit(int idx, bool pinnedPassed = false, bool firstStage = false, int width = 48, int height = 32) {
    window::PendingPublish p;
    p.ready.image = testpic::Solid(width, height, 1, 2, 3);
    p.ready.firstStage = firstStage;
    // Stamped with the engine's epoch at the moment of the call, the same value that the two-page
    // test later finds in holdReleasedEpoch.
    p.ready.epoch = ctx->engine->epoch.load();
    p.ready.index = idx;
    p.index = idx;
    p.pinnedPassed = pinnedPassed;
    p.t0 = perf::NowMs();
    p.bitmap = UploadBitmap(ctx->gfx.context.get(), p.ready.image);
    // A fatal assertion returns from Commit only: after a failed upload nothing is committed, yet
    // the calling test goes on and its own expectations fail too.
    ASSERT_NE(p.bitmap, nullptr);
    window::CommitPublish(*ctx, hwnd, p);
  }
};

TEST_F(CommitTest, TwoPageViewFollowsItsLeftPage) {
  ctx->dualView.active = true;
  ctx->nav.currentIndex = 2;
  // An arbitrary sequence number; the commit has to copy it into publishedSequence, which shows
  // that the left page was tied to the current opening of the pair.
  ctx->engine->sequence = 41;
  ctx->dualView.publishedPending = true;
  ctx->dualView.rightIndex = 3;
  // Places the start of the wait 50 ms in the past, so it is nonzero and the commit has a real
  // wait to log before it clears the field to 0.
  ctx->dualView.rightWaitStartMs = perf::NowMs() - 50;
  ctx->dualView.rightWaitedForLeft = true;
  ctx->dualView.refreshPending = true;
  {
    LogCapture log;
    Commit(2);
    EXPECT_TRUE(log.Has("[dual] right held until left publishes idx=3 left=2 wait="));
  }
  EXPECT_EQ(ctx->dualView.publishedSequence, 41u);
  EXPECT_FALSE(ctx->dualView.publishedPending);
  EXPECT_EQ(ctx->dualView.rightWaitStartMs, 0);
  EXPECT_FALSE(ctx->dualView.rightWaitedForLeft);
  EXPECT_FALSE(ctx->dualView.refreshPending);
  EXPECT_EQ(ctx->dualView.holdReleasedEpoch, ctx->engine->epoch.load());

  // A pinned picture passed on drops the held spread and starts no follow-up.
  ctx->dualView.rightPage = {};
  // A nonzero adoption number together with a valid page forms a held spread; the commit has to
  // clear both, as one without the other would be half a hold.
  ctx->dualView.holdAdoption = 5;
  ctx->dualView.holdPage = testpic::Solid(8, 8, 0, 0, 0);
  ctx->dualView.publishedPending = true;
  {
    LogCapture log;
    Commit(2, true);
    EXPECT_TRUE(log.Has("right hold: passed page on left, last spread right dropped left=2"));
  }
  EXPECT_EQ(ctx->dualView.holdAdoption, 0u);
  EXPECT_FALSE(ctx->dualView.holdPage.IsValid());
  // The ordinary commit above cleared this flag, so finding it still set shows that the passed
  // picture did not go through the left page's follow-up.
  EXPECT_TRUE(ctx->dualView.publishedPending);
}

TEST_F(CommitTest, TheEngineRemembersTheSizeOfFullPictures) {
  ctx->nav.currentIndex = 3;
  // A first-stage picture may be smaller than the real one, so its size must not be remembered as
  // the entry's.
  Commit(3, false, true);
  EXPECT_TRUE(C().rememberedSizes.empty());
  Commit(3);
  ASSERT_EQ(C().rememberedSizes.size(), 1u);
  // The pair is list index and width; 48 is the default width of Commit.
  EXPECT_EQ(C().rememberedSizes[0], std::make_pair(3, 48u));
  ctx->nav.docPath = L"/pics/a.jpg";
  // Index -1 is a picture opened by path without a list entry. There is no index to remember a
  // size under, so the count stays at 1.
  Commit(-1);
  EXPECT_EQ(C().rememberedSizes.size(), 1u);
}

// The grid a shown picture is pre-scaled onto is the read-ahead's for the neighbours; a first
// stage's small picture is the size of none of them, so only a whole picture gives it.
TEST_F(CommitTest, OnlyAWholePictureGivesTheReadAheadItsPrescaleGrid) {
  ctx->nav.currentIndex = 3;
  {
    LogCapture log;
    // Index and size are the same as in the second commit below, so the firstStage flag alone
    // decides whether a plan line appears.
    Commit(3, false, true, 3000, 2000);
    EXPECT_FALSE(log.Has("[prescale] plan ")) << log.Text();
  }
  LogCapture log;
  Commit(3, false, false, 3000, 2000);
  EXPECT_TRUE(log.Has("[prescale] plan 3000x2000 -> ")) << log.Text();
}

TEST_F(CommitTest, FourPageViewKeepsOrReleasesItsPages) {
  ctx->quadView.active = true;
  ctx->nav.currentIndex = 2;
  for (int k = 0; k < 3; ++k) {
    // The three extra pages follow the left one: with left page 2 the slots hold 3, 4 and 5, which
    // is why slot 2 must still read 5 after the commit.
    ctx->quadView.auxIndex[k] = 3 + k;
    ctx->quadView.auxPage[k] = testpic::Solid(8, 8, 0, 0, 0);
  }
  Commit(2);
  EXPECT_EQ(ctx->quadView.auxIndex[2], 5);
  // Without a list index there are no following pages to show, so each slot has to fall back to
  // -1.
  ctx->nav.currentIndex = -1;
  ctx->nav.docPath = L"/pics/a.jpg";
  Commit(-1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ctx->quadView.auxIndex[k], -1);
}

TEST_F(CommitTest, MetadataPanelBackfillsItsOwnEntryAndUpdatesForAnother) {
  ctx->nav.currentIndex = 2;
  ctx->exifPanel.visible = true;
  ctx->exifPanel.shownIndex = 2;
  // A panel that shows only a summary gets a second step after the size backfill: the full record
  // is tried from the cache. The order of the two recorded calls is part of the expectation.
  ctx->exifPanel.summaryOnly = true;
  Commit(2);
  EXPECT_EQ(C().panel, (std::vector<std::string>{"backfill:2", "full:2"}));
  // Clears the recorded calls, so that the next exact comparison sees those of one commit only.
  Reset();
  ctx->exifPanel.summaryOnly = false;
  Commit(2);
  EXPECT_EQ(C().panel, std::vector<std::string>{"backfill:2"});
  Reset();
  // The panel shows entry 7 while 2 is committed: filling the size into the wrong entry would mix
  // two pictures, so the panel is updated as a whole instead.
  ctx->exifPanel.shownIndex = 7;
  Commit(2);
  EXPECT_EQ(C().panel, std::vector<std::string>{"update"});
  Reset();
  ctx->exifPanel.visible = false;
  Commit(2);
  EXPECT_TRUE(C().panel.empty());
}

TEST_F(CommitTest, GpsFactsComeFromTheEngineCacheOrAreQueued) {
  ExifInfo info;
  info.hasGps = true;
  info.latitude = 48.137;
  info.longitude = 11.575;
  // With the record for entry 2 stored beforehand, the commit can answer from the cache, and the
  // reader must not have been started afterwards.
  ctx->engine->StoreExif(2, info);
  ctx->nav.currentIndex = 2;
  Commit(2);
  EXPECT_EQ(ctx->opening.gpsState.index, 2);
  EXPECT_TRUE(ctx->opening.gpsState.hasGps);
  EXPECT_DOUBLE_EQ(ctx->opening.gpsState.latitude, 48.137);
  EXPECT_DOUBLE_EQ(ctx->opening.gpsState.longitude, 11.575);
  EXPECT_FALSE(engine::EngineTestAccess::ExifReaderStarted(*ctx->engine));
  // Without the request flag, or without any path, nothing is queued.
  window::RefreshGpsState(*ctx, 5, false);
  // Index 5 has neither a list entry nor an open path now, so even with the request flag set there
  // is nothing to read.
  ctx->nav.docPath.clear();
  window::RefreshGpsState(*ctx, 5, true);
  EXPECT_FALSE(engine::EngineTestAccess::ExifReaderStarted(*ctx->engine));
  // Not cached: no GPS, and the entry's metadata is read (the open path for an unlisted one):
  // the reader publishes a record for it.
  ctx->nav.docPath = L"/pics/open.jpg";
  Commit(5);
  EXPECT_EQ(ctx->opening.gpsState.index, 5);
  EXPECT_FALSE(ctx->opening.gpsState.hasGps);
  EXPECT_TRUE(engine::EngineTestAccess::ExifReaderStarted(*ctx->engine));
  int published = -1;
  // The reader works on its own thread, so the result is polled for up to 5000 rounds with a 1 ms
  // sleep whenever no record is ready. If none arrives, published keeps its -1 and the check below
  // fails.
  for (int n = 0; n < 5000 && published != 5; ++n) {
    ExifInfo current;
    if (!ctx->engine->ReadCurrentExif(current, &published)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(published, 5);
}

TEST_F(CommitTest, RegionTipIsScheduledOnce) {
  ctx->nav.currentIndex = 0;
  // The dismissed case has to come first: the test never resets scheduled, so after a successful
  // scheduling this check could no longer tell the cases apart.
  ctx->settings.values.RegionTipDismissed = true;
  Commit(0);
  EXPECT_FALSE(ctx->regionTip.scheduled);
  ctx->settings.values.RegionTipDismissed = false;
  Commit(0);
  EXPECT_TRUE(ctx->regionTip.scheduled);
}

TEST_F(HookWindowTest, FlushReleasesTheAnimationBitmapOfAnOldDevice) {
  window::Render(*ctx);
  ctx->animPlayer.bitmap = UploadBitmap(ctx->gfx.context.get(), testpic::Solid(16, 16, 0, 0, 0));
  // Marks the bitmap as belonging to the current device, so the next render has no reason to flush
  // it.
  ctx->animPlayer.bitmapGeneration = ctx->gfx.deviceGeneration;
  {
    LogCapture log;
    window::Render(*ctx);
    EXPECT_FALSE(log.Has("cache flush"));
  }
  ASSERT_NE(ctx->animPlayer.bitmap, nullptr);
  // Read before the loss, because the flush line names both the old and the new generation.
  const uint32_t before = ctx->gfx.deviceGeneration;
  ASSERT_TRUE(ctx->gfx.OnDeviceLost(plat::gfx::kDeviceRemoved));
  {
    LogCapture log;
    window::Render(*ctx);
    // The animation bitmap is the only device resource this test created, so anim is the one count
    // that is not 0.
    const std::string line = "cache flush gen=" + std::to_string(before) + "->" +
                             std::to_string(ctx->gfx.deviceGeneration) +
                             " n=0 upfail=0 film=0 exif=0 scrub=0 anim=1 dual=0 quad=0 trans=0";
    EXPECT_TRUE(log.Has(line)) << log.Text();
  }
  EXPECT_EQ(ctx->animPlayer.bitmap, nullptr);
  LogCapture log;
  // The flush belongs to the change of generation, not to each frame: a further render on the same
  // new device must not repeat it.
  window::Render(*ctx);
  EXPECT_FALSE(log.Has("cache flush"));
}

TEST_F(HookWindowTest, FilmStripWidthIsKeptFreeAtTheRight) {
  ShowPicture(64, 48, 64, 48);
  // The right column of a list still loading (which counts no cells) at 96 dpi.
  ctx->settings.values.ShowFilmstrip = true;
  ctx->settings.values.FilmstripLayout = 2;
  ctx->filmStrip.awaitingList = true;
  SetWindowPos(ctx->hwnd, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER);
  // Makes sure that nothing suppresses the strip, as otherwise an inset of 0 would say nothing
  // about the layout.
  ASSERT_EQ(FilmStrip::SuppressReason(*ctx), 0);
  // The strip is 104 pixels wide at 96 dpi and scales with the window: 144 dpi gives 144 * 104 /
  // 96 = 156.
  const float width = std::round(ctx->dpi * 104.0f / 96.0f);
  window::Render(*ctx);
  EXPECT_FLOAT_EQ(ctx->viewport.rightInset, width);
  EXPECT_FLOAT_EQ(ctx->notification.rightInset, width);
  // The grid view takes the strip's place, so the space kept free for picture and notification has
  // to go in the next frame.
  ctx->gridView.active = true;
  window::Render(*ctx);
  EXPECT_FLOAT_EQ(ctx->viewport.rightInset, 0);
  EXPECT_FLOAT_EQ(ctx->notification.rightInset, 0);
  ctx->gridView.active = false;
}

TEST_F(HookWindowTest, RepokeArmsTheUpgradeTriggerWhenMagnified) {
  ShowPicture(400, 300, 4000, 3000);
  ctx->nav.currentIndex = 1;
  {
    LogCapture log;
    // Upscaling is still off in the doubles here, so this call checks only the log line with the
    // decoded and the original size.
    window::RepokeZoomUpgrade(*ctx, ctx->gfx.deviceGeneration);
    EXPECT_TRUE(log.Has("device-lost repoke idx=1 base=400x300 orig=4000x3000"));
  }
  C().displayUpscale = true;
  C().upscale = 3.0f;
  window::RepokeZoomUpgrade(*ctx, ctx->gfx.deviceGeneration);
  // The request does not come from within the repoke: it follows while messages are pumped, so the
  // test waits up to five seconds for it.
  ASSERT_TRUE(Pump([&] { return !C().fullRequests.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(C().fullRequests[0], 1u);
}

}  // namespace
}  // namespace hooktest
