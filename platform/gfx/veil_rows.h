#pragma once
// A frame's clear and pictures laid with the veil over them row by row: each row of the
// target takes the draws in order and then the veil's blocks while it is in cache, so the
// frame is one pass over the target's memory. Only draws that are plain row operations with
// the raster engine's own sums go this way: a solid fill, and a picture placed one to one on
// whole pixels at full opacity (its rows copied where opaque, blended source-over otherwise,
// and a sparse picture's only within the span of each of its rows).
// What a later fill or opaque row of a picture hides is not drawn.
#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>

#include "platform/gfx/span_blend.h"

namespace plat::gfx {

// One draw onto the target as row operations.
struct RowDraw {
  QRect rect;                   // target pixels it writes
  const uchar* from = nullptr;  // the picture's pixels; none for a fill of `fill`
  qsizetype fromStride = 0;
  int ox = 0, oy = 0;  // where the picture's pixel (0, 0) lands on the target
  bool opaque = false;  // every pixel of the picture has alpha 255 (else each row is looked at)
  uint32_t fill = 0;    // premultiplied, written as it is
  // For a sparse picture, the span of each of its rows (row y - oy of the picture): every pixel
  // outside it is transparent, so the blend is left out there.
  const RowSpan* spans = nullptr;
};

// Source-over of the premultiplied colour `src` on the pixels of `rect`.
struct VeilBlock {
  QRect rect;
  uint32_t src = 0;
};

// Draws `draws` in order and then `blocks` in order onto `target` (Format_ARGB32_Premultiplied),
// row by row, in bands of rows on the band pool. Every rectangle lies within the target.
void DrawVeiledRows(QImage& target, const RowDraw* draws, size_t drawCount, const VeilBlock* blocks,
                    size_t blockCount);

}  // namespace plat::gfx
