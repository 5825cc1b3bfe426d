#pragma once
// What the main window's frame handlers remember between messages: fullscreen and the
// placement it left, the menu loop, the cursor, the client size and show state last seen,
// the caption, the HDR output switching, the monitor checks and the maximise handling. One
// record in AppContext.
#include <string>

#include "platform/sys/monitors.h"
#include "platform/win/types.h"
#include "platform/window/window.h"

namespace window {

// The maximise handling's memory: the test hooks' biases of the maximised rectangle and the
// switch that turns the clamp off, what the last WM_GETMINMAXINFO and WM_WINDOWPOSCHANGING
// saw, the clamp and re-snap counts, the backstop's misses, and whether the pointer is over
// the maximise button.
struct MaximizeFix {
  POINT maxSizeBias{0, 0};
  POINT maxPosBias{0, 0};
  bool off = false;
  POINT lastMaxSize{0, 0};
  POINT lastMaxPos{0, 0};
  RECT lastProposed{0, 0, 0, 0};
  UINT lastProposedFlags = 0;
  int clampCount = 0;
  int resnapCount = 0;
  int backstopMisses = 0;
  bool backstopPausedLogged = false;
  bool overMaxButton = false;
};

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
  // The last caption change held the picture's size back (its line is written once it shows).
  bool captionDimsHeld = false;
  // Nesting depth of the window procedure: modal loops inside handlers dispatch further
  // messages.
  int dispatchDepth = 0;
  // HDR output switching, as the window's timers read it.
  bool hdrOffPending = false;
  bool decodeGate = false;
  // The HDR decode boosts as last applied, and the monitor of the last profile check.
  float lastDecodeBoost = 0.0f;
  float lastPqBoost = 0.0f;
  HMONITOR lastMonitor = nullptr;
  MaximizeFix maximize;
  // The toolkit's warm-up timer was set (once a process window).
  bool toolkitWarmUpArmed = false;
};

}  // namespace window
