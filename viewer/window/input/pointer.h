#pragma once
// The canvas pointer's helpers shared by the press, move, release, double-click and wheel
// handlers.
#include "platform/window/window.h"

struct AppContext;

namespace appwindow {
bool ImageOverflowsView(AppContext* ctx);
bool ArmLoupe(AppContext& ctx, HWND hwnd, int x, int y);
void LoupeOff(AppContext& ctx, HWND hwnd);
void ToggleBars(AppContext* ctx, HWND hwnd);
void ClickNavigate(AppContext& ctx, HWND hwnd, int x);
bool ControlBarPress(AppContext& ctx, HWND hwnd, int x, int y, bool doubleClick);
void ExecControlBarButton(AppContext& ctx, HWND hwnd, int element);
bool ExifPanelButtonClick(AppContext& ctx, int x, int y);
void PaletteSizeEditClose(AppContext& ctx, int x, int y);
// Whether click navigation may act on a press now.
bool ClickNavPossible(AppContext& ctx);
// Whether the shown view is a single picture (no grid, strip, two- or four-page view).
bool SingleImageShown(AppContext& ctx);
// Starts the system's window move from the press.
void StartWindowDrag(AppContext& ctx, HWND hwnd, int x, int y);
// Whole 120-unit notches of a wheel delta, keeping the rest for the next message of the same
// direction (a turn in the other direction forgets it).
int WheelNotches(int& rest, int delta);
}  // namespace appwindow
