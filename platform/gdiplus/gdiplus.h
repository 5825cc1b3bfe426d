#pragma once
// GDI+'s start and end. The editor's drawing runs on the platform's own device contexts
// (QPainter underneath), which need no library start-up: a start succeeds and is counted, so
// the callers keep their start-up order and their cleanup.
#include <cstdint>

#include "platform/win/types.h"

namespace Gdiplus {

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, UnsupportedGdiplusVersion = 17 };

struct GdiplusStartupInput {
  std::uint32_t GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

// A rectangle in floating-point device units.
struct RectF {
  float X = 0;
  float Y = 0;
  float Width = 0;
  float Height = 0;
};

// A drawing surface (the layer's device context underneath).
class Graphics;

// Version 1 only; the token is handed back to GdiplusShutdown.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

namespace plat {
// Starts without their shutdown so far (tests and diagnostics).
int GdiplusStarts();
}  // namespace plat
