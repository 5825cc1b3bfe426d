// The closing steps the zoom, fit and rotation commands share.
#include "viewer/commands/view_steps.h"

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/mw/mw_ids.h"

namespace commands::viewsteps {

void ClearRegionZoom(AppContext& ctx, const char* why) {
  bool& running = regionsearch::ZoomAnimationRunning(ctx);
  if (running) {
    regionsearch::SettleZoom(ctx, false);
    running = false;
  }
  auto& stack = regionsearch::ZoomStack();
  if (!stack.empty()) {
    perf::Log("region", "zoom clear depth=%d why=%s", static_cast<int>(stack.size()), why);
    stack.clear();
  }
}

void Repaint(AppContext& ctx) {
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

void ZoomUpgradeCheck(AppContext& ctx) {
  float upscale = 1.0f, displayScale = 1.0f;
  if (ctx.hwnd && zoomupgrade::DisplayUpscale(ctx, upscale, displayScale))
    SetTimer(ctx.hwnd, appwindow::kTimerZoomUpgrade, 150, nullptr);
}

void RearmAutoFit(AppContext& ctx, const char* why) {
  if (!ctx.settings.values.AutoFitWindow) return;
  AutoFitMemory& memory = AutoFitState();
  memory.lastFittedPath.clear();
  memory.unmaximizePath.clear();
  const bool eligible = CanAutoFitWindow(ctx);
  if (eligible && ctx.hwnd) SetTimer(ctx.hwnd, appwindow::kTimerAutoFit, 120, nullptr);
  perf::Log("autofit", "rearm why=%s eligible=%d%s", why, eligible ? 1 : 0, "");
}

void Toast(AppContext& ctx, const char* key, unsigned durationMs, bool transient) {
  Notification::Show(ctx.hwnd, Lang(key), durationMs, transient ? Notification::Transient : Notification::Ordinary);
}

MeasuredSize VisibleSourceSize(AppContext& ctx) {
  const plat::gfx::SizeF source = appwindow::ShownSourceSize(ctx);
  MeasuredSize size{source.width, source.height};
  float crop[4] = {0, 0, 1, 1};
  if (appwindow::ComicCropRect(ctx, crop)) {
    size.width *= crop[2] - crop[0];
    size.height *= crop[3] - crop[1];
  }
  return size;
}

}  // namespace commands::viewsteps
