#pragma once
// Presentation of a finished back buffer into a window of the layer. Only the
// software graphics device (platform/gfx) calls this; it is the one place where a
// Qt image crosses from the device to the window.
#include <QImage>

#include "platform/win/types.h"

namespace plat::detail {

// Hands `frame` (device pixels, Format_ARGB32_Premultiplied or Format_RGBA16FPx4_Premultiplied)
// to the window as its current front buffer, shared without copying, and repaints the
// client area synchronously when `synchronous` (else schedules a repaint). The window's
// paint blits the front buffer before its message procedure sees WM_PAINT.
// False when hwnd is not a live visible window of this process.
bool PresentToWindow(HWND hwnd, const QImage& frame, bool synchronous);

// The client size in device pixels (what the back buffer must match).
bool ClientPixelSize(HWND hwnd, int& width, int& height);

}  // namespace plat::detail
