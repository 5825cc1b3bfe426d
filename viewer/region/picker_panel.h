#pragma once
// Where the colour picker's panel goes: beside the anchor, flipped at the target's edges; the
// panel's pixels kept between frames.
#include <cstdint>

namespace region::colorpicker {

struct PanelBox {
  float left = 0, top = 0, width = 0, height = 0;
};
// The panel for `lines` text lines (with the history row when there are recent colours) 28 DIP
// right of and below the anchor, on the left or above where it would pass the target's right or
// bottom edge, then kept inside the target; every length times scale (dpi / 96).
PanelBox PlacePanel(float anchorX, float anchorY, float targetW, float targetH, int lines, bool history, float scale);

// The kept pixels of the rings, of the panel's parts that stay while the pointer moves and of
// the whole panel are let go (the picker left).
void ReleasePanelPixels();
// Whether those pixels are kept (they are unless told otherwise); without them every frame draws
// the rings and the panel straight onto the canvas.
void KeepPanelPixels(bool on);
// How often each was drawn anew since the process started.
struct PanelBakes {
  std::uint64_t rings = 0, chrome = 0, panel = 0;
};
PanelBakes PanelBakeCounts();

}  // namespace region::colorpicker
