#pragma once
// A picture larger than its box, reduced while its pixels arrive in pieces of rows, in any
// order and from several threads at once: each piece is summed into blocks of k x k pixels
// (colours weighted by their alpha), so the full-size picture is never held. The JPEG XL
// decoder feeds it libjxl's scanlines, the HEIF decoder the rows of each grid tile.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrellcore {

class BlockSums {
 public:
  // channels: 3 (RGB) or 4 (RGBA) samples a pixel; factor at least 1.
  BlockSums(uint32_t width, uint32_t height, uint32_t channels, uint32_t factor);
  uint32_t OutWidth() const { return outW_; }
  uint32_t OutHeight() const { return outH_; }
  // The bytes the sums of a picture hold.
  static uint64_t SumBytes(uint32_t width, uint32_t height, uint32_t factor);
  bool Allocate();

  // count pixels of row y from column x on (clipped to the picture).
  void Add8(size_t x, size_t y, size_t count, const uint8_t* samples);
  void AddFloat(size_t x, size_t y, size_t count, const float* samples);
  // libjxl's image-out callback over float samples (opaque: this object).
  static void OnFloatPixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels);

  // Writes the blocks as straight-alpha BGRA (rows 4 x OutWidth bytes); true when some block
  // is not opaque.
  bool Finish(uint8_t* bgra) const;

 private:
  template <typename Sample>
  void Add(size_t x, size_t y, size_t count, const Sample* samples);

  uint32_t width_, height_, channels_, k_, outW_, outH_;
  // Per block: the colours weighted by their alpha, and the alpha, summed.
  std::vector<uint64_t> sums_;
};

}  // namespace vrellcore
