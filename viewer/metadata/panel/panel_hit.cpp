// What lies under a point of the metadata panel: a header button or the link row.
#include "viewer/app/app_context.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/panel/panel_geometry.h"

using app::AppContext;

namespace metadata {

using metadata::kButtonX;

int ExifPanel::HitTest(AppContext& ctx, int x, int y, int dpi) {
  const ExifPanel& panel = ctx.exifPanel;
  if (!panel.visible || panel.animating) return -1;
  const metadata::Metrics m = metadata::MetricsFor(dpi);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  for (int i = 0; i < 3; ++i) {
    const float dx = fx - kButtonX[i] * m.d, dy = fy - m.cy;
    if (m.r * m.r >= dx * dx + dy * dy) return i;
  }
  // The link row counts only inside the view: below it lies the film-strip band.
  if (panel.linkTop < panel.linkBottom && m.P <= fx && fx <= m.W - m.P && panel.linkTop <= fy + panel.scrollY &&
      fy + panel.scrollY <= panel.linkBottom && fy < panel.cachedViewHeight)
    return 3;
  return -1;
}

}  // namespace metadata
