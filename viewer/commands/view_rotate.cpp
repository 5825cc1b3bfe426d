// Absolute, quarter-turn and fine rotation of the view, and the two mirror flips.
#include <cstdint>
#include <cwchar>

#include "core/base/perf_log.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"

namespace commands {

namespace {

// 0..359 for any angle; wide arithmetic so no input can overflow.
int32_t Normalize(int64_t degrees) { return static_cast<int32_t>(((degrees % 360) + 360) % 360); }

void ApplyRotation(AppContext& ctx, int32_t rotation) {
  dispatch::RegionZoomReset(ctx, "rotate");
  ctx.viewport.SetRotation(rotation);
  ctx.viewport.autoRotated = false;
}

void FinishRotation(AppContext& ctx) {
  dispatch::Invalidate(ctx);
  viewsteps::ZoomUpgradeCheck(ctx);
  RearmWindowAutoFit(ctx, "rotate");
}

}  // namespace

void RotateTo(AppContext& ctx, int degrees) {
  ApplyRotation(ctx, Normalize(degrees));
  zoomupgrade::Rearm(ctx, "rotate", 0);
  ShowRotationToast(ctx);
  perf::Log("view", "rotation=%d (abs)", ctx.viewport.rotation);
  FinishRotation(ctx);
}

void RotateBy(AppContext& ctx, int degrees) {
  ApplyRotation(ctx, Normalize(static_cast<int64_t>(ctx.viewport.rotation) + degrees));
  zoomupgrade::Rearm(ctx, "rotate", 0);
  ShowRotationToast(ctx);
  perf::Log("view", "rotation=%d (rel %d)", ctx.viewport.rotation, degrees);
  FinishRotation(ctx);
}

void ShowRotationToast(AppContext& ctx) {
  wchar_t text[128];
  // A long translation is cut to the buffer; swprintf leaves a cut text unterminated.
  if (std::swprintf(text, 128, L"%ls %d\u00B0", Lang("Cmd.Rotation"), ctx.viewport.rotation) < 0) text[127] = L'\0';
  Notification::Show(ctx.hwnd, text, 800, Notification::Transient);
}

void FlipHorizontal(AppContext& ctx) {
  dispatch::RegionZoomReset(ctx, "flip");
  ctx.viewport.SetFlips(!ctx.viewport.flipH, ctx.viewport.flipV);
  dispatch::Invalidate(ctx);
}

void FlipVertical(AppContext& ctx) {
  dispatch::RegionZoomReset(ctx, "flip");
  ctx.viewport.SetFlips(ctx.viewport.flipH, !ctx.viewport.flipV);
  dispatch::Invalidate(ctx);
}

}  // namespace commands
