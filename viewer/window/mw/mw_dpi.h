#pragma once
// DPI, monitor and placement helpers shared by every top-level window of the viewer.
#include "platform/sys/monitors.h"
#include "platform/win/types.h"

UINT DpiForSystem();
UINT DpiForWindow(HWND hwnd);
UINT DpiForMonitor(HMONITOR monitor);
// Stored window positions are relative to the primary monitor's work area; adding this
// offset gives screen coordinates.
POINT PrimaryWorkAreaOffset();
// (m, 0, m, m): the invisible resize frame around a window at `dpi`.
RECT ResizeFrameMargins(UINT dpi);
// The work area of the monitor nearest the window; false when there is none or it is empty.
bool WindowWorkArea(HWND hwnd, RECT& work);
// Moves and, when needed, shrinks `rect` so that it is visible on a monitor's work area.
bool PullRectIntoWorkArea(RECT& rect, const RECT& fallback, int minWidth, int minHeight, const RECT& margins);
