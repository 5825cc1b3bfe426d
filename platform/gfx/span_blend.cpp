/*
 * Blends, fills and scans rows of 32-bit pixels with alpha in the top byte. Blending, filling and
 * the opacity test ask HasAvx2 at run time and take eight pixels a step where they can; narrower
 * steps and scalar loops finish the row, or do all of it without AVX2. An opaque solid colour
 * becomes a plain fill. FindRowSpans makes no run-time choice.
 */
#include "platform/gfx/span_blend.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::gfx {

namespace {

inline void BlendTail(uint32_t* dst, const uint32_t* src, int i, int count) {
  for (; i < count; ++i) dst[i] = OverPixel(src[i], dst[i]);
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels a step, in the same 16-bit sums as the scalar form.
__attribute__((target("avx2"))) void BlendRowAvx2(uint32_t* dst, const uint32_t* src, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (_mm256_testz_si256(s, s)) continue;  // eight transparent pixels
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Over8(s, d));
  }
  if (i + 4 <= count) {  // four more: a narrow span (a scroll bar's row) is mostly this step
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (!_mm_testz_si128(s, s)) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      const __m128i a = _mm_srli_epi32(s, 24);
      const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), _mm_or_si128(a, _mm_slli_epi32(a, 16)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi32(ByteMul4(d, k), s));
    }
    i += 4;
  }
  BlendTail(dst, src, i, count);
}

// Eight pixels a step of source-over of one colour, each pixel scaled by `keep` = 255 - alpha.
__attribute__((target("avx2"))) int BlendSolidAvx2(uint32_t* row, int count, uint32_t src, uint32_t keep) {
  const __m256i low = _mm256_set1_epi32(0x00ff00ff), half = _mm256_set1_epi16(0x80);
  const __m256i k = _mm256_set1_epi16(static_cast<short>(keep)), add = _mm256_set1_epi32(static_cast<int>(src));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
    // Red and blue share one set of 16-bit lanes, alpha and green the other. The largest product,
    // 255 * 255 = 65025, fits unsigned.
    __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(d, low), k);
    __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), k);
    // Adding x >> 8 and 128 before the shift divides by 255 with rounding: channel 200 at keep 127
    // is 25400, then 25400 + 99 + 128 = 25627, giving 100. The sum peaks at 65407, so no lane
    // wraps.
    rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
    // Alpha and green belong in the high byte of each lane, where these results already lie, so
    // only the low byte is cleared.
    ag = _mm256_andnot_si256(low, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
    // A scaled channel is at most keep and a premultiplied colour at most its alpha, so no sum
    // passes 255 and carries into the next channel.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), _mm256_add_epi32(_mm256_or_si256(rb, ag), add));
  }
  return i;
}

__attribute__((target("avx2"))) void FillAvx2(uint32_t* row, int count, uint32_t value) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  int i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), v);
  for (; i < count; ++i) row[i] = value;
}

__attribute__((target("avx2"))) bool AllOpaqueAvx2(const uint32_t* pixels, int count) {
  __m256i all = _mm256_set1_epi32(-1);
  int i = 0;
  for (; i + 8 <= count; i += 8)
    all = _mm256_and_si256(all, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i)));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  // An alpha bit clear in one pixel stays clear in `all`. Below eight pixels `all` is still all
  // ones and the tail decides.
  if (!_mm256_testc_si256(all, alpha)) return false;
  for (; i < count; ++i)
    if (pixels[i] < 0xff000000u) return false;
  return true;
}
#endif

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// Guards each call to an AVX2 function here, since a processor without those instructions would
// fault on them. The answer is found once and kept.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void BlendPremultipliedRow(uint32_t* dst, const uint32_t* src, int count) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) {
    BlendRowAvx2(dst, src, count);
    return;
  }
#endif
  int i = 0;
#ifdef __SSE2__
  const __m128i full = _mm_set1_epi16(255), zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;  // four transparent pixels
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // 255 - alpha in both 16-bit halves of each pixel.
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i k = _mm_sub_epi16(full, _mm_or_si128(a, _mm_slli_epi32(a, 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi32(ByteMul4(d, k), s));
  }
#endif
  BlendTail(dst, src, i, count);
}

void BlendSolidRow(uint32_t* row, int count, uint32_t src) {
  const uint32_t keep = 255 - (src >> 24);
  if (keep == 0) {
    FillRow(row, count, src);
    return;
  }
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  // Leaves at most seven pixels: four for the SSE2 loop, three for the scalar one.
  if (HasAvx2()) i = BlendSolidAvx2(row, count, src, keep);
#endif
#ifdef __SSE2__
  const __m128i k = _mm_set1_epi16(static_cast<short>(keep)), add = _mm_set1_epi32(static_cast<int>(src));
  for (; i + 4 <= count; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi32(ByteMul4(d, k), add));
  }
#endif
  for (; i < count; ++i) row[i] = src + ByteMul(row[i], keep);
}

void FillRow(uint32_t* row, int count, uint32_t value) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) {
    FillAvx2(row, count, value);
    return;
  }
#endif
  std::fill(row, row + count, value);
}

// An empty row counts as opaque on either path.
bool AllOpaque(const uint32_t* pixels, int count) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) return AllOpaqueAvx2(pixels, count);
#endif
  for (int i = 0; i < count; ++i)
    if (pixels[i] < 0xff000000u) return false;
  return true;
}

// Finds outer edges only: clear pixels between two drawn ones stay inside the span. A pixel is
// clear when all its 32 bits are zero, not its alpha alone.
void FindRowSpans(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height, RowSpan* out) {
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
    uint32_t left = 0;
#ifdef __SSE2__
    // Four transparent pixels a step, then pixel by pixel.
    const __m128i zero = _mm_setzero_si128();
    const auto clear4 = [&](uint32_t x) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      return _mm_movemask_epi8(_mm_cmpeq_epi32(v, zero)) == 0xffff;
    };
    while (left + 4 <= width && clear4(left)) left += 4;
#endif
    while (left < width && row[left] == 0) ++left;
    // On a clear row left already equals width, so nothing is scanned. Otherwise the non-zero
    // pixel at left stops the scan, and right - 4 cannot wrap below zero.
    uint32_t right = width;
#ifdef __SSE2__
    while (right >= left + 4 && clear4(right - 4)) right -= 4;
#endif
    while (right > left && row[right - 1] == 0) --right;
    // The right end is one past the last drawn pixel: with only pixels 3 and 6 set in a row of
    // ten, the span is {3, 7}.
    out[y] = left < right ? RowSpan{left, right} : RowSpan{};
  }
}

}  // namespace plat::gfx
