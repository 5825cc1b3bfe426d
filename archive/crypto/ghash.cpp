// GHASH's table form and the choice between the two forms.
#include "archive/crypto/ghash.h"

#include <array>
#include <cstring>

#include "archive/crypto/cpu_features.h"
#include "archive/crypto/lea.h"

namespace cipher {
namespace {

// Entry i is what a shifted-out byte i adds back to the top 16 bits. Each set bit k contributes
// 0xE100 >> (7 - k): entry 0x80 is 0xE100, entry 1 is 0x01C2, entry 3 is 0x01C2 ^ 0x0384 = 0x0246.
constexpr std::array<uint16_t, 256> MakeReduction() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t r = 0;
    for (unsigned k = 0; k < 8; ++k)
      if ((i >> k) & 1) r ^= static_cast<uint16_t>(0xE100u >> (7 - k));
    t[i] = r;
  }
  return t;
}
constexpr auto kReduction = MakeReduction();

void Xor16(uint8_t* out, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < 16; ++i) out[i] = a[i] ^ b[i];
}

// out = in * x in GCM's bit order: a right shift, reduced into byte 0.
void TimesX(uint8_t* out, const uint8_t* in) {
  const bool carry = in[15] & 1;
  for (int k = 15; k > 0; --k) out[k] = static_cast<uint8_t>((in[k] >> 1) | (in[k - 1] << 7));
  out[0] = in[0] >> 1;
  if (carry) out[0] ^= 0xE1;
}

uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
void StoreBe64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// z = x * H, a byte of x at a time from byte 15 down; the accumulator is the
// 128-bit big-endian number hi:lo, so GCM's 8-bit step is a right shift by 8.
void MultiplyByTable(uint8_t* z, const uint8_t* x, const uint8_t* table) {
  uint64_t hi = 0, lo = 0;
  for (int i = 15; i >= 0; --i) {
    if (i != 15) {
      // Must be read before lo shifts, since the byte that falls off selects the reduction.
      const uint64_t r = kReduction[lo & 0xFF];
      lo = (lo >> 8) | (hi << 56);
      hi = (hi >> 8) ^ (r << 48);
    }
    const uint8_t* entry = table + 16u * x[i];
    hi ^= LoadBe64(entry);
    lo ^= LoadBe64(entry + 8);
  }
  StoreBe64(z, hi);
  StoreBe64(z + 8, lo);
}

bool ClmulRuns() {
  CpuFeatures f;
  ProbeCpuFeatures(&f);
  return LeaChooseImplementation(f).clmulGhash && f.flag[kCpuSsse3];
}

void Store(bool clmul) {
  gGhashTable.key.store(clmul ? &GhashClmulKey : &GhashTableKey, std::memory_order_release);
  gGhashTable.hash.store(clmul ? &GhashByClmul : &GhashByTable, std::memory_order_release);
}

// GhashSelect replaces both stubs first, so the second dispatch reaches a real routine instead of
// recursing.
void StubKey(uint8_t* hashKey, const uint8_t* h) {
  GhashSelect();
  GhashSetKey(hashKey, h);
}
void StubHash(uint8_t* state, const uint8_t* data, uint32_t len, const uint8_t* hashKey) {
  GhashSelect();
  Ghash(state, data, len, hashKey);
}

}  // namespace

// constinit puts the stubs in place before any constructor runs, so static initialisers can
// already hash.
constinit GhashTable gGhashTable{{&StubKey}, {&StubHash}};

const uint16_t kGhashReduction[256] = {
#define R(i) kReduction[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R8
#undef R
};

void GhashTableKey(uint8_t* hashKey, const uint8_t* h) {
  std::memset(hashKey, 0, kGhashKeyBytes);
  std::memcpy(hashKey + 128 * 16, h, 16);
  // Halving the index multiplies by x: entry 64 is H * x, entry 1 is H * x^7.
  for (unsigned i = 64; i >= 1; i >>= 1) TimesX(hashKey + 16 * i, hashKey + 32 * i);
  // Fills the rest by linearity, entry i + j being entry i ^ entry j. j rises because the entries
  // below it must be complete: 7 = 3 ^ 4 needs 3 first.
  for (unsigned j = 2; j < 256; j <<= 1)
    for (unsigned i = 1; i < j; ++i) Xor16(hashKey + 16 * (i + j), hashKey + 16 * i, hashKey + 16 * j);
}

void GhashByTable(uint8_t* state, const uint8_t* data, uint32_t len, const uint8_t* hashKey) {
  uint8_t block[16];
  for (uint32_t at = 0; at < len; at += 16) {
    // With len 20 the second block takes 4 bytes and 12 zeros. Padding happens per call, so a
    // message split over calls must be cut at multiples of 16.
    const uint32_t take = len - at < 16 ? len - at : 16;
    std::memset(block, 0, 16);
    std::memcpy(block, data + at, take);
    Xor16(block, block, state);
    MultiplyByTable(state, block, hashKey);
  }
}

// After a switch, hash keys filled under the other form must be filled again: the first 16 bytes
// are H in one layout and zero in the other.
bool GhashUseClmul(bool clmul) {
  if (clmul && !ClmulRuns()) return false;
  Store(clmul);
  return true;
}

// Also false while the stub is still in place, before the first selection.
bool GhashIsClmul() { return gGhashTable.hash.load(std::memory_order_acquire) == &GhashByClmul; }

void GhashSelect() { Store(ClmulRuns()); }

}  // namespace cipher
