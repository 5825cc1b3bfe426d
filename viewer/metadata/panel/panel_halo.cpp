// The 36 shifted copies multiply their transparencies, so the sum of the logarithms over the
// offset square is separable: a row pass over the six horizontal offsets, then a column pass
// over the six vertical ones.
#include "viewer/metadata/panel/panel_halo.h"

#include <algorithm>
#include <cmath>

namespace exifpanel {

void HaloFromMask(const std::uint8_t* mask, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, float alpha,
                  std::vector<std::uint8_t>& out) {
  out.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (!mask || width == 0 || height == 0) return;
  float logOf[256];
  for (int c = 0; c < 256; ++c) logOf[c] = std::log1p(-alpha * static_cast<float>(c) / 255.0f);
  constexpr int kOffsets[6] = {-3, -2, -1, 1, 2, 3};
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Row pass: the copy shifted by dx covers pixel x with the mask at x - dx.
  // Each row's reach (one past its last covered pixel plus the widest shift) bounds the work:
  // the rows' texts seldom span the panel.
  std::vector<float> rowSum(static_cast<std::size_t>(w) * h, 0.0f);
  std::vector<int> reach(static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = mask + static_cast<std::size_t>(y) * pitch;
    float* sum = rowSum.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t a = row[static_cast<std::size_t>(x) * 4 + 3];
      if (a == 0) continue;
      reach[static_cast<std::size_t>(y)] = std::min(w, x + 4);
      for (const int dx : kOffsets) {
        const int tx = x + dx;
        if (tx >= 0 && tx < w) sum[tx] += logOf[a];
      }
    }
  }
  // Column pass, then the alpha of black.
  std::vector<float> total(static_cast<std::size_t>(w), 0.0f);
  for (int y = 0; y < h; ++y) {
    int span = 0;
    for (const int dy : kOffsets) {
      const int sy = y - dy;
      if (sy >= 0 && sy < h) span = std::max(span, reach[static_cast<std::size_t>(sy)]);
    }
    if (span == 0) continue;
    std::fill(total.begin(), total.begin() + span, 0.0f);
    for (const int dy : kOffsets) {
      const int sy = y - dy;
      if (sy < 0 || sy >= h) continue;
      const float* src = rowSum.data() + static_cast<std::size_t>(sy) * w;
      const int n = reach[static_cast<std::size_t>(sy)];
      for (int x = 0; x < n; ++x) total[x] += src[x];
    }
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < span; ++x) {
      if (total[x] == 0.0f) continue;
      const float coverage = 1.0f - std::exp(total[x]);
      dst[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(coverage, 0.0f, 1.0f) * 255.0f));
    }
  }
}

}  // namespace exifpanel
