// The browser's print command over the real main window: the print key with several tiles
// selected prints those files, in list order, as one job of the print dialog; a modal dialog
// of the viewer keeps it from starting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window/dialog.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"

using browser::BrowserWindow;
using foundation::Lang;

namespace {

class BrowserPrint : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    setenv("PELLAVO_TEST_HOOKS", "1", 1);
    setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
  }
  void TearDown() override {
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }
  void PressPrintKey() {
    ctx->browser.injectedModifiers = foundation::kModCtrl;
    BrowserWindow::OnKeyDown(*ctx, 'P');
  }
};

TEST_F(BrowserPrint, ThePrintKeyPrintsTheSelectedFilesAsOneJob) {
  const std::string dir = testwin::MakeJpegFolder("browser-print", 5);
  StartEngine();
  OpenAndSettle(dir, 5);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  ctx->browser.multiSelection = {3, 0, 2};
  LogCapture log;
  PressPrintKey();
  EXPECT_TRUE(log.Has("print key multisel=3")) << log.Text();
  EXPECT_TRUE(log.Has("print-seed n=3")) << log.Text();
  EXPECT_TRUE(log.Has("multi begin n=3 from=browser")) << log.Text();
  EXPECT_TRUE(log.Has("print-seed done active=")) << log.Text();
  const plat::TestDialog shown = plat::LastTestDialog();
  EXPECT_EQ(shown.caption, std::wstring(Lang("Print.MultiTitle")) + L" (3)");
  EXPECT_EQ(shown.result, IDCANCEL);
}

TEST_F(BrowserPrint, AModalDialogOfTheViewerKeepsThePrintFromStarting) {
  const std::string dir = testwin::MakeJpegFolder("browser-print-modal", 3);
  StartEngine();
  OpenAndSettle(dir, 3);
  BrowserWindow::Open(*ctx);
  ASSERT_NE(ctx->browser.frameWnd, nullptr);
  ctx->browser.multiSelection = {0, 1};
  EnableWindow(ctx->hwnd, FALSE);
  LogCapture log;
  BrowserWindow::PrintSelection(*ctx);  // as the menu's print runs it; the key is not taken then
  EnableWindow(ctx->hwnd, TRUE);
  EXPECT_TRUE(log.Has("print-seed ignored (main is modal)")) << log.Text();
  EXPECT_FALSE(log.Has("multi begin")) << log.Text();
}

}  // namespace
