#pragma once
// Where the colour picker's panel goes: beside the anchor, flipped at the target's edges.

namespace colorpicker {

struct PanelBox {
  float left = 0, top = 0, width = 0, height = 0;
};
// The panel for `lines` text lines (with the history row when there are recent colours) 28 DIP
// right of and below the anchor, on the left or above where it would pass the target's right or
// bottom edge, then kept inside the target; every length times scale (dpi / 96).
PanelBox PlacePanel(float anchorX, float anchorY, float targetW, float targetH, int lines, bool history, float scale);

}  // namespace colorpicker
