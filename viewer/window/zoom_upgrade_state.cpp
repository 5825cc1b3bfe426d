// The zoom-upgrade scheduler's process-wide state: the refusal memory, the sharpen dwell,
// the sharpen request in flight, the budget of the last full trigger, and the decoded
// picture the view shows.
#include <cstdint>

#include "viewer/render/gpu_upload.h"
#include "viewer/window/app_window.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using render::ShownPicture;

namespace window {
UpgradeRefusal refusal;
SharpenDwell dwell;
SharpenPending sharpenPending;
std::uint64_t lastTriggerBudget = 0;

const vrellcore::ImageData& ViewDecodedPicture(AppContext& ctx) {
  ShownPicture& shown = window::host::ShownOf(ctx);
  return shown.tiledImage.tiles.empty() ? shown.shownImage : shown.tiledImage.image;
}
}  // namespace window
