/*
 * Encrypts single 16-byte blocks with AES and builds a counter-mode stream on top, which serves to
 * encrypt and to decrypt. The S-box and round tables are computed at compile time from the field
 * arithmetic. AesSetEncryptKey must fill the context first; AesEncryptBlock then reads the key
 * schedule without changing it. AesCtrCrypt keeps counter, keystream and position in its own
 * context, so a message can be passed in pieces of any length.
 */
#include "archive/crypto/aes.h"

#include <array>

namespace cipher {
namespace {

// Doubles x in GF(2^8); when bit 7 falls out, XOR with 0x1B reduces the result by the field
// polynomial.
constexpr uint8_t Xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Adds up the doublings of a picked by the bits of b: 0x57 times 0x13 is 0x57 ^ 0xAE ^ 0x07 =
// 0xFE.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = Xtime(a);
    b >>= 1;
  }
  return r;
}

// The S-box from its definition: the multiplicative inverse in GF(2^8)
// followed by the affine map.
constexpr std::array<uint8_t, 256> MakeSbox() {
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    uint8_t inv = 0;
    if (x) {
      for (int y = 1; y < 256; ++y) {
        if (GfMul(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
          inv = static_cast<uint8_t>(y);
          break;
        }
      }
    }
    // The affine map XORs 0x63 with the inverse and its left rotations by 1 to 4. For x = 1 the
    // inverse is 1, so the result is 0x63 ^ 0x1F = 0x7C.
    uint8_t b = inv, r = 0x63;
    for (int i = 0; i < 5; ++i) {
      r ^= b;
      b = static_cast<uint8_t>((b << 1) | (b >> 7));
    }
    s[x] = r;
  }
  return s;
}

constexpr std::array<uint8_t, 256> kSbox = MakeSbox();

constexpr uint32_t Ror8(uint32_t x) { return (x >> 8) | (x << 24); }

// Round tables: Te0[x] is the MixColumns column (2s, s, s, 3s) of S[x] as a
// big-endian word; Te1..Te3 are its byte rotations. Te4 holds S[x] in every
// byte, masked per position in the last round.
struct Tables {
  uint32_t te[4][256];
  uint32_t te4[256];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kSbox[x];
    // S[0] is 0x63, so Te0[0] is C66363A5 and Te1[0] is A5C66363.
    const uint32_t w = (static_cast<uint32_t>(GfMul(s, 2)) << 24) | (static_cast<uint32_t>(s) << 16) |
                       (static_cast<uint32_t>(s) << 8) | GfMul(s, 3);
    t.te[0][x] = w;
    t.te[1][x] = Ror8(w);
    t.te[2][x] = Ror8(Ror8(w));
    t.te[3][x] = Ror8(Ror8(Ror8(w)));
    t.te4[x] = 0x01010101u * s;
  }
  return t;
}

constexpr Tables kTables = MakeTables();

inline uint32_t LoadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint32_t SubWord(uint32_t w) {
  return (static_cast<uint32_t>(kSbox[w >> 24]) << 24) | (static_cast<uint32_t>(kSbox[(w >> 16) & 0xFF]) << 16) |
         (static_cast<uint32_t>(kSbox[(w >> 8) & 0xFF]) << 8) | kSbox[w & 0xFF];
}

}  // namespace

int AesSetEncryptKey(const uint8_t* key, unsigned keyLength, AesEncryptContext* context) {
  unsigned nk;
  switch (keyLength) {
    case 16: case 128: nk = 4; break;
    case 24: case 192: nk = 6; break;
    case 32: case 256: nk = 8; break;
    default:
      // A rejected key also clears bit 0, so a key set earlier in this context can no longer be
      // used.
      context->rounds = 0;
      context->flags &= ~1u;
      return 0;
  }
  const unsigned rounds = nk + 6;
  const unsigned words = 4 * (rounds + 1);
  uint32_t* w = context->keySchedule;
  for (unsigned i = 0; i < nk; ++i) w[i] = LoadBe32(key + 4 * i);
  uint8_t rcon = 0x01;
  for (unsigned i = nk; i < words; ++i) {
    uint32_t t = w[i - 1];
    // The first word of each group of nk gets rotation, S-box and round constant; rcon doubles
    // from 01 to 80, then goes on with 1B and 36. 256-bit keys also pass the middle word through
    // the S-box.
    if (i % nk == 0) {
      t = SubWord((t << 8) | (t >> 24)) ^ (static_cast<uint32_t>(rcon) << 24);
      rcon = Xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
  context->rounds = rounds;
  context->flags |= 1u;
  return 1;
}

int AesEncryptBlock(const uint8_t input[16], uint8_t output[16], const AesEncryptContext* context) {
  if (!(context->flags & 1u)) return 0;
  const uint32_t* rk = context->keySchedule;
  const auto& te = kTables.te;
  uint32_t s0 = LoadBe32(input) ^ rk[0];
  uint32_t s1 = LoadBe32(input + 4) ^ rk[1];
  uint32_t s2 = LoadBe32(input + 8) ^ rk[2];
  uint32_t s3 = LoadBe32(input + 12) ^ rk[3];
  // Each lookup does SubBytes and MixColumns at once, and taking the four bytes from successive
  // columns does ShiftRows. With 10 rounds this runs 9 times.
  for (unsigned r = 1; r < context->rounds; ++r) {
    rk += 4;
    const uint32_t t0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xFF] ^ te[2][(s2 >> 8) & 0xFF] ^ te[3][s3 & 0xFF] ^ rk[0];
    const uint32_t t1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xFF] ^ te[2][(s3 >> 8) & 0xFF] ^ te[3][s0 & 0xFF] ^ rk[1];
    const uint32_t t2 = te[0][s2 >> 24] ^ te[1][(s3 >> 16) & 0xFF] ^ te[2][(s0 >> 8) & 0xFF] ^ te[3][s1 & 0xFF] ^ rk[2];
    const uint32_t t3 = te[0][s3 >> 24] ^ te[1][(s0 >> 16) & 0xFF] ^ te[2][(s1 >> 8) & 0xFF] ^ te[3][s2 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The last round has no MixColumns, so plain S-box bytes are masked into place. The input was
  // fully loaded before this point, so output may be the same buffer.
  rk += 4;
  const auto& t4 = kTables.te4;
  const auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (t4[a >> 24] & 0xFF000000u) ^ (t4[(b >> 16) & 0xFF] & 0x00FF0000u) ^
           (t4[(c >> 8) & 0xFF] & 0x0000FF00u) ^ (t4[d & 0xFF] & 0x000000FFu) ^ k;
  };
  StoreBe32(output, last(s0, s1, s2, s3, rk[0]));
  StoreBe32(output + 4, last(s1, s2, s3, s0, rk[1]));
  StoreBe32(output + 8, last(s2, s3, s0, s1, rk[2]));
  StoreBe32(output + 12, last(s3, s0, s1, s2, rk[3]));
  return 1;
}

void AesCtrCrypt(uint8_t* data, unsigned length, AesCtrContext* context) {
  for (unsigned i = 0; i < length; ++i) {
    // The counter steps before it is encrypted: from a counter of 0 with position 16, the first
    // keystream block is the encryption of 1.
    if (context->position >= 16) {
      // Little-endian increment of bytes 0-7; the carry stops after byte 7.
      for (int b = 0; b < 8; ++b) {
        if (++context->counter[b] != 0) break;
      }
      AesEncryptBlock(context->counter, context->keystream, &context->aes);
      context->position = 0;
    }
    data[i] ^= context->keystream[context->position++];
  }
}

}  // namespace cipher
