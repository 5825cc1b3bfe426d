// The slideshow's progress bar: a 3-DIP line at the bottom of the canvas, above a film
// strip docked there, filling as the interval passes.
#include <algorithm>
#include <cmath>

#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_state.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/window_entries.h"

namespace {

// The bottom film strip's height when it is docked at the bottom and shown.
float BottomStripHeight(AppContext& ctx) {
  const auto& v = ctx.settings.values;
  const bool stripOn = v.ShowFilmstrip || FilmStrip::IsVisible(ctx);
  const bool barPinnedOrHidden = ctx.controlBar.pinned || v.ControlBarHidden;
  if (!stripOn || v.FilmstripLayout != 1 || barPinnedOrHidden || FilmStrip::SuppressReason(ctx) != 0 ||
      !FilmStrip::IsVisible(ctx))
    return 0;
  return std::round(ctx.dpi * 88.0f / 96.0f);
}

}  // namespace

void Slideshow::DrawProgressBar(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  plat::gfx::DeviceContext* dc = ctx.gfx.context.get();
  if (!s.running || !ctx.settings.values.ShowSlideshowProgress || !dc || !dc->GetTarget()) return;
  const plat::gfx::SizeF size = dc->GetTarget()->Size();
  const float W = size.width, H = size.height;
  const float thickness = ctx.dpi * 3.0f / 96.0f;
  std::uint32_t elapsed = 0;
  if (!slideshowstate::ManualNavigation(ctx)) elapsed = s.paused ? s.elapsedAtPause : GetTickCount() - s.intervalStart;
  const float interval = static_cast<float>(slideshowstate::IntervalMs(ctx));
  const float fraction = std::min(1.0f, static_cast<float>(elapsed) / interval);
  const float right = W - FilmStrip::RightInset(ctx);
  const float bottom = std::min(H - BottomStripHeight(ctx), H - appwindow::BottomStripInset(ctx));
  if (plat::gfx::SolidColorBrush* track = ctx.gfx.SolidBrush({0.3f, 0.3f, 0.3f, 0.5f}))
    dc->FillRectangle({0, bottom - thickness, right, bottom}, *track);
  if (plat::gfx::SolidColorBrush* done = ctx.gfx.SolidBrush({1.0f, 0.647f, 0.0f, 0.9f}))
    dc->FillRectangle({0, bottom - thickness, right * fraction, bottom}, *done);
}
