#pragma once
// Whole-image routines of the editor's rasters: premultiplication, the DIB section of an
// image, the quarter-turn transforms and the two resamplers.
#include <cstdint>

#include "editor/document/bgra_image.h"
#include "platform/window/gdi.h"

namespace BgraImage {

// Each colour byte c of a pixel with alpha a ≠ 255 becomes (c · a + 127) / 255.
void Premultiply(SBgraImage& image);
// Alpha 0 → white and transparent; 255 stays; else min(255, (c · 255 + a / 2) / a).
void Unpremultiply(SBgraImage& image);
// Every alpha byte 255.
void SetOpaque(SBgraImage& image);
// A plain copy (stride 4 · width); false on an invalid source or out of memory.
bool Copy(const SBgraImage& src, SBgraImage& out);
// A new image of the size, zero-filled, stride 4 · width; false out of memory.
bool Allocate(SBgraImage& out, int width, int height, bool hasAlpha);

// A new top-down 32-bit DIB section holding the image, premultiplied when it has alpha, else
// with every alpha byte 255; null for an invalid image or when none can be made. The caller
// deletes it.
HBITMAP ToDibSection(const SBgraImage& image);
// A new top-down 32-bit DIB section of the size, its bits through *bits; null (and *bits null)
// when none can be made or it came without bits. The caller deletes it.
HBITMAP NewDib(int width, int height, void** bits);

// The four transforms that swap width and height, by EXIF orientation: 5 transpose, 6 a
// quarter turn clockwise, 7 transverse, 8 a quarter turn anticlockwise.
bool Rotate(const SBgraImage& src, unsigned orientation, SBgraImage* out);
inline bool Rotate(const SBgraImage& src, unsigned orientation, SBgraImage& out) { return Rotate(src, orientation, &out); }

// The imaging component's high-quality cubic scaler, and the area-average fallback.
bool ResizeWic(const SBgraImage& src, int width, int height, SBgraImage& out);
bool ResizeHalftone(const SBgraImage& src, int width, int height, SBgraImage& out);

// Test hooks: the band threads Rotate starts next may fail to start from the given one on
// (-1: never), and the threads the last Rotate ran on.
void FailRotateThreadsFrom(int index);
int LastRotateThreads();

}  // namespace BgraImage
