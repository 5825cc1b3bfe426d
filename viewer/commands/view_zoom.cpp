// The zoom ladder, zoom to 100 %, the zoom and view resets, and the scale the shown picture
// is drawn at.
#include <algorithm>
#include <cstdio>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/render/renderer.h"
#include "viewer/render/viewport.h"
#include "viewer/views/notification.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using render::AdjustValues;
using render::StepZoomPercent;
using render::Viewport;
using views::Notification;

namespace {

// Sets the zoom by measuring the scale at which the picture is really drawn and correcting the
// stored factor by the ratio still missing. The stored factor is not a percentage of picture
// pixels, so 1 means the plain fit and not 100 %; CurrentDisplayScale links the two. It returns 0
// when nothing can be measured, and the callers here each have their own answer to that. The step
// and 100 % commands set the factor first, then show the toast, repaint and check the decode.
constexpr float kMinZoom = 0.0001f;
constexpr float kMaxZoom = 5000.0f;

// The limits hold for the stored factor, not for the drawn percentage, so a step near either end
// can stop short of the ladder's next stop.
float ClampZoom(float z) { return std::clamp(z, kMinZoom, kMaxZoom); }

// A zoom command on a load-error page changes nothing and says there is no picture.
bool RefusedOnErrorPage(AppContext& ctx, const char* src, int dir, float step) {
  // False lets the command go on; true means it was refused and the caller must return before
  // touching the viewport.
  if (!window::IsErrorPageCurrent(ctx)) return false;
  commands::Toast(ctx, "Region.ErrNoImage", 1500, true);
  perf::Log("zoom", "%s (load-error page) src=%s dir=%d step=%.0f idx=%d zoom=%.3f fit=%d%s", "refused", src, dir,
            static_cast<double>(step), views::host::CurrentIndex(ctx),
            static_cast<double>(views::host::ViewportOf(ctx).zoom),
            static_cast<int>(views::host::ViewportOf(ctx).fitMode), " msg=Region.ErrNoImage");
  return true;
}

}  // namespace

float CurrentDisplayScale(AppContext& ctx) {
  const commands::MeasuredSize size = commands::VisibleSourceSize(ctx);
  if (!(size.width > 0) || !(size.height > 0) || !views::host::Hwnd(ctx)) return 0.0f;
  RECT client{};
  GetClientRect(views::host::Hwnd(ctx), &client);
  const float cw = static_cast<float>(client.right - client.left);
  const float ch = static_cast<float>(client.bottom - client.top);
  if (!(cw > 0) || !(ch > 0)) return 0.0f;
  // The insets are refreshed before the viewport is asked for its scale, so that it does not
  // answer with outdated ones.
  window::UpdateViewInsets(ctx);
  return views::host::ViewportOf(ctx).DisplayScale(size.width, size.height, cw, ch);
}

void ZoomStep(AppContext& ctx, bool zoomIn, float step) {
  if (RefusedOnErrorPage(ctx, "cmd", zoomIn ? 1 : -1, step)) return;
  Viewport& vp = views::host::ViewportOf(ctx);
  const float s = CurrentDisplayScale(ctx);
  float zoom;
  if (s > 0) {
    // Land the drawn scale exactly on the next stop of the ladder.
    const float target = StepZoomPercent(s * 100.0f, zoomIn, step);
    // The drawn scale follows the factor in proportion. At a drawn scale of 0.5 with factor 1, a
    // next stop of 60 gives 0.6 / 0.5 * 1 = 1.2.
    zoom = target / 100.0f / s * vp.zoom;
  } else {
    // Without a measurable scale the factor itself is stepped: a step of 10 multiplies or divides
    // by 1.1, so one step in and one out cancel unless a limit cuts in.
    const float factor = 1.0f + step / 100.0f;
    zoom = zoomIn ? vp.zoom * factor : vp.zoom / factor;
  }
  vp.SetZoom(ClampZoom(zoom));
  ShowZoomToast(ctx);
  commands::Invalidate(ctx);
  commands::ZoomUpgradeCheck(ctx);
}

void ShowZoomToast(AppContext& ctx) {
  // Measured afresh, so callers set the new zoom before calling; with nothing to measure no toast
  // appears.
  const float s = CurrentDisplayScale(ctx);
  if (!(s > 0)) return;
  perf::Log("zoom", "toast %.1f%% (zoom=%.3f fit=%d)", static_cast<double>(s) * 100.0,
            static_cast<double>(views::host::ViewportOf(ctx).zoom),
            static_cast<int>(views::host::ViewportOf(ctx).fitMode));
  wchar_t text[32];
  if (std::swprintf(text, 32, L"%.0f%%", static_cast<double>(s) * 100.0) < 0) text[31] = L'\0';
  Notification::Show(views::host::Hwnd(ctx), text, 800, Notification::Transient);
}

void ZoomTo100(AppContext& ctx) {
  if (RefusedOnErrorPage(ctx, "zoom100", 0, 100.0f)) return;
  Viewport& vp = views::host::ViewportOf(ctx);
  // Dividing the factor by the drawn scale brings that scale to 1: factor 2 drawn at 0.5 becomes
  // 4.
  const float s = CurrentDisplayScale(ctx);
  // One picture pixel per device pixel; without a measurable picture the plain fit.
  vp.SetZoom(s > 0 ? ClampZoom(vp.zoom / s) : 1.0f);
  ShowZoomToast(ctx);
  commands::Invalidate(ctx);
  commands::ZoomUpgradeCheck(ctx);
}

// Leaves rotation, flips and adjustments as they are; ViewReset clears those as well.
void ZoomReset(AppContext& ctx) {
  commands::RegionZoomReset(ctx, "zoom-reset");
  views::host::ViewportOf(ctx).SetZoom(1.0f);
  views::host::ViewportOf(ctx).SetPan(0, 0);
  commands::Invalidate(ctx);
  commands::ZoomUpgradeCheck(ctx);
}

void ViewReset(AppContext& ctx) {
  commands::RegionZoomReset(ctx, "view-reset");
  Viewport& vp = views::host::ViewportOf(ctx);
  vp.SetZoom(1.0f);
  vp.SetPan(0, 0);
  vp.SetRotation(0);
  vp.autoRotated = false;
  vp.ClearFlips();
  window::Rearm(ctx, "view-reset", 0);
  // The adjust panel's reset values: every adjustment neutral.
  views::host::AdjustValuesOf(ctx) = AdjustValues{};
  commands::Toast(ctx, "Cmd.ViewReset", 1000, false);
  commands::Invalidate(ctx);
  // Undoing a quarter turn swaps the picture's width and height on screen, so a window fitted to
  // the turned shape may need fitting again.
  RearmWindowAutoFit(ctx, "view-reset");
}

}  // namespace commands
