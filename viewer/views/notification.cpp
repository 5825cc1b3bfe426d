// The in-canvas notices in their least form: nothing is drawn yet, but every notice asked
// for is kept in the window's Notification record (and logged), so the window's state
// tells what the user would see.
#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/foundation/app_context.h"
#include "viewer/views/views.h"

namespace {
AppContext* ContextOf(HWND hwnd) {
  return hwnd ? reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}
}  // namespace

void Notification::Show(HWND hwnd, const wchar_t* text, unsigned long durationMs, Category category) {
  if (!text) return;
  perf::Log("notify", "toast (%lums cat=%d) %s", durationMs, static_cast<int>(category), plat::WideToUtf8(text).c_str());
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  Notification& n = ctx->notification;
  n.toastText = text;
  n.toastDuration = durationMs;
  n.toastCategory = category;
  n.transientShown = category == Transient;
  ++n.showCount;
}

void Notification::DismissTransient(HWND hwnd) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  Notification& n = ctx->notification;
  n.transientShown = false;
  n.firstBadgeShown = false;
  n.lastBadgeShown = false;
}
