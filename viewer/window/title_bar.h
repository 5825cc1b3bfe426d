#pragma once
// The in-canvas title bar and toolbar of the main window.
#include "platform/win/types.h"

struct TitleBar {
  // Test dump of the bar's geometry and state (xq-titlebar-state.txt).
  static void DumpState(HWND hwnd, int dpi);
};
