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
  // The alpha byte, round(255 * (1 - exp(sum))), is a step function of the sum: rise[k] is the
  // sum at or under which it reaches k. Bins of 1/512 are narrower than any step (at least
  // 1/255 apart), so a bin's byte plus one comparison gives the byte without an exp per pixel.
  float rise[257];
  rise[0] = 1.0f;
  for (int k = 1; k < 256; ++k) rise[k] = std::log(1.0f - (static_cast<float>(k) - 0.5f) / 255.0f);
  rise[256] = -1e30f;
  constexpr float kBinsPerUnit = 512.0f;
  const int bins = static_cast<int>(-36.0f * logOf[255] * kBinsPerUnit) + 2;
  std::vector<std::uint8_t> binByte(static_cast<std::size_t>(bins), 0);
  for (int i = 0; i < bins; ++i) {
    const float top = -static_cast<float>(i) / kBinsPerUnit;
    int b = 0;
    while (b < 255 && top <= rise[b + 1]) ++b;
    binByte[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  // Row pass: the copy shifted by dx covers pixel x with the mask at x - dx. Each row's reach
  // (one past its last covered pixel plus the widest shift) bounds the work: the rows' texts
  // seldom span the panel. A row's sums are needed by the seven output rows around it only, so
  // they live in a ring of seven rows, each filled once, ahead of the column pass.
  constexpr int kRing = 7;
  std::vector<float> ring(static_cast<std::size_t>(w) * kRing, 0.0f);
  std::vector<int> reach(static_cast<std::size_t>(h), 0);
  const auto rowPass = [&](int y) {
    float* sum = ring.data() + static_cast<std::size_t>(y % kRing) * w;
    std::fill(sum, sum + w, 0.0f);
    const std::uint8_t* row = mask + static_cast<std::size_t>(y) * pitch;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t a = row[static_cast<std::size_t>(x) * 4 + 3];
      if (a == 0) continue;
      reach[static_cast<std::size_t>(y)] = std::min(w, x + 4);
      for (const int dx : kOffsets) {
        const int tx = x + dx;
        if (tx >= 0 && tx < w) sum[tx] += logOf[a];
      }
    }
  };
  for (int y = 0; y < std::min(h, 3); ++y) rowPass(y);
  // Column pass, then the alpha of black.
  std::vector<float> total(static_cast<std::size_t>(w), 0.0f);
  for (int y = 0; y < h; ++y) {
    if (y + 3 < h) rowPass(y + 3);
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
      const float* src = ring.data() + static_cast<std::size_t>(sy % kRing) * w;
      const int n = reach[static_cast<std::size_t>(sy)];
      for (int x = 0; x < n; ++x) total[x] += src[x];
    }
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < span; ++x) {
      if (total[x] == 0.0f) continue;
      const float t = total[x];
      int b = binByte[static_cast<std::size_t>(std::min(static_cast<int>(-t * kBinsPerUnit), bins - 1))];
      if (t <= rise[b + 1]) ++b;
      dst[static_cast<std::size_t>(x) * 4 + 3] = static_cast<std::uint8_t>(b);
    }
  }
}

}  // namespace exifpanel
