// The AVX2 set: generic key schedule and single block, the SSE2 4-block
// algorithm in the AVX encoding and 8-block AVX2 kernels; its mode routines
// are built in the AVX encoding too.
#include <emmintrin.h>
#include <immintrin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "archive/crypto/lea_internal.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "archive/crypto/lea_modes.h"
#include "archive/crypto/lea_simd128.h"
#include "archive/crypto/lea_simd256.h"

namespace cipher::lea {
namespace {

struct Avx2Kernels : ShiftKernelsBase {
  static constexpr unsigned kWidth = 8;
  static void Encrypt8(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { Crypt8<true>(out, in, key); }
  static void Decrypt8(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { Crypt8<false>(out, in, key); }
};

}  // namespace

constinit const LeaRoutines kAvx2Routines = MakeRoutines<Avx2Kernels>(&SetKeyGeneric);

}  // namespace cipher::lea
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
