/*
 * Asks the processor and the operating system what they support and turns the answers into one
 * byte per feature. ReadCpuid gathers the raw register values into a record, FeaturesFromCpuid
 * maps that record to flags without touching the hardware, and ProbeCpuFeatures joins the two. No
 * result is cached, so each probe issues the instructions again.
 */
#include "archive/crypto/cpu_features.h"

#include <cpuid.h>

#include <cstring>

namespace cipher {
namespace {

bool Bit(uint32_t word, unsigned bit) { return (word >> bit) & 1u; }

}  // namespace

CpuidRecord ReadCpuid() {
  CpuidRecord r;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // On failure the record stays all zero, from which FeaturesFromCpuid derives every flag as 0.
  if (!__get_cpuid(0, &a, &b, &c, &d)) return r;
  r.maxLeaf = a;
  if (r.maxLeaf >= 1) {
    __cpuid(1, a, b, c, d);
    r.leaf1Ecx = c;
    r.leaf1Edx = d;
  }
  if (r.maxLeaf >= 7) {
    // Leaf 7 takes a sub-leaf number in ECX, which plain __cpuid does not set, hence the _count
    // form.
    __cpuid_count(7, 0, a, b, c, d);
    r.leaf7Ebx = b;
    r.leaf7Ecx = c;
  }
  __cpuid(0x80000000u, a, b, c, d);
  r.maxExtLeaf = a;
  if (r.maxExtLeaf >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    r.ext1Ecx = c;
    r.ext1Edx = d;
  }
  // XGETBV is only legal once the OS has turned XSAVE on (OSXSAVE).
  if (Bit(r.leaf1Ecx, 27)) {
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    r.xcr0 = (static_cast<uint64_t>(hi) << 32) | lo;
  }
  return r;
}

void FeaturesFromCpuid(const CpuidRecord& r, CpuFeatures* features) {
  if (!features) return;
  uint8_t* f = features->flag;
  std::memset(f, 0, sizeof(features->flag));
  f[kCpuMmx] = Bit(r.leaf1Edx, 23);
  f[kCpuSse] = Bit(r.leaf1Edx, 25);
  f[kCpuSse2] = Bit(r.leaf1Edx, 26);
  f[kCpuSse3] = Bit(r.leaf1Ecx, 0);
  f[kCpuPclmulqdq] = Bit(r.leaf1Ecx, 1);
  f[kCpuSsse3] = Bit(r.leaf1Ecx, 9);
  f[kCpuSse41] = Bit(r.leaf1Ecx, 19);
  f[kCpuSse42] = Bit(r.leaf1Ecx, 20);
  f[kCpuAesNi] = Bit(r.leaf1Ecx, 25);
  f[kCpuAvx] = Bit(r.leaf1Ecx, 28);
  f[kCpuFma] = Bit(r.leaf1Ecx, 12);
  f[kCpuRdrand] = Bit(r.leaf1Ecx, 30);
  f[kCpuAvx2] = Bit(r.leaf7Ebx, 5);
  f[kCpuBmi1] = Bit(r.leaf7Ebx, 3);
  f[kCpuBmi2] = Bit(r.leaf7Ebx, 8);
  f[kCpuAdx] = Bit(r.leaf7Ebx, 19);
  f[kCpuSha] = Bit(r.leaf7Ebx, 29);
  f[kCpuPrefetchwt1] = Bit(r.leaf7Ecx, 0);
  f[kCpuAvx512f] = Bit(r.leaf7Ebx, 16);
  f[kCpuAvx512cd] = Bit(r.leaf7Ebx, 28);
  f[kCpuAvx512pf] = Bit(r.leaf7Ebx, 26);
  f[kCpuAvx512er] = Bit(r.leaf7Ebx, 27);
  f[kCpuAvx512vl] = Bit(r.leaf7Ebx, 31);
  f[kCpuAvx512bw] = Bit(r.leaf7Ebx, 30);
  f[kCpuAvx512dq] = Bit(r.leaf7Ebx, 17);
  f[kCpuAvx512ifma] = Bit(r.leaf7Ebx, 21);
  f[kCpuAvx512vbmi] = Bit(r.leaf7Ecx, 1);
  f[kCpuLongMode] = Bit(r.ext1Edx, 29);
  f[kCpuLzcnt] = Bit(r.ext1Ecx, 5);
  f[kCpuSse4a] = Bit(r.ext1Ecx, 6);
  f[kCpuFma4] = Bit(r.ext1Ecx, 16);
  f[kCpuXop] = Bit(r.ext1Ecx, 11);

  // The vector registers are only usable when the OS saves them: XMM and YMM
  // state (XCR0 bits 1, 2) for AVX, plus the opmask and ZMM state (bits 5-7)
  // for AVX-512.
  const bool osAvx = Bit(r.leaf1Ecx, 27) && Bit(r.leaf1Ecx, 28) && (r.xcr0 & 0x6) == 0x6;
  if (!osAvx) {
    f[kCpuAvx] = 0;
    f[kCpuAvx2] = 0;
  }
  // An XCR0 of 0x07 passes the AVX test but masks to 0x06 here, not 0xE6, so AVX stays and the
  // AVX-512 flags drop.
  if (!osAvx || (r.xcr0 & 0xE6) != 0xE6) {
    // Relies on the enum keeping the AVX-512 flags contiguous; one placed outside this range would
    // survive without OS support.
    for (unsigned i = kCpuAvx512f; i <= kCpuAvx512vbmi; ++i) f[i] = 0;
  }
}

void ProbeCpuFeatures(CpuFeatures* features) {
  if (!features) return;
  FeaturesFromCpuid(ReadCpuid(), features);
}

}  // namespace cipher
