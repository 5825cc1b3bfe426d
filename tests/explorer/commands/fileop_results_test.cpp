// The outcome of the pane's file operations over results as the worker reports them: the list
// follows, the delete stack gets what an undo can restore, deletes refused by a sharing
// violation are retried once, and the record of the operation ends.
#include <string>
#include <vector>

#include "tests/explorer/commands/commands_fixture.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/commands/file_lists.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_sync.h"
#include "viewer/foundation/command_ids.h"

using cmdtest::Item;
using cmdtest::Job;
using cmdtest::MarkRunning;
using cmdtest::PaneCommands;

namespace {
constexpr HRESULT kSharing = static_cast<HRESULT>(0x80070020u);
}

TEST_F(PaneCommands, AMixedDeleteLeavesTheRecycledEntryAboveThePermanentOne) {
  MarkRunning(0, 1);
  LogCapture log;
  explorer::ApplyFileOpResult(*ctx,
                              Job(0, 1, {Item(L"/photos/d/a.jpg", S_OK, true), Item(L"/photos/d/c.jpg", S_OK, false)}));
  EXPECT_TRUE(log.Has("list fileop map items=2 rows=2 count=4"));
  EXPECT_TRUE(log.Has("done kind=delete tag=1 ok=2 fail=0 skip=0 aborted=0"));
  EXPECT_TRUE(log.Has("recycled=1 permanent=1 gone=0 present=0"));
  EXPECT_TRUE(log.Has("list fileop apply removed=2 reenum=0 intoHere=0"));
  EXPECT_EQ(Files(), (std::vector<std::wstring>{L"/photos/d/b.jpg", L"/photos/d/d.jpg"}));
  EXPECT_EQ(explorer::Pane().fileOpLast, "delete:ok");
  EXPECT_FALSE(explorer::Pane().fileOpBusy);
  EXPECT_FALSE(explorer::Pane().fileOpContext.active);
  ASSERT_EQ(commands::StackDepth(), 2u);
  commands::UndoResult top, below;
  ASSERT_EQ(commands::PopAndRestore(nullptr, top), 1);
  EXPECT_FALSE(top.permanent);  // the recycled file comes back first
  EXPECT_EQ(top.restored + top.missing + top.collide + top.fail, 1u);
  ASSERT_EQ(commands::PopAndRestore(nullptr, below), 1);
  EXPECT_TRUE(below.permanent);
}

TEST_F(PaneCommands, ASharingViolationIsRetriedOnceWithOneToastAndOneUndoEntry) {
  MarkRunning(0, 1);
  LogCapture log;
  explorer::ApplyFileOpResult(*ctx, Job(0, 1,
                                        {Item(L"/photos/d/a.jpg", S_OK, true), Item(L"/photos/d/b.jpg", S_OK, true),
                                         Item(L"/photos/d/c.jpg", kSharing)}));
  // Two entries go at once; the locked file waits for the retry, the operation still runs.
  EXPECT_TRUE(log.Has("retry scheduled n=1 (sharing violation) removed_now=2"));
  EXPECT_EQ(Files(), (std::vector<std::wstring>{L"/photos/d/c.jpg", L"/photos/d/d.jpg"}));
  EXPECT_TRUE(explorer::Pane().fileOpBusy);
  EXPECT_EQ(explorer::Pane().fileOpRetry, std::vector<std::wstring>{L"/photos/d/c.jpg"});
  EXPECT_EQ(explorer::Pane().fileOpContext.failCount, 0);
  EXPECT_FALSE(log.Has("done kind="));
  EXPECT_EQ(commands::StackDepth(), 0u);
  // The retry's own result: the file goes now.
  explorer::Pane().fileOpRetry.clear();
  LogCapture done;
  explorer::ApplyFileOpResult(*ctx, Job(0, 4, {Item(L"/photos/d/c.jpg", S_OK, true)}));
  EXPECT_EQ(done.Count("done kind=delete"), 1u);
  EXPECT_TRUE(done.Has("done kind=delete tag=1 ok=3 fail=0"));
  EXPECT_TRUE(done.Has("recycled=3 permanent=0"));
  EXPECT_FALSE(explorer::Pane().fileOpBusy);
  EXPECT_EQ(Files(), std::vector<std::wstring>{L"/photos/d/d.jpg"});
  ASSERT_EQ(commands::StackDepth(), 1u);  // one entry holds all three
  commands::UndoResult r;
  ASSERT_EQ(commands::PopAndRestore(nullptr, r), 1);
  EXPECT_EQ(r.restored + r.missing + r.collide + r.fail, 3u);
}

TEST_F(PaneCommands, ASecondSharingViolationIsNotRetriedAgain) {
  MarkRunning(0, 1);
  explorer::ApplyFileOpResult(*ctx, Job(0, 1, {Item(L"/photos/d/c.jpg", kSharing)}));
  ASSERT_TRUE(explorer::Pane().fileOpContext.retryScheduled);
  explorer::Pane().fileOpRetry.clear();
  LogCapture log;
  explorer::ApplyFileOpResult(*ctx, Job(0, 4, {Item(L"/photos/d/c.jpg", kSharing)}));
  EXPECT_FALSE(log.Has("retry scheduled"));
  EXPECT_TRUE(log.Has("done kind=delete tag=1 ok=0 fail=1"));
  EXPECT_EQ(explorer::Pane().fileOpLast, "delete:fail");
  EXPECT_EQ(commands::StackDepth(), 0u);
}

TEST_F(PaneCommands, VanishedFilesLeaveTheListAndACopyElsewhereChangesNothingHere) {
  MarkRunning(0, 1);
  commands::ItemOutcome gone;
  gone.path = L"/photos/d/b.jpg";
  gone.gone = true;
  LogCapture log;
  explorer::ApplyFileOpResult(*ctx, Job(0, 1, {gone}));
  EXPECT_TRUE(log.Has("gone=1"));
  EXPECT_EQ(Files().size(), 3u);
  EXPECT_EQ(explorer::Pane().fileOpLast, "delete:skip");
  MarkRunning(1, 2, L"/photos/e");
  LogCapture copy;
  explorer::ApplyFileOpResult(*ctx,
                              Job(1, 2, {Item(L"/photos/d/a.jpg", S_OK, false, L"/photos/e/a.jpg")}, L"/photos/e"));
  EXPECT_TRUE(copy.Has("list fileop apply removed=0 reenum=0 intoHere=0 relocated=0 sel=1"));
  EXPECT_EQ(Files().size(), 3u);
  EXPECT_TRUE(explorer::Pane().undoNoticeArmed);
}

TEST_F(PaneCommands, CopyAndCutPutTheSelectionOnTheClipboard) {
  Select({L"/photos/d/a.jpg", L"/photos/d/b.jpg", L"/photos/d/c.jpg", L"/photos/d/d.jpg"});
  LogCapture log;
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kCopyFile));
  EXPECT_EQ(Route(), "consumed:list-multi");
  EXPECT_TRUE(log.Has("list multi copy n=4 ok=1"));
  std::vector<std::wstring> paths;
  unsigned effect = 0;
  ASSERT_TRUE(commands::ReadClipboardFiles(paths, effect));
  EXPECT_EQ(paths.size(), 4u);
  EXPECT_EQ(effect, 1u);
  // Cut and paste into the folder the files are in moves nothing.
  LogCapture cut;
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kExplorerCut));
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kExplorerPasteFiles));
  EXPECT_EQ(Route(), "denied:same-folder");
  EXPECT_TRUE(cut.Has("list multi cut n=4 ok=1"));
  EXPECT_TRUE(cut.Has("list paste denied:same-folder n=4"));
  // A folder pasted into its own child is refused before anything moves.
  ASSERT_TRUE(commands::SetClipboardFiles({L"/photos"}, false));
  EXPECT_TRUE(explorer::FilterListCommand(*ctx, cmdid::kExplorerPasteFiles));
  EXPECT_EQ(Route(), "denied:into-self");
  EXPECT_FALSE(explorer::Pane().fileOpBusy);
}

// An undo's files wait for the listing that brings them back: a selection sync armed by the list
// before it is dropped while that listing is deferred, and left alone when none is coming.
TEST_F(PaneCommands, AnUndoDropsTheSelectionSyncOfTheListBeingReplaced) {
  const std::vector<std::wstring> restored = {L"/photos/d/x.jpg", L"/photos/d/y.jpg"};
  explorer::PaneState& pane = explorer::Pane();
  struct Case {
    bool deferred, select, armedAfter;
  };
  for (const Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
    ctx->deferred.deferredReenum.pending = c.deferred;
    pane.pendingSelPaths.clear();
    pane.selSyncArmed = true;
    SetTimer(frame, explorer::kSelSyncTimer, explorer::kSelSyncMs, nullptr);
    explorer::ApplyUndoResult(*ctx, restored, c.select);
    EXPECT_EQ(pane.selSyncArmed, c.armedAfter) << c.deferred << c.select;
    EXPECT_EQ(pane.pendingSelPaths, c.select ? restored : std::vector<std::wstring>{}) << c.deferred << c.select;
  }
  ctx->deferred.deferredReenum.pending = false;
  pane.selSyncArmed = false;
  KillTimer(frame, explorer::kSelSyncTimer);
}
