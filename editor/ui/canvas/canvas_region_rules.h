#pragma once
// The rules of the region tools, free of any window: the Mosaic cell and Blur radius of a
// rectangle at a strength, the crop's start rectangle and one crop drag.
#include "platform/win/types.h"

namespace canvasui {

// Strength below 0 counts as 0 (low), above 2 as 2 (high).
int MosaicCell(const RECT& r, int strength);
int BlurRadius(const RECT& r, int strength);
// 8 % in from every side, or the whole image when that leaves less than 8 pixels.
RECT StartCrop(int width, int height);
// The crop rectangle r0 with handle (0..7 sides and corners, 8 the inside) moved by (dx, dy),
// kept inside the image and at least 8 pixels wide and high.
RECT DraggedCrop(const RECT& r0, int handle, int dx, int dy, int width, int height);

}  // namespace canvasui
