#pragma once
// Composing animation frames: draw a frame's rectangle into, or clear a rectangle of,
// a full-size BGRA canvas (one uint32 per pixel, rows packed), clipped to the canvas.
#include <cstdint>
#include <vector>

namespace vrellcore {

enum BlitMode : int {
  kBlitCopy = 0,         // copy the source pixels
  kBlitOver = 1,         // premultiplied source over the canvas
  kBlitCopyOpaque = 2,   // copy only the pixels whose source alpha is not 0
};

void BlitFrameRect(uint32_t* canvas, unsigned canvasW, unsigned canvasH, const uint32_t* src, unsigned x, unsigned y,
                   unsigned w, unsigned h, BlitMode mode);
void ClearFrameRect(uint32_t* canvas, unsigned canvasW, unsigned canvasH, unsigned x, unsigned y, unsigned w,
                    unsigned h);

// The rectangle's pixels (clipped to the canvas, rows packed) before a frame is drawn
// over them, for a frame whose disposal restores the previous picture; false when the
// copy cannot be allocated. RestoreFrameRect puts such a copy back at the same place.
bool SaveFrameRect(const uint32_t* canvas, unsigned canvasW, unsigned canvasH, unsigned x, unsigned y, unsigned w,
                   unsigned h, std::vector<uint32_t>& saved);
void RestoreFrameRect(uint32_t* canvas, unsigned canvasW, unsigned canvasH, unsigned x, unsigned y, unsigned w,
                      unsigned h, const std::vector<uint32_t>& saved);

}  // namespace vrellcore
