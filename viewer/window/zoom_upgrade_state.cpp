// The zoom-upgrade scheduler's process-wide state: the refusal memory, the sharpen dwell,
// the sharpen request in flight, the budget of the last full trigger, and the decoded
// picture the view shows.
#include <cstdint>

#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"

namespace zoomupgrade {
UpgradeRefusal refusal;
SharpenDwell dwell;
SharpenPending sharpenPending;
std::uint64_t lastTriggerBudget = 0;

const vrellcore::ImageData& ViewDecodedPicture(AppContext& ctx) {
  return ctx.shown.tiledImage.tiles.empty() ? ctx.shown.shownImage : ctx.shown.tiledImage.image;
}
}  // namespace zoomupgrade
