// The pane's following decisions, history and up rules, archive folder tiles, show retry,
// splitter arithmetic and status texts over lists filled in the tests, without child windows.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_follow.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_splitters.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_sync.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/filelist/file_list.h"
#include "platform/text/text.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace {

// Offers every message to HandleHostMessage first, so the timers and announcements sent to the
// frame window reach the pane's own code. A message it declines goes on to DefWindowProcW. The
// result starts at 0, which is what a handled message returns if nothing writes to it.
LRESULT FollowSinkProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT out = 0;
  if (explorer::HandleHostMessage(h, m, w, l, &out)) return out;
  return DefWindowProcW(h, m, w, l);
}

// Swaps paths and sizes under one hold of the list's mutex, so a reader that takes the lock can't
// see them with different lengths. Sizes passed by a caller have to match the paths in number, as
// nothing here checks that.
void Fill(AppContext& ctx, std::vector<std::wstring> paths, std::vector<std::uint64_t> sizes = {}) {
  filelist::FileList& list = ctx.fileList;
  std::lock_guard<std::mutex> lock(list.Mutex());
  // Has to come before the move below: once moved from, the paths vector no longer has a count to
  // rely on.
  if (sizes.empty()) sizes.assign(paths.size(), 1000);
  list.paths = std::move(paths);
  list.sizes = std::move(sizes);
}

// The pane's state is one object shared by the whole process, so it is replaced with a fresh one
// before and after each test. Without that, a location or retry count would leak into the next
// test.
class PaneFollow : public ::testing::Test {
 protected:
  void SetUp() override {
    explorer::Pane() = explorer::PaneState{};
    window_ = panetest::MakeWindow(L"PaneFollowSink", &FollowSinkProc);
    explorer::PaneState& p = explorer::Pane();
    // Set by hand in place of InitPane, so the pane counts as started while no child window is
    // created and no stored setting is read.
    p.inited = true;
    p.frameWindow = window_;
    p.ctx = &ctx_;
  }
  void TearDown() override {
    // The order matters: the pane is shut down while its frame window and context still exist,
    // then the reset drops its pointers to both, and the window goes last.
    explorer::DestroyPane();
    explorer::Pane() = explorer::PaneState{};
    DestroyWindow(window_);
  }
  AppContext ctx_;
  HWND window_ = nullptr;
};

}  // namespace

// DecideFollow is given two locations and two flags and reads no list, so the rules can be tabled
// without the fixture.
TEST(PaneFollowRules, TheModeComesFromTheContainersCompared) {
  using explorer::FollowMode;
  // What follows "::" is left out of the comparison: "/a/x.zip::one" and "/a/x.zip::two" are both
  // in /a/x.zip and give Stay, while /a/y.zip is another container and gives Relocated. An
  // explicit list gives Stay in just one row, where the location is a shell one and the list is
  // the pane's own; with either condition missing the mode is Explicit.
  const struct {
    const wchar_t* loc;
    const wchar_t* viewer;
    bool explicitList, ownShell;
    FollowMode mode;
  } cases[] = {
      {L"/a", L"/a", false, false, FollowMode::Stay},
      {L"/a", L"/b", false, false, FollowMode::Relocated},
      {L"/a", L"/A", false, false, FollowMode::Relocated},  // compared exactly
      {L"/a/x.zip::one", L"/a/x.zip::two", false, false, FollowMode::Stay},
      {L"/a/x.zip::one", L"/a/y.zip", false, false, FollowMode::Relocated},
      {L"", L"/a", false, false, FollowMode::Relocated},
      {L"/a", L"", true, false, FollowMode::Explicit},
      {L"shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}", L"", true, true, FollowMode::Stay},
      {L"shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}", L"", true, false, FollowMode::Explicit},
      {L"/a", L"", true, true, FollowMode::Explicit},
      {L"/a", L"", false, false, FollowMode::Stay},
  };
  for (const auto& c : cases)
    EXPECT_EQ(explorer::DecideFollow(c.loc, c.viewer, c.explicitList, c.ownShell), c.mode)
        << plat::WideToUtf8(c.loc) << " <- " << plat::WideToUtf8(c.viewer);
}

// Roots and the empty location have nothing above them, and "//" counts as a root too. An
// archive's own top level can still go up, since the folder holding the archive lies above it.
TEST(PaneFollowRules, CanGoUpTable) {
  const struct {
    const wchar_t* loc;
    const wchar_t* arc;
    bool up;
  } cases[] = {
      {L"", L"", false},          {L"/", L"", false},         {L"//", L"", false},
      {L"/home", L"", true},      {L"/home/u/Pictures", L"", true},
      {L"/a/b.zip", L"/a/b.zip", true}, {L"/a/b.zip::x\\y", L"/a/b.zip", true},
      {L"shell:{F874310E-B6B7-47DC-BC84-B9E6B38F5903}", L"", true},
  };
  // CanGoUp takes no arguments and reads the shared pane state, so both loc and arc are set for
  // each row; a leftover arc would make the next row test something else.
  for (const auto& c : cases) {
    explorer::Pane().loc = c.loc;
    explorer::Pane().arc = c.arc;
    EXPECT_EQ(explorer::CanGoUp(), c.up) << plat::WideToUtf8(c.loc);
  }
  // This test has no fixture to clean up after it, so it clears the shared state itself.
  explorer::Pane() = explorer::PaneState{};
}

// Lengths are stored at 96 DPI: 525 pixels at 144 DPI are 525 * 96 / 144 = 350.
TEST(PaneFollowRules, SplitterLengthsInDipAndTheirEnds) {
  EXPECT_EQ(explorer::PixelsToDip(350, 96), 350);
  EXPECT_EQ(explorer::PixelsToDip(525, 144), 350);
  EXPECT_EQ(explorer::PixelsToDip(3, 192), 2);  // 1.5 rounds up
  // Both ends belong to the range: 119 is raised to 120 while 120 stays, and 5000 comes down to
  // 800.
  const int tree[][2] = {{0, 120}, {119, 120}, {120, 120}, {350, 350}, {800, 800}, {5000, 800}};
  for (const auto& t : tree) EXPECT_EQ(explorer::ClampTreeDip(t[0]), t[1]);
  const int preview[][2] = {{0, 100}, {99, 100}, {240, 240}, {600, 600}, {601, 600}};
  for (const auto& t : preview) EXPECT_EQ(explorer::ClampPreviewDip(t[0]), t[1]);
}

// None of the three folders is meant to exist, so a step from the middle entry has a target in the
// history but is refused. That tells apart a step that can't be taken and one that is tried and
// undone.
TEST_F(PaneFollow, HistoryStepsAtTheEndsDoNothingAndARefusedStepKeepsThePosition) {
  explorer::PaneState& p = explorer::Pane();
  p.history = {L"/gone-one", L"/gone-two", L"/gone-three"};
  const struct {
    int start;
    bool back;
    int end;
  } cases[] = {
      {0, true, 0},  // nothing before the first
      {2, false, 2},  // nothing after the last
      {1, true, 1},  // refused: the position comes back
      {1, false, 1},
  };
  for (const auto& c : cases) {
    p.histPos = c.start;
    if (c.back)
      explorer::GoBack(ctx_);
    else
      explorer::GoForward(ctx_);
    EXPECT_EQ(p.histPos, c.end) << c.start << (c.back ? " back" : " forward");
    // The position kept for undoing a step is back at -1 in all four cases, so a later refusal
    // can't restore a stale one.
    EXPECT_EQ(p.histPrevPos, -1);
  }
}

TEST_F(PaneFollow, GoUpWithoutAParentDoesNothingAndARefusedOneForgetsWhereItCameFrom) {
  explorer::PaneState& p = explorer::Pane();
  p.loc = L"/";
  {
    // Captured in a scope of its own, so the check that nothing was logged covers the root alone.
    LogCapture log;
    explorer::GoUp(ctx_);
    EXPECT_FALSE(log.Has("list up from="));
    EXPECT_TRUE(p.upFrom.empty());
  }
  p.loc = L"/no-such-folder-for-the-pane/inner";
  LogCapture log;
  explorer::GoUp(ctx_);
  // The log line shows that the step was really tried, with the last path component removed. The
  // two checks after it then show that a refused step leaves neither the folder it came from nor
  // the request to skip the selection sync.
  EXPECT_TRUE(log.Has("list up from=/no-such-folder-for-the-pane/inner to=/no-such-folder-for-the-pane")) << log.Text();
  EXPECT_TRUE(p.upFrom.empty());
  EXPECT_FALSE(p.upSkipSelSync);
}

// The tiles are worked out from the entry paths in the list; no such archive has to exist on disk.
// The folders a, a2 and a10 share a prefix on purpose: inside a, the entry "a\b\2.jpg" gives b,
// while "a2\5.jpg" must not count as lying in a. At the top the order is by number, a2 before a10.
TEST_F(PaneFollow, ArchiveFolderTilesAreTheSubfoldersOfTheFolderShown) {
  Fill(ctx_, {L"/p/t.zip::a\\1.jpg", L"/p/t.zip::a\\b\\2.jpg", L"/p/t.zip::c\\3.jpg", L"/p/t.zip::top.jpg",
              L"/p/t.zip::a10\\4.jpg", L"/p/t.zip::a2\\5.jpg"});
  explorer::PaneState& p = explorer::Pane();
  p.arc = L"/p/t.zip";
  const struct {
    const wchar_t* loc;
    std::vector<std::wstring> names;
  } cases[] = {
      {L"/p/t.zip", {L"a", L"a2", L"a10", L"c"}},
      {L"/p/t.zip::a", {L"b"}},
      {L"/p/t.zip::a\\b", {}},
      {L"/p/t.zip::c", {}},
  };
  // The same pane state serves all rows, so a build that added to the old tiles instead of
  // replacing them would fail from the second row on.
  for (const auto& c : cases) {
    p.loc = c.loc;
    explorer::BuildArchiveFolderTiles(ctx_);
    std::vector<std::wstring> names;
    for (const explorer::GridTile& t : p.tiles) names.push_back(t.name);
    EXPECT_EQ(names, c.names) << plat::WideToUtf8(c.loc);
    // The counts and the flags run parallel to the tiles and have to be rebuilt with them, also
    // when the folder has no subfolders.
    EXPECT_EQ(p.folderTiles, static_cast<int>(c.names.size()));
    EXPECT_EQ(p.archiveTiles, 0);
    EXPECT_EQ(p.tileIsArchive, std::vector<bool>(c.names.size(), false));
  }
  p.loc = L"/p/t.zip::a";
  explorer::BuildArchiveFolderTiles(ctx_);
  ASSERT_EQ(p.tiles.size(), 1u);
  // A tile's path is the full location to open, with the archive in front, while its name is the
  // last component alone.
  EXPECT_EQ(p.tiles[0].path, L"/p/t.zip::a\\b");
  // Out of an archive there are no archive folder tiles.
  p.arc.clear();
  explorer::BuildArchiveFolderTiles(ctx_);
  EXPECT_TRUE(p.tiles.empty());
}

// All 2000 entries lie below the same first folder. Just the level directly under the location
// makes a tile, and repeats of it fold into one, however deep the paths go.
TEST_F(PaneFollow, OneFolderTwoHundredLevelsDeepGivesOneTile) {
  std::wstring deep;
  for (int i = 0; i < 200; ++i) deep += L"d\\";
  std::vector<std::wstring> paths;
  for (int i = 0; i < 2000; ++i) paths.push_back(L"/p/deep.zip::" + deep + std::to_wstring(i) + L".jpg");
  Fill(ctx_, paths);
  explorer::PaneState& p = explorer::Pane();
  p.arc = L"/p/deep.zip";
  p.loc = L"/p/deep.zip";
  explorer::BuildArchiveFolderTiles(ctx_);
  ASSERT_EQ(p.tiles.size(), 1u);
  EXPECT_EQ(p.tiles[0].name, L"d");
}

TEST_F(PaneFollow, TheShowRetryGivesUpAfterTwentyTicksWithOneLastShow) {
  explorer::PaneState& p = explorer::Pane();
  // The viewer has no list: it never reaches the wanted entry.
  p.wantShow = 3;
  // Held through all the retries, so the loop checks that no tick releases it early; giving up has
  // to release it.
  p.throttle = true;
  {
    // This capture ends with the loop, so the counts taken further down belong to the final tick
    // alone.
    LogCapture log;
    for (int tick = 0; tick < explorer::kShowRetryCap; ++tick) {
      explorer::OnShowRetryTimer(ctx_);
      EXPECT_TRUE(p.throttle) << tick;
    }
    EXPECT_FALSE(log.Has("show retry cap reached"));
    EXPECT_EQ(log.Count("list select idx=3 nav=-1"), static_cast<size_t>(explorer::kShowRetryCap));
  }
  // Reaching the cap doesn't end the retries by itself. The next tick sees the full counter, asks
  // for entry 3 one last time and then clears the counter, the throttle and the last index seen.
  EXPECT_EQ(p.showRetries, explorer::kShowRetryCap);
  LogCapture log;
  explorer::OnShowRetryTimer(ctx_);
  EXPECT_EQ(log.Count("show retry cap reached want=3 nav=-1 -> last show"), 1u) << log.Text();
  EXPECT_EQ(log.Count("list select idx=3 nav=-1"), 1u);
  EXPECT_FALSE(p.throttle);
  EXPECT_EQ(p.showRetries, 0);
  EXPECT_EQ(p.showRetryLast, -1);
}

// With wantShow at -1 there is nothing to reach and the answer is false. Once the wanted index
// equals the viewer's current one, the step succeeds without a new selection being asked for.
TEST_F(PaneFollow, TheShowStepSucceedsAtOnceWhenTheViewerShowsTheEntry) {
  Fill(ctx_, {L"/a/1.jpg", L"/a/2.jpg"});
  ctx_.nav.currentIndex = 1;
  explorer::PaneState& p = explorer::Pane();
  p.wantShow = -1;
  EXPECT_FALSE(explorer::SyncViewerToPendingSelection(ctx_));
  p.wantShow = 1;
  // A leftover count from an earlier wait; success has to clear it, or the next wait would start
  // with part of its retries used up.
  p.showRetries = 7;
  LogCapture log;
  EXPECT_TRUE(explorer::SyncViewerToPendingSelection(ctx_));
  EXPECT_EQ(p.showRetries, 0);
  EXPECT_FALSE(log.Has("list select"));
}

TEST_F(PaneFollow, TheSelectionSyncTimerWaitsForTheLoad) {
  explorer::PaneState& p = explorer::Pane();
  p.selSyncArmed = true;
  p.selSyncForce = true;
  p.loading = true;
  explorer::OnSelSyncTimer(&ctx_);
  // The timer has fired, so it no longer counts as armed, even though the sync itself was put off.
  EXPECT_FALSE(p.selSyncArmed);
  EXPECT_TRUE(p.selSyncForce);  // kept for the end of the load
  // With the load over, the same timer carries out the sync and uses up the force flag.
  p.loading = false;
  p.selSyncArmed = true;
  explorer::OnSelSyncTimer(&ctx_);
  EXPECT_FALSE(p.selSyncForce);
}

TEST_F(PaneFollow, StatusTexts) {
  Fill(ctx_, {L"/a/one.jpg", L"/a/two.jpg", L"/a/three.jpg"}, {1024, 2048, 3072});
  explorer::PaneState& p = explorer::Pane();
  const std::wstring dot = L" \u00B7 ";
  // The expected labels come from the same language table as the pane's, so the test doesn't
  // depend on the language in use.
  const std::wstring folders = Lang("Explorer.StatusFolders"), archives = Lang("Explorer.StatusArchives");
  const std::wstring photos = Lang("Explorer.StatusPhotos"), suffix = Lang("Explorer.CountSuffix");
  // One status object is reused for all the calls, so a text left over from an earlier state would
  // show up in a later check.
  explorer::ListStatus s;

  // Nothing shown and no location.
  {
    AppContext empty;
    explorer::ComposeListStatus(empty, s);
    EXPECT_EQ(s.itemText, Lang("Explorer.StatusNoImage"));
    EXPECT_EQ(s.tilesText, folders + L" 0" + dot + archives + L" 0");
  }
  // The current entry and the whole list.
  ctx_.nav.currentIndex = 1;
  // The sum of the three sizes, 1024 + 2048 + 3072, set by hand because no load runs here to add
  // them up.
  p.totalBytes = 6144;
  p.folderTiles = 2;
  p.archiveTiles = 1;
  explorer::ComposeListStatus(ctx_, s);
  // The position is shown counting from one: index 1 in a list of three reads [2/3].
  EXPECT_EQ(s.itemText, L"two.jpg  [2/3]");
  EXPECT_EQ(s.tilesText, folders + L" 2" + dot + archives + L" 1");
  EXPECT_EQ(s.filesText, photos + L" 3" + suffix + L" (" + explorer::FormatByteSize(6144) + L")");
  EXPECT_TRUE(s.selectionText.empty());
  // A shell listing still delivering.
  p.shellToken = 5;
  // The loading text is added to the tile counts here, as those already delivered stay valid. A
  // full load, further down, replaces the counts.
  p.shellPartial = true;
  explorer::ComposeListStatus(ctx_, s);
  EXPECT_EQ(s.tilesText, folders + L" 2" + dot + archives + L" 1" + dot + Lang("Browser.TreeLoading"));
  p.shellToken = 0;
  // Without a current entry, the location.
  ctx_.nav.currentIndex = -1;
  p.loc = L"/a";
  explorer::ComposeListStatus(ctx_, s);
  EXPECT_EQ(s.itemText, L"/a");
  // Loading: only the loading text.
  p.loading = true;
  explorer::ComposeListStatus(ctx_, s);
  EXPECT_EQ(s.tilesText, Lang("Browser.TreeLoading"));
  EXPECT_TRUE(s.filesText.empty() && s.selectionText.empty());
  p.loading = false;
  // A probe: its path and the checking text, nothing else.
  p.pending.text = L"/net/share";
  // A pending probe takes the place of the location in the item text, although loc still holds /a.
  explorer::ComposeListStatus(ctx_, s);
  EXPECT_EQ(s.itemText, L"/net/share");
  EXPECT_EQ(s.tilesText, Lang("Explorer.PathChecking"));
  EXPECT_TRUE(s.filesText.empty() && s.selectionText.empty());
  p.pending = {};
}

TEST(PanePreviewPlacement, FittedCentredAndDroppedBelowEightPixels) {
  using plat::gfx::Interpolation;
  // A 100 x 100 thumbnail in a 300-pixel pane is enlarged with the high-quality cubic.
  explorer::PreviewPlacement up = explorer::PlacePreview(300, 320, 96, true, 100, 100);
  ASSERT_TRUE(up.draw);
  EXPECT_EQ(up.interpolation, Interpolation::HighQualityCubic);
  // 300 wide less a margin of 6 on both sides leaves 288. The height gives the same: 320 less 12
  // for the margins and 20 for the caption.
  EXPECT_FLOAT_EQ(up.dest.right - up.dest.left, 288);
  EXPECT_FLOAT_EQ(up.dest.left, 6);
  // A 2048-pixel picture is reduced linearly and centred vertically above the caption.
  explorer::PreviewPlacement down = explorer::PlacePreview(300, 232, 96, true, 2048, 1365);
  ASSERT_TRUE(down.draw);
  EXPECT_EQ(down.interpolation, Interpolation::Linear);
  EXPECT_NEAR(down.dest.right - down.dest.left, 288, 0.01);
  const float h = down.dest.bottom - down.dest.top;
  // The free height is 232 - 12 - 20 = 200. The picture comes out about 192 high, so its top lies
  // near 6 + 4 = 10.
  EXPECT_NEAR(down.dest.top, 6 + (200 - h) / 2, 0.01);
  // At 192 DPI the margins and the caption line double.
  explorer::PreviewPlacement hi = explorer::PlacePreview(600, 640, 192, true, 100, 100);
  EXPECT_FLOAT_EQ(hi.dest.left, 12);
  // Eight pixels of free area or less: the caption alone.
  EXPECT_FALSE(explorer::PlacePreview(20, 40, 96, true, 100, 100).draw);   // 8 wide
  // 40 less 12 for the margins and 20 for the caption is exactly 8, which is still too little. The
  // same pane without a caption has 28 and draws.
  EXPECT_FALSE(explorer::PlacePreview(40, 40, 96, true, 100, 100).draw);   // 8 high under the caption
  EXPECT_TRUE(explorer::PlacePreview(40, 40, 96, false, 100, 100).draw);   // 28 high without it
  EXPECT_FALSE(explorer::PlacePreview(300, 300, 96, false, 0, 100).draw);  // no picture size
}

// The source may be a folder, with or without a trailing "/." or slashes, or a picture that was
// opened, which stands for the folder holding it. Trimming has to stop at the root: "/." and
// "/x.jpg" both give "/", not an empty string.
TEST_F(PaneFollow, AFolderListIsAtTheFolderItWasOpenedFor) {
  const struct {
    const wchar_t* source;
    const wchar_t* opened;
    const wchar_t* location;
  } cases[] = {{L"/a/b/.", L"", L"/a/b"},        {L"/a/b", L"", L"/a/b"},
               {L"/a/b//", L"", L"/a/b"},        {L"/.", L"", L"/"},
               {L"/a/b/x.jpg", L"/a/b/x.jpg", L"/a/b"}, {L"/x.jpg", L"/x.jpg", L"/"},
               {L"", L"", L""}};
  for (const auto& c : cases) {
    {
      // The lock is held for the writes alone and is free again before the two functions under
      // test are called.
      std::lock_guard<std::mutex> lock(ctx_.fileList.Mutex());
      ctx_.fileList.source = c.source;
      ctx_.fileList.openedFile = c.opened;
    }
    EXPECT_EQ(explorer::ViewerListLocation(ctx_), c.location) << plat::WideToUtf8(c.source);
    // An empty source is never the current one, even though its location and the one asked for are
    // both empty and would compare equal.
    EXPECT_EQ(explorer::IsCurrentSource(ctx_, L"", c.location), *c.source != 0) << plat::WideToUtf8(c.source);
  }
}
