// The XOP+AVX2 set: XOP key schedule and single block, the XOP 4-block
// kernels in the AVX encoding, and 8-block AVX2 kernels.
#include <emmintrin.h>
#include <immintrin.h>
#include <x86intrin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "archive/crypto/lea_internal.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("xop,avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("xop,avx2")
#endif
#include "archive/crypto/lea_modes.h"
#include "archive/crypto/lea_simd256.h"
#include "archive/crypto/lea_xop_rotate.h"

namespace cipher::lea {
namespace {

struct XopAvx2Kernels : XopKernelsBase {
  static constexpr unsigned kWidth = 8;
  static void Encrypt8(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { Crypt8<true>(out, in, key); }
  static void Decrypt8(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { Crypt8<false>(out, in, key); }
};

}  // namespace

constinit const LeaRoutines kXopAvx2Routines = MakeRoutines<XopAvx2Kernels>(&SetKeyXop);

}  // namespace cipher::lea
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
