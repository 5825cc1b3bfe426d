#pragma once
// The file-browser window; it will own a graphics device of its own. Until the browser
// subsystem is built it is never opened.
#include "platform/win/types.h"

struct BrowserWindow {
  HWND hwnd = nullptr;
};
