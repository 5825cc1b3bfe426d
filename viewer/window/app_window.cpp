// Window-level policies: the view settings.
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/render/viewport.h"
#include "viewer/window/app_window.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using render::Viewport;

namespace window {

// Copies the fit settings into the viewport: modes 2, 3 and 4 pass through and any other value,
// such as 1 or 7, becomes 0, while a changed upscale switch also invalidates the viewport.
void ApplyViewSettings(AppContext& ctx) {
  Viewport& viewport = window::host::ViewportOf(ctx);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  const int fit = v.FitMode;
  viewport.fitMode = (fit == 2 || fit == 3 || fit == 4) ? fit : 0;
  if (viewport.upscaleSmall != v.FitUpscaleSmall) {
    viewport.upscaleSmall = v.FitUpscaleSmall;
    viewport.Invalidate();
  }
}

}  // namespace window
