#pragma once
// AES encryption (FIPS-197) and the WinZip AE counter mode over it.
#include <cstdint>

#include "archive/crypto/hmac_sha1.h"

namespace cipher {

struct AesEncryptContext {
  uint32_t keySchedule[64];  // 44, 52 or 60 words used
  uint32_t rounds;           // 10, 12, 14; 0 after a rejected key
  uint32_t flags;            // bit 0: holds a valid key
};

// The WinZip AE file-encryption state. Bytes 0-7 of the counter block are a
// little-endian block counter; bytes 8-15 stay as the caller set them.
struct AesCtrContext {
  uint8_t counter[16];
  uint8_t keystream[16];
  AesEncryptContext aes;
  HmacSha1Context hmac;  // used by the caller alongside
  uint32_t position;     // next unused keystream byte; 16 = block used up
};

// keyLength in bytes (16, 24, 32) or bits (128, 192, 256): 1; else 0 and a
// context that AesEncryptBlock refuses.
int AesSetEncryptKey(const uint8_t* key, unsigned keyLength, AesEncryptContext* context);
// One block; 0 (nothing written) without a valid key.
int AesEncryptBlock(const uint8_t input[16], uint8_t output[16], const AesEncryptContext* context);
// Counter-mode transform in place, continuing the context's stream.
void AesCtrCrypt(uint8_t* data, unsigned length, AesCtrContext* context);

}  // namespace cipher
