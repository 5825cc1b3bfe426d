// XOP's vector rotate for the 128-bit kernels, and the XOP single block and
// key schedule. Included inside an XOP region; internal linkage throughout.
#pragma once
#include <x86intrin.h>

#include "archive/crypto/lea_internal.h"
#include "archive/crypto/lea_simd128.h"

namespace cipher::lea {
namespace {

struct XopRotate128 {
  template <int N>
  [[gnu::always_inline]] static inline __m128i Rol(__m128i x) { return _mm_roti_epi32(x, N); }
};

// One round in one register: lanes 0-2 take (X0, X1, X2) ^ (rk0, rk2, rk4)
// plus (X1, X2, X3) ^ (rk1, rk3, rk5), rotated by 9, -5 and -3; lane 3
// takes the old X0.
inline void XopEncryptBlock(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
  const __m128i counts = _mm_setr_epi32(9, 27, 29, 0);
  __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const uint32_t* rk = key->roundKeys;
  for (uint32_t r = 0; r < key->rounds; ++r, rk += 6) {
    const __m128 lo = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rk)));
    const __m128 hi = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rk + 4)));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128i next = _mm_shuffle_epi32(s, _MM_SHUFFLE(0, 3, 2, 1));  // X1 X2 X3 X0
    const __m128i sum = _mm_add_epi32(_mm_xor_si128(s, even), _mm_xor_si128(next, odd));
    s = _mm_blend_epi16(_mm_rot_epi32(sum, counts), next, 0xC0);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

// Four schedule words per vector step: the words of the round plus their
// rotated constants, rotated by their own counts.
inline void XopSetKey(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen) {
  if (!key || !mk) return;
  if (mkLen != 16 && mkLen != 24 && mkLen != 32) return;
  key->rounds = mkLen / 2 + 16;
  uint32_t* rk = key->roundKeys;
  const __m128i shiftLo = _mm_setr_epi32(1, 3, 6, 11);
  const __m128i shiftHi = _mm_setr_epi32(13, 17, 0, 0);
  if (mkLen == 16) {
    __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mk));
    for (unsigned i = 0; i < 24; ++i) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRotated128[i].data()));
      t = _mm_rot_epi32(_mm_add_epi32(t, d), shiftLo);
      // (T0, T1, T2, T1) then (T3, T1)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rk + 6 * i), _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 2, 1, 0)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rk + 6 * i + 4), _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 3)));
    }
  } else if (mkLen == 24) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mk));
    __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mk + 16));
    for (unsigned i = 0; i < 28; ++i) {
      const uint32_t* d = kRotated192[i].data();
      lo = _mm_rot_epi32(_mm_add_epi32(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(d))), shiftLo);
      hi = _mm_rot_epi32(_mm_add_epi32(hi, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 4))), shiftHi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(rk + 6 * i), lo);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(rk + 6 * i + 4), hi);
    }
  } else {
    uint32_t t[8];
    std::memcpy(t, mk, 32);
    for (unsigned i = 0; i < 32; ++i) {
      const uint32_t* d = kRotated256[i].data();
      const unsigned b = (6 * i) % 8;
      alignas(16) uint32_t w[8];
      for (unsigned j = 0; j < 6; ++j) w[j] = t[(b + j) % 8];
      w[6] = w[7] = 0;
      const __m128i lo = _mm_rot_epi32(
          _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(w)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d))), shiftLo);
      const __m128i hi = _mm_rot_epi32(
          _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(w + 4)),
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 4))), shiftHi);
      _mm_store_si128(reinterpret_cast<__m128i*>(w), lo);
      _mm_store_si128(reinterpret_cast<__m128i*>(w + 4), hi);
      for (unsigned j = 0; j < 6; ++j) rk[6 * i + j] = t[(b + j) % 8] = w[j];
    }
  }
}

struct XopKernelsBase {
  static void Encrypt1(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { XopEncryptBlock(out, in, key); }
  static void Encrypt4(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
    Crypt4<XopRotate128, true>(out, in, key);
  }
  static void Decrypt4(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
    Crypt4<XopRotate128, false>(out, in, key);
  }
};

}  // namespace
}  // namespace cipher::lea
