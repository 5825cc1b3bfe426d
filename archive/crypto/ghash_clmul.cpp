// GHASH on carry-less multiplication: the values are byte-reversed into
// vector order, multiplied as 64 x 64-bit halves, shifted left one bit for
// GCM's reflected bit order and reduced modulo x^128 + x^7 + x^2 + x + 1.
#include <immintrin.h>

#include <cstring>

#include "archive/crypto/ghash.h"

namespace cipher {
namespace {

[[gnu::target("pclmul,ssse3")]] inline __m128i Multiply(__m128i a, __m128i b) {
  __m128i lo = _mm_clmulepi64_si128(a, b, 0x00);
  __m128i mid = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
  __m128i hi = _mm_clmulepi64_si128(a, b, 0x11);
  lo = _mm_xor_si128(lo, _mm_slli_si128(mid, 8));
  hi = _mm_xor_si128(hi, _mm_srli_si128(mid, 8));
  // The 256-bit product one bit to the left.
  __m128i loCarry = _mm_srli_epi32(lo, 31);
  __m128i hiCarry = _mm_srli_epi32(hi, 31);
  lo = _mm_slli_epi32(lo, 1);
  hi = _mm_slli_epi32(hi, 1);
  const __m128i cross = _mm_srli_si128(loCarry, 12);
  hi = _mm_or_si128(_mm_or_si128(hi, _mm_slli_si128(hiCarry, 4)), cross);
  lo = _mm_or_si128(lo, _mm_slli_si128(loCarry, 4));
  // Reduction, first phase.
  __m128i t = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(lo, 31), _mm_slli_epi32(lo, 30)), _mm_slli_epi32(lo, 25));
  const __m128i tHigh = _mm_srli_si128(t, 4);
  lo = _mm_xor_si128(lo, _mm_slli_si128(t, 12));
  // Second phase.
  __m128i u = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(lo, 1), _mm_srli_epi32(lo, 2)), _mm_srli_epi32(lo, 7));
  u = _mm_xor_si128(u, tHigh);
  lo = _mm_xor_si128(lo, u);
  return _mm_xor_si128(hi, lo);
}

}  // namespace

void GhashClmulKey(uint8_t* hashKey, const uint8_t* h) {
  std::memset(hashKey, 0, kGhashKeyBytes);
  std::memcpy(hashKey, h, 16);
}

[[gnu::target("pclmul,ssse3")]] void GhashByClmul(uint8_t* state, const uint8_t* data, uint32_t len,
                                                   const uint8_t* hashKey) {
  const __m128i swap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i h = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hashKey)), swap);
  __m128i x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), swap);
  uint32_t at = 0;
  for (; len - at >= 16; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    x = Multiply(_mm_xor_si128(x, _mm_shuffle_epi8(block, swap)), h);
  }
  if (at < len) {
    alignas(16) uint8_t last[16] = {};
    std::memcpy(last, data + at, len - at);
    x = Multiply(_mm_xor_si128(x, _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(last)), swap)), h);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi8(x, swap));
}

}  // namespace cipher
