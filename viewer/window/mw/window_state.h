#pragma once
// What the main window's frame handlers remember between messages: fullscreen and the
// placement it left, the menu loop, the cursor, the client size and show state last seen,
// the caption, the HDR output switching and the monitor checks. One record in AppContext.
#include <string>

#include "platform/sys/monitors.h"
#include "platform/win/types.h"
#include "platform/window/window.h"

namespace appwindow {

struct WindowState {
  bool fullscreen = false;
  WINDOWPLACEMENT fullscreenPlacement{};
  int menuLoopDepth = 0;
  bool cursorHidden = false;
  float lastClientW = 0;
  float lastClientH = 0;
  bool lastClientValid = false;
  bool iconicLogged = false;
  bool wasMaximized = false;
  bool wasMinimized = false;
  bool restoreFocusPending = false;
  bool landscapeWindow = false;
  HMONITOR lastDecodeMonitor = nullptr;
  std::wstring caption;
  // HDR output switching, as the window's timers read it.
  bool hdrOffPending = false;
  bool decodeGate = false;
  // The HDR decode boosts as last applied, and the monitor of the last profile check.
  float lastDecodeBoost = 0.0f;
  float lastPqBoost = 0.0f;
  HMONITOR lastMonitor = nullptr;
};

}  // namespace appwindow
