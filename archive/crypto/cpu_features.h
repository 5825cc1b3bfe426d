#pragma once
// The processor feature probe the cipher routines choose their kernels by.
#include <cstdint>

namespace cipher {

// 32 one-byte flags, each 0 or 1, in this order.
enum CpuFeature : unsigned {
  kCpuMmx, kCpuSse, kCpuSse2, kCpuSse3, kCpuPclmulqdq, kCpuSsse3, kCpuSse41, kCpuSse42,
  kCpuAesNi, kCpuAvx, kCpuFma, kCpuRdrand, kCpuAvx2, kCpuBmi1, kCpuBmi2, kCpuAdx,
  kCpuSha, kCpuPrefetchwt1, kCpuAvx512f, kCpuAvx512cd, kCpuAvx512pf, kCpuAvx512er,
  kCpuAvx512vl, kCpuAvx512bw, kCpuAvx512dq, kCpuAvx512ifma, kCpuAvx512vbmi,
  kCpuLongMode, kCpuLzcnt, kCpuSse4a, kCpuFma4, kCpuXop,
  kCpuFeatureCount
};

struct CpuFeatures {
  uint8_t flag[kCpuFeatureCount];
};

// The raw answers the probe works from: CPUID leaves 0, 1, 7 (sub-leaf 0),
// 0x80000000 and 0x80000001, and XGETBV(0). Kept apart so that the flag
// derivation can be checked on made-up processors.
struct CpuidRecord {
  uint32_t maxLeaf = 0, maxExtLeaf = 0;
  uint32_t leaf1Ecx = 0, leaf1Edx = 0;
  uint32_t leaf7Ebx = 0, leaf7Ecx = 0;
  uint32_t ext1Ecx = 0, ext1Edx = 0;
  uint64_t xcr0 = 0;
};

// Reads this processor's record (leaves past the highest reported stay 0).
CpuidRecord ReadCpuid();
// Derives the flags from a record, with the OS-support rules for AVX and AVX-512.
void FeaturesFromCpuid(const CpuidRecord& record, CpuFeatures* features);
// Fills features for this processor; nothing for a null pointer.
void ProbeCpuFeatures(CpuFeatures* features);

}  // namespace cipher
