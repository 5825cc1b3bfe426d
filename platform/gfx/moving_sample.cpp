#include "platform/gfx/moving_sample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/sys/band_pool.h"

namespace plat::gfx {

namespace {

constexpr int kBandRows = 64;

// Where output column (or row) k reads: source index i and i + 1, weight of i + 1 in 1/256.
struct Tap {
  int i;
  int w;
};

std::vector<Tap> Taps(int first, int count, double s, double t, int n) {
  std::vector<Tap> taps(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const double u = std::clamp((first + k + 0.5 - t) / s - 0.5, 0.0, static_cast<double>(n - 1));
    int i = static_cast<int>(u);
    int w = static_cast<int>((u - i) * 256);
    // The last index has no right neighbour: read it as the left one at full weight.
    if (i >= n - 1) i = std::max(0, n - 2), w = n > 1 ? 256 : 0;
    taps[static_cast<size_t>(k)] = {i, std::min(w, 256)};
  }
  return taps;
}

#ifdef __SSE2__
// One band of rows: per row, the vertical step over the columns it reads (four channels of
// 16 bits a pixel), then the horizontal step per output pixel from two neighbouring entries.
// Horizontal weights as 16-bit factors of a 16-bit product's high half: (256 - w) and w, x 256
// (256 x 256 itself does not fit: 65535 stands for it, a 65536th of a level less).
std::vector<__m128i> Weights(const std::vector<Tap>& cols) {
  std::vector<__m128i> weights(cols.size());
  for (size_t k = 0; k < cols.size(); ++k) {
    const short w0 = static_cast<short>(std::min(65535, (256 - cols[k].w) << 8));
    const short w1 = static_cast<short>(std::min(65535, cols[k].w << 8));
    weights[k] = _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0);
  }
  return weights;
}

// One band of rows: per row, the vertical step over the columns it reads (four channels of
// 16 bits a pixel), then the horizontal step per output pixel from two neighbouring entries.
void SampleRows(const QImage& q, QImage& surface, const QRect& area, const std::vector<Tap>& cols,
                const std::vector<__m128i>& weights, const std::vector<Tap>& rows, int y0, int y1) {
  const int iLo = cols.front().i, iHi = cols.back().i + 1;
  const int n = iHi - iLo + 1;
  std::vector<uint16_t> line(static_cast<size_t>(n + 2) * 4);
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
  for (int y = y0; y < y1; ++y) {
    const Tap r = rows[static_cast<size_t>(y - area.top())];
    const uint32_t* r0 = reinterpret_cast<const uint32_t*>(q.constScanLine(r.i)) + iLo;
    const uint32_t* r1 = reinterpret_cast<const uint32_t*>(q.constScanLine(std::min(r.i + 1, q.height() - 1))) + iLo;
    const __m128i v0 = _mm_set1_epi16(static_cast<short>(256 - r.w)), v1 = _mm_set1_epi16(static_cast<short>(r.w));
    uint16_t* out = line.data();
    int i = 0;
    for (; i + 2 <= n; i += 2) {
      const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + i)), zero);
      const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + i)), zero);
      // At most 255 x 256: the sum fits 16 bits.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4),
                       _mm_add_epi16(_mm_mullo_epi16(a, v0), _mm_mullo_epi16(b, v1)));
    }
    for (; i < n; ++i) {
      const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r0[i])), zero);
      const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(r1[i])), zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i * 4),
                       _mm_add_epi16(_mm_mullo_epi16(a, v0), _mm_mullo_epi16(b, v1)));
    }
    // The entry after the last, read at weight 0.
    std::memcpy(out + n * 4, out + (n - 1) * 4, 8);
    // The buffer the surface's painter draws into, as it is: a detach would part the two.
    uint32_t* o = reinterpret_cast<uint32_t*>(const_cast<uchar*>(surface.constScanLine(y))) + area.left();
    for (size_t k = 0; k < cols.size(); ++k) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + (cols[k].i - iLo) * 4));
      const __m128i m = _mm_mulhi_epu16(p, weights[k]);
      const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m, _mm_srli_si128(m, 8)), round), 8);
      o[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
    }
  }
}
#endif

}  // namespace

bool SampleOpaqueScaled(const QImage& q, QImage& surface, const QRect& area, double sx, double tx, double sy,
                        double ty) {
#ifdef __SSE2__
  if (q.format() != QImage::Format_ARGB32_Premultiplied || surface.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  if (q.width() < 2 || q.height() < 2 || !(sx > 0 && sy > 0)) return false;
  // Pixels whose centres lie inside the placed picture.
  const int x0 = static_cast<int>(std::ceil(tx - 0.5)), x1 = static_cast<int>(std::ceil(tx + sx * q.width() - 0.5));
  const int y0 = static_cast<int>(std::ceil(ty - 0.5)), y1 = static_cast<int>(std::ceil(ty + sy * q.height() - 0.5));
  const QRect r = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) & area & surface.rect();
  if (r.isEmpty()) return true;
  const std::vector<Tap> cols = Taps(r.left(), r.width(), sx, tx, q.width());
  const std::vector<Tap> rows = Taps(r.top(), r.height(), sy, ty, q.height());
  const std::vector<__m128i> weights = Weights(cols);
  const size_t bands = static_cast<size_t>((r.height() + kBandRows - 1) / kBandRows);
  RunBands(bands, [&](size_t b) {
    const int a = r.top() + static_cast<int>(b) * kBandRows;
    SampleRows(q, surface, r, cols, weights, rows, a, std::min(r.top() + r.height(), a + kBandRows));
  });
  return true;
#else
  (void)q, (void)surface, (void)area, (void)sx, (void)tx, (void)sy, (void)ty;
  return false;
#endif
}

}  // namespace plat::gfx
