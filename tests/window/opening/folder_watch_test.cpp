// The folder watch of the main window: the listed folder is watched by WatchFolder, a
// rename there reaches the window's notice, the apply waits while a menu is open and then
// applies the rename pairs to the list; without WatchFolder the changes are dropped.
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

using enginetest::Wide;
using testwin::Pump;

class FolderWatchWindow : public testwin::ViewerWindowTest {};

TEST_F(FolderWatchWindow, ARenameIsAppliedAfterTheMenuCloses) {
  const std::string dir = testwin::MakeJpegFolder("watch-window", 3);
  ctx->settings.values.WatchFolder = true;
  StartEngine();
  window::OpenFile(*ctx, Wide(dir), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->nav.currentIndex == 0 && !ctx->opening.listOpenPending; }));
  ASSERT_TRUE(Pump([&] { return ctx->folderWatcher.Folder() == Wide(dir); }));
  LogCapture log;
  ctx->window.menuLoopDepth = 1;
  // The watch may still be arming: rename back and forth until the window hears of it.
  std::string from = dir + "/img02.jpg", to = dir + "/renamed.jpg", lastOld, lastNew;
  for (int i = 0; i < 100 && !ctx->deferred.folderChangePending; ++i) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
    lastOld = from;
    lastNew = to;
    std::swap(from, to);
    Pump([&] { return ctx->deferred.folderChangePending; }, std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(ctx->deferred.folderChangePending);
  // The file ends under its new name, so the list shows the apply by re-listing it.
  if (lastNew != dir + "/renamed.jpg") {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0);
    lastOld = from;
    lastNew = to;
  }
  // Timer 136 fires while the menu is open: the apply is deferred.
  Pump([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_GE(ctx->fileList.IndexOf(Wide(lastOld)), 0);
  ctx->window.menuLoopDepth = 0;
  // The folder is listed again: the file is in the list under its new name only.
  ASSERT_TRUE(Pump([&] {
    return !ctx->fileList.IsEnumerating() && ctx->fileList.IndexOf(Wide(lastNew)) >= 0 &&
           ctx->fileList.IndexOf(Wide(lastOld)) < 0;
  }, std::chrono::milliseconds(3000)));
  EXPECT_TRUE(log.Has("defer (menu open)")) << log.Text();
  EXPECT_TRUE(log.Has("apply renames=")) << log.Text();
}

TEST_F(FolderWatchWindow, WithoutTheSettingNothingIsWatchedAndChangesAreDropped) {
  const std::string dir = testwin::MakeJpegFolder("watch-off", 2);
  StartEngine();
  window::OpenFile(*ctx, Wide(dir), window::OpenIntent::User);
  ASSERT_TRUE(Pump([&] { return ctx->nav.currentIndex == 0 && !ctx->opening.listOpenPending; }));
  EXPECT_FALSE(ctx->folderWatcher.IsRunning());
  LogCapture log;
  ctx->deferred.folderChangePending = true;
  window::ApplyPendingFolderChanges(*ctx, hwnd);
  EXPECT_FALSE(ctx->deferred.folderChangePending);
  EXPECT_FALSE(log.Has("apply renames=")) << log.Text();
}

}  // namespace
