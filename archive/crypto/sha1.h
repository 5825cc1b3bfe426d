#pragma once
// SHA-1 (FIPS 180-4) in software, over a caller-owned context.
#include <cstdint>

namespace cipher {

struct Sha1Context {
  uint32_t count[2];  // bytes hashed so far, low word first
  uint32_t hash[5];
  uint8_t buffer[64];
};

// Sets the standard initial hash words and a zero count.
void Sha1Init(Sha1Context* context);
// One 64-byte block into the five hash words.
void Sha1Compress(uint32_t hash[5], const uint8_t block[64]);
void Sha1Update(const uint8_t* data, unsigned length, Sha1Context* context);
// Pads, finishes and writes the digest big-endian.
void Sha1Final(uint8_t digest[20], Sha1Context* context);

}  // namespace cipher
