// The XOP set: XOP key schedule and single block, 4-block kernels with XOP's
// rotate. Also the two XOP entry points the other code reaches directly.
#include <emmintrin.h>
#include <immintrin.h>
#include <x86intrin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "archive/crypto/lea_internal.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("xop"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("xop")
#endif
#include "archive/crypto/lea_modes.h"
#include "archive/crypto/lea_xop_rotate.h"

namespace cipher::lea {
namespace {

struct XopKernels : XopKernelsBase {
  static constexpr unsigned kWidth = 4;
};

}  // namespace

void SetKeyXop(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen) { XopSetKey(key, mk, mkLen); }
void EncryptBlockXop(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { XopEncryptBlock(out, in, key); }

constinit const LeaRoutines kXopRoutines = MakeRoutines<XopKernels>(&SetKeyXop);

}  // namespace cipher::lea
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
