/*
 * Shrinks a picture by a whole factor, turning each block of k x k pixels into one output pixel.
 * Allocate comes first and zeroes four 64-bit sums a block. The adding calls all end in Add, which
 * clips a run of pixels and shares it out among the blocks it crosses. Finish divides the sums and
 * must wait until the adding threads are done, as it reads them without atomics.
 */
#include "core/decode/block_sums.h"

#include <algorithm>
#include <atomic>

namespace vrellcore {

namespace {

inline uint32_t To8(uint8_t v) { return v; }
// A float sample as the 8-bit output of a decoder rounds it.
inline uint32_t To8(float v) {
  // The negated test sends NaN to 0 as well, which would otherwise reach the integer cast.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

}  // namespace

BlockSums::BlockSums(uint32_t width, uint32_t height, uint32_t channels, uint32_t factor)
    : width_(width),
      height_(height),
      channels_(channels),
      k_(std::max<uint32_t>(factor, 1)),
      outW_((width + k_ - 1) / k_),
      outH_((height + k_ - 1) / k_) {}

uint64_t BlockSums::SumBytes(uint32_t width, uint32_t height, uint32_t factor) {
  const uint64_t k = std::max<uint32_t>(factor, 1);
  return ((width + k - 1) / k) * ((height + k - 1) / k) * 4 * sizeof(uint64_t);
}

bool BlockSums::Allocate() {
  try {
    sums_.assign(static_cast<size_t>(outW_) * outH_ * 4, 0);
  } catch (...) {
    return false;
  }
  return true;
}

void BlockSums::Add8(size_t x, size_t y, size_t count, const uint8_t* samples) { Add(x, y, count, samples); }

void BlockSums::AddFloat(size_t x, size_t y, size_t count, const float* samples) { Add(x, y, count, samples); }

void BlockSums::OnFloatPixels(void* opaque, size_t x, size_t y, size_t count, const void* pixels) {
  static_cast<BlockSums*>(opaque)->AddFloat(x, y, count, static_cast<const float*>(pixels));
}

template <typename Sample>
void BlockSums::Add(size_t x, size_t y, size_t count, const Sample* p) {
  if (y >= height_ || x >= width_ || sums_.empty()) return;
  const size_t end = std::min<size_t>(x + count, width_);
  uint64_t* row = sums_.data() + (y / k_) * outW_ * 4;
  // A piece sums its part of each block locally and adds it once: other threads may add to
  // the blocks its ends share with the pieces beside it.
  while (x < end) {
    // With k_ 4, a run of pixels 6 to 14 is cut into 6-7, 8-11 and 12-14.
    const size_t blockEnd = std::min<size_t>((x / k_ + 1) * k_, end);
    uint64_t r = 0, g = 0, b = 0, a = 0;
    if (channels_ == 4) {
      for (; x < blockEnd; ++x, p += 4) {
        const uint32_t alpha = To8(p[3]);
        r += To8(p[0]) * alpha;
        g += To8(p[1]) * alpha;
        b += To8(p[2]) * alpha;
        a += alpha;
      }
    } else {
      const size_t n = blockEnd - x;
      for (; x < blockEnd; ++x, p += 3) {
        r += To8(p[0]);
        g += To8(p[1]);
        b += To8(p[2]);
      }
      // RGB pixels count as alpha 255, so Finish can divide both layouts the same way.
      r *= 255, g *= 255, b *= 255;
      a = 255 * n;
    }
    // x already stands past the part just summed, so x - 1 is the pixel that lies in its block.
    uint64_t* s = row + ((x - 1) / k_) * 4;
    std::atomic_ref<uint64_t>(s[0]).fetch_add(r, std::memory_order_relaxed);
    std::atomic_ref<uint64_t>(s[1]).fetch_add(g, std::memory_order_relaxed);
    std::atomic_ref<uint64_t>(s[2]).fetch_add(b, std::memory_order_relaxed);
    std::atomic_ref<uint64_t>(s[3]).fetch_add(a, std::memory_order_relaxed);
  }
}

bool BlockSums::Finish(uint8_t* bgra) const {
  bool alpha = false;
  for (uint32_t oy = 0; oy < outH_; ++oy) {
    // Blocks at the bottom and right edges may cover fewer pixels: a height of 10 with k_ 4 gives
    // 4, 4 and 2 rows.
    const uint64_t rows = std::min<uint64_t>(k_, height_ - static_cast<uint64_t>(oy) * k_);
    for (uint32_t ox = 0; ox < outW_; ++ox, bgra += 4) {
      const uint64_t* s = &sums_[(static_cast<size_t>(oy) * outW_ + ox) * 4];
      const uint64_t cols = std::min<uint64_t>(k_, width_ - static_cast<uint64_t>(ox) * k_);
      const uint64_t n = cols * rows;
      const uint64_t a = (s[3] + n / 2) / n;
      alpha = alpha || a != 255;
      for (int c = 0; c < 3; ++c) {
        // Dividing by the alpha sum keeps clear pixels from darkening the colour: red 200 at alpha
        // 255 beside a clear pixel gives 51000 / 255 = 200, while the alpha averages to 128.
        const uint64_t v = s[3] ? (s[c] + s[3] / 2) / s[3] : 0;
        bgra[2 - c] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
      }
      bgra[3] = static_cast<uint8_t>(std::min<uint64_t>(a, 255));
    }
  }
  return alpha;
}

}  // namespace vrellcore
