// The closing steps the zoom, fit and rotation commands share.
#include "viewer/commands/view_steps.h"

#include "platform/window/window.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

// Starts a 150 ms timer for the decode check when the picture is drawn enlarged, and measures the
// source area that the scale and pan computations work with.
void ZoomUpgradeCheck(AppContext& ctx) {
  float upscale = 1.0f, displayScale = 1.0f;
  if (views::host::Hwnd(ctx) && window::DisplayUpscale(ctx, upscale, displayScale))
    SetTimer(views::host::Hwnd(ctx), window::kTimerZoomUpgrade, 150, nullptr);
}

MeasuredSize VisibleSourceSize(AppContext& ctx) {
  const plat::gfx::SizeF source = window::ShownSourceSize(ctx);
  MeasuredSize size{source.width, source.height};
  // Left, top, right and bottom as fractions, starting as the whole picture. A crop from 0.1 to
  // 0.9 across narrows a width of 1000 to 800.
  float crop[4] = {0, 0, 1, 1};
  if (window::ComicCropRect(ctx, crop)) {
    size.width *= crop[2] - crop[0];
    size.height *= crop[3] - crop[1];
  }
  return size;
}

}  // namespace commands
