// The slideshow's progress bar: a 3-DIP line at the bottom of the canvas, above a film
// strip docked there, filling as the interval passes.
#include <algorithm>
#include <cmath>

#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_host.h"
#include "viewer/output/slideshow_state.h"
#include "viewer/render/gfx_device.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace output {

using render::GfxDevice;
using views::FilmStrip;

namespace {

// The bottom film strip's height when it is docked at the bottom and shown.
float BottomStripHeight(AppContext& ctx) {
  // Returns 0 as soon as one condition fails, including a control bar that is pinned or hidden;
  // the strip must be visible now, not just switched on.
  const auto& v = views::host::SettingsOf(ctx).values;
  const bool stripOn = v.ShowFilmstrip || FilmStrip::IsVisible(ctx);
  const bool barPinnedOrHidden = views::host::ControlBarOf(ctx).pinned || v.ControlBarHidden;
  if (!stripOn || v.FilmstripLayout != 1 || barPinnedOrHidden || FilmStrip::SuppressReason(ctx) != 0 ||
      !FilmStrip::IsVisible(ctx))
    return 0;
  // 88 DIP in whole pixels: 132 at 144 DPI.
  return std::round(views::host::Dpi(ctx) * 88.0f / 96.0f);
}

}  // namespace

void Slideshow::DrawProgressBar(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  GfxDevice& gfx = views::host::GfxOf(ctx);
  const vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  plat::gfx::DeviceContext* dc = gfx.context.get();
  // Without a device context or a target bound to it there is nothing to draw on.
  if (!s.running || !settings.values.ShowSlideshowProgress || !dc || !dc->GetTarget()) return;
  const plat::gfx::SizeF size = dc->GetTarget()->Size();
  const float W = size.width, H = size.height;
  const float thickness = views::host::Dpi(ctx) * 3.0f / 96.0f;
  std::uint32_t elapsed = 0;
  // A manual navigation leaves the bar empty. The unsigned subtraction stays right when the tick
  // count wraps round to 0.
  if (!output::ManualNavigation(ctx)) elapsed = s.paused ? s.elapsedAtPause : GetTickCount() - s.intervalStart;
  const float interval = static_cast<float>(output::IntervalMs(settings));
  // The interval is at least 1000 ms, so the division is sound; 2500 of 5000 ms fills half. An
  // overdue step holds the bar at full.
  const float fraction = std::min(1.0f, static_cast<float>(elapsed) / interval);
  const float right = W - FilmStrip::RightInset(ctx);
  // Two measures of what lies below: the higher edge wins, and they are not added together.
  const float bottom = std::min(H - BottomStripHeight(ctx), H - window::BottomStripInset(ctx));
  // The grey track spans the full width up to the right inset, and the orange part is painted over
  // it.
  if (plat::gfx::SolidColorBrush* track = gfx.SolidBrush({0.3f, 0.3f, 0.3f, 0.5f}))
    dc->FillRectangle({0, bottom - thickness, right, bottom}, *track);
  if (plat::gfx::SolidColorBrush* done = gfx.SolidBrush({1.0f, 0.647f, 0.0f, 0.9f}))
    dc->FillRectangle({0, bottom - thickness, right * fraction, bottom}, *done);
}

}  // namespace output
