#pragma once
// Pixel work of the canvas's paint on 32-bit B, G, R, A surfaces (the back buffer and the
// scaled copy): fills, frames, the checkerboard, the raster drawn nearest-neighbour or
// area-averaged, and the copy drawn back. Every rectangle is clipped to its surface.
#include <cstdint>

#include "editor/document/bgra_image.h"
#include "platform/win/types.h"
#include "platform/window/gdi.h"

namespace canvasui {

struct Surface {
  std::uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

void Fill(Surface& s, const RECT& r, COLORREF color);
// Colour at alpha 0..255 over what is there.
void FillBlend(Surface& s, const RECT& r, COLORREF color, std::uint8_t alpha);
// The one-pixel outline just inside r.
void Frame(Surface& s, const RECT& r, COLORREF color);
// The same in dashes of 4 on, 4 off.
void DashedFrame(Surface& s, const RECT& r, COLORREF color);
// 16-pixel cells a and b aligned to the surface's origin.
void Checkerboard(Surface& s, const RECT& r, COLORREF a, COLORREF b);
// The raster's src pixels drawn nearest-neighbour onto dst (within clip) at zoom, or
// area-averaged when the zoom is below 1; alpha images over what is there, premultiplied.
void DrawDirect(Surface& s, const SBgraImage& image, POINT origin, float zoom, const RECT& src, const RECT& dst,
                const RECT& clip);
// The raster's rectangle src area-averaged onto the whole of out; premultiplied and opaque
// alpha for an image with alpha, alpha 255 otherwise. False for a rectangle outside the raster.
bool AreaScale(const SBgraImage& image, const RECT& src, Surface& out);
// part of s taken 1 : 1 from copy at from; premultiplied over what is there when alpha is set.
void Blit(Surface& s, const RECT& part, const Surface& copy, POINT from, bool alpha);

}  // namespace canvasui
