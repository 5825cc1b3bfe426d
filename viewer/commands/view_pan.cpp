// Panning the shown picture with the arrow keys, within the range its zoom allows.
#include <algorithm>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/view_commands.h"
#include "viewer/commands/view_steps.h"
#include "viewer/output/slideshow.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using render::Viewport;

// Turns an arrow key into one pan step and tells the caller whether the key was used up. ArrowPan
// gets the allowed range from ArrowPanLimits, clamps the new position to it and repaints only when
// the position changed. ArrowPanLimits is more than a query: it first brings the viewport's insets
// and two layout options up to date. A false result from ArrowPan leaves the key to the caller,
// while true can also mean that nothing moved.
bool ArrowPanLimits(AppContext& ctx, PanRange& range) {
  // Cleared first, so a failed call leaves a zero range with both pan flags false.
  range = PanRange{};
  // Only the plain single-picture view pans with the keys.
  if (views::host::GridViewOf(ctx).active || views::host::WebtoonViewOf(ctx).active ||
      views::host::DualViewOf(ctx).active || views::host::QuadViewOf(ctx).active ||
      commands::host::SlideshowOf(ctx).running || !views::host::ShownOf(ctx).shownBitmap || !views::host::Hwnd(ctx))
    return false;
  RECT client{};
  GetClientRect(views::host::Hwnd(ctx), &client);
  const float cw = static_cast<float>(client.right - client.left);
  const float ch = static_cast<float>(client.bottom - client.top);
  window::UpdateViewInsets(ctx);
  Viewport& vp = views::host::ViewportOf(ctx);
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  // The viewport keeps its own copy of this setting; a differing copy is replaced and the viewport
  // invalidated before the limits are computed from it.
  if (vp.upscaleSmall != v.FitUpscaleSmall) {
    vp.upscaleSmall = v.FitUpscaleSmall;
    vp.Invalidate();
  }
  if (vp.alignTop != v.AlignTopWhenTaller) {
    vp.alignTop = v.AlignTopWhenTaller;
    vp.Invalidate();
  }
  const commands::MeasuredSize size = commands::VisibleSourceSize(ctx);
  // The negated comparisons also reject NaN, which a plain <= 0 test would let through.
  if (!(size.width > 0) || !(size.height > 0) || !(cw > 0) || !(ch > 0)) return false;
  // The insets are taken off the client area: a 1200 pixel wide client with a right inset of 200
  // leaves 1000 for the picture.
  const render::PanRange r = vp.PanLimits(size.width, size.height, cw - vp.rightInset, ch - vp.bottomInset);
  range.minX = r.minX, range.maxX = r.maxX, range.minY = r.minY, range.maxY = r.maxY;
  range.canPanX = r.canPanX, range.canPanY = r.canPanY;
  return true;
}

bool ArrowPan(AppContext& ctx, UINT vk, bool force) {
  // force overrides only this setting; the view checks and the range still apply.
  if (!force && !views::host::SettingsOf(ctx).values.ArrowKeyScroll) return false;
  const bool vertical = vk == VK_UP || vk == VK_DOWN;
  if (!vertical && vk != VK_LEFT && vk != VK_RIGHT) return false;
  PanRange range;
  if (!ArrowPanLimits(ctx, range)) return false;
  Viewport& vp = views::host::ViewportOf(ctx);
  // The step is 60 pixels at 96 DPI and grows with the display scaling, for example to 90 at 144
  // DPI.
  const float step = static_cast<float>(views::host::Dpi(ctx)) * 60.0f / 96.0f;
  float oldValue, newValue;
  if (vertical) {
    if (!range.canPanY) {
      // The key is used up: Up and Down have nothing else to do in the single view.
      perf::Log("view", "arrow-pan noop vk=%u (y not pannable)", vk);
      return true;
    }
    oldValue = vp.panY;
    // With a range of -200 to 200, a pan of 180 and a step of 60, Up gives 240, which is cut to
    // 200; the next Up changes nothing and takes the edge case below.
    newValue = std::clamp(vk == VK_UP ? oldValue + step : oldValue - step, range.minY, range.maxY);
  } else {
    // Left and Right go on to navigation when the picture is not wider than the window.
    if (!range.canPanX) return false;
    oldValue = vp.panX;
    newValue = std::clamp(vk == VK_LEFT ? oldValue + step : oldValue - step, range.minX, range.maxX);
  }
  // Exact comparison works because clamp returns the bound itself. The key still counts as used,
  // so holding Left or Right at the edge of a wide picture does not slip into navigation.
  if (newValue == oldValue) {
    const double now = perf::NowMs();
    // A held key repeats quickly, so the edge is logged at most once per second.
    if (now - commands::host::ArrowPanEdgeLogMs(ctx) >= 1000.0) {
      commands::host::ArrowPanEdgeLogMs(ctx) = now;
      perf::Log("view", "arrow-pan edge vk=%u force=%d", vk, force ? 1 : 0);
    }
    return true;
  }
  if (vertical) vp.SetPan(vp.panX, newValue);
  else vp.SetPan(newValue, vp.panY);
  commands::Invalidate(ctx);
  if (vertical) {
    perf::Log("view", "arrow-pan vk=%u force=%d pan=(%.0f,%.0f) y[%.0f,%.0f]", vk, force ? 1 : 0,
              static_cast<double>(vp.panX), static_cast<double>(vp.panY), static_cast<double>(range.minY),
              static_cast<double>(range.maxY));
  } else {
    perf::Log("view", "arrow-pan vk=%u force=%d pan=(%.0f,%.0f) x[%.0f,%.0f]", vk, force ? 1 : 0,
              static_cast<double>(vp.panX), static_cast<double>(vp.panY), static_cast<double>(range.minX),
              static_cast<double>(range.maxX));
  }
  return true;
}

}  // namespace commands
