#pragma once
// The main window's attachment to an explorer frame: whether it is framed or hosted, the
// frame and host windows, and the placement and styles it had before, which detaching gives
// back. One record in AppContext.
#include "platform/win/types.h"
#include "platform/window/window.h"

namespace window {

struct AttachState {
  bool framed = false;
  bool hostMode = false;
  HWND frameHwnd = nullptr;
  HWND hostExplorerHwnd = nullptr;
  RECT savedPlacement{};
  WINDOWPLACEMENT attachPlacement{};
  bool attachPlacementValid = false;
  bool attachVisible = false;  // the viewer was visible when it was attached
  LONG_PTR savedStyle = 0;
  LONG_PTR savedExStyle = 0;
};

}  // namespace window
