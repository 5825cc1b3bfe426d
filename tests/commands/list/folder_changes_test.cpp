// The folder watcher's batches applied to the shown list: renames followed by exact path
// (the first pair of each old path), a save through a temporary name decoded again, the
// shown file deleted, the emptied folder listed afresh, and nothing at all without the
// setting. The disk is changed by the test, which hands over the pairs a watcher would send.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/commands/list/list_fixture.h"
#include "tests/support/log_capture.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"

namespace {

using listtest::Wide;
using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;

class FolderChanges : public listtest::ListWindow {
 public:
  // The folder is opened without a running watcher, so that only the batches the test hands
  // over reach the list; the setting is on when they are applied.
  void OpenWatched(const std::string& name, bool withWatcher = false) {
    ctx->settings.values.WatchFolder = withWatcher;
    OpenShown(dir_, name);
    ctx->settings.values.WatchFolder = true;
  }
  // The batch arrives while the list looks busy: its re-listing waits for timer 161, so what
  // the batch did at once can be read before a new listing replaces the list.
  template <typename Batch>
  void ApplyHeld(const Batch& batch) {
    ctx->fileList.enumerating.store(true);
    commands::ApplyFolderChanges(*ctx, batch);
  }
  bool Released() {
    ctx->fileList.enumerating.store(false);
    return Settled();
  }
  std::wstring P(const std::string& name) { return Wide(dir_ + "/" + name); }
  void Move(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename((dir_ + "/" + from).c_str(), (dir_ + "/" + to).c_str()), 0);
  }
  void Remove(const std::string& name) { ASSERT_EQ(std::remove((dir_ + "/" + name).c_str()), 0); }
  std::string dir_;
};

TEST_F(FolderChanges, ARenameChainKeepsThePictureAndRetargetsCommandsAtOnce) {
  dir_ = MakeFolder("watch-chain", {"a.jpg", "m.jpg"});
  OpenWatched("a.jpg");
  Move("a.jpg", "c.jpg");
  LogCapture log;
  ApplyHeld(Pairs{{P("a.jpg"), P("b.jpg")}, {P("b.jpg"), P("c.jpg")}});
  EXPECT_EQ(Current(), P("c.jpg"));
  EXPECT_EQ(ctx->nav.docPath, P("c.jpg"));
  EXPECT_EQ(ctx->opening.shownPathAfterRename, P("c.jpg"));
  EXPECT_EQ(commands::ResolveCommandTarget(*ctx).path, P("c.jpg"));
  EXPECT_TRUE(ctx->shown.shownBitmap);
  ASSERT_TRUE(Released());
  EXPECT_EQ(Order(), "c.jpg|m.jpg");
  EXPECT_EQ(ctx->shownPath, P("c.jpg"));
  EXPECT_TRUE(log.Has("current renamed -> " + dir_ + "/c.jpg")) << log.Text();
}

// The shown a.jpg beside A.jpg: a rename of A.jpg is another file's. Compared without case,
// a.jpg became b.jpg in the list while a.jpg stayed on screen, and the next delete took b.jpg.
TEST_F(FolderChanges, ARenameOfAFileDifferingInCaseLeavesTheShownFile) {
  dir_ = MakeFolder("watch-case", {"a.jpg", "A.jpg"});
  OpenWatched("a.jpg");
  Move("A.jpg", "b.jpg");
  ApplyHeld(Pairs{{P("A.jpg"), P("b.jpg")}});
  EXPECT_EQ(Current(), P("a.jpg"));
  ASSERT_TRUE(Released());
  EXPECT_EQ(Current(), P("a.jpg"));
  EXPECT_EQ(commands::ResolveCommandTarget(*ctx).path, P("a.jpg"));
  EXPECT_NE(Order().find("b.jpg"), std::string::npos);
}

TEST_F(FolderChanges, ThePairsDecideBetweenRenameReplacementAndNothing) {
  struct Row {
    const char* name;
    Pairs (*pairs)(FolderChanges&);
    const char* line;    // expected, or nullptr
    const char* absent;  // must not appear, or nullptr
    const char* current;
  } rows[] = {
      // Saved through a temporary name: a.jpg went to a.tmp, and a.jpg is back.
      {"replaced", [](FolderChanges& t) { return Pairs{{t.P("a.jpg"), t.P("a.tmp")}}; }, "current replaced in place",
       "current renamed", "a.jpg"},
      // No pair starts at the shown file: only the folder is listed again.
      {"unrelated", [](FolderChanges& t) { return Pairs{{t.P("a.tmp"), t.P("a.jpg")}}; }, nullptr,
       "current re", "a.jpg"},
      // The first pair of an old path wins; the chain goes on from its new path.
      {"first-pair", [](FolderChanges& t) {
         return Pairs{{t.P("a.jpg"), t.P("q.jpg")}, {t.P("a.jpg"), t.P("z.jpg")}, {t.P("q.jpg"), t.P("r.jpg")}};
       },
       "current renamed -> ", nullptr, "r.jpg"},
      // A cycle ends after one hop more than there are pairs, at an existing name.
      {"cycle", [](FolderChanges& t) { return Pairs{{t.P("a.jpg"), t.P("r.jpg")}, {t.P("r.jpg"), t.P("a.jpg")}}; },
       nullptr, "current replaced", "r.jpg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dir_ = MakeFolder("watch-pairs", {"a.jpg", "m.jpg"});
    OpenWatched("a.jpg");
    if (std::string(row.current) == "r.jpg") Move("a.jpg", "r.jpg");
    LogCapture log;
    ApplyHeld(row.pairs(*this));
    EXPECT_EQ(Current(), P(row.current));
    ASSERT_TRUE(Released());
    const std::string text = log.Text();
    EXPECT_EQ(Current(), P(row.current)) << text;
    EXPECT_EQ(ctx->shownPath, P(row.current));
    if (row.line) EXPECT_NE(text.find(row.line), std::string::npos) << text;
    if (row.absent) EXPECT_EQ(text.find(row.absent), std::string::npos) << text;
    if (std::string(row.name) == "replaced") EXPECT_NE(text.find("decoded-cache invalidated"), std::string::npos);
  }
}

TEST_F(FolderChanges, TheShownFileDeletedShowsItsNeighbour) {
  dir_ = MakeFolder("watch-delete", {"a.jpg", "b.jpg", "c.jpg"});
  OpenWatched("b.jpg");
  Remove("b.jpg");
  ApplyHeld(Pairs{});
  EXPECT_EQ(Current(), P("c.jpg"));
  ASSERT_TRUE(Released());
  EXPECT_EQ(Order(), "a.jpg|c.jpg");
  EXPECT_EQ(ctx->shownPath, P("c.jpg"));
}

TEST_F(FolderChanges, AnEmptiedFolderIsListedAfreshAndShowsFilesThatCameBack) {
  dir_ = MakeFolder("watch-empty", {"only.jpg"});
  OpenWatched("only.jpg", true);
  ASSERT_TRUE(listtest::Pump([&] { return ctx->folderWatcher.Folder() == Wide(dir_); }));
  Remove("only.jpg");
  commands::ApplyFolderChanges(*ctx, Pairs{});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(ctx->fileList.Count(), 0u);
  EXPECT_EQ(ctx->nav.currentIndex, -1);
  {
    std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
    EXPECT_EQ(ctx->fileList.source, Wide(dir_ + "/."));
  }
  enginetest::WriteFile(dir_, "back.jpg", enginetest::MakeJpeg(50, 30));
  commands::ApplyFolderChanges(*ctx, Pairs{});
  ASSERT_TRUE(Settled());
  EXPECT_EQ(Current(), P("back.jpg"));
  EXPECT_EQ(ctx->shownPath, P("back.jpg"));
}

TEST_F(FolderChanges, WithoutTheSettingNothingChanges) {
  dir_ = MakeFolder("watch-off", {"a.jpg", "b.jpg"});
  OpenWatched("a.jpg");
  ctx->settings.values.WatchFolder = false;
  Move("a.jpg", "c.jpg");
  commands::ApplyFolderChanges(*ctx, Pairs{{P("a.jpg"), P("c.jpg")}});
  EXPECT_EQ(Order(), "a.jpg|b.jpg");
  EXPECT_EQ(Current(), P("a.jpg"));
  EXPECT_FALSE(ctx->fileList.IsEnumerating());
}

// A batch of 100,000 pairs, the shown file's rename among the last of them.
TEST_F(FolderChanges, ALargeBatchFollowsTheRename) {
  dir_ = MakeFolder("watch-large", {"a.jpg", "m.jpg"});
  OpenWatched("a.jpg");
  Move("a.jpg", "z.jpg");
  std::vector<filelist::PathChange> batch;
  batch.reserve(100000);
  for (int i = 0; i < 99999; ++i) batch.push_back({P("n" + std::to_string(i)), P("o" + std::to_string(i))});
  batch.push_back({P("a.jpg"), P("z.jpg")});
  ApplyHeld(batch);
  EXPECT_EQ(Current(), P("z.jpg"));
  ASSERT_TRUE(Released());
  EXPECT_EQ(Order(), "m.jpg|z.jpg");
}

}  // namespace

namespace {

class VanishedFolder : public FolderChanges {};

TEST_F(VanishedFolder, GivesTheEmptyViewerWithTheFolderAsSource) {
  dir_ = MakeFolder("watch-vanished", {"a.jpg", "b.jpg"});
  OpenWatched("a.jpg", true);
  ASSERT_TRUE(listtest::Pump([&] { return ctx->folderWatcher.Folder() == Wide(dir_); }));
  Remove("a.jpg");
  Remove("b.jpg");
  ASSERT_EQ(rmdir(dir_.c_str()), 0);
  commands::ApplyFolderChanges(*ctx, Pairs{});
  // The re-listing of an unreadable folder may keep the display until the watcher's next
  // batch (the folder itself gone) arrives.
  ASSERT_TRUE(listtest::Pump([&] { return !ctx->fileList.IsEnumerating() && !ctx->deferred.deferredReenum.pending; }));
  commands::ApplyFolderChanges(*ctx, Pairs{});
  ASSERT_TRUE(Settled()) << State();
  EXPECT_EQ(ctx->fileList.Count(), 0u);
  EXPECT_EQ(ctx->nav.currentIndex, -1);
  EXPECT_TRUE(ctx->shownPath.empty());
  std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
  EXPECT_EQ(ctx->fileList.source, Wide(dir_ + "/."));
}

}  // namespace
