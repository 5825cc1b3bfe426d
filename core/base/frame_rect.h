#pragma once
// Composing animation frames: draw a frame's rectangle into, or clear a rectangle of,
// a full-size BGRA canvas (one uint32 per pixel, rows packed), clipped to the canvas.
#include <cstdint>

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

}  // namespace vrellcore
