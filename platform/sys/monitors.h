#pragma once
// Monitors as the window code asks for them: the screen a window or rectangle is on, its
// full and available rectangles, and its DPI, in the physical pixels the windows use.
#include <string>

#include "platform/win/types.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};

// With cbSize of this record, GetMonitorInfoW also names the device: the screen's output
// name as the display server gives it ("DP-1"), cut to 31 characters; "DISPLAY<n>" (n the
// 1-based screen number) when the server names none.
constexpr int CCHDEVICENAME = 32;
struct MONITORINFOEXW : MONITORINFO {
  wchar_t szDevice[CCHDEVICENAME];
};

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, void* dc, RECT* rect, LPARAM data);

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// Calls `proc` for every monitor (the device context and clip are not modelled: pass null).
BOOL EnumDisplayMonitors(void* dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);

namespace plat {
// The monitor's screen number (0-based position in the screen list); -1 for an unknown
// monitor.
int MonitorScreenNumber(HMONITOR monitor);
// The monitor's output name as the display server gives it ("DP-1", "HDMI-A-0"); empty for
// an unknown monitor.
std::wstring MonitorName(HMONITOR monitor);
// The effective DPI of the monitor (96 = 100 %); 0 for an unknown monitor.
UINT MonitorDpi(HMONITOR monitor);
// True when windows cannot place themselves on this desktop (Wayland): a requested
// position is then ignored by the compositor.
bool WindowPlacementIgnored();
}  // namespace plat
