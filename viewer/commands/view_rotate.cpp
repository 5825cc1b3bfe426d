// Absolute, quarter-turn and fine rotation of the view, and the two mirror flips.
#include <cstdint>
#include <cwchar>

#include "core/base/perf_log.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/foundation/lang.h"
#include "viewer/render/viewport.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"

namespace commands {

namespace {

// 0..359 for any angle; wide arithmetic so no input can overflow.
int32_t Normalize(int64_t degrees) { return static_cast<int32_t>(((degrees % 360) + 360) % 360); }

void ApplyRotation(AppContext& ctx, int32_t rotation) {
  dispatch::RegionZoomReset(ctx, "rotate");
  viewshost::ViewportOf(ctx).SetRotation(rotation);
  viewshost::ViewportOf(ctx).autoRotated = false;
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
  perf::Log("view", "rotation=%d (abs)", viewshost::ViewportOf(ctx).rotation);
  FinishRotation(ctx);
}

void RotateBy(AppContext& ctx, int degrees) {
  ApplyRotation(ctx, Normalize(static_cast<int64_t>(viewshost::ViewportOf(ctx).rotation) + degrees));
  zoomupgrade::Rearm(ctx, "rotate", 0);
  ShowRotationToast(ctx);
  perf::Log("view", "rotation=%d (rel %d)", viewshost::ViewportOf(ctx).rotation, degrees);
  FinishRotation(ctx);
}

void ShowRotationToast(AppContext& ctx) {
  wchar_t text[128];
  // A long translation is cut to the buffer; swprintf leaves a cut text unterminated.
  if (std::swprintf(text, 128, L"%ls %d\u00B0", Lang("Cmd.Rotation"), viewshost::ViewportOf(ctx).rotation) < 0)
    text[127] = L'\0';
  Notification::Show(viewshost::Hwnd(ctx), text, 800, Notification::Transient);
}

void FlipHorizontal(AppContext& ctx) {
  dispatch::RegionZoomReset(ctx, "flip");
  viewshost::ViewportOf(ctx).SetFlips(!viewshost::ViewportOf(ctx).flipH, viewshost::ViewportOf(ctx).flipV);
  dispatch::Invalidate(ctx);
}

void FlipVertical(AppContext& ctx) {
  dispatch::RegionZoomReset(ctx, "flip");
  viewshost::ViewportOf(ctx).SetFlips(viewshost::ViewportOf(ctx).flipH, !viewshost::ViewportOf(ctx).flipV);
  dispatch::Invalidate(ctx);
}

}  // namespace commands
