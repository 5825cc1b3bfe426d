/*
 * Raises windows to the foreground and lists the monitors' rectangles through an enumeration
 * callback; the two capability functions answer a constant false.
 */
#include "editor/ui/kit/editor_diag.h"

#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"

namespace editordiag {

bool IsWindows11OrLater() { return false; }

bool ExcludeFromCapture(HWND) { return false; }

void BringToFront(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return;
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  BringWindowToTop(hwnd);
  SetForegroundWindow(hwnd);
  // Activation and focus work only on windows of the calling thread, so another thread's window is
  // just raised.
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    SetActiveWindow(hwnd);
    SetFocus(hwnd);
  }
}

}  // namespace editordiag

namespace uikit {
namespace {

BOOL CollectMonitor(HMONITOR monitor, void*, RECT* rect, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<RECT>*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The full monitor area is taken, taskbar included; the rectangle handed to the callback serves
  // when the query fails.
  if (GetMonitorInfoW(monitor, &info)) {
    out->push_back(info.rcMonitor);
  } else if (rect) {
    out->push_back(*rect);
  }
  return TRUE;
}

}  // namespace

void EnumMonitorRects(std::vector<RECT>& out) {
  out.clear();
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&out));
  if (out.empty()) out.push_back(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

}  // namespace uikit
