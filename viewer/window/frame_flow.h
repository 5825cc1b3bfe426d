#pragma once
// The main window's frame: the draw callback that GfxDevice::RenderFrame calls, the paint
// outside WM_PAINT, the flush of GPU caches after a device re-creation, the view insets
// and the per-frame upkeep of the shown picture's bitmaps.
#include <cstdint>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "viewer/views/window_entries.h"

namespace app {
struct AppContext;
}  // namespace app

namespace window {

void DrawFrame(app::AppContext* ctx, plat::gfx::DeviceContext* dc);
// The shape GfxDevice::RenderFrame calls.
void DrawFrameCallback(void* user, plat::gfx::DeviceContext* dc);
void Render(app::AppContext& ctx);
void FlushGpuCaches(app::AppContext& ctx);

void EnsureShownBitmaps(app::AppContext& ctx);
// After lost tiles: the zoom-upgrade scheduler is asked to look again.
void RepokeZoomUpgrade(app::AppContext& ctx, uint32_t generation);

// Override when not negative, else the setting HdrDisplayOutput (2 = on).
int EffectiveHdrOutputMode(const app::AppContext& ctx);
// linearFrame rule: HDR output on an HDR display, a picture with an HDR plane, the plain single view.
bool WantsLinearFrame(const app::AppContext& ctx);
// The source size of the visible part: ShownSourceSize times the comic crop's fractions.
plat::gfx::SizeF ShownVisibleSourceSize(app::AppContext& ctx);

}  // namespace window
