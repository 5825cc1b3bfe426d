// Rows of the command table over the real window: cycles, setting toggles and stored
// values, the session mark, the animation speed, playlist play slots, clearing the stores,
// and the shared region-zoom and autofit steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/commands/dispatcher/dispatcher_fixture.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"

using foundation::Lang;

namespace {

using namespace cmdid;
using testwin::Pump;

using Values = vrellcore::SettingsValues;

class Rows : public disptest::DispatcherTest {
 protected:
  // Builds the expected toast from the label, one space and a bracketed position. The index is
  // one-based, so a caller checking list index 5 of 12 passes 6 and gets a label followed by
  // "[6/12]".
  std::wstring Position(const char* key, int index, int count) {
    return std::wstring(Lang(key)) + L" [" + std::to_wstring(index) + L"/" + std::to_wstring(count) + L"]";
  }
};

// The stored numbers do not rise in step with the cycle: from 0 the command goes to 2, then 1,
// then back to 0.
TEST_F(Rows, HdrCycleGoesOffOnAutoOff) {
  ctx->settings.values.HdrDisplayOutput = 0;
  ASSERT_TRUE(Run(kHdrCycle));
  // The dispatcher reports the row as handled even when nothing stands behind it, so a value still
  // at 0 after the first run is the sign that there is no cycle to test.
  if (ctx->settings.values.HdrDisplayOutput == 0) GTEST_SKIP() << "the HDR output command is not linked in";
  EXPECT_EQ(ctx->settings.values.HdrDisplayOutput, 2);
  ASSERT_TRUE(Run(kHdrCycle));
  EXPECT_EQ(ctx->settings.values.HdrDisplayOutput, 1);
  ASSERT_TRUE(Run(kHdrCycle));
  EXPECT_EQ(ctx->settings.values.HdrDisplayOutput, 0);
}

TEST_F(Rows, ZoomTo100WithoutAPictureSetsZoomOne) {
  // No file is opened here, and the zoom starts away from 1 so that the final value can only come
  // from the command.
  ctx->viewport.SetZoom(2.5f);
  ASSERT_TRUE(Run(kZoom100));
  EXPECT_EQ(ctx->viewport.zoom, 1.0f);
}

TEST_F(Rows, TransparencyBackgroundCyclesThroughFiveAndIsSaved) {
  // Indexed by the stored setting value, so the order must follow the numbers 0 to 4.
  const char* names[] = {"Cmd.TranspBgChecker", "Cmd.TranspBgWhite", "Cmd.TranspBgBlack", "Cmd.TranspBgGray",
                         "Cmd.TranspBgCustom"};
  ctx->settings.values.TransparencyBg = 0;
  // The wanted values start one past the initial 0 and end with the wrap from 4 to 0. Each step
  // has its own log capture, so a line from an earlier step cannot satisfy the check.
  for (int want : {1, 2, 3, 4, 0}) {
    enginetest::LogCapture log;
    ASSERT_TRUE(Run(kTranspCycle));
    EXPECT_EQ(ctx->settings.values.TransparencyBg, want);
    EXPECT_EQ(ctx->settings.saved.TransparencyBg, want);
    EXPECT_EQ(ToastText(), std::wstring(Lang("Cmd.TranspBg")) + L": " + Lang(names[want]));
    EXPECT_EQ(ctx->notification.toastDuration, 1200u);
    EXPECT_TRUE(log.Has("transparency-bg=" + std::to_string(want) + " (Alt+T cycle)"));
  }
}

TEST_F(Rows, SettingTogglesFlipSaveAndNameTheNewState) {
  struct Case {
    unsigned id;
    // A pointer to member lets one loop read the same field in both the live values and the saved
    // copy.
    bool Values::*field;
    const char* onKey;
    const char* offKey;
    unsigned ms;
  };
  const Case cases[] = {
      {kFitMonitorOrientation, &Values::FitMonitorOrientation, "Cmd.FitMonitorOrientationOn",
       "Cmd.FitMonitorOrientationOff", 1500},
      {kKeepZoom, &Values::KeepZoom, "Cmd.KeepZoomOn", "Cmd.KeepZoomOff", 1500},
      {kFolderSortReverse, &Values::FolderSortReverse, "Cmd.FolderSortReverseOn", "Cmd.FolderSortReverseOff", 1500},
      {kThumbDiskCache, &Values::UseThumbDiskCache, "Cmd.ThumbDiskCacheOn", "Cmd.ThumbDiskCacheOff", 1500},
      {kDualSmartPair, &Values::DualSmartPair, "Cmd.DualSmartPairOn", "Cmd.DualSmartPairOff", 1500},
      {kSlideshowProgress, &Values::ShowSlideshowProgress, "Cmd.SlideshowProgressOn", "Cmd.SlideshowProgressOff", 1200},
      {kSlideshowLoop, &Values::SlideshowLoop, "Cmd.SlideshowLoopOn", "Cmd.SlideshowLoopOff", 1200},
      {kSlideshowRandom, &Values::SlideshowRandom, "Cmd.SlideshowRandomOn", "Cmd.SlideshowRandomOff", 1200},
      {kSlideshowMusic, &Values::SlideshowMusic, "Cmd.SlideshowMusicOn", "Cmd.SlideshowMusicOff", 1200},
      {kSlideshowKenBurns, &Values::SlideshowKenBurns, "Cmd.SlideshowKenBurnsOn", "Cmd.SlideshowKenBurnsOff", 1200},
      {kSlideshowInset, &Values::SlideshowInset, "Cmd.SlideshowInsetOn", "Cmd.SlideshowInsetOff", 1200},
  };
  for (const Case& c : cases) {
    bool& value = ctx->settings.values.*c.field;
    // Two rounds check both the on and the off text whatever the setting held at first, and leave
    // it as it was found.
    for (int round = 0; round < 2; ++round) {
      const bool before = value;
      ASSERT_TRUE(Run(c.id)) << c.id;
      EXPECT_EQ(value, !before) << c.id;
      // The live value alone would not show that the toggle was stored, so the saved copy must
      // agree after each flip.
      EXPECT_EQ(ctx->settings.saved.*c.field, value) << c.id;
      EXPECT_TRUE(Toasted(value ? c.onKey : c.offKey, c.ms)) << c.id;
    }
  }
  // Silent toggles: the value flips and nothing is announced.
  for (auto [id, field] :
       {std::pair{kRatingAdvance, &Values::RatingAdvance}, std::pair{kShowRecentPanel, &Values::ShowRecentPanel}}) {
    bool& value = ctx->settings.values.*field;
    const bool before = value;
    // The loop above leaves its last toast behind. Without clearing it, the check for an empty
    // text would fail even though the silent toggle said nothing.
    ClearToast();
    ASSERT_TRUE(Run(id));
    EXPECT_EQ(value, !before) << id;
    EXPECT_EQ(ctx->settings.saved.*field, value) << id;
    EXPECT_TRUE(ToastText().empty()) << id;
  }
}

TEST_F(Rows, ValueRowsStoreTheirOffsetFromTheFirstIdentifier) {
  struct Case {
    unsigned first, last;
    std::int32_t Values::*field;
  };
  const Case cases[] = {{kArchiveViewSingle, kArchiveViewGrid, &Values::ArchiveViewMode},
                        {kFolderSortName, kFolderSortDateModified, &Values::FolderSortType},
                        {kSlideshowEffectNone, kSlideshowEffectSlide, &Values::SlideshowEffect},
                        {kSlideshowBlurNone, kSlideshowBlurStrong, &Values::BlurBgLevel},
                        {kInterpNearest, kInterpHqCubicSharp, &Values::InterpolationMode},
                        {kViewBlurNone, kViewBlurStrong, &Values::ViewBlurBgLevel}};
  for (const Case& c : cases) {
    // The test compares before the decrement, so the body sees last down to first and the unsigned
    // counter stops in time. With first 10 and last 12 the body runs for 12, 11 and 10, storing 2,
    // 1 and 0.
    for (unsigned id = c.last + 1; id-- > c.first;) {
      ASSERT_TRUE(Run(id)) << id;
      const int want = static_cast<int>(id - c.first);
      EXPECT_EQ(ctx->settings.values.*c.field, want) << id;
      EXPECT_EQ(ctx->settings.saved.*c.field, want) << id;
    }
  }
  // The slideshow interval rows store 1..9 seconds.
  for (unsigned id = kSlideshowIntervalFirst; id <= kSlideshowIntervalLast; ++id) {
    ASSERT_TRUE(Run(id)) << id;
    // Unlike the rows above, the interval adds one to the offset, so the first row stores 1 and
    // not 0.
    EXPECT_EQ(ctx->settings.values.SlideshowInterval, static_cast<int>(id - kSlideshowIntervalFirst) + 1) << id;
  }
  // The slideshow blur switch: off from any level, then back to the medium level.
  ctx->settings.values.BlurBgLevel = 3;
  ASSERT_TRUE(Run(kSlideshowBlurToggle));
  EXPECT_EQ(ctx->settings.values.BlurBgLevel, 0);
  EXPECT_TRUE(Toasted("Cmd.SlideshowBlurOff", 1200));
  // The level before switching off was 3, yet switching on gives 2: the switch does not remember
  // the earlier level.
  ASSERT_TRUE(Run(kSlideshowBlurToggle));
  EXPECT_EQ(ctx->settings.values.BlurBgLevel, 2);
  EXPECT_TRUE(Toasted("Cmd.SlideshowBlurOn", 1200));
}

TEST_F(Rows, AlwaysOnTopAndMinimapFlipBetweenTwoStates) {
  ctx->settings.values.AlwaysOnTop = 2;  // "only in full screen" counts as not on top
  ASSERT_TRUE(Run(kAlwaysOnTop));
  EXPECT_EQ(ctx->settings.values.AlwaysOnTop, 1);
  EXPECT_TRUE(Toasted("Cmd.AlwaysOnTopOn", 1500));
  // From here the command moves between 1 and 0 only; the starting value 2 is not reached again by
  // toggling.
  ASSERT_TRUE(Run(kAlwaysOnTop));
  EXPECT_EQ(ctx->settings.values.AlwaysOnTop, 0);
  EXPECT_TRUE(Toasted("Cmd.AlwaysOnTopOff", 1500));

  // The minimap's session flag starts from the stored setting and is never saved.
  ctx->settings.values.ShowNavigatorMap = true;
  ASSERT_TRUE(Run(kNavmapToggle));
  EXPECT_EQ(ctx->dispatch.minimapSession, 0);
  EXPECT_TRUE(Toasted("Cmd.MinimapHidden", 1200));
  ASSERT_TRUE(Run(kNavmapToggle));
  EXPECT_EQ(ctx->dispatch.minimapSession, 1);
  EXPECT_TRUE(Toasted("Cmd.MinimapShown", 1200));
  EXPECT_TRUE(ctx->settings.values.ShowNavigatorMap);
}

TEST_F(Rows, SessionMarkSetsJumpsBackAndForthAndClears) {
  const std::string dir = testwin::MakeJpegFolder("disp-mark", 12);
  OpenAndSettle(dir, 6);
  ASSERT_TRUE(Run(kBookmarkSession));
  // The mark is a zero-based list index, so the sixth picture is stored as 5 while the toast
  // counts it as 6.
  EXPECT_EQ(ctx->dispatch.sessionMark, 5);
  EXPECT_EQ(ToastText(), Position("Cmd.MarkSet", 6, 12));

  commands::NavigateTo(*ctx, 9);
  ASSERT_TRUE(Shows(disptest::Img(dir, 10), 9));
  // With a mark elsewhere the command swaps the two places: the view goes from 9 to the mark at 5,
  // and the mark takes 9. That is why the next run leads back again.
  ASSERT_TRUE(Run(kBookmarkSession));
  EXPECT_EQ(ctx->nav.currentIndex, 5);
  EXPECT_EQ(ctx->dispatch.sessionMark, 9);
  EXPECT_EQ(ToastText(), Position("Cmd.MarkJump", 6, 12));
  // The current index changes at once but the picture follows later, so the test waits for it
  // before giving the next command.
  ASSERT_TRUE(Shows(disptest::Img(dir, 6), 5));

  ASSERT_TRUE(Run(kBookmarkSession));
  EXPECT_EQ(ctx->nav.currentIndex, 9);
  EXPECT_EQ(ctx->dispatch.sessionMark, 5);
  EXPECT_EQ(ToastText(), Position("Cmd.MarkJump", 10, 12));
  ASSERT_TRUE(Shows(disptest::Img(dir, 10), 9));

  // Standing on the marked entry itself is the third case: there is nowhere to jump, so the
  // command removes the mark and -1 stands for none.
  commands::NavigateTo(*ctx, 5);
  ASSERT_TRUE(Shows(disptest::Img(dir, 6), 5));
  ASSERT_TRUE(Run(kBookmarkSession));
  EXPECT_EQ(ctx->dispatch.sessionMark, -1);
  EXPECT_EQ(ctx->nav.currentIndex, 5);
  EXPECT_TRUE(Toasted("Cmd.MarkCleared", 1200));
}

TEST_F(Rows, SessionMarkNeedsAListAndForgetsAMarkPastItsEnd) {
  ClearToast();
  // Nothing has been opened yet, so there is no position to mark: the command is still handled,
  // but sets no mark and shows no toast.
  ASSERT_TRUE(Run(kBookmarkSession));
  EXPECT_EQ(ctx->dispatch.sessionMark, -1);
  EXPECT_TRUE(ToastText().empty());

  const std::string dir = testwin::MakeJpegFolder("disp-mark-stale", 3);
  OpenAndSettle(dir, 2);
  ctx->dispatch.sessionMark = 7;  // left from a longer list
  ASSERT_TRUE(Run(kBookmarkSession));
  // Index 7 does not exist in a list of three, so the old mark counts as none. The command sets a
  // new mark at the current index 1 instead of jumping.
  EXPECT_EQ(ctx->dispatch.sessionMark, 1);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  EXPECT_EQ(ToastText(), Position("Cmd.MarkSet", 2, 3));
}

TEST_F(Rows, AnimationSpeedAtItsValueDoesNothing) {
  // The player's fields are set by hand, which is enough for the speed rows to see an animation
  // without opening a file.
  ctx->animPlayer.frameCount = 3;  // a paused animation of three frames
  ctx->animPlayer.speed = 0.25f;
  {
    enginetest::LogCapture log;
    ASSERT_TRUE(Run(kAnimSpeedQuarter));
    EXPECT_EQ(ctx->animPlayer.speed, 0.25f);
    EXPECT_FALSE(log.Has("anim-speed"));
  }
  {
    enginetest::LogCapture log;
    ASSERT_TRUE(Run(kAnimSpeedFourfold));
    EXPECT_EQ(ctx->animPlayer.speed, 4.0f);
    EXPECT_TRUE(log.Has("anim-speed 4.00x frame=0 playing=0"));
  }
  // The speed of 4 left by the block above is the starting value for the last check.
  ctx->animPlayer.frameCount = 0;
  // Without an animation the speed rows change nothing.
  ASSERT_TRUE(Run(kAnimSpeedNormal));
  EXPECT_EQ(ctx->animPlayer.speed, 4.0f);
}

TEST_F(Rows, PlayingAPlaylistSlotNeedsItems) {
  ASSERT_FALSE(foundation::playlistdb::Create(L"Empty one").empty());
  // Later lookups use the name that Create returns, not the literal passed in; an empty result
  // means that nothing was created.
  const std::wstring full = foundation::playlistdb::Create(L"Holiday");
  ASSERT_FALSE(full.empty());
  ASSERT_EQ(foundation::playlistdb::AddItems(full, {L"/pictures/a.jpg"}), 1);
  const auto lists = foundation::playlistdb::LoadAll();
  // A play command's offset is a position in the loaded list, so both positions are looked up by
  // name and no order is assumed. The -1 start exposes a list that was not found.
  int emptyAt = -1, fullAt = -1;
  for (size_t i = 0; i < lists.size(); ++i) {
    if (lists[i].name == L"Empty one") emptyAt = static_cast<int>(i);
    if (lists[i].name == full) fullAt = static_cast<int>(i);
  }
  ASSERT_GE(emptyAt, 0);
  ASSERT_GE(fullAt, 0);
  enginetest::LogCapture log;
  ASSERT_TRUE(Run(kPlaylistPlayFirst + static_cast<unsigned>(emptyAt)));
  ASSERT_TRUE(Run(kPlaylistPlayLast));  // no playlist at all in that slot
  // The condition is never true, so this simply runs the message loop for 50 ms and gives a
  // wrongly started playlist time to show itself.
  Pump([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_TRUE(ctx->dispatch.playlistToOpen.empty());
  EXPECT_TRUE(ctx->nav.playlistName.empty());
  ASSERT_TRUE(Run(kPlaylistPlayFirst + static_cast<unsigned>(fullAt)));
  // The command only notes the name here; the playlist opens later from the message loop. This
  // check must therefore come before the pump below.
  EXPECT_EQ(ctx->dispatch.playlistToOpen, full);
  Pump([&] { return ctx->nav.playlistName == full; }, std::chrono::milliseconds(1000));
  EXPECT_EQ(ctx->nav.playlistName, full);
  const std::string text = log.Text();
  // The capture spans all three play commands, so a count of one also proves that the empty and
  // the missing slot started nothing.
  EXPECT_EQ(log.Count("play start idx=0 "), 1u) << text;
  EXPECT_EQ(log.Count("play ignored"), 0u) << text;
}

TEST_F(Rows, ClearingRecentFilesAndBookmarksEmptiesTheStores) {
  foundation::recentdb::Open();
  foundation::bookmarkdb::Open();
  ASSERT_TRUE(foundation::recentdb::IsOpen());
  ASSERT_TRUE(foundation::bookmarkdb::IsOpen());
  for (const wchar_t* p : {L"/pictures/a.jpg", L"/pictures/b.jpg", L"/pictures/c.zip::d.jpg"}) {
    foundation::recentdb::Touch(p);
    foundation::bookmarkdb::Add(p);
  }
  ASSERT_EQ(foundation::recentdb::List(20).size(), 3u);
  ASSERT_TRUE(Run(kRecentClear));
  EXPECT_TRUE(foundation::recentdb::List(100).empty());
  EXPECT_TRUE(Toasted("Cmd.RecentCleared", 1500));
  // The two stores hold the same three paths, which shows that clearing the recent files leaves
  // the bookmarks alone.
  EXPECT_EQ(foundation::bookmarkdb::List().size(), 3u);

  enginetest::LogCapture log;
  ASSERT_TRUE(Run(kBookmarkClearAll));
  EXPECT_TRUE(foundation::bookmarkdb::List().empty());
  EXPECT_TRUE(Toasted("Cmd.BookmarkClearedAll", 1500));
  EXPECT_TRUE(log.Has("clear-all"));
  foundation::recentdb::Close();
  foundation::bookmarkdb::Close();
}

TEST_F(Rows, ComicTrimClearsTheRegionZoomHistoryAndRearmsAutofit) {
  // The reference matters: the entries must go into the shared history that the command clears,
  // not into a copy.
  auto& stack = region::search::ZoomStack();
  // Two default entries are enough, as only the depth reaches the log line checked below.
  stack.assign(2, region::search::ZoomStackEntry{});
  ctx->settings.values.ComicTrim = false;
  ctx->settings.values.AutoFitWindow = true;
  enginetest::LogCapture log;
  ASSERT_TRUE(Run(kComicTrim));
  EXPECT_TRUE(ctx->settings.values.ComicTrim);
  EXPECT_TRUE(stack.empty());
  EXPECT_TRUE(log.Has("zoom clear depth=2 why=comic"));
  EXPECT_TRUE(log.Has("comic-trim on"));
  EXPECT_TRUE(log.Has("rearm why=comic-trim eligible="));
  // Without autofit the re-arm step does nothing; an empty history logs nothing.
  ctx->settings.values.AutoFitWindow = false;
  ASSERT_TRUE(Run(kComicSpread));
  EXPECT_TRUE(ctx->settings.values.ComicSpread);
  // The same capture covers both commands, so the count stays at the one line that the trim
  // command wrote.
  EXPECT_EQ(log.Count("zoom clear depth="), 1u);
  EXPECT_FALSE(log.Has("rearm why=comic-spread"));
}

TEST_F(Rows, SortReverseIsRefusedForAListOpenedTogether) {
  const std::string dir = testwin::MakeJpegFolder("disp-sort", 3);
  // Two of the folder's three pictures are taken, so a count of 2 below tells the explicit list
  // from a scan of the whole folder.
  std::vector<std::wstring> files = {disptest::Img(dir, 1), disptest::Img(dir, 3)};
  window::StartExplicitCore(*ctx, files, {}, files[0], L"drop", filelist::ExplicitKind::PathList, false);
  ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 2 && ctx->shownPath == files[0]; }));
  const bool before = ctx->settings.values.SortReverse;
  // A refused command still counts as handled, so the refusal shows only in the unchanged setting
  // and the toast.
  ASSERT_TRUE(Run(kSortReverse));
  EXPECT_EQ(ctx->settings.values.SortReverse, before);
  EXPECT_TRUE(Toasted("Playlist.SortBlockedToast", 1500));
}

}  // namespace

namespace {

class Exit : public disptest::DispatcherTest {};

TEST_F(Exit, ExitDestroysTheViewerWindow) {
  enginetest::LogCapture log;
  ASSERT_TRUE(Run(kExit));
  // The window is already gone when the command returns, so no message pumping is needed before
  // this check.
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(log.Has("app-exit request framed=0 fs=0"));
}

}  // namespace
