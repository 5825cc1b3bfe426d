#pragma once
// What the pane's suites share: removing an Explorer value, and a window of the test thread
// with a procedure of the suite's own, which receives the pane's timers and announcements.
#include <string>

#include "platform/registry/registry.h"
#include "platform/window/window.h"
#include "tests/support/qt_app.h"

namespace panetest {

inline void ClearExplorerValue(const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
}

// A hidden top-level window of the class, registered on first use.
inline HWND MakeWindow(const wchar_t* className, WNDPROC proc) {
  testenv::EnsureQtApp();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, className, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace panetest
