#pragma once
// The rules every top-level window of the viewer follows: its DPI, its monitor's work area,
// its placement, and the look of its frame.
#include "platform/sys/monitors.h"
#include "platform/win/types.h"

namespace foundation {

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
// The frame's dark look, and its corners as the CornerStyle setting asks.
void ApplyDarkWindowFrame(HWND hwnd);
void ApplyCornerStyle(HWND topLevel, int cornerStyle);

}  // namespace foundation
