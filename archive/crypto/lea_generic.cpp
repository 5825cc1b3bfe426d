// The scalar LEA: key schedule and single-block encryption and decryption,
// unrolled over the rounds, and the generic set's modes.
#include <cstring>

#include "archive/crypto/lea_internal.h"
#include "archive/crypto/lea_modes.h"

namespace cipher {
namespace lea {
namespace {

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  // Copying through memcpy allows a pointer of any alignment, which a cast to uint32_t* would not.
  std::memcpy(&v, p, 4);
  return v;  // x86-64 is little-endian, as the block convention
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Expands the master key into six words per round, whatever its length, so that the block
// functions need only one round form. A null pointer or a length other than 16, 24 or 32 bytes
// returns silently with the context untouched.
void SetKeyGeneric(LeaKeyContext* key, const uint8_t* mk, uint32_t mkLen) {
  if (!key || !mk) return;
  if (mkLen != 16 && mkLen != 24 && mkLen != 32) return;
  uint32_t* rk = key->roundKeys;
  uint32_t t[8];
  for (unsigned i = 0; i < mkLen / 4; ++i) t[i] = Load32(mk + 4 * i);
  // Gives 24 rounds for 16 bytes, 28 for 24 and 32 for 32; the loop bounds below must agree with
  // it.
  key->rounds = mkLen / 2 + 16;
  if (mkLen == 16) {
#pragma GCC unroll 24
    for (unsigned i = 0; i < 24; ++i) {
      const auto& d = kRotated128[i];
      // The sums wrap modulo 2^32 by design. t carries over from round to round, so the rounds
      // can't be computed out of order.
      t[0] = Rol(t[0] + d[0], 1);
      t[1] = Rol(t[1] + d[1], 3);
      t[2] = Rol(t[2] + d[2], 6);
      t[3] = Rol(t[3] + d[3], 11);
      uint32_t* r = rk + 6 * i;
      r[0] = t[0];
      r[1] = t[1];
      // Four state words fill six slots: t[1] is repeated in slots 1, 3 and 5.
      r[2] = t[2];
      r[3] = t[1];
      r[4] = t[3];
      r[5] = t[1];
    }
  } else if (mkLen == 24) {
#pragma GCC unroll 28
    for (unsigned i = 0; i < 28; ++i) {
      const auto& d = kRotated192[i];
      uint32_t* r = rk + 6 * i;
      // Each assignment both updates the running state and writes the round key.
      r[0] = t[0] = Rol(t[0] + d[0], 1);
      r[1] = t[1] = Rol(t[1] + d[1], 3);
      r[2] = t[2] = Rol(t[2] + d[2], 6);
      r[3] = t[3] = Rol(t[3] + d[3], 11);
      r[4] = t[4] = Rol(t[4] + d[4], 13);
      r[5] = t[5] = Rol(t[5] + d[5], 17);
    }
  } else {
#pragma GCC unroll 32
    for (unsigned i = 0; i < 32; ++i) {
      const auto& d = kRotated256[i];
      uint32_t* r = rk + 6 * i;
      constexpr unsigned kShift[6] = {1, 3, 6, 11, 13, 17};
#pragma GCC unroll 6
      for (unsigned j = 0; j < 6; ++j) {
        // Six of the eight state words are used per round, as a sliding window: round 0 takes
        // words 0 to 5, round 1 takes 6, 7, 0, 1, 2, 3. After four rounds, 24 words on, the window
        // is back at word 0.
        uint32_t& w = t[(6 * i + j) % 8];
        r[j] = w = Rol(w + d[j], kShift[j]);
      }
    }
  }
}

}  // namespace lea

namespace {

// One encryption round on (x0, x1, x2, x3); the new x3 is the old x0, which
// the caller gets by renaming the words instead of moving them.
#define LEA_ENC_ROUND(x0, x1, x2, x3, rk)                          \
  do {                                                              \
    x3 = lea::Ror(((x2) ^ (rk)[4]) + ((x3) ^ (rk)[5]), 3);          \
    x2 = lea::Ror(((x1) ^ (rk)[2]) + ((x2) ^ (rk)[3]), 5);          \
    x1 = lea::Rol(((x0) ^ (rk)[0]) + ((x1) ^ (rk)[1]), 9);          \
  } while (0)

// Four rounds starting at round r, leaving the words back in their order.
#define LEA_ENC_4ROUNDS(rk, r)                \
  do {                                        \
    LEA_ENC_ROUND(x0, x1, x2, x3, (rk) + 6 * (r));     \
    LEA_ENC_ROUND(x1, x2, x3, x0, (rk) + 6 * ((r) + 1)); \
    LEA_ENC_ROUND(x2, x3, x0, x1, (rk) + 6 * ((r) + 2)); \
    LEA_ENC_ROUND(x3, x0, x1, x2, (rk) + 6 * ((r) + 3)); \
  } while (0)

// The inverse round: from the words after round r back to those before it.
#define LEA_DEC_ROUND(x0, x1, x2, x3, rk)                                  \
  do {                                                                      \
    x0 = (lea::Ror(x0, 9) - ((x3) ^ (rk)[0])) ^ (rk)[1];                    \
    x1 = (lea::Rol(x1, 5) - ((x0) ^ (rk)[2])) ^ (rk)[3];                    \
    x2 = (lea::Rol(x2, 3) - ((x1) ^ (rk)[4])) ^ (rk)[5];                    \
  } while (0)

// Undoes LEA_ENC_4ROUNDS(rk, r): the round keys run from r + 3 down to r and the word names rotate
// the opposite way, so after four rounds each name holds its own word again.
#define LEA_DEC_4ROUNDS(rk, r)                               \
  do {                                                       \
    LEA_DEC_ROUND(x0, x1, x2, x3, (rk) + 6 * ((r) + 3));     \
    LEA_DEC_ROUND(x3, x0, x1, x2, (rk) + 6 * ((r) + 2));     \
    LEA_DEC_ROUND(x2, x3, x0, x1, (rk) + 6 * ((r) + 1));     \
    LEA_DEC_ROUND(x1, x2, x3, x0, (rk) + 6 * (r));           \
  } while (0)

}  // namespace

// The whole input is loaded before anything is stored, so out may equal in, as OFB mode needs when
// it encrypts its iv in place. Pointers are not checked here; the mode routines do that first.
void LeaEncryptBlock(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
  const uint32_t* rk = key->roundKeys;
  uint32_t x0 = lea::Load32(in), x1 = lea::Load32(in + 4), x2 = lea::Load32(in + 8), x3 = lea::Load32(in + 12);
  LEA_ENC_4ROUNDS(rk, 0);
  LEA_ENC_4ROUNDS(rk, 4);
  LEA_ENC_4ROUNDS(rk, 8);
  LEA_ENC_4ROUNDS(rk, 12);
  LEA_ENC_4ROUNDS(rk, 16);
  LEA_ENC_4ROUNDS(rk, 20);
  // The first 24 rounds are common to all key sizes. A count of 28 adds one group of four, and 32
  // adds two.
  if (key->rounds > 24) {
    LEA_ENC_4ROUNDS(rk, 24);
    if (key->rounds > 28) LEA_ENC_4ROUNDS(rk, 28);
  }
  lea::Store32(out, x0);
  lea::Store32(out + 4, x1);
  lea::Store32(out + 8, x2);
  lea::Store32(out + 12, x3);
}

void LeaDecryptBlock(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) {
  const uint32_t* rk = key->roundKeys;
  uint32_t x0 = lea::Load32(in), x1 = lea::Load32(in + 4), x2 = lea::Load32(in + 8), x3 = lea::Load32(in + 12);
  // Decryption starts from the last round, so the optional groups come first here: 32 rounds begin
  // at group 28, 28 rounds at group 24 and 24 rounds directly at group 20.
  if (key->rounds > 28) LEA_DEC_4ROUNDS(rk, 28);
  if (key->rounds > 24) LEA_DEC_4ROUNDS(rk, 24);
  LEA_DEC_4ROUNDS(rk, 20);
  LEA_DEC_4ROUNDS(rk, 16);
  LEA_DEC_4ROUNDS(rk, 12);
  LEA_DEC_4ROUNDS(rk, 8);
  LEA_DEC_4ROUNDS(rk, 4);
  LEA_DEC_4ROUNDS(rk, 0);
  lea::Store32(out, x0);
  lea::Store32(out + 4, x1);
  lea::Store32(out + 8, x2);
  lea::Store32(out + 12, x3);
}

namespace lea {
namespace {

// With a width of 1 the "if constexpr" branches in Modes are discarded, so no 4-block or 8-block
// kernels have to exist. Single-block decryption needs no member either, as Modes calls
// LeaDecryptBlock directly.
struct GenericKernels {
  static constexpr unsigned kWidth = 1;
  static void Encrypt1(uint8_t* out, const uint8_t* in, const LeaKeyContext* key) { LeaEncryptBlock(out, in, key); }
};

}  // namespace

// constinit guarantees that the record is filled at compile time, so the selection made at load
// can read it before any dynamic initializer has run.
constinit const LeaRoutines kGenericRoutines = MakeRoutines<GenericKernels>(&SetKeyGeneric);

}  // namespace lea
}  // namespace cipher
