// Four-block LEA kernels on 128-bit vectors: the SSE2 algorithm, built as
// legacy SSE in the SSE2 set and in the AVX encoding in the AVX2 set, and
// with XOP's rotate in the XOP sets (RotateOps picks the rotate). Included
// inside each set's instruction-set region; internal linkage throughout.
#pragma once
#include <emmintrin.h>

#include "archive/crypto/lea_sliced.h"

namespace cipher::lea {
namespace {

// Rotates by two shifts and an OR.
struct ShiftRotate128 {
  template <int N>
  [[gnu::always_inline]] static inline __m128i Rol(__m128i x) { return _mm_or_si128(_mm_slli_epi32(x, N), _mm_srli_epi32(x, 32 - N)); }
};

template <class RotateOps>
struct Vec128 {
  using T = __m128i;
  [[gnu::always_inline]] static inline T Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  [[gnu::always_inline]] static inline T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  [[gnu::always_inline]] static inline T Add(T a, T b) { return _mm_add_epi32(a, b); }
  [[gnu::always_inline]] static inline T Sub(T a, T b) { return _mm_sub_epi32(a, b); }
  template <int N>
  [[gnu::always_inline]] static inline T Rol(T x) { return RotateOps::template Rol<N>(x); }
  template <int N>
  [[gnu::always_inline]] static inline T Ror(T x) { return RotateOps::template Rol<32 - N>(x); }
};

// Four blocks of four words to four vectors of word j (and back: the
// transposition is its own inverse).
[[gnu::always_inline]] inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b);
  const __m128i t1 = _mm_unpackhi_epi32(a, b);
  const __m128i t2 = _mm_unpacklo_epi32(c, d);
  const __m128i t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t2);
  b = _mm_unpackhi_epi64(t0, t2);
  c = _mm_unpacklo_epi64(t1, t3);
  d = _mm_unpackhi_epi64(t1, t3);
}

template <class RotateOps, bool kEncrypt>
[[gnu::always_inline]] inline void Crypt4(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
  using S = Sliced<Vec128<RotateOps>>;
  __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
  Transpose4(x0, x1, x2, x3);
  if constexpr (kEncrypt)
    S::Encrypt(x0, x1, x2, x3, key);
  else
    S::Decrypt(x0, x1, x2, x3, key);
  Transpose4(x0, x1, x2, x3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), x1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), x2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), x3);
}

// The generic single block and the 4-block kernels with the shift rotate: what the SSE2 and
// AVX2 sets share, built in whichever set includes it (as XopKernelsBase is for the XOP sets).
struct ShiftKernelsBase {
  static void Encrypt1(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { LeaEncryptBlock(out, in, key); }
  static void Encrypt4(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
    Crypt4<ShiftRotate128, true>(out, in, key);
  }
  static void Decrypt4(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
    Crypt4<ShiftRotate128, false>(out, in, key);
  }
};

}  // namespace
}  // namespace cipher::lea
