// Removing entries and sorting under the shown picture: the entry shown next, every index
// holder following (window, engine, reading position), the empty document, the playlist
// refusal and the stored order of an empty list.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/commands/list/list_fixture.h"
#include "tests/support/log_capture.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/opening/opening.h"

using foundation::Lang;

namespace {

using listtest::Wide;

// Removes entries from an opened folder or sorts it, then checks that the list, the current index,
// the shown path and the engine agree again. The list and the current index are already right when
// a command returns, while the picture and the engine's index follow later, so the tests read
// those after Settled. Targeted removals pass a path, an index, an open generation and a grid
// flag, and the path decides which entry is meant. The sorting tests also check that the order
// reaches the settings used by the next listing.
class Removal : public listtest::ListWindow {};

// The index afterwards is the current one less the removed indices below it, capped at the last
// entry. Current 5 without 1 and 3 gives 3; current 5 without 5 stays 5, but only five entries
// remain, so it becomes 4.
TEST_F(Removal, TheShownEntryStaysOrTheEntryInItsPlaceIsShown) {
  struct Row {
    int current;
    std::vector<int> removed;
    int shownAfter;         // index shown afterwards
    const char* shownName;  // and its file
  } rows[] = {
      {5, {1, 3}, 3, "f.jpg"},  // the current file survives and is found again
      {3, {2, 3}, 2, "e.jpg"},  // 3 minus the one removed index below it
      {5, {5}, 4, "e.jpg"},     // the last entry goes: the new last one
      {2, {2}, 2, "d.jpg"},     // the entry that moved into the gap
      {0, {0, 1, 2}, 0, "d.jpg"},
  };
  const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.current);
    const std::string dir = MakeFolder("removal", names);
    OpenShown(dir, names[static_cast<size_t>(row.current)]);
    // A saved resume index counts positions in the old list, so a removal has to discard it; 7
    // merely differs from the expected -1.
    ctx->nav.lastSavedResumeIndex = 7;
    commands::RemoveEntriesFromList(*ctx, row.removed);
    EXPECT_EQ(ctx->nav.lastSavedResumeIndex, -1);
    // Read before Settled: the index must be right as soon as the command returns, not when the
    // next picture arrives.
    EXPECT_EQ(ctx->nav.currentIndex, row.shownAfter);
    EXPECT_EQ(Current(), Wide(dir + "/" + row.shownName));
    EXPECT_EQ(ctx->fileList.Count(), names.size() - row.removed.size());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(ctx->shownPath, Wide(dir + "/" + row.shownName));
    EXPECT_EQ(ctx->engine->shownIndex.load(), row.shownAfter);
  }
}

TEST_F(Removal, TheOnlyEntryGoneEmptiesTheDocument) {
  const std::string dir = MakeFolder("removal-only", {"only.jpg"});
  OpenShown(dir, "only.jpg");
  // Makes sure the caption named the file at first, so that its absence at the end means
  // something.
  ASSERT_NE(ctx->window.caption.find(L"only.jpg"), std::wstring::npos);
  commands::RemoveEntriesFromList(*ctx, {0});
  EXPECT_EQ(ctx->nav.currentIndex, -1);
  EXPECT_EQ(ctx->fileList.Count(), 0u);
  EXPECT_TRUE(ctx->shownPath.empty());
  EXPECT_TRUE(ctx->nav.docPath.empty());
  EXPECT_FALSE(ctx->shown.shownBitmap);
  EXPECT_EQ(ctx->window.caption.find(L"only.jpg"), std::wstring::npos);
}

TEST_F(Removal, TheShownFileGoneShowsTheEntryInItsPlace) {
  const std::string dir = MakeFolder("remove-current", {"a.jpg", "b.jpg", "c.jpg"});
  OpenShown(dir, "b.jpg");
  commands::RemoveCurrentEntry(*ctx);
  EXPECT_EQ(Order(), "a.jpg|c.jpg");
  // The number stays 1 although the file changed, because c.jpg moved into the gap; code that
  // compares only indices would miss the change.
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(ctx->shownPath, Wide(dir + "/c.jpg"));
}

TEST_F(Removal, AGridTargetNoLongerInTheListLeavesTheListAlone) {
  const std::string dir = MakeFolder("remove-target", {"a.jpg", "b.jpg", "c.jpg"});
  OpenShown(dir, "a.jpg");
  // Index 1 is valid and belongs to b.jpg, so removing by index alone would take the wrong entry
  // out.
  commands::CommandTarget gone{Wide(dir + "/zz.jpg"), 1, static_cast<int>(ctx->nav.openGeneration), true};
  LogCapture log;
  commands::RemoveTargetFromList(*ctx, gone);
  EXPECT_EQ(Order(), "a.jpg|b.jpg|c.jpg");
  // A grid target whose cell moved is found again by its path.
  commands::CommandTarget moved{Wide(dir + "/c.jpg"), 1, static_cast<int>(ctx->nav.openGeneration), true};
  commands::RemoveTargetFromList(*ctx, moved);
  EXPECT_EQ(Order(), "a.jpg|b.jpg");
  EXPECT_EQ(Current(), Wide(dir + "/a.jpg"));
  // The -1 is the failed search for the path; in the next line the search finds c.jpg at 2
  // although the target said 1.
  EXPECT_TRUE(log.Has("grid target remove idx=-1 cur=0 -> not in list, kept")) << log.Text();
  EXPECT_TRUE(log.Has("grid target remove idx=2 cur=0 -> by-index")) << log.Text();
}

// Index and generation fit in each call, so only the letter case of the path can make the
// difference, with the grid flag and without it.
TEST_F(Removal, TargetTestsCompareExactly) {
  const std::string dir = MakeFolder("target-case", {"a.jpg", "b.jpg"});
  OpenShown(dir, "a.jpg");
  const int g = static_cast<int>(ctx->nav.openGeneration);
  EXPECT_TRUE(commands::IsTargetStillCurrent(*ctx, {Wide(dir + "/a.jpg"), 0, g, false}));
  EXPECT_FALSE(commands::IsTargetStillCurrent(*ctx, {Wide(dir + "/A.jpg"), 0, g, false}));
  EXPECT_FALSE(commands::IsTargetStillCurrent(*ctx, {Wide(dir + "/B.jpg"), 1, g, true}));
  // A target differing only in case is another file: the shown one is not removed for it.
  commands::RemoveTargetFromList(*ctx, {Wide(dir + "/A.jpg"), 0, g, false});
  EXPECT_EQ(Order(), "a.jpg|b.jpg");
}

class Sorting : public listtest::ListWindow {};

TEST_F(Sorting, ASortKeepsTheShownFileAndTheNextListingHasTheOrder) {
  const std::string dir = MakeFolder("sort", {"a.jpg", "b.jpg", "c.jpg"});
  OpenShown(dir, "b.jpg");
  // Turning three entries round leaves the middle one in place, so b.jpg keeps index 1.
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kSortReverse));
  EXPECT_TRUE(ctx->settings.values.SortReverse);
  EXPECT_EQ(Order(), "c.jpg|b.jpg|a.jpg");
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  // Set directly, without sorting, so that the command has a type to change back to 0. The reverse
  // flag must survive that, which is why the order stays c, b, a.
  ctx->settings.values.SortType = 5;
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kSortName));
  EXPECT_EQ(ctx->settings.values.SortType, 0);
  EXPECT_EQ(Order(), "c.jpg|b.jpg|a.jpg");
  // The next listing of the folder comes in the stored order.
  commands::ReenumerateFolderKeeping(*ctx, std::wstring(), filelist::Recurse::Keep);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Order(), "c.jpg|b.jpg|a.jpg");
  EXPECT_EQ(Current(), Wide(dir + "/b.jpg"));
}

TEST_F(Sorting, APlaylistRefusesAndAnEmptyListOnlyStoresTheType) {
  const std::string dir = MakeFolder("sort-playlist", {"a.jpg", "b.jpg"});
  Start();
  window::StartExplicitCore(*ctx, {Wide(dir + "/b.jpg"), Wide(dir + "/a.jpg")}, {}, Wide(dir + "/b.jpg"), L"pl",
                            filelist::ExplicitKind::PathList, false);
  ASSERT_TRUE(Settled());
  // Starts from 0 so that a refused change to 3 would be noticed.
  ctx->settings.values.SortType = 0;
  // The last argument is the toast text for a sort that is accepted; here the blocked notice must
  // appear instead.
  commands::SetSortType(*ctx, 3, L"ext");
  EXPECT_EQ(ctx->settings.values.SortType, 0);
  EXPECT_EQ(Order(), "b.jpg|a.jpg");
  EXPECT_EQ(ctx->notification.toastText, Lang("Playlist.SortBlockedToast"));

  // Closing takes the playlist away, so the next call meets an empty list and is no longer
  // refused.
  commands::ExecuteCommand(*ctx, cmdid::kCloseImage);
  ASSERT_EQ(ctx->fileList.Count(), 0u);
  commands::SetSortType(*ctx, 2, L"size");
  EXPECT_EQ(ctx->settings.values.SortType, 2);
  EXPECT_EQ(ctx->notification.toastText, L"size");
  // The list's own order settings must report the new type too, even though there was nothing to
  // sort.
  EXPECT_EQ(ctx->fileList.ReadOrderSettings().sortType, 2);
}

}  // namespace
