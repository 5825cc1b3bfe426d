// The eight-block LEA kernels on 256-bit AVX2 vectors. Included inside an
// AVX2 region; internal linkage throughout.
#pragma once
#include <immintrin.h>

#include "archive/crypto/lea_sliced.h"

namespace cipher::lea {
namespace {

struct Vec256 {
  using T = __m256i;
  [[gnu::always_inline]] static inline T Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  [[gnu::always_inline]] static inline T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  [[gnu::always_inline]] static inline T Add(T a, T b) { return _mm256_add_epi32(a, b); }
  [[gnu::always_inline]] static inline T Sub(T a, T b) { return _mm256_sub_epi32(a, b); }
  template <int N>
  [[gnu::always_inline]] static inline T Rol(T x) { return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N)); }
  template <int N>
  [[gnu::always_inline]] static inline T Ror(T x) { return Rol<32 - N>(x); }
};

// Registers a..d hold blocks (0,1), (2,3), (4,5), (6,7), one per 128-bit
// lane. Transposing within each lane gives vectors of word j of blocks
// 0,2,4,6 (low lane) and 1,3,5,7 (high lane); the blocks being independent,
// their lane order does not matter, and the same step undoes it.
[[gnu::always_inline]] inline void Transpose8(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  const __m256i t0 = _mm256_unpacklo_epi32(a, b);
  const __m256i t1 = _mm256_unpackhi_epi32(a, b);
  const __m256i t2 = _mm256_unpacklo_epi32(c, d);
  const __m256i t3 = _mm256_unpackhi_epi32(c, d);
  a = _mm256_unpacklo_epi64(t0, t2);
  b = _mm256_unpackhi_epi64(t0, t2);
  c = _mm256_unpacklo_epi64(t1, t3);
  d = _mm256_unpackhi_epi64(t1, t3);
}

template <bool kEncrypt>
[[gnu::always_inline]] inline void Crypt8(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
  using S = Sliced<Vec256>;
  __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
  __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64));
  __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 96));
  Transpose8(x0, x1, x2, x3);
  if constexpr (kEncrypt)
    S::Encrypt(x0, x1, x2, x3, key);
  else
    S::Decrypt(x0, x1, x2, x3, key);
  Transpose8(x0, x1, x2, x3);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), x0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), x1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), x2);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 96), x3);
}

}  // namespace
}  // namespace cipher::lea
