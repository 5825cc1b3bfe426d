// Adjacent folders and archives over a generated tree: 10048/10049, the step queue of timer
// 146 during a listing (at most eight, replayed per listing, dropped on another open), the
// entry an adjacent open lands on, and every end-of-list action: wrap, the card with both
// archive names, the move, and the question with its 700 ms quiet time after a "No".
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sys/message_box.h"
#include "platform/window/window.h"
#include "tests/commands/list/list_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/tool_run.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/navigation.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/opening/opening.h"

using foundation::Lang;

namespace {

using listtest::Pump;
using listtest::Wide;

class Adjacent : public listtest::ListWindow {
 protected:
  void TearDown() override {
    unsetenv("PELLAVO_TEST_HOOKS");
    unsetenv("PELLAVO_TEST_MSGBOX_ANSWER");
    ListWindow::TearDown();
  }
  // root/f1 .. root/f4 with two pictures each, and root/f2x without any between f2 and f3.
  void MakeTree() {
    root_ = testenv::MakeTempDir("adjacent");
    for (const char* f : {"f1", "f2", "f2x", "f3", "f4"}) mkdir((root_ + "/" + f).c_str(), 0700);
    for (const char* f : {"f1", "f2", "f3", "f4"}) {
      enginetest::WriteFile(root_ + "/" + f, "p1.jpg", enginetest::MakeJpeg(41, 30));
      enginetest::WriteFile(root_ + "/" + f, "p2.jpg", enginetest::MakeJpeg(42, 30));
    }
    enginetest::WriteFile(root_ + "/f2x", "notes.txt", {'x'});
  }
  // Three archives of two pictures each beside each other.
  void MakeArchives() {
    root_ = testenv::MakeTempDir("adjacent-arc");
    for (const char* z : {"z1", "z2", "z3"}) {
      const std::string src = root_ + "/" + z;
      mkdir(src.c_str(), 0700);
      enginetest::WriteFile(src, "p1.jpg", enginetest::MakeJpeg(41, 30));
      enginetest::WriteFile(src, "p2.jpg", enginetest::MakeJpeg(42, 30));
      const std::string cmd = "cd '" + src + "' && zip -q -0 '../" + z + ".zip' p1.jpg p2.jpg";
      ASSERT_EQ(testtool::Shell(cmd.c_str()), 0);
    }
  }
  std::wstring In(const std::string& rel) { return Wide(root_ + "/" + rel); }
  std::string root_;
};

TEST_F(Adjacent, NextOpensTheNextFolderWithPicturesAtItsFirstAndPreviousAtItsLast) {
  MakeTree();
  OpenShown(root_ + "/f2", "p2.jpg");
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kNavNextPath));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Current(), In("f3/p1.jpg"));  // f2x holds no picture and is skipped
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kNavPrevPath));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Current(), In("f2/p2.jpg"));
  EXPECT_FALSE(ctx->nav.adjacentMove);
}

TEST_F(Adjacent, StepsDuringAListingAreQueuedAndReplayedOnePerListing) {
  MakeTree();
  OpenShown(root_ + "/f1", "p1.jpg");
  LogCapture log;
  ctx->fileList.enumerating.store(true);
  for (int i = 0; i < 3; ++i) commands::ExecuteCommand(*ctx, cmdid::kNavNextPath);
  EXPECT_EQ(ctx->deferred.adjacentQueue.count, 3);
  ctx->fileList.enumerating.store(false);
  ASSERT_TRUE(Pump([&] { return ctx->deferred.adjacentQueue.count == 0 && Current() == In("f4/p1.jpg"); }));
  ASSERT_TRUE(Settled());
  EXPECT_EQ(log.Count("adjacent replay dir=1"), 3u) << log.Text();
}

TEST_F(Adjacent, TheQueueHoldsEightAndAnotherOpenDropsIt) {
  MakeTree();
  OpenShown(root_ + "/f1", "p1.jpg");
  LogCapture log;
  ctx->fileList.enumerating.store(true);
  for (int i = 0; i < 11; ++i) commands::ExecuteCommand(*ctx, cmdid::kNavNextPath);
  EXPECT_EQ(ctx->deferred.adjacentQueue.count, 8);
  // A step from the end of the list does not add to queued steps.
  commands::GoAdjacentContainer(*ctx, 1, true);
  EXPECT_EQ(ctx->deferred.adjacentQueue.count, 8);
  ctx->nav.openGeneration += 1;
  ctx->fileList.enumerating.store(false);
  ASSERT_TRUE(Pump([&] { return ctx->deferred.adjacentQueue.count == 0; }));
  EXPECT_EQ(Current(), In("f1/p1.jpg"));
  EXPECT_TRUE(log.Has("adjacent queue dropped pending=8 (opened something else)")) << log.Text();
}

TEST_F(Adjacent, TheEndOfAFolderListWrapsMovesOrStops) {
  struct Row {
    int action;
    const char* start;  // the entry the step starts from
    int dir;
    const char* after;
  } rows[] = {
      {0, "f2/p2.jpg", +1, "f2/p2.jpg"},  // nothing
      {1, "f2/p2.jpg", +1, "f2/p1.jpg"},  // wrap to the first
      {1, "f2/p1.jpg", -1, "f2/p2.jpg"},  // and to the last
      {2, "f2/p2.jpg", +1, "f3/p1.jpg"},  // the next folder at its first
      {2, "f2/p1.jpg", -1, "f1/p2.jpg"},  // the previous at its last
  };
  MakeTree();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.action) + row.start);
    ctx->settings.values.EndOfListAction = row.action;
    const std::string start = row.start;
    // Each row opens afresh (a reopen of the picture on screen publishes nothing new).
    if (ctx->fileList.Count() > 0) commands::ExecuteCommand(*ctx, cmdid::kCloseImage);
    OpenShown(root_ + "/" + start.substr(0, 2), start.substr(3));
    commands::NavigateBy(*ctx, row.dir);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Current(), In(row.after));
  }
}

TEST_F(Adjacent, AnExplicitListStopsAtItsEnd) {
  MakeTree();
  ctx->settings.values.EndOfListAction = 2;
  Start();
  window::StartExplicitCore(*ctx, {In("f2/p1.jpg"), In("f2/p2.jpg")}, {}, In("f2/p2.jpg"), L"",
                            filelist::ExplicitKind::PathList, false);
  ASSERT_TRUE(Settled());
  const std::uint32_t generation = ctx->nav.openGeneration;
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(ctx->nav.openGeneration, generation);
  EXPECT_EQ(Current(), In("f2/p2.jpg"));
}

TEST_F(Adjacent, TheQuestionIsNotAskedAgainWithin700msOfANo) {
  MakeTree();
  ctx->settings.values.EndOfListAction = 3;
  OpenShown(root_ + "/f2", "p2.jpg");
  setenv("PELLAVO_TEST_HOOKS", "1", 1);
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "no", 1);
  const std::uint32_t generation = ctx->nav.openGeneration;
  commands::NavigateBy(*ctx, +1);
  EXPECT_EQ(ctx->nav.openGeneration, generation);
  EXPECT_EQ(plat::LastTestMessageBox().text, Lang("Cmd.AskNextFolder"));
  EXPECT_EQ(plat::LastTestMessageBox().caption, Lang("Cmd.FolderMoveTitle"));
  ASSERT_NE(ctx->nav.lastBoundaryRefusalTick, 0u);
  // A "yes" now is never asked for: the key is held.
  setenv("PELLAVO_TEST_MSGBOX_ANSWER", "yes", 1);
  commands::NavigateBy(*ctx, +1);
  EXPECT_EQ(ctx->nav.openGeneration, generation);
  // After the quiet time the question comes back.
  ctx->nav.lastBoundaryRefusalTick = GetTickCount() - 701;
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Current(), In("f3/p1.jpg"));
  EXPECT_EQ(ctx->nav.lastBoundaryRefusalTick, 0u);
}

TEST_F(Adjacent, AtTheLastPageOfAnArchiveTheCardWrapOrNextArchive) {
  MakeArchives();
  const std::wstring z2 = In("z2.zip"), z3 = In("z3.zip");
  Start();
  ctx->settings.values.ArchiveEndOfListAction = 0;
  window::OpenFile(*ctx, z2);
  ASSERT_TRUE(Settled());
  // An archive listing is never listed again, not even with a path to keep.
  const std::uint64_t generation = ctx->fileList.Generation();
  commands::ReenumerateFolderKeeping(*ctx, Current(), filelist::Recurse::Keep);
  EXPECT_FALSE(ctx->fileList.IsEnumerating());
  EXPECT_EQ(ctx->fileList.Generation(), generation);

  commands::NavigateTo(*ctx, 1);
  ASSERT_TRUE(Settled());
  commands::NavigateBy(*ctx, +1);
  EXPECT_TRUE(ctx->notification.promptShown);
  EXPECT_EQ(ctx->notification.promptPrevName, L"z1.zip");
  EXPECT_EQ(ctx->notification.promptNextName, L"z3.zip");

  ctx->settings.values.ArchiveEndOfListAction = 1;
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(ctx->nav.currentIndex, 0);

  // The move keeps the rotation and flip with KeepTransform.
  ctx->settings.values.ArchiveEndOfListAction = 2;
  ctx->settings.values.KeepTransform = true;
  commands::NavigateTo(*ctx, 1);
  ASSERT_TRUE(Settled());
  ctx->viewport.rotation = 90;
  ctx->viewport.flipH = true;
  commands::NavigateBy(*ctx, +1);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(ctx->fileList.ArchivePath(), z3);
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  EXPECT_EQ(ctx->viewport.rotation, 90);
  EXPECT_TRUE(ctx->viewport.flipH);
  // Back to the previous archive: it opens at its last page.
  commands::NavigateBy(*ctx, -1);
  ASSERT_TRUE(Settled());
  EXPECT_EQ(ctx->fileList.ArchivePath(), z2);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
}

}  // namespace
