#include "platform/gfx/veil_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/span_blend.h"
#include "platform/sys/band_pool.h"

namespace plat::gfx {

void DrawVeiledRows(QImage& target, const RowDraw* draws, size_t drawCount, const VeilBlock* blocks,
                    size_t blockCount) {
  // The buffer the target's painter draws into, as it is: a detach here would part the two.
  uchar* const base = const_cast<uchar*>(target.constBits());
  const qsizetype stride = target.bytesPerLine();
  constexpr int kBandRows = 64;
  const int height = target.height();
  const int bands = (height + kBandRows - 1) / kBandRows;
  plat::RunBands(static_cast<size_t>(bands), [&](size_t b) {
    const int top = static_cast<int>(b) * kBandRows, bottom = std::min(height, top + kBandRows) - 1;
    for (int y = top; y <= bottom; ++y) {
      auto* const row = reinterpret_cast<uint32_t*>(base + y * stride);
      for (size_t i = 0; i < drawCount; ++i) {
        const RowDraw& d = draws[i];
        if (y < d.rect.top() || y > d.rect.bottom()) continue;
        uint32_t* const out = row + d.rect.left();
        const int n = d.rect.width();
        if (!d.from) {
          std::fill(out, out + n, d.fill);
          continue;
        }
        const auto* in = reinterpret_cast<const uint32_t*>(d.from + static_cast<qsizetype>(y - d.oy) * d.fromStride) +
                         (d.rect.left() - d.ox);
        if (d.opaque) std::memcpy(out, in, static_cast<size_t>(n) * 4);
        else BlendPremultipliedRow(out, in, n);
      }
      for (size_t i = 0; i < blockCount; ++i) {
        const VeilBlock& k = blocks[i];
        if (y >= k.rect.top() && y <= k.rect.bottom()) BlendSolidRow(row + k.rect.left(), k.rect.width(), k.src);
      }
    }
  });
}

}  // namespace plat::gfx
