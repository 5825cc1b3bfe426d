// The browser's filter over the real main window's list: a name filter keeps the up tile and
// every folder tile and file whose name holds the text in any case; "*N" (N 1 to 5) keeps
// rated files only, any other star text is a plain name filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/lang.h"

using browser::BrowserWindow;
using browser::FolderTile;
using foundation::Lang;

namespace {

using enginetest::Wide;
using testwin::Pump;

class BrowserFilter : public testwin::ViewerWindowTest {
 protected:
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }
  std::vector<std::wstring> VisibleNames() {
    std::vector<std::wstring> names;
    const int n = BrowserWindow::TileCount(*ctx);
    for (int p = 0; p < n; ++p) {
      if (const FolderTile* t = BrowserWindow::FolderTileAt(*ctx, p)) {
        names.push_back(t->isUp ? L"<up>" : t->label);
        continue;
      }
      const std::wstring path = ctx->fileList.PathAt(static_cast<std::uint64_t>(BrowserWindow::FileIndexOfTile(*ctx, p)));
      names.push_back(path.substr(path.find_last_of(L'/') + 1));
    }
    return names;
  }
};

TEST_F(BrowserFilter, NameAndStarFilters) {
  const std::string dir = testenv::MakeTempDir("filter");
  for (const char* name : {"Cat1.jpg", "dog.jpg", "bobcat.jpg", "x*6.jpg"})
    enginetest::WriteFile(dir, name, enginetest::MakeJpeg(40, 30));
  StartEngine();
  window::OpenFile(*ctx, Wide(dir + "/dog.jpg"), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->fileList.Count() == 4 && ctx->nav.currentIndex >= 0 && !ctx->opening.anchorWait; }));
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  // The folder tiles as the worker would list them, after the parent tile.
  ASSERT_FALSE(ctx->browser.folderTiles.empty());
  ASSERT_TRUE(ctx->browser.folderTiles.front().isUp);
  ctx->browser.folderTiles.push_back(FolderTile{Wide(dir) + L"/cats", L"CATS", -1, false, false});
  ctx->browser.folderTiles.push_back(FolderTile{Wide(dir) + L"/dogs", L"dogs", -1, false, false});
  struct Case {
    std::wstring filter;
    std::vector<std::wstring> shown;
  };
  const Case cases[] = {
      {L"cat", {L"<up>", L"CATS", L"bobcat.jpg", L"Cat1.jpg"}},
      {L"DOG", {L"<up>", L"dogs", L"dog.jpg"}},
      {L"*3", {L"<up>"}},  // no file has a sidecar
      {L"*6", {L"<up>", L"x*6.jpg"}},
      {L"**", {L"<up>"}},
      {L"", {L"<up>", L"CATS", L"dogs", L"bobcat.jpg", L"Cat1.jpg", L"dog.jpg", L"x*6.jpg"}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    BrowserWindow::SetFilter(*ctx, c.filter);
    EXPECT_EQ(VisibleNames(), c.shown) << std::string(c.filter.begin(), c.filter.end());
    EXPECT_TRUE(log.Has("filter chars=" + std::to_string(c.filter.size()) + " visible=" +
                        std::to_string(c.shown.size()) + "/4"))
        << log.Text();
  }
  // A file index maps to its tile and back while filtered.
  BrowserWindow::SetFilter(*ctx, L"cat");
  const int bobcat = ctx->browser.visibleFiles.at(0);
  EXPECT_EQ(BrowserWindow::TileOfFileIndex(*ctx, bobcat), 2);
  EXPECT_EQ(BrowserWindow::FileIndexOfTile(*ctx, 2), bobcat);
  EXPECT_EQ(BrowserWindow::TileOfFileIndex(*ctx, ctx->fileList.IndexOf(Wide(dir + "/dog.jpg"))), -1);
}

}  // namespace

namespace {

// In an archive at folder a, the folder set {a, a\b, a\b\c, ab} gives one folder tile, b,
// after the parent tile, which leads to the archive's root; at the root the parent tile
// leaves the archive.
TEST_F(BrowserFilter, ArchiveFolderTilesAreTheImmediateSubfolders) {
  const std::string dir = testenv::MakeTempDir("arc-tiles");
  const std::wstring zip = Wide(dir) + L"/z.zip";
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  {
    std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
    ctx->fileList.isArchive = true;
    ctx->fileList.archivePath = zip;
    ctx->fileList.archiveFolders = {L"a", L"a\\b", L"a\\b\\c", L"ab"};
  }
  ctx->browser.requestedArchiveDir = L"a";
  LogCapture log;
  BrowserWindow::RebuildFolderTiles(*ctx);
  ASSERT_EQ(ctx->browser.folderTiles.size(), 2u);
  EXPECT_TRUE(ctx->browser.folderTiles[0].isUp);
  EXPECT_EQ(ctx->browser.folderTiles[0].path, zip);
  EXPECT_EQ(ctx->browser.folderTiles[1].label, L"b");
  EXPECT_EQ(ctx->browser.folderTiles[1].path, zip + L"::a\\b");
  EXPECT_TRUE(log.Has("tiles archive n=2 dir=a")) << log.Text();
  // A folder not in the set shows the root: a and ab, and the parent tile out of the archive.
  ctx->browser.requestedArchiveDir = L"A";
  BrowserWindow::RebuildFolderTiles(*ctx);
  ASSERT_EQ(ctx->browser.folderTiles.size(), 3u);
  EXPECT_EQ(ctx->browser.folderTiles[0].path, Wide(dir));
  EXPECT_EQ(ctx->browser.folderTiles[0].label, std::wstring(Lang("Browser.TileUpArchive")));
  EXPECT_EQ(ctx->browser.folderTiles[1].label, L"a");
  EXPECT_EQ(ctx->browser.folderTiles[2].label, L"ab");
  {
    std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
    ctx->fileList.isArchive = false;
    ctx->fileList.archiveFolders.clear();
  }
}

}  // namespace
