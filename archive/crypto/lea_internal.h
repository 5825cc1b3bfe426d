#pragma once
// What the LEA sets share: the schedule constants, the two key-schedule forms,
// the XOP single block and each set's routine record.
#include <array>
#include <cstdint>

#include "archive/crypto/lea.h"

namespace cipher::lea {

constexpr uint32_t kDelta[8] = {0xc3efe9db, 0x44626b02, 0x79e27c8a, 0x78df30ec,
                                0x715ea49e, 0xc785da0a, 0xe04ef22a, 0xe5c40957};

constexpr uint32_t Rol(uint32_t x, unsigned n) { return n % 32 ? (x << (n % 32)) | (x >> (32 - n % 32)) : x; }
constexpr uint32_t Ror(uint32_t x, unsigned n) { return Rol(x, 32 - n % 32); }

// The schedule's constants already rotated: kRotated<N>[i][j] is
// ROL(delta[i mod N], i + j), for round i and schedule word j.
template <unsigned kWords, unsigned kRounds>
constexpr std::array<std::array<uint32_t, 6>, kRounds> MakeRotatedDeltas() {
  std::array<std::array<uint32_t, 6>, kRounds> t{};
  for (unsigned i = 0; i < kRounds; ++i)
    for (unsigned j = 0; j < 6; ++j) t[i][j] = Rol(kDelta[i % kWords], i + j);
  return t;
}
inline constexpr auto kRotated128 = MakeRotatedDeltas<4, 24>();
inline constexpr auto kRotated192 = MakeRotatedDeltas<6, 28>();
inline constexpr auto kRotated256 = MakeRotatedDeltas<8, 32>();

void SetKeyGeneric(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen);
void SetKeyXop(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen);
void EncryptBlockXop(uint8_t* out, const uint8_t* in, const LeaKeyContext* key);

extern const LeaRoutines kGenericRoutines;
extern const LeaRoutines kSse2Routines;
extern const LeaRoutines kAvx2Routines;
extern const LeaRoutines kXopRoutines;
extern const LeaRoutines kXopAvx2Routines;

}  // namespace cipher::lea
