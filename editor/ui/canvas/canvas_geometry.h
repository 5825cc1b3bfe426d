#pragma once
// Small geometry the canvas's painting and pointer handling share: annotation bounds, the
// 45-degree snap, the drag threshold and the resize cursor of a turned handle.
#include "editor/document/editor_document.h"
#include "platform/window/window.h"

namespace annot {
// The box an annotation covers, in image pixels (empty without points).
RECT Bounds(const SAnnotation& a);
}  // namespace annot

// end moved to the nearest of the eight 45-degree directions from start, at the same length.
POINT SnapTo45(POINT start, POINT end);
// Whether b lies the system drag distance (at least 2 pixels) from a in x or in y.
bool PassedDragThreshold(POINT a, POINT b);
// The two-way resize cursor nearest to a handle's direction turned by rotation degrees.
LPCWSTR ResizeCursorForAngle(float baseDeg, float rotationDeg);
