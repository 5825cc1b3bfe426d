// Window-level policies: the view settings.
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"

namespace appwindow {

void ApplyViewSettings(AppContext& ctx) {
  const vrellcore::SettingsValues& v = ctx.settings.values;
  const int fit = v.FitMode;
  ctx.viewport.fitMode = (fit == 2 || fit == 3 || fit == 4) ? fit : 0;
  if (ctx.viewport.upscaleSmall != v.FitUpscaleSmall) {
    ctx.viewport.upscaleSmall = v.FitUpscaleSmall;
    ctx.viewport.Invalidate();
  }
}

}  // namespace appwindow
