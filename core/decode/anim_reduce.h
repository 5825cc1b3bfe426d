#pragma once
// Animations composed at the size they are shown: a streamed canvas larger than the box is
// kept reduced by a whole factor k (as a still of that size is), every frame rectangle is
// placed on the blocks it touches and scaled to them while its rows arrive, so neither the
// full-size canvas nor a full-size frame is ever held.
#include <cstdint>
#include <vector>

namespace vrellcore {

// The side of a canvas reduced by k.
inline uint32_t ReducedSide(uint64_t side, uint32_t k) { return static_cast<uint32_t>((side + k - 1) / k); }

// A frame rectangle on the reduced canvas: from the block its first pixel lies in to the one
// its last pixel lies in (not clipped to the canvas: the blits clip).
struct ReducedRect {
  uint32_t x = 0, y = 0, w = 0, h = 0;
};
ReducedRect ReduceFrameRect(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint32_t k);

// Scales a w x h rectangle of premultiplied BGRA, given row by row, to dw x dh (each at most
// the source side) by averaging the source pixels that fall on each destination pixel.
class RectScaler {
 public:
  // False when the buffers cannot be allocated.
  bool Start(uint32_t w, uint32_t h, uint32_t dw, uint32_t dh);
  void AddRow(const uint32_t* row);
  // The scaled rectangle (dw x dh, rows packed) once every source row was added.
  const uint32_t* Pixels() const { return out_.data(); }

 private:
  void FlushRow();

  uint32_t w_ = 0, h_ = 0, dw_ = 0, dh_ = 0;
  uint32_t row_ = 0, outRow_ = 0;
  std::vector<uint32_t> column_;  // the destination column of each source column
  std::vector<uint64_t> sums_;    // four channels per destination pixel of the row being built
  std::vector<uint32_t> counts_;
  std::vector<uint32_t> out_;
};

}  // namespace vrellcore
