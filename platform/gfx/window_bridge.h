#pragma once
// What the software device needs of the window layer: the client size, the screen
// rectangle and monitor of a window, invalidation, one-shot callback timers, and the
// hand-over of a finished frame. The default bridge goes to platform/window; tests
// install their own so the device can run without any window.
#include <cstdint>

#include "platform/gfx/gfx_types.h"
#include "platform/win/types.h"

class QImage;

namespace plat::gfx {

// The window layer's timer callback shape (window, WM_TIMER, id, tick count).
using TimerCallback = void (*)(HWND hwnd, UINT msg, UINT_PTR id, DWORD tick);

struct WindowBridge {
  bool (*clientPixelSize)(HWND hwnd, int& width, int& height) = nullptr;
  bool (*windowScreenRect)(HWND hwnd, RECT& rect) = nullptr;
  MonitorHandle (*monitorOf)(HWND hwnd) = nullptr;  // nearest monitor
  void (*invalidate)(HWND hwnd) = nullptr;          // whole client area, no erase
  bool (*isIconic)(HWND hwnd) = nullptr;
  bool (*setTimer)(HWND hwnd, UINT_PTR id, UINT periodMs, TimerCallback callback) = nullptr;
  void (*killTimer)(HWND hwnd, UINT_PTR id) = nullptr;
  bool (*present)(HWND hwnd, const QImage& frame) = nullptr;
};

// The bridge in use: the one installed for tests, else the window layer's.
const WindowBridge& Bridge();
// Installs a bridge (null restores the window layer's). The bridge must outlive its use.
void InstallWindowBridge(const WindowBridge* bridge);

}  // namespace plat::gfx
