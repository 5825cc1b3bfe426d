#pragma once
// Small system services of the editor's windows.
#include <vector>

#include "platform/window/window.h"

namespace editordiag {

// The rounded-corner choice of the popups asks this; there is no such system here: false.
bool IsWindows11OrLater();
// Capture exclusion has no counterpart on the desktops here: nothing is done, false.
bool ExcludeFromCapture(HWND hwnd);
// Restores a minimised window, raises and activates it, and gives it the focus.
void BringToFront(HWND hwnd);

}  // namespace editordiag

namespace uikit {

// The monitors' rectangles in the order they are enumerated; the primary screen's when none
// is reported.
void EnumMonitorRects(std::vector<RECT>& out);

}  // namespace uikit
