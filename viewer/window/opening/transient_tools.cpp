// Closing what hangs on the picture being left: the region tool's selection, its zoom
// animation and zoom history, the text-recognition layer and the colour picker. Every open
// that leaves its source and the load-error page do this first.
#include "core/base/perf_log.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/opening/opening.h"

using app::AppContext;

namespace window {

void CloseTransientTools(AppContext& ctx, const char* why) {
  if (region::search::State(ctx) != region::search::RegionMode::Idle) region::search::CancelSelection(ctx);
  // The settle ends the animation at its target and stops its timer.
  if (region::search::ZoomAnimationRunning(ctx)) region::search::SettleZoom(ctx, false);
  auto& stack = region::search::ZoomStack();
  if (!stack.empty()) {
    perf::Log("region", "zoom clear depth=%d why=%s", static_cast<int>(stack.size()), why ? why : "");
    stack.clear();
  }
  region::ocr::DismissLayer(ctx);
  region::colorpicker::Dismiss(ctx);
}

}  // namespace window
