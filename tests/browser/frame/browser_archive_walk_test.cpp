// A walk through folders and an archive by the frame's own test requests: a folder tile is
// entered through the viewer's list, the up tile leads back, the archive tile opens the
// archive and its folder tile is entered in place; Up leaves the archive folder, then the
// archive, and Back and Forward retrace the history. The tree's keys work on any control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/folders/folders.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "tests/ugoira/ugoira_fixtures.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"

using browser::BrowserWindow;
using browser::InstallBrowserTreeKeys;

namespace {

using enginetest::Wide;
using testwin::Pump;

std::wstring TitleOf(HWND hwnd) {
  wchar_t b[300] = {};
  GetWindowTextW(hwnd, b, 300);
  return b;
}

bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class BrowserArchiveWalk : public testwin::ViewerWindowTest {
 protected:
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }

  // root: img01.jpg, img02.jpg, a/ (two pictures) and comics.zip (vol1/p1.jpg, vol2/p2.jpg).
  void MakeTree() {
    root = testenv::MakeTempDir("browser-walk");
    for (int i = 1; i <= 2; ++i) enginetest::WriteFile(root, testwin::JpegName(i), enginetest::MakeJpeg(40 + i, 30));
    a = root + "/a";
    plat::CreateFolders(Wide(a));
    for (int i = 1; i <= 2; ++i) enginetest::WriteFile(a, testwin::JpegName(i), enginetest::MakeJpeg(50 + i, 30));
    const ugoirafix::Bytes zip = ugoirafix::Zip({{"vol1/p1.jpg", ugoirafix::SolidJpeg(32, 24, 200, 0, 0)},
                                                 {"vol2/p2.jpg", ugoirafix::SolidJpeg(32, 24, 0, 200, 0)}});
    zipPath = root + "/comics.zip";
    enginetest::WriteFile(root, "comics.zip", zip);
  }

  // The folder tiles of the location, listed by the worker (or made from the archive).
  bool TilesListed(std::size_t n) {
    return Pump([&] { return ctx->browser.folderTilesToken == 0 && ctx->browser.folderTiles.size() == n; });
  }

  void EnterTile(int position) { SendMessageW(ctx->browser.frameWnd, WM_APP + 22, 5, position); }

  bool Arrived(const std::wstring& location) {
    return Pump([&] {
      return ctx->browser.pendingTarget.empty() && BrowserWindow::CurrentLocation(*ctx) == location &&
             !ctx->browser.history.empty() &&
             ctx->browser.history[static_cast<std::size_t>(ctx->browser.historyPos)] == location;
    });
  }

  std::string root, a, zipPath;
};

TEST_F(BrowserArchiveWalk, FoldersAndTheArchiveAreEnteredAndLeftWithTheirHistory) {
  MakeTree();
  StartEngine();
  OpenAndSettle(root, 1);
  LogCapture opening;
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  ASSERT_TRUE(TilesListed(3)) << opening.Text();
  EXPECT_TRUE(opening.Has("tiles folder n=3 ok=1")) << opening.Text();
  EXPECT_TRUE(ctx->browser.folderTiles[0].isUp);
  EXPECT_EQ(ctx->browser.folderTiles[1].label, L"a");
  EXPECT_EQ(ctx->browser.folderTiles[2].label, L"comics.zip");
  EXPECT_TRUE(ctx->browser.folderTiles[2].isArchive);

  LogCapture intoA;
  EnterTile(1);
  ASSERT_TRUE(Arrived(Wide(a))) << intoA.Text();
  EXPECT_TRUE(intoA.Has("tile enter " + a)) << intoA.Text();
  EXPECT_TRUE(intoA.Has("navigate " + a + " arc=0"));
  EXPECT_TRUE(intoA.Has("list-changed count=2 "));
  EXPECT_TRUE(intoA.Has("hist push pos=1/2 " + a));
  EXPECT_TRUE(EndsWith(TitleOf(ctx->browser.frameWnd), L"[1/2]"));
  EXPECT_EQ(ctx->settings.values.BrowserTreePath, Wide(a));

  ASSERT_TRUE(TilesListed(1));  // only the up tile
  LogCapture upAgain;
  EnterTile(0);
  ASSERT_TRUE(Arrived(Wide(root))) << upAgain.Text();
  EXPECT_TRUE(upAgain.Has("hist push pos=2/3 " + root)) << upAgain.Text();

  ASSERT_TRUE(TilesListed(3));
  LogCapture intoZip;
  EnterTile(2);
  ASSERT_TRUE(Arrived(Wide(zipPath))) << intoZip.Text();
  EXPECT_TRUE(intoZip.Has("navigate " + zipPath + " arc=1")) << intoZip.Text();
  EXPECT_TRUE(intoZip.Has("tiles archive n=3 dir=")) << intoZip.Text();
  EXPECT_TRUE(ctx->browser.archiveDir.empty());
  ASSERT_EQ(ctx->browser.folderTiles.size(), 3u);
  EXPECT_EQ(ctx->browser.folderTiles[1].label, L"vol1");
  EXPECT_EQ(ctx->browser.folderTiles[2].label, L"vol2");

  LogCapture intoVol1;
  EnterTile(1);
  const std::wstring vol1 = Wide(zipPath) + L"::vol1";
  ASSERT_TRUE(Arrived(vol1)) << intoVol1.Text();
  EXPECT_TRUE(intoVol1.Has("archive-dir vol1 visible=1 tiles=1")) << intoVol1.Text();
  EXPECT_FALSE(intoVol1.Has("navigate ")) << intoVol1.Text();
  EXPECT_EQ(ctx->browser.historyPos, 4);

  // Up: the archive's root in place, then out of the archive into its folder.
  {
    LogCapture upToRoot;
    BrowserWindow::GoUp(*ctx);
    ASSERT_TRUE(Arrived(Wide(zipPath)));
    EXPECT_FALSE(upToRoot.Has("navigate ")) << upToRoot.Text();
  }
  LogCapture upOut;
  BrowserWindow::GoUp(*ctx);
  ASSERT_TRUE(Arrived(Wide(root))) << upOut.Text();
  EXPECT_TRUE(upOut.Has("navigate " + root + " arc=0")) << upOut.Text();
  const std::vector<std::wstring> walked{Wide(root), Wide(a), Wide(root), Wide(zipPath), vol1, Wide(zipPath), Wide(root)};
  EXPECT_EQ(ctx->browser.history, walked);

  // Back reopens the archive, Back again enters its folder in place, Forward returns.
  BrowserWindow::GoBack(*ctx);
  ASSERT_TRUE(Arrived(Wide(zipPath)));
  EXPECT_EQ(ctx->browser.historyPos, 5);
  BrowserWindow::GoBack(*ctx);
  ASSERT_TRUE(Arrived(vol1));
  EXPECT_EQ(ctx->browser.historyPos, 4);
  EXPECT_EQ(ctx->browser.archiveDir, L"vol1");
  BrowserWindow::GoForward(*ctx);
  ASSERT_TRUE(Arrived(Wide(zipPath)));
  EXPECT_EQ(ctx->browser.historyPos, 5);
  EXPECT_EQ(ctx->browser.history, walked);  // Back and Forward add nothing
}

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KEYDOWN && wParam == 'Q') return 7;  // the control's own key
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The tree's keys on a control: Backspace goes up, Alt+Left back, Tab gives the tiles the
// focus, Escape closes the browser; other keys reach the control's own procedure.
TEST_F(BrowserArchiveWalk, TheTreeKeysGoUpBackAndClose) {
  MakeTree();
  StartEngine();
  OpenAndSettle(root, 1);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = L"PellavoTestTreeControl";
  RegisterClassExW(&wc);
  HWND tree = CreateWindowExW(0, L"PellavoTestTreeControl", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                              ctx->browser.frameWnd, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  InstallBrowserTreeKeys(tree, ctx.get());
  EXPECT_EQ(SendMessageW(tree, WM_KEYDOWN, 'Q', 0), 7);

  LogCapture log;
  EXPECT_EQ(SendMessageW(tree, WM_KEYDOWN, VK_BACK, 0), 0);
  ASSERT_TRUE(Arrived(Wide(root.substr(0, root.rfind('/')))));
  EXPECT_EQ(SendMessageW(tree, WM_SYSKEYDOWN, VK_LEFT, 0), 0);
  ASSERT_TRUE(Arrived(Wide(root)));
  EXPECT_TRUE(log.Has("hist up -> ")) << log.Text();
  EXPECT_TRUE(log.Has("hist back -> 0 " + root)) << log.Text();

  SetFocus(tree);
  SendMessageW(tree, WM_KEYDOWN, VK_TAB, 0);
  EXPECT_EQ(GetFocus(), ctx->browser.viewWnd);
  SendMessageW(tree, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(ctx->browser.frameWnd, nullptr);
  UnregisterClassW(L"PellavoTestTreeControl", nullptr);
}

}  // namespace
