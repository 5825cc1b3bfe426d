#pragma once
// The window the file-operation worker reports to, for programs that run one request at a time.
#include "platform/window/window.h"
#include "viewer/commands/file_op_worker.h"

namespace benchsupport {

namespace detail {
inline LRESULT QuitOnFileOpResult(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == commands::kResultMessage) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}
}  // namespace detail

// A message-only window of its own class that ends the caller's message loop when the worker's
// result arrives, and the worker set to notify it.
inline HWND CreateFileOpNotifyWindow(const wchar_t* className) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = detail::QuitOnFileOpResult;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  HWND notify = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  commands::Worker::Instance().SetNotifyWindow(notify);
  return notify;
}

}  // namespace benchsupport
