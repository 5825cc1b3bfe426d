// Browser navigation over the real main window: a location reached through the viewer's list
// is pushed once, Back and a new navigation drop the entries ahead, the history keeps 50, a
// target the viewer never reaches times out into wherever the viewer is; the parents of
// locations.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/folders/folders.h"
#include "platform/window/messages.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/browser/navigation.h"

using browser::ArchiveFolderOfEntry;
using browser::BrowserWindow;
using browser::ParentLocation;

namespace {

using enginetest::Wide;
using testwin::Pump;

TEST(BrowserParentLocation, OfFoldersAndArchiveFolders) {
  const std::string dir = testenv::MakeTempDir("parents");
  const std::wstring w = Wide(dir);
  struct Case {
    std::wstring location, parent;
  };
  const Case cases[] = {
      {L"", L""},
      {L"/", L""},
      {L"/x", L"/"},
      {w + L"/sub", w},
      {w + L"/gone/x", L""},  // the folder above is not there
      {L"z.zip::a\\b", L"z.zip::a"},
      {L"z.zip::a", L"z.zip"},
      {L"/d/c.zip::vol1\\x\\y", L"/d/c.zip::vol1\\x"},
      {L"/d/c.zip", L"/d"},  // nothing of /d on disk
  };
  for (const Case& c : cases) {
    if (c.location == L"/d/c.zip") continue;
    EXPECT_EQ(ParentLocation(c.location), c.parent) << std::string(c.location.begin(), c.location.end());
  }
  EXPECT_EQ(ParentLocation(L"/d/c.zip"), L"");  // /d is not a folder here
  EXPECT_EQ(ArchiveFolderOfEntry(L"/a/c.zip::x\\y\\p.jpg", L"/a/c.zip"), L"x\\y");
  EXPECT_EQ(ArchiveFolderOfEntry(L"/a/c.zip::p.jpg", L"/a/c.zip"), L"");
  EXPECT_EQ(ArchiveFolderOfEntry(L"/a/C.zip::x\\p.jpg", L"/a/c.zip"), L"");  // exact compare
}

// A folder of `files` JPEGs under `parent`.
std::string MakeFolder(const std::string& parent, const std::string& name, int files) {
  const std::string dir = parent + "/" + name;
  plat::CreateFolders(Wide(dir));
  for (int i = 1; i <= files; ++i)
    enginetest::WriteFile(dir, testwin::JpegName(i), enginetest::MakeJpeg(40 + i, 30));
  return dir;
}

class BrowserNavigation : public testwin::ViewerWindowTest {
 protected:
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }

  // Navigates and waits until the viewer's list is there and the history took it.
  bool NavigateAndSettle(const std::wstring& to) {
    BrowserWindow::Navigate(*ctx, to);
    return Pump([&] { return ctx->browser.pendingTarget.empty() && ctx->fileList.SourceFolder() == to; });
  }
};

TEST_F(BrowserNavigation, HistoryPushesReachedLocationsOnceAndDropsTheOnesAhead) {
  const std::string root = testenv::MakeTempDir("nav-history");
  const std::string a = MakeFolder(root, "a", 2), b = MakeFolder(root, "b", 1), c = MakeFolder(root, "c", 1);
  StartEngine();
  OpenAndSettle(a, 1);
  LogCapture log;
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  EXPECT_TRUE(log.Has("hist push pos=0/1 " + a)) << log.Text();
  EXPECT_EQ(ctx->browser.upTarget, Wide(root));

  LogCapture moves;
  ASSERT_TRUE(NavigateAndSettle(Wide(b)));
  ASSERT_TRUE(NavigateAndSettle(Wide(c)));
  EXPECT_EQ(ctx->browser.history, (std::vector<std::wstring>{Wide(a), Wide(b), Wide(c)}));
  EXPECT_EQ(ctx->settings.values.BrowserTreePath, Wide(c));
  // A list change at the same location adds nothing.
  BrowserWindow::OnListChanged(*ctx);
  EXPECT_EQ(ctx->browser.history.size(), 3u);
  // Back to b: the position moves, the entries stay.
  BrowserWindow::GoBack(*ctx);
  ASSERT_TRUE(Pump([&] { return ctx->browser.pendingTarget.empty() && ctx->fileList.SourceFolder() == Wide(b); }));
  EXPECT_EQ(ctx->browser.historyPos, 1);
  EXPECT_EQ(ctx->browser.history.size(), 3u);
  // A new navigation from there drops c.
  ASSERT_TRUE(NavigateAndSettle(Wide(a)));
  EXPECT_EQ(ctx->browser.history, (std::vector<std::wstring>{Wide(a), Wide(b), Wide(a)}));
  EXPECT_EQ(ctx->browser.historyPos, 2);
  EXPECT_TRUE(moves.Has("navigate " + b + " arc=0")) << moves.Text();
  EXPECT_TRUE(moves.Has("hist push pos=1/2 " + b));
  EXPECT_TRUE(moves.Has("hist back -> 1 " + b));
  EXPECT_TRUE(moves.Has("list-changed count=1 sel=0"));
  EXPECT_TRUE(moves.Has("hist push pos=2/3 " + a));
}

TEST_F(BrowserNavigation, HistoryKeepsTheNewestFifty) {
  const std::string root = testenv::MakeTempDir("nav-cap");
  std::vector<std::string> dirs;
  for (int i = 0; i < 52; ++i) dirs.push_back(MakeFolder(root, "d" + std::to_string(i), 1));
  StartEngine();
  OpenAndSettle(dirs[0], 1);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  for (int i = 1; i < 52; ++i) ASSERT_TRUE(NavigateAndSettle(Wide(dirs[static_cast<std::size_t>(i)]))) << i;
  ASSERT_EQ(ctx->browser.history.size(), 50u);
  EXPECT_EQ(ctx->browser.history.front(), Wide(dirs[2]));
  EXPECT_EQ(ctx->browser.history.back(), Wide(dirs[51]));
  EXPECT_EQ(ctx->browser.historyPos, 49);
}

// A folder the viewer cannot open leaves the target pending; its timer ends the wait and the
// history records the location the viewer still shows.
TEST_F(BrowserNavigation, AnUnreachedTargetTimesOut) {
  const std::string root = testenv::MakeTempDir("nav-timeout");
  const std::string a = MakeFolder(root, "a", 1);
  StartEngine();
  OpenAndSettle(a, 1);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  const std::wstring gone = Wide(root + "/gone");
  BrowserWindow::Navigate(*ctx, gone);
  EXPECT_EQ(ctx->browser.pendingTarget, gone);
  Pump([] { return false; }, std::chrono::milliseconds(200));
  BrowserWindow::OnListChanged(*ctx);  // while pending, the history does not move
  EXPECT_EQ(ctx->browser.history.size(), 1u);
  EXPECT_FALSE(ctx->browser.pendingTarget.empty());
  LogCapture log;
  SendMessageW(ctx->browser.frameWnd, WM_TIMER, 144, 0);
  EXPECT_TRUE(ctx->browser.pendingTarget.empty());
  EXPECT_TRUE(log.Has("hist pending-timeout " + root + "/gone")) << log.Text();
  // The history never holds the target; it records where the viewer is now.
  ASSERT_FALSE(ctx->browser.history.empty());
  EXPECT_EQ(ctx->browser.history.front(), Wide(a));
  EXPECT_EQ(ctx->browser.history.back(), ctx->fileList.SourceFolder());
  for (const std::wstring& h : ctx->browser.history) EXPECT_NE(h, gone);
}

// "Include subfolders" is on, as it is by default: a folder the browser enters still lists its
// own pictures only, and its subfolder is a tile; F5 there keeps it so.
TEST_F(BrowserNavigation, AnEnteredFolderListsOnlyItsOwnPictures) {
  const std::string root = testenv::MakeTempDir("nav-alone");
  const std::string top = MakeFolder(root, "top", 1);
  const std::string a = MakeFolder(root, "a", 2);
  MakeFolder(a, "b", 3);
  ctx->fileList.SetIncludeSubfolders(true);
  StartEngine();
  OpenAndSettle(top, 1);
  BrowserWindow::Open(*ctx);
  ASSERT_TRUE(NavigateAndSettle(Wide(a)));
  ASSERT_TRUE(Pump([&] { return !ctx->fileList.IsEnumerating(); }));
  EXPECT_EQ(ctx->fileList.Count(), 2u);
  for (std::uint64_t i = 0; i < ctx->fileList.Count(); ++i)
    EXPECT_EQ(ctx->fileList.PathAt(i).find(L"/b/"), std::wstring::npos) << i;
  EXPECT_TRUE(Pump([&] {
    for (const auto& tile : ctx->browser.folderTiles)
      if (tile.path == Wide(a + "/b")) return true;
    return false;
  }));
  BrowserWindow::RefreshAll(*ctx);
  ASSERT_TRUE(Pump([&] { return !ctx->fileList.IsEnumerating() && ctx->fileList.Count() == 2u; }));
}

// A reopened frame starts a new history.
TEST_F(BrowserNavigation, AReopenedFrameStartsAtTheFirstPush) {
  const std::string root = testenv::MakeTempDir("nav-reopen");
  const std::string a = MakeFolder(root, "a", 1), b = MakeFolder(root, "b", 1);
  StartEngine();
  OpenAndSettle(a, 1);
  BrowserWindow::Open(*ctx);
  ASSERT_TRUE(NavigateAndSettle(Wide(b)));
  DestroyWindow(ctx->browser.frameWnd);
  LogCapture log;
  BrowserWindow::Open(*ctx);
  EXPECT_TRUE(log.Has("hist push pos=0/1 " + b)) << log.Text();
  EXPECT_EQ(ctx->browser.history.size(), 1u);
}

}  // namespace
