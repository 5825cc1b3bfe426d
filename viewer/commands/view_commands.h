#pragma once
// Zoom, fit, rotation, flips, HDR output and the control bar's hidden state: the commands
// that change how the shown picture is drawn, not which picture is shown.
#include "platform/win/types.h"

struct AppContext;

namespace commands {

// The pan range of the shown picture at its current zoom, in the viewport's pan units.
struct PanRange {
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool canPanX = false;
  bool canPanY = false;
};

// The scale at which the shown picture is drawn; 0 when there is nothing to measure.
float CurrentDisplayScale(AppContext& ctx);
// One step of the zoom ladder; step in percentage points (1, 10, 50).
void ZoomStep(AppContext& ctx, bool zoomIn, float step);
void ShowZoomToast(AppContext& ctx);
void SetFitMode(AppContext& ctx, unsigned mode);
void RotateTo(AppContext& ctx, int degrees);
void RotateBy(AppContext& ctx, int degrees);
void ShowRotationToast(AppContext& ctx);
bool ArrowPanLimits(AppContext& ctx, PanRange& range);
bool ArrowPan(AppContext& ctx, UINT vk, bool force);
void SetHdrOutputMode(AppContext& ctx, int mode);
void ToggleControlBarHidden(AppContext& ctx);

// The view commands of the dispatcher's table; each ends with its own repaint and follow-ups.
void ZoomTo100(AppContext& ctx);             // one picture pixel per device pixel
void ZoomReset(AppContext& ctx);             // zoom factor 1, pan 0
void ViewReset(AppContext& ctx);             // zoom, pan, rotation, flips and adjustments neutral
void ToggleFitUpscaleSmall(AppContext& ctx);  // FitUpscaleSmall on/off
void FlipHorizontal(AppContext& ctx);
void FlipVertical(AppContext& ctx);
void CycleHdrOutputMode(AppContext& ctx);  // off -> on -> auto -> off

}  // namespace commands
