/*
 * Fallback tick, replaceable at link time; kills timer 120 if a window exists.
 */
#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/output/slideshow.h"

[[gnu::weak]] void Slideshow::Tick(AppContext& ctx) {
  if (ctx.hwnd) KillTimer(ctx.hwnd, 120);
}
