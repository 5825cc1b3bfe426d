#pragma once
// HMAC-SHA1 (RFC 2104) and PBKDF2-HMAC-SHA1 (RFC 8018) over caller-owned contexts.
#include <cstdint>

#include "archive/crypto/sha1.h"

namespace cipher {

// All zero before the first HmacSha1Key. keyLength turns 0xFFFFFFFF once data
// has been added; while it is below, the key is still being collected (in
// keyBlock while it fits in 64 bytes, else hashed in sha1).
struct HmacSha1Context {
  uint8_t keyBlock[64];
  Sha1Context sha1;
  uint32_t keyLength;
};

// Adds key bytes; -1 (and nothing changed) once data has been added, else 0.
int HmacSha1Key(const uint8_t* key, unsigned length, HmacSha1Context* context);
// Adds message bytes (the first call finishes the key).
void HmacSha1Data(const uint8_t* data, unsigned length, HmacSha1Context* context);
// Writes the 20-byte MAC.
void HmacSha1End(uint8_t mac[20], HmacSha1Context* context);

// PBKDF2 with HMAC-SHA1 and exactly 1000 iterations; writes keyLength bytes.
void Pbkdf2HmacSha1(const uint8_t* password, unsigned passwordLength, const uint8_t* salt,
                    unsigned saltLength, uint8_t* key, unsigned keyLength);

}  // namespace cipher
