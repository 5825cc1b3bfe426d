#pragma once
// What every layout change of the view commands ends with: the region zoom cleared, the
// canvas repainted, the sharper-decode check and the window's auto-fit re-armed; and the
// measured size of the shown picture these commands share.
#include <string>

struct AppContext;

namespace commands::viewsteps {

// Settles a running region-zoom animation without its hint and empties the region-zoom
// history (logged with `why` when it held entries).
void ClearRegionZoom(AppContext& ctx, const char* why);
// Invalidates the whole client area.
void Repaint(AppContext& ctx);
// Starts timer 130 when the shown bitmap is now drawn enlarged beyond its decode.
void ZoomUpgradeCheck(AppContext& ctx);
// With AutoFitWindow on: forgets the fitted keys and starts timer 134 when fitting may run.
void RearmAutoFit(AppContext& ctx, const char* why);
// Shows the language text of `key`; transient toasts go with the shown picture.
void Toast(AppContext& ctx, const char* key, unsigned durationMs, bool transient);

// The shown picture's source size, narrowed to the visible part of a comic page.
struct MeasuredSize {
  float width = 0, height = 0;
};
MeasuredSize VisibleSourceSize(AppContext& ctx);

}  // namespace commands::viewsteps

namespace appwindow {
// "HDR"/"SDR" status of the canvas, with a note when the display cannot show HDR.
std::wstring HdrStatusText(AppContext& ctx);
}  // namespace appwindow
