#pragma once
// The canvas pointer's helpers shared by the press, move, release, double-click and wheel
// handlers.
#include "platform/gfx/gfx_types.h"
#include "platform/window/window.h"

namespace app {
struct AppContext;
}  // namespace app

namespace window {
bool ImageOverflowsView(app::AppContext* ctx);
bool ArmLoupe(app::AppContext& ctx, HWND hwnd, int x, int y);
void LoupeOff(app::AppContext& ctx, HWND hwnd);
void ToggleBars(app::AppContext* ctx, HWND hwnd);
void ClickNavigate(app::AppContext& ctx, HWND hwnd, int x);
bool ControlBarPress(app::AppContext& ctx, HWND hwnd, int x, int y, bool doubleClick);
void ExecControlBarButton(app::AppContext& ctx, HWND hwnd, int element);
bool ExifPanelButtonClick(app::AppContext& ctx, int x, int y);
void PaletteSizeEditClose(app::AppContext& ctx, int x, int y);
// Whether click navigation may act on a press now.
bool ClickNavPossible(app::AppContext& ctx);
// Whether the shown view is a single picture (no grid, strip, two- or four-page view).
bool SingleImageShown(app::AppContext& ctx);
// Starts the system's window move from the press.
void StartWindowDrag(app::AppContext& ctx, HWND hwnd, int x, int y);
// Whole 120-unit notches of a wheel delta, keeping the rest for the next message of the same
// direction (a turn in the other direction forgets it).
int WheelNotches(int& rest, int delta);

// The overlays as the pointer handlers reach them (overlays.cpp).
// A non-empty rectangle holds the point, edges included.
bool InRect(const plat::gfx::RectF& r, int x, int y);
// The recent-files panel of the empty viewer is shown.
bool RecentPanelShown(app::AppContext& ctx);
bool RecentPanelContains(app::AppContext& ctx, int x, int y);
// A press (or double click) on the shown panel: close box, a row's remove button, a row;
// true when the panel took it.
bool RecentPanelPress(app::AppContext& ctx, HWND hwnd, int x, int y, bool doubleClick);
// The panel's hovered row, close box and remove button follow the point; true when changed.
bool RecentPanelHover(app::AppContext& ctx, int x, int y);
bool RegionTipContains(app::AppContext& ctx, int x, int y);
// A press on the shown region tip: its close box (grown by 4 px) dismisses it for good; true
// when the tip took the press.
bool RegionTipPress(app::AppContext& ctx, HWND hwnd, int x, int y);
bool RegionTipHover(app::AppContext& ctx, int x, int y);
bool ComicCropShown(app::AppContext& ctx);
// The shown minimap's box holds the point.
bool MinimapHit(app::AppContext& ctx, int x, int y);
// An Alt press on a single picture: refused with a notice on a load-error page or while a
// recognition runs, else the text layer's Alt-drag rectangle starts. True: taken.
bool AltDragStart(app::AppContext& ctx, HWND hwnd, int x, int y);
// The release of a text-layer gesture; true when one was running.
bool TextLayerRelease(app::AppContext& ctx, HWND hwnd, int x, int y);
void TextGestureClear(app::AppContext& ctx);
// Ends the grid's thumb drag and the continuous strip's thumb and hand drags; true when one ran.
bool EndStripDrags(app::AppContext& ctx, HWND hwnd);
}  // namespace window
