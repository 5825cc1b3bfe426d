/*
 * Computes SHA-1 digests incrementally, keeping all state between calls in the caller's context.
 * Sha1Init must come first; Sha1Update then compresses whole blocks and holds back any remainder,
 * which Sha1Final pads and closes with the message length. The byte count modulo 64 doubles as the
 * buffer's fill level, so the two must stay in step. Sha1Final changes the hash words and buffer,
 * so a new message needs Sha1Init again.
 */
#include "archive/crypto/sha1.h"

#include <cstring>

namespace cipher {
namespace {

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined.
inline uint32_t Rol(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

void Sha1Init(Sha1Context* c) {
  c->count[0] = c->count[1] = 0;
  c->hash[0] = 0x67452301u;
  c->hash[1] = 0xEFCDAB89u;
  c->hash[2] = 0x98BADCFEu;
  c->hash[3] = 0x10325476u;
  c->hash[4] = 0xC3D2E1F0u;
}

void Sha1Compress(uint32_t h[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol(b, 30);
    b = a;
    a = t;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void Sha1Update(const uint8_t* data, unsigned length, Sha1Context* c) {
  if (length == 0) return;
  unsigned used = c->count[0] & 63u;
  const uint32_t low = c->count[0] + length;
  // A wrapped sum is smaller than the old count: 0xFFFFFFF0 + 0x20 gives 0x10, so one carries into
  // the high word.
  if (low < c->count[0]) ++c->count[1];
  c->count[0] = low;
  if (used) {
    const unsigned take = length < 64 - used ? length : 64 - used;
    std::memcpy(c->buffer + used, data, take);
    data += take;
    length -= take;
    used += take;
    if (used < 64) return;
    Sha1Compress(c->hash, c->buffer);
  }
  // The buffer holds nothing pending here, so blocks are compressed straight from the input and
  // the tail starts at offset 0.
  for (; length >= 64; data += 64, length -= 64) Sha1Compress(c->hash, data);
  if (length) std::memcpy(c->buffer, data, length);
}

void Sha1Final(uint8_t digest[20], Sha1Context* c) {
  const uint64_t bits = ((static_cast<uint64_t>(c->count[1]) << 32) | c->count[0]) << 3;
  unsigned used = c->count[0] & 63u;
  c->buffer[used++] = 0x80;
  // The length takes the last 8 bytes. With 55 bytes pending, used is 56 and it still fits; with
  // 60, used is 61 and a second block is needed.
  if (used > 56) {
    std::memset(c->buffer + used, 0, 64 - used);
    Sha1Compress(c->hash, c->buffer);
    used = 0;
  }
  std::memset(c->buffer + used, 0, 56 - used);
  for (int i = 0; i < 8; ++i) c->buffer[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Sha1Compress(c->hash, c->buffer);
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<uint8_t>(c->hash[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(c->hash[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(c->hash[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(c->hash[i]);
  }
}

}  // namespace cipher
