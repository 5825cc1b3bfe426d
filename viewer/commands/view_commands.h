#pragma once
// Zoom, fit, rotation, flips, HDR output and the control bar's hidden state: the commands
// that change how the shown picture is drawn, not which picture is shown.
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace commands {

// The pan range of the shown picture at its current zoom, in the viewport's pan units.
struct PanRange {
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool canPanX = false;
  bool canPanY = false;
};

// The scale at which the shown picture is drawn; 0 when there is nothing to measure.
float CurrentDisplayScale(app::AppContext& ctx);
// One step of the zoom ladder; step in percentage points (1, 10, 50).
void ZoomStep(app::AppContext& ctx, bool zoomIn, float step);
void ShowZoomToast(app::AppContext& ctx);
void SetFitMode(app::AppContext& ctx, unsigned mode);
void RotateTo(app::AppContext& ctx, int degrees);
void RotateBy(app::AppContext& ctx, int degrees);
void ShowRotationToast(app::AppContext& ctx);
bool ArrowPanLimits(app::AppContext& ctx, PanRange& range);
bool ArrowPan(app::AppContext& ctx, UINT vk, bool force);
void SetHdrOutputMode(app::AppContext& ctx, int mode);
void ToggleControlBarHidden(app::AppContext& ctx);

// The view commands of the dispatcher's table; each ends with its own repaint and follow-ups.
void ZoomTo100(app::AppContext& ctx);              // one picture pixel per device pixel
void ZoomReset(app::AppContext& ctx);              // zoom factor 1, pan 0
void ViewReset(app::AppContext& ctx);              // zoom, pan, rotation, flips and adjustments neutral
void ToggleFitUpscaleSmall(app::AppContext& ctx);  // FitUpscaleSmall on/off
void FlipHorizontal(app::AppContext& ctx);
void FlipVertical(app::AppContext& ctx);
void CycleHdrOutputMode(app::AppContext& ctx);  // off -> on -> auto -> off

}  // namespace commands
