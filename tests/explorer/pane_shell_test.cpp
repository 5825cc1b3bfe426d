// The shell listing's answers as the pane takes them: tokens, the merge of the final chunk with
// what the user did to the partial one, the failure's restore and the folder tiles.
#include "viewer/explorer/pane/pane_shell.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/explorer/pane_fixtures.h"
#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_env.h"
#include "viewer/app/app_context.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/shellitems/tree_worker.h"

using app::AppContext;
using shellitems::ShellTreeItem;
using shellitems::TreeWorkerResult;

namespace {

// Takes no announcement on the pane's behalf, so answers reach it only where a test calls
// OnShellEnumResult itself. That leaves order, token and content of the chunks to the test.
LRESULT SinkProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// The upper bound is excluded: from 0 to 300 gives f0.jpg to f299.jpg.
std::vector<std::wstring> Files(const std::wstring& dir, int from, int to) {
  std::vector<std::wstring> out;
  for (int i = from; i < to; ++i) out.push_back(dir + L"/f" + std::to_wstring(i) + L".jpg");
  return out;
}

// Builds an answer as the shell worker would give it. Each one carries the same folder and the
// same archive, whatever its files are, which lets the tests see whether tiles are replaced or
// added up. For a failure the caller changes ok and denied afterwards.
TreeWorkerResult Chunk(std::uint64_t token, std::vector<std::wstring> files, bool done) {
  TreeWorkerResult r;
  r.token = token;
  r.kind = shellitems::TreeJobKind::ShellItems;
  r.ok = true;
  r.done = done;
  r.filePaths = std::move(files);
  // The count comes from r.filePaths because the parameter has been moved from. Both vectors need
  // the same length, since a size belongs to the path at the same index.
  r.fileSizes.assign(r.filePaths.size(), 10);
  ShellTreeItem sub;
  sub.path = L"/many/sub";
  sub.name = L"sub";
  r.items.push_back(std::move(sub));
  ShellTreeItem zip;
  zip.path = L"/many/c.zip";
  zip.name = L"c.zip";
  zip.isArchive = true;
  r.items.push_back(std::move(zip));
  return r;
}

// The pane stands at a shell location made from a real temporary folder. Its tokens start again
// with each test, because SetUp replaces the whole state.
class PaneShell : public ::testing::Test {
 protected:
  void SetUp() override {
    explorer::Pane() = explorer::PaneState{};
    window_ = panetest::MakeWindow(L"PaneShellSink", &SinkProc);
    explorer::PaneState& p = explorer::Pane();
    p.inited = true;
    p.frameWindow = window_;
    p.ctx = &ctx_;
    dir_ = plat::Utf8ToWide(testenv::MakeTempDir("shell"));
    p.loc = L"shell:" + dir_;
  }
  void TearDown() override {
    // The worker is stopped before the state that owns it and the window it announces to are gone.
    // The pointer is empty in a test that created no worker.
    if (explorer::Pane().browserWorker) explorer::Pane().browserWorker->Stop();
    explorer::Pane() = explorer::PaneState{};
    DestroyWindow(window_);
  }
  // The viewer's list as the shell-folder list of the shown files.
  void ViewerShows(const std::vector<std::wstring>& files, bool shellList) {
    std::lock_guard<std::mutex> lock(ctx_.fileList.Mutex());
    ctx_.fileList.paths = files;
    ctx_.fileList.isExplicit = shellList;
    ctx_.fileList.explicitKind = filelist::ExplicitKind::ShellFolder;
  }
  AppContext ctx_;
  HWND window_ = nullptr;
  std::wstring dir_;
};

}  // namespace

TEST_F(PaneShell, AnAnswerOfAnEarlierStartIsStale) {
  LogCapture log;
  explorer::StartShellEnum(ctx_, explorer::ParseLocation(explorer::Pane().loc), L"");
  explorer::StartShellEnum(ctx_, explorer::ParseLocation(explorer::Pane().loc), L"");
  EXPECT_EQ(explorer::Pane().shellToken, 2u);
  // The answer carries the first start's token while the pane waits for 2. It must have no effect
  // at all: no list is opened and no tile appears, although the chunk holds a folder and an
  // archive.
  TreeWorkerResult old = Chunk(1, Files(dir_, 0, 5), true);
  explorer::OnShellEnumResult(ctx_, old);
  EXPECT_TRUE(log.Has("list shell-enum stale token=1 want=2"));
  EXPECT_FALSE(log.Has("shell-folder-list"));
  EXPECT_TRUE(explorer::Pane().tiles.empty());
  EXPECT_TRUE(log.Has("list shell-enum start loc=shell:" + plat::WideToUtf8(dir_) +
                      " parsing=" + plat::WideToUtf8(dir_) + " token=2"));
}

TEST_F(PaneShell, FilesDeletedBetweenTheChunksStayAway) {
  // Two files of the partial chunk are missing from the viewer's list when the final chunk brings
  // all 340. If the viewer still shows this shell list, they count as deleted and 338 remain. If
  // it shows some other list, a missing file says nothing about a deletion, and all 340 are taken.
  const struct {
    bool viewerShowsList;
    const char* opened;
    bool dropped;
  } cases[] = {{true, "shell-folder-list files=338 anchor=- same=1", true},
               {false, "shell-folder-list files=340 anchor=- same=1", false}};
  for (const auto& c : cases) {
    LogCapture log;
    explorer::StartShellEnum(ctx_, explorer::ParseLocation(explorer::Pane().loc), L"");
    // Read anew in each pass, because the final chunk sets the pane's token to 0 and the next
    // start takes another one.
    const std::uint64_t token = explorer::Pane().shellToken;
    TreeWorkerResult partial = Chunk(token, Files(dir_, 0, 300), false);
    explorer::OnShellEnumResult(ctx_, partial);
    EXPECT_TRUE(explorer::Pane().shellPartial);
    EXPECT_EQ(explorer::Pane().shellShownFiles.size(), 300u);
    std::vector<std::wstring> shown = Files(dir_, 0, 300);
    shown.erase(shown.begin() + 7);
    // The index counts in the list that is already one shorter, so after f7 this removes f101, not
    // f100.
    shown.erase(shown.begin() + 100);
    ViewerShows(shown, c.viewerShowsList);
    TreeWorkerResult final = Chunk(token, Files(dir_, 0, 340), true);
    explorer::OnShellEnumResult(ctx_, final);
    // The first chunk opens a new list (same=0), while the final one updates the list that is
    // already open (same=1).
    EXPECT_TRUE(log.Has("shell-folder-list files=300 anchor=- same=0"));
    EXPECT_TRUE(log.Has(c.opened)) << log.Text();
    EXPECT_EQ(log.Has("list shell-enum final dropped=2 (deleted between chunks)"), c.dropped);
    EXPECT_TRUE(log.Has("list shell-enum done loc="));
    EXPECT_EQ(explorer::Pane().shellToken, 0u);
    // Both chunks bring the same folder and archive. One tile of each shows that the final chunk
    // replaces the partial one's tiles instead of adding to them.
    EXPECT_EQ(explorer::Pane().folderTiles, 1);
    EXPECT_EQ(explorer::Pane().archiveTiles, 1);
  }
}

TEST_F(PaneShell, AFinalAnswerAloneOpensAtTheKeepPath) {
  LogCapture log;
  const std::wstring keep = dir_ + L"/f3.jpg";
  // The keep path is handed over at the start and becomes the anchor when the list opens. As no
  // partial chunk came before, the final one opens a new list, hence same=0.
  explorer::StartShellEnum(ctx_, explorer::ParseLocation(explorer::Pane().loc), keep);
  TreeWorkerResult final = Chunk(explorer::Pane().shellToken, Files(dir_, 0, 5), true);
  explorer::OnShellEnumResult(ctx_, final);
  EXPECT_TRUE(log.Has("shell-folder-list files=5 anchor=" + plat::WideToUtf8(keep) + " same=0"));
  EXPECT_TRUE(log.Has("keep=f3.jpg"));
}

TEST_F(PaneShell, AFailureGoesBackOnceAndAFailedRestoreEmptiesTheList) {
  explorer::PaneState& p = explorer::Pane();
  // This is how a move leaves the pane: its own entry is at index 1, and the saved length 1 and
  // position 0 describe the history before it. A failure cuts the history back to that length and
  // position.
  p.history = {L"/before", p.loc};
  p.histPos = 1;
  p.savedHistLen = 1;
  p.savedHistPos = 0;
  p.restoreLoc = L"shell:/before";
  LogCapture log;
  explorer::StartShellEnum(ctx_, explorer::ParseLocation(p.loc), L"");
  TreeWorkerResult failed = Chunk(p.shellToken, {}, true);
  failed.ok = false;
  failed.denied = 0;
  explorer::OnShellEnumResult(ctx_, failed);
  EXPECT_TRUE(
      log.Has("list shell-enum failed loc=shell:" + plat::WideToUtf8(dir_) + " why=unresolved restore=shell:/before"));
  // The history step of the failed move is undone; the restore is a history step of its own.
  EXPECT_EQ(p.history.size(), 1u);
  EXPECT_EQ(p.histPos, 0);
  // The way back is asked for but goes no further than this line in the test, so the next part
  // sets the location of the restore by hand.
  EXPECT_TRUE(log.Has("list navigate deferred (engine not ready) shell:/before"));
  // The restore itself fails: no swing back to the first location.
  LogCapture log2;
  p.loc = L"shell:/before";
  p.restoreLoc = L"shell:" + dir_;
  // Marks the running listing as a restore. When it fails too, the pane must not go to restoreLoc,
  // although one is set; two unreadable locations would otherwise send it back and forth without
  // end. It ends with an empty location and an empty list.
  p.shellRestorePending = true;
  explorer::StartShellEnum(ctx_, explorer::ParseLocation(p.loc), L"");
  TreeWorkerResult again = Chunk(p.shellToken, {}, true);
  again.ok = false;
  // The value decides the reason in the log: 2 is written as denied:recycle-bin, while the 0 above
  // gave "unresolved".
  again.denied = 2;
  explorer::OnShellEnumResult(ctx_, again);
  EXPECT_TRUE(log2.Has("why=denied:recycle-bin restore=shell:" + plat::WideToUtf8(dir_)));
  EXPECT_FALSE(log2.Has("list navigate deferred"));
  EXPECT_TRUE(p.loc.empty());
  EXPECT_TRUE(log2.Has("shell-folder-list files=0 anchor=- same=0"));
}

TEST_F(PaneShell, FolderTilesOfALeftFolderAreIgnored) {
  explorer::PaneState& p = explorer::Pane();
  p.ctx = &ctx_;
  explorer::RequestFolderTiles(dir_);
  const std::uint64_t first = p.tilesToken;
  // Asking again for the same folder still takes a new token, so an answer to the first request no
  // longer counts.
  explorer::RequestFolderTiles(dir_);
  EXPECT_EQ(p.tilesToken, first + 1);
  // The archive really exists, so the unchanged token below is not owed to a missing file.
  testfiles::Write(plat::WideToUtf8(dir_) + "/a.zip", "PK");
  explorer::RequestFolderTiles(dir_ + L"/a.zip::x");  // no tiles inside archives
  explorer::RequestFolderTiles(L"shell:/x");
  EXPECT_EQ(p.tilesToken, first + 1);
}
