#pragma once
// Source-over of premultiplied BGRA rows restricted to the columns where the source can be
// non-transparent, with the raster engine's own sums: the bytes its blit of the whole source
// at a whole-pixel offset writes.
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat::gfx {

// x * a / 255 for each 8-bit channel of a pixel (a at most 255), rounded as the raster engine's
// byte multiply rounds.
inline uint32_t ByteMul(uint32_t x, uint32_t a) {
  uint32_t t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  uint32_t u = ((x >> 8) & 0xff00ff) * a;
  u = (u + ((u >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return t | u;
}

// Source-over of the premultiplied pixel s on d with those sums.
inline uint32_t OverPixel(uint32_t s, uint32_t d) {
  if (s >= 0xff000000u) return s;
  if (s == 0) return d;
  return s + ByteMul(d, 255 - (s >> 24));
}

#ifdef __SSE2__
// ByteMul of four pixels, each by the factor held in both 16-bit halves of its lane of k.
inline __m128i ByteMul4(__m128i d, __m128i k) {
  const __m128i low = _mm_set1_epi32(0x00ff00ff), half = _mm_set1_epi16(0x80);
  __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, low), k);
  __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), k);
  rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
  ag = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
  return _mm_or_si128(rb, ag);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Whether this processor runs AVX2, asked once.
bool HasAvx2();

// Source-over of eight premultiplied pixels s on d, in the sums of OverPixel: a transparent s
// leaves d (d times 255/255 is d in those sums), an opaque one replaces it. For callers built
// for AVX2 or running where HasAvx2 holds.
__attribute__((target("avx2"))) inline __m256i Over8(__m256i s, __m256i d) {
  const __m256i low = _mm256_set1_epi32(0x00ff00ff), half = _mm256_set1_epi16(0x80), full = _mm256_set1_epi16(255);
  const __m256i a = _mm256_srli_epi32(s, 24);
  const __m256i k = _mm256_sub_epi16(full, _mm256_or_si256(a, _mm256_slli_epi32(a, 16)));
  __m256i rb = _mm256_mullo_epi16(_mm256_and_si256(d, low), k);
  __m256i ag = _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), k);
  rb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(rb, _mm256_srli_epi16(rb, 8)), half), 8);
  ag = _mm256_andnot_si256(low, _mm256_add_epi16(_mm256_add_epi16(ag, _mm256_srli_epi16(ag, 8)), half));
  return _mm256_add_epi32(_mm256_or_si256(rb, ag), s);
}
#endif

// Asks for the cache lines of `count` pixels from `p` (kWrite 1: to be written), for rows far
// apart that the processor's own prefetch does not foresee.
template <int kWrite>
inline void PrefetchPixels(const void* p, int count) {
  const auto* at = static_cast<const uint8_t*>(p);
  const uint8_t* const end = at + static_cast<size_t>(count) * 4;
  for (at = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(at) & ~uintptr_t{63}); at < end; at += 64)
    __builtin_prefetch(at, kWrite, 3);
}

// The columns [left, right) of one bitmap row outside which every pixel is fully transparent
// (left >= right: the whole row is).
struct RowSpan {
  uint32_t left = 0, right = 0;
};

// Blends `count` pixels of `src` over `dst`: d = s + d * (255 - alpha(s)) / 255, rounded as the
// raster engine rounds; a transparent source pixel leaves its destination as it is.
void BlendPremultipliedRow(uint32_t* dst, const uint32_t* src, int count);

// Source-over of the one premultiplied colour `src` on `count` pixels of `row`, with the sums
// of the raster engine's solid fill: d = src + d * (255 - alpha(src)) / 255.
void BlendSolidRow(uint32_t* row, int count, uint32_t src);

// Writes `value` to `count` pixels of `row`.
void FillRow(uint32_t* row, int count, uint32_t value);

// Whether every one of `count` pixels has alpha 255.
bool AllOpaque(const uint32_t* pixels, int count);

// The span of each of `height` rows of premultiplied BGRA pixels `pitch` bytes apart: from
// the first to one past the last pixel that is not fully transparent.
void FindRowSpans(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height, RowSpan* out);

}  // namespace plat::gfx
