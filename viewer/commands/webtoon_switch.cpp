// Switching to the continuous strip at a width, or changing the width of the active strip:
// the region tool and its zoom history go, the grid and the two- and four-page views are
// left first, and the chosen view method is remembered.
#include "core/base/perf_log.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/views.h"

namespace commands {

void SetWebtoonMode(AppContext& ctx, int width) {
  dispatch::RegionCancel(ctx);
  dispatch::RegionZoomReset(ctx, "webtoon");
  if (ctx.gridView.active) GridView::Exit(ctx);
  DualView::TurnOff(ctx);
  if (ctx.quadView.active) {
    QuadView::ReleaseAuxPages(ctx);
    ctx.quadView.active = false;
    perf::Log("mode", "quad off (mode switch)");
    dispatch::Invalidate(ctx);
  }
  if (!ctx.webtoonView.active) WebtoonView::Enter(ctx, width);
  else if (ctx.webtoonView.width != width) WebtoonView::SetWidth(ctx, width);
  PersistViewMethod(ctx);
}

}  // namespace commands
