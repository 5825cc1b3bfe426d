// The folder watch of the main window: the listed folder is watched by WatchFolder, a
// rename there reaches the window's notice, the apply waits while a menu is open and then
// hands the rename pairs over; without WatchFolder the changes are dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/commands.h"
#include "viewer/window/app_window.h"

namespace {
std::vector<std::vector<PathChange>>& Applied() {
  static std::vector<std::vector<PathChange>> calls;
  return calls;
}
}  // namespace

// Recording stand-in of the list-maintenance command.
void commands::ApplyFolderChanges(AppContext&, const std::vector<PathChange>& renames) {
  Applied().push_back(renames);
}

namespace {

using enginetest::Wide;
using testwin::Pump;

class FolderWatchWindow : public testwin::ViewerWindowTest {};

TEST_F(FolderWatchWindow, ARenameIsAppliedAfterTheMenuCloses) {
  const std::string dir = testwin::MakeJpegFolder("watch-window", 3);
  ctx->settings.values.WatchFolder = true;
  StartEngine();
  appwindow::OpenFile(*ctx, Wide(dir), appwindow::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->currentIndex == 0 && !ctx->listOpenPending; }));
  ASSERT_TRUE(Pump([&] { return ctx->folderWatcher.Folder() == Wide(dir); }));
  Applied().clear();
  LogCapture log;
  ctx->menuLoopDepth = 1;
  // The watch may still be arming: rename back and forth until the window hears of it.
  std::string from = dir + "/img02.jpg", to = dir + "/renamed.jpg", lastOld, lastNew;
  for (int i = 0; i < 100 && !ctx->folderChangePending; ++i) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
    lastOld = from;
    lastNew = to;
    std::swap(from, to);
    Pump([&] { return ctx->folderChangePending; }, std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ctx->folderChangePending);
  // Timer 136 fires while the menu is open: the apply is deferred.
  Pump([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_TRUE(Applied().empty());
  ctx->menuLoopDepth = 0;
  ASSERT_TRUE(Pump([&] { return !Applied().empty(); }, std::chrono::milliseconds(3000)));
  ASSERT_EQ(Applied().size(), 1u);
  ASSERT_FALSE(Applied()[0].empty());
  EXPECT_EQ(Applied()[0].back().oldPath, Wide(lastOld));
  EXPECT_EQ(Applied()[0].back().newPath, Wide(lastNew));
  EXPECT_TRUE(log.Has("defer (menu open)")) << log.Text();
}

TEST_F(FolderWatchWindow, WithoutTheSettingNothingIsWatchedAndChangesAreDropped) {
  const std::string dir = testwin::MakeJpegFolder("watch-off", 2);
  StartEngine();
  appwindow::OpenFile(*ctx, Wide(dir), appwindow::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->currentIndex == 0 && !ctx->listOpenPending; }));
  EXPECT_FALSE(ctx->folderWatcher.IsRunning());
  Applied().clear();
  ctx->folderChangePending = true;
  appwindow::ApplyPendingFolderChanges(*ctx, hwnd);
  EXPECT_FALSE(ctx->folderChangePending);
  EXPECT_TRUE(Applied().empty());
}

}  // namespace
