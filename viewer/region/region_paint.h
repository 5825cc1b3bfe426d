#pragma once
// The region tool drawn over the rendered picture: the veil with the selection's frame, the size
// label while drawing, the eight handles, the action bar with its size row, number boxes, tip and
// range hint, and the one-time tip that teaches Ctrl + drag. Colours are sRGB (red, green, blue,
// alpha in 0..1) converted for the output by the device's brush; DIP lengths are scaled by
// dpi / 96, px lengths are not.
#include <cstdint>

#include "platform/gfx/device_context.h"
#include "platform/gfx/gfx_types.h"
#include "platform/gfx/text_layout.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_tools.h"

namespace app {
struct AppContext;
}  // namespace app

namespace region::search {

// What PaintVeil drew: 0 nothing to draw on top, 1 dragging, 2 adjusting, with the selection
// in client px.
struct VeilResult {
  std::int32_t kind = 0;
  float rect[4] = {};
};

VeilResult PaintVeil(app::AppContext& ctx, plat::gfx::DeviceContext* dc);
void PaintOverlay(app::AppContext& ctx, plat::gfx::DeviceContext* dc, const VeilResult& veil);
void PaintDragLabel(app::AppContext& ctx, plat::gfx::DeviceContext& dc, const float rect[4], int first, int second);
void PaintHandles(app::AppContext& ctx, plat::gfx::DeviceContext& dc, const float rect[4]);
void PaintBar(app::AppContext& ctx, plat::gfx::DeviceContext& dc);
void PaintSizeBoxes(app::AppContext& ctx, plat::gfx::DeviceContext& dc, const BarLayout& bar, const SizeRowLayout& size,
                    const plat::gfx::TextFormat& format, bool hover);
// A dark tip box centred on centreX, above anchorTop by gap when it fits, else at belowTop;
// 1 placed above, 2 below.
int PaintTipBox(app::AppContext& ctx, plat::gfx::DeviceContext& dc, const plat::gfx::TextLayout& layout, float centreX,
                float anchorTop, float gap, float belowTop, const plat::gfx::ColorF& border, plat::gfx::RectF* out);
// Where a label box of the size goes beside the rectangle in a target of the size.
void PlaceDragLabel(const float rect[4], float width, float height, float targetW, float targetH, float* x, float* y);
// Lays out and paints the Ctrl-drag tip above bottomLimit, centred in the width left of
// rightReserve; nothing unless visible and the window is wide enough.
void LayoutCtrlDragTip(app::AppContext& ctx, RegionTip& tip, plat::gfx::DeviceContext* dc, float bottomLimit, int dpi,
                       bool visible, int rightReserve);

}  // namespace region::search
