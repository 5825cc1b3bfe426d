#pragma once
// Drawing helpers the strip, the property bar and the overflow popup share.
#include "platform/window/gdi.h"

namespace edtoolbar {

// A plain rectangle in one colour.
void FillSolid(HDC dc, const RECT& r, COLORREF colour);
// A light/dark pair by the theme's dark flag.
inline COLORREF Pair(bool dark, COLORREF light, COLORREF darkValue) { return dark ? darkValue : light; }
// a·(255 − t)/255 + b·t/255 per channel, each term divided on its own; t clamped to 0..255.
COLORREF BlendColor(COLORREF a, COLORREF b, int t);
// An anti-aliased polyline of the width with round caps and joins.
void StrokeLine(HDC dc, const POINT* points, int count, float width, COLORREF colour);

}  // namespace edtoolbar
