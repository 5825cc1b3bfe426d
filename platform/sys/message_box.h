#pragma once
// Message boxes over Qt's QMessageBox.
//
// Test hook: with PELLAVO_TEST_HOOKS=1 and PELLAVO_TEST_MSGBOX_ANSWER set to one of
// "ok", "cancel", "yes", "no", "abort", "retry", "ignore" (or the decimal ID), the box is
// not shown and that answer comes back; the text and caption are written to stderr
// (and the last one kept for plat::LastTestMessageBox) so headless tests can check them.
#include <string>

#include "platform/window/window.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The desktop's warning sound for the kind of box (MB_ICONWARNING, MB_OK …); counted for the
// tests (plat::MessageBeeps).
BOOL MessageBeep(UINT type);

namespace plat {
struct TestMessageBox {
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
  int answer = 0;
};
// The last box answered by the test hook.
TestMessageBox LastTestMessageBox();
// MessageBeep calls in this process.
int MessageBeeps();
// A box asked by a worker thread: shown on the UI thread while the worker waits for the
// answer (0 without a UI). The UI thread must not wait unboundedly for that worker.
int MessageBoxFromWorker(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
}  // namespace plat
