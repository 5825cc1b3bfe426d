#pragma once
// The reduction a PNG decoded row by row goes through: rows are averaged in blocks of k x k
// pixels into a picture that still covers the box, so a large PNG never needs its
// full-size buffer. Colours are summed weighted by their alpha (premultiplied), which
// keeps transparent pixels from darkening their neighbours.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace vrellcore {

class RowReducer {
 public:
  RowReducer(uint32_t width, uint32_t factor)
      : width_(width),
        k_(factor),
        outW_((width + factor - 1) / factor),
        small_(factor <= kSmallFactor && static_cast<uint64_t>(width) * 4 * factor <= kSmallRowsBytes) {
    if (small_)
      rows32_.resize(static_cast<size_t>(width) * 4 * factor);
    else
      sums_.resize(static_cast<size_t>(outW_) * 4);
  }
  uint32_t OutWidth() const { return outW_; }

  // Adds one straight RGBA row.
  void Add(const uint8_t* rgba) {
    if (small_) {
      // Small blocks: the rows are kept until the block row is whole and summed then, in 32
      // bits (a block of at most 16 x 16 pixels of 255 x 255 each fits with room to spare).
      std::copy(rgba, rgba + static_cast<size_t>(width_) * 4, rows32_.begin() + static_cast<size_t>(rows_) * width_ * 4);
      ++rows_;
      return;
    }
    uint64_t* s = sums_.data();
    for (uint32_t x = 0; x < width_; s += 4) {
      const uint32_t end = std::min(width_, x + k_);
      uint64_t r = 0, g = 0, b = 0, a = 0;
      for (; x < end; ++x, rgba += 4) {
        const uint32_t alpha = rgba[3];
        r += rgba[0] * alpha;
        g += rgba[1] * alpha;
        b += rgba[2] * alpha;
        a += alpha;
      }
      s[0] += r;
      s[1] += g;
      s[2] += b;
      s[3] += a;
    }
    ++rows_;
  }
  bool Full() const { return rows_ == k_; }
  bool Empty() const { return rows_ == 0; }

  // Writes the block row as BGRA (premultiplied, or straight when asked) and starts the next.
  // Returns whether any alpha was below 255.
  bool Flush(uint8_t* bgra, bool straight) {
    bool alpha = false;
    for (uint32_t ox = 0; ox < outW_; ++ox, bgra += 4) {
      uint64_t block[4];
      uint64_t* s = small_ ? block : &sums_[static_cast<size_t>(ox) * 4];
      const uint64_t cols = std::min(k_, width_ - ox * k_);
      if (small_) {
        uint32_t r = 0, g = 0, b = 0, a = 0;
        for (uint32_t y = 0; y < rows_; ++y) {
          const uint8_t* p = rows32_.data() + (static_cast<size_t>(y) * width_ + static_cast<size_t>(ox) * k_) * 4;
          for (uint64_t i = 0; i < cols; ++i, p += 4) {
            const uint32_t w = p[3];
            r += p[0] * w;
            g += p[1] * w;
            b += p[2] * w;
            a += w;
          }
        }
        block[0] = r, block[1] = g, block[2] = b, block[3] = a;
      }
      const uint64_t n = cols * rows_;
      const uint64_t a = (s[3] + n / 2) / n;
      alpha = alpha || a != 255;
      for (int c = 0; c < 3; ++c) {
        uint64_t v = 0;
        if (straight)
          v = s[3] ? (s[c] + s[3] / 2) / s[3] : 0;
        else
          v = (s[c] + 255 * n / 2) / (255 * n);
        bgra[2 - c] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
      }
      bgra[3] = static_cast<uint8_t>(a);
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    rows_ = 0;
    return alpha;
  }

 private:
  // Blocks summed from kept rows: up to 16 rows, holding at most 8 MiB of them.
  static constexpr uint32_t kSmallFactor = 16;
  static constexpr uint64_t kSmallRowsBytes = 8u << 20;
  uint32_t width_, k_, outW_;
  bool small_;
  std::vector<uint8_t> rows32_;  // small blocks: the block row's rows
  std::vector<uint64_t> sums_;   // 64 bits: a block of a one-pixel box spans the whole picture
  uint32_t rows_ = 0;
};

// The block side for a picture that is placed on its source's size (the viewer's): the
// largest whole factor whose reduced picture still covers the box, 1 when the picture is not
// at least twice the box on both sides. A factor that does not divide a side leaves a
// partial block at that edge, averaged over the pixels it holds and drawn a little short of
// k source pixels; a smaller factor that divides both sides would keep that edge exact but
// can hold twice the pixels or more (6000 x 4000 for a 1024 x 1024 box: 3000 x 2000 by 2
// against 2000 x 1334 by 3).
inline uint32_t CoveringFactor(uint64_t w, uint64_t h, uint32_t boxW, uint32_t boxH) {
  if (boxW == 0 || boxH == 0) return 1;
  const uint64_t most = std::min(w / boxW, h / boxH);
  return most < 2 ? 1 : static_cast<uint32_t>(most);
}

// The block side for a box where the reduced sides set the final ones (the thumbnail build's):
// a whole factor whose reduced picture still covers it, the largest that divides both sides
// when there is one (the reduced picture then keeps the exact proportions, so the final
// reduction gives the sides a full decode would), else the largest; 1 when the picture is
// not at least twice the box on both sides.
inline uint32_t ReductionFactor(uint64_t w, uint64_t h, uint32_t boxW, uint32_t boxH) {
  const uint32_t most = CoveringFactor(w, h, boxW, boxH);
  for (uint32_t k = most; k >= 2; --k)
    if (w % k == 0 && h % k == 0) return k;
  return most;
}

}  // namespace vrellcore
