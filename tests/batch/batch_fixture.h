#pragma once
// The batch dialog's suites: a main window with its engine, the dialog's process-wide state
// reset before each test, and the dialog run shown with an action inside its loop.
#include <sys/stat.h>

#include <functional>
#include <string>

#include "core/base/regsettings.h"
#include "platform/window/dialog.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/output/batch_rename.h"
#include "viewer/output/batch_run.h"
#include "viewer/output/convert_dialog.h"
#include "viewer/output/convert_options.h"
#include "viewer/output/convert_queue.h"

namespace batchtest {

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline std::wstring ControlText(HWND dlg, int id) {
  wchar_t text[4096] = {};
  GetDlgItemTextW(dlg, id, text, 4096);
  return text;
}

class BatchDialog : public testwin::HookedViewerWindowTest {
 protected:
  void SetUp() override {
    HookedViewerWindowTest::SetUp();
    unsetenv("PELLAVO_TEST_DIALOG_ANSWER");
    unsetenv("XQ_CONVERT_WORKERS");
    output::convertdialog::BatchQueue() = output::convertdialog::ConvertQueue{};
    output::BatchConvertOptions() = output::ConvertOptions{};
    output::convertdialog::BatchRenameOptions() = output::convertdialog::RenameOptions{};
    output::convertdialog::BatchSortMode() = 0;
    regsettings::WriteString(L"ConvertSrcDir", L"");
    regsettings::WriteDword(L"ConvertSortMode", 0);
    regsettings::WriteDword(L"ConvertDupMode", 0);
  }
  void TearDown() override {
    plat::SetDialogShownHook(nullptr);
    output::convertdialog::StopAndJoinBatch();
    HookedViewerWindowTest::TearDown();
  }
  // Shows the dialog for `path`, runs `act` inside its loop once, then closes it with Esc
  // when `act` left it open. False when the dialog never showed.
  bool RunShown(const std::wstring& path, const std::function<void(HWND)>& act) {
    bool ran = false;
    plat::SetDialogShownHook([&](HWND dialog) {
      if (ran || !GetDlgItem(dialog, output::convertdialog::kTabs)) return;
      ran = true;
      act(dialog);
      if (IsWindow(dialog) && output::convertdialog::DialogHandle() == dialog)
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    output::convertdialog::Show(*ctx, path);
    plat::SetDialogShownHook(nullptr);
    return ran;
  }
  static void Click(HWND dialog, int id) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  static void Pick(HWND dialog, int id, int index) {
    SendDlgItemMessageW(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  static void Type(HWND dialog, int id, const wchar_t* text) {
    SetDlgItemTextW(dialog, id, text);  // the edit tells EN_CHANGE itself
  }
  // Waits inside the dialog until the run has ended and the controls are live again.
  static bool WaitRunEnd(HWND dialog) {
    return testwin::Pump([&] {
      return !output::convertdialog::BatchRunning().load() &&
             IsWindowEnabled(GetDlgItem(dialog, output::convertdialog::kStartBtn));
    });
  }
};

}  // namespace batchtest
