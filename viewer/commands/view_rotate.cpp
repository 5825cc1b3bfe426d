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

using app::AppContext;

namespace commands {

using foundation::Lang;
using views::Notification;

namespace {

// 0..359 for any angle; wide arithmetic so no input can overflow.
int32_t Normalize(int64_t degrees) { return static_cast<int32_t>(((degrees % 360) + 360) % 360); }

// Shared by both rotation commands. The angle must already be normalized to 0..359, and
// autoRotated is cleared because the angle now comes from a command.
void ApplyRotation(AppContext& ctx, int32_t rotation) {
  commands::RegionZoomReset(ctx, "rotate");
  views::host::ViewportOf(ctx).SetRotation(rotation);
  views::host::ViewportOf(ctx).autoRotated = false;
}

// Closing steps for both rotation commands. A turn can change the picture's extent on screen and
// with it the drawn scale, hence the decode check and the new window fit.
void FinishRotation(AppContext& ctx) {
  commands::Invalidate(ctx);
  commands::ZoomUpgradeCheck(ctx);
  RearmWindowAutoFit(ctx, "rotate");
}

}  // namespace

void RotateTo(AppContext& ctx, int degrees) {
  // Negative and large angles are accepted: -90 is stored as 270 and 720 as 0.
  ApplyRotation(ctx, Normalize(degrees));
  window::Rearm(ctx, "rotate", 0);
  ShowRotationToast(ctx);
  perf::Log("view", "rotation=%d (abs)", views::host::ViewportOf(ctx).rotation);
  FinishRotation(ctx);
}

void RotateBy(AppContext& ctx, int degrees) {
  // The cast widens the first operand, so the sum itself is made in 64 bits: 270 plus 180 gives
  // 450, which is stored as 90.
  ApplyRotation(ctx, Normalize(static_cast<int64_t>(views::host::ViewportOf(ctx).rotation) + degrees));
  window::Rearm(ctx, "rotate", 0);
  ShowRotationToast(ctx);
  perf::Log("view", "rotation=%d (rel %d)", views::host::ViewportOf(ctx).rotation, degrees);
  FinishRotation(ctx);
}

// Reads the angle back from the viewport, so it has to run after the new rotation is set.
void ShowRotationToast(AppContext& ctx) {
  wchar_t text[128];
  // A long translation is cut to the buffer; swprintf leaves a cut text unterminated.
  if (std::swprintf(text, 128, L"%ls %d\u00B0", Lang("Cmd.Rotation"), views::host::ViewportOf(ctx).rotation) < 0)
    text[127] = L'\0';
  Notification::Show(views::host::Hwnd(ctx), text, 800, Notification::Transient);
}

void FlipHorizontal(AppContext& ctx) {
  commands::RegionZoomReset(ctx, "flip");
  // SetFlips takes both flags, so the other one is passed unchanged. Mirroring keeps the picture's
  // size, so no decode check or window fit follows.
  views::host::ViewportOf(ctx).SetFlips(!views::host::ViewportOf(ctx).flipH, views::host::ViewportOf(ctx).flipV);
  commands::Invalidate(ctx);
}

void FlipVertical(AppContext& ctx) {
  commands::RegionZoomReset(ctx, "flip");
  views::host::ViewportOf(ctx).SetFlips(views::host::ViewportOf(ctx).flipH, !views::host::ViewportOf(ctx).flipV);
  commands::Invalidate(ctx);
}

}  // namespace commands
