/*
 * Shrinks animation frames by mapping a frame's rectangle onto the reduced canvas and averaging
 * its pixels into fewer cells. A RectScaler needs a successful Start, then the source rows from
 * top to bottom through AddRow, which completes output rows as it goes.
 */
#include "core/decode/anim_reduce.h"

#include <algorithm>

namespace vrellcore {

ReducedRect ReduceFrameRect(uint64_t x, uint64_t y, uint64_t w, uint64_t h, uint32_t k) {
  ReducedRect r;
  if (k == 0 || w == 0 || h == 0) return r;
  // Left and top round down, right and bottom round up, so partly covered cells count: x = 5, w =
  // 6, k = 4 gives cells 1 to 2, a width of 2.
  const uint64_t x0 = x / k, y0 = y / k, x1 = (x + w + k - 1) / k, y1 = (y + h + k - 1) / k;
  if (x0 > UINT32_MAX || y0 > UINT32_MAX) return r;
  r.x = static_cast<uint32_t>(x0);
  r.y = static_cast<uint32_t>(y0);
  r.w = static_cast<uint32_t>(std::min<uint64_t>(x1 - x0, w));
  r.h = static_cast<uint32_t>(std::min<uint64_t>(y1 - y0, h));
  return r;
}

bool RectScaler::Start(uint32_t w, uint32_t h, uint32_t dw, uint32_t dh) {
  w_ = w, h_ = h, dw_ = std::min(dw, w), dh_ = std::min(dh, h);
  row_ = outRow_ = 0;
  if (w_ == 0 || h_ == 0 || dw_ == 0 || dh_ == 0) return false;
  try {
    column_.resize(w_);
    sums_.assign(static_cast<size_t>(dw_) * 4, 0);
    counts_.assign(dw_, 0);
    out_.assign(static_cast<size_t>(dw_) * dh_, 0);
  } catch (...) {
    return false;
  }
  // Five columns reduced to two map to 0, 0, 0, 1, 1.
  for (uint32_t sx = 0; sx < w_; ++sx) column_[sx] = static_cast<uint32_t>(uint64_t(sx) * dw_ / w_);
  return true;
}

void RectScaler::AddRow(const uint32_t* row) {
  if (row_ >= h_ || out_.empty()) return;
  const uint32_t target = static_cast<uint32_t>(uint64_t(row_) * dh_ / h_);
  // The target grows by at most one per row because dh_ never exceeds h_, so no output row is
  // skipped.
  if (target != outRow_) FlushRow();
  outRow_ = target;
  for (uint32_t sx = 0; sx < w_; ++sx) {
    const uint32_t p = row[sx];
    uint64_t* s = &sums_[static_cast<size_t>(column_[sx]) * 4];
    s[0] += p & 0xFF;
    s[1] += (p >> 8) & 0xFF;
    s[2] += (p >> 16) & 0xFF;
    s[3] += p >> 24;
    ++counts_[column_[sx]];
  }
  // No later row would trigger the flush of the last output row.
  if (++row_ == h_) FlushRow();
}

void RectScaler::FlushRow() {
  if (outRow_ >= dh_) return;
  uint32_t* dst = out_.data() + static_cast<size_t>(outRow_) * dw_;
  for (uint32_t dx = 0; dx < dw_; ++dx) {
    uint64_t* s = &sums_[static_cast<size_t>(dx) * 4];
    const uint64_t n = counts_[dx];
    uint32_t p = 0;
    // Adding n / 2 rounds to nearest: 10 and 13 average to 12.
    if (n)
      for (int c = 0; c < 4; ++c) p |= static_cast<uint32_t>((s[c] + n / 2) / n) << (8 * c);
    dst[dx] = p;
    s[0] = s[1] = s[2] = s[3] = 0;
    counts_[dx] = 0;
  }
}

}  // namespace vrellcore
