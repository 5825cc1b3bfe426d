#pragma once
// Source-over of premultiplied BGRA rows restricted to the columns where the source can be
// non-transparent, with the raster engine's own sums: the bytes its blit of the whole source
// at a whole-pixel offset writes.
#include <cstdint>

namespace plat::gfx {

// The columns [left, right) of one bitmap row outside which every pixel is fully transparent
// (left >= right: the whole row is).
struct RowSpan {
  uint32_t left = 0, right = 0;
};

// Blends `count` pixels of `src` over `dst`: d = s + d * (255 - alpha(s)) / 255, rounded as the
// raster engine rounds; a transparent source pixel leaves its destination as it is.
void BlendPremultipliedRow(uint32_t* dst, const uint32_t* src, int count);

// The span of each of `height` rows of premultiplied BGRA pixels `pitch` bytes apart: from
// the first to one past the last pixel that is not fully transparent.
void FindRowSpans(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height, RowSpan* out);

}  // namespace plat::gfx
