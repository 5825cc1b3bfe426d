#pragma once
// The sharper-decode check that follows every change of the view's scale, and the measured
// size of the shown picture the view commands share. (Region-zoom reset, repaint, toasts and
// the auto-fit re-arm are the dispatcher's shared steps.)
#include <string>

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// Starts timer 130 when the shown bitmap is now drawn enlarged beyond its decode.
void ZoomUpgradeCheck(app::AppContext& ctx);

// The shown picture's source size, narrowed to the visible part of a comic page.
struct MeasuredSize {
  float width = 0, height = 0;
};
MeasuredSize VisibleSourceSize(app::AppContext& ctx);

}  // namespace commands

namespace window {
// "HDR"/"SDR" status of the canvas, with a note when the display cannot show HDR.
std::wstring HdrStatusText(app::AppContext& ctx);
}  // namespace window
