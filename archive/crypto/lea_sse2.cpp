// The SSE2 set: generic key schedule and single block, 4-block SSE2 kernels.
#include <emmintrin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "archive/crypto/lea_internal.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif
#include "archive/crypto/lea_modes.h"
#include "archive/crypto/lea_simd128.h"

namespace cipher::lea {
namespace {

struct Sse2Kernels : ShiftKernelsBase {
  static constexpr unsigned kWidth = 4;
};

}  // namespace

constinit const LeaRoutines kSse2Routines = MakeRoutines<Sse2Kernels>(&SetKeyGeneric);

}  // namespace cipher::lea
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
