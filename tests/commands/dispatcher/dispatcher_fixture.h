#pragma once
// The real main window over the real engine and file list, for the dispatcher's tests:
// commands go in through commands::ExecuteCommand or as key messages to the window.
#include <cstdlib>
#include <cstdio>
#include <string>

#include "platform/text/text.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/lang.h"
#include "viewer/window/opening/opening.h"

namespace disptest {

using testwin::Pump;

inline std::wstring Img(const std::string& dir, int number) { return enginetest::Wide(dir + "/" + testwin::JpegName(number)); }

class DispatcherTest : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::HookedViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The open command's picker and the template dialogs (rename, prompts) are answered
    // (cancelled) instead of waiting for a user.
    setenv("PELLAVO_TEST_FILEDLG_ANSWER", "cancel", 1);
    setenv("PELLAVO_TEST_DIALOG_ANSWER", "cancel", 1);
  }

  bool Run(unsigned id) { return commands::ExecuteCommand(*ctx, id); }

  const std::wstring& ToastText() const { return ctx->notification.toastText; }
  // The last toast shows the text of `key` for `durationMs`.
  ::testing::AssertionResult Toasted(const char* key, unsigned durationMs) const {
    const std::wstring want = foundation::Lang(key);
    if (ctx->notification.toastText != want)
      return ::testing::AssertionFailure() << "toast is \"" << plat::WideToUtf8(ctx->notification.toastText)
                                           << "\", expected " << key;
    if (ctx->notification.toastDuration != durationMs)
      return ::testing::AssertionFailure() << "toast lasts " << ctx->notification.toastDuration << " ms";
    return ::testing::AssertionSuccess();
  }
  void ClearToast() { ctx->notification.toastText.clear(); }
};

}  // namespace disptest
