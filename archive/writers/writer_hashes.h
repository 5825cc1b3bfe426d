#pragma once
// SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 for the ZIP writer's WinZip AES keys. The
// derivation asks OpenSSL first and falls back to the software forms here (over the
// SHA-1 compression of archive/crypto) when OpenSSL has no HMAC-SHA1 or refuses; both
// give the same bytes.
#include <cstddef>
#include <cstdint>

namespace VrellZip {

// SHA-1 (FIPS 180-4): five hash words, the count of bytes hashed, a block buffer.
class Sha1Hasher {
 public:
  Sha1Hasher();
  // The compression function over count consecutive 64-byte blocks.
  void Compress(const uint8_t* blocks, size_t count);
  void Update(const uint8_t* data, size_t length);
  // Pads the message and writes the 20-byte digest (big-endian words).
  void Finish(uint8_t digest[20]);

 private:
  uint32_t hash_[5];
  uint64_t count_ = 0;
  uint8_t block_[64];
  size_t fill_ = 0;
};

// HMAC-SHA1 (RFC 2104) with the key absorbed once: one keyed object computes any
// number of codes.
class HmacSha1 {
 public:
  // A key over 64 bytes is replaced by its digest, then zero-padded to 64 bytes.
  void SetKey(const uint8_t* key, size_t length);
  void Compute(const uint8_t* data, size_t length, uint8_t mac[20]) const;

 private:
  Sha1Hasher inner_, outer_;
};

// PBKDF2 (RFC 8018) with HMAC-SHA1 and 1000 iterations, whatever `iterations` says;
// a null password counts as empty. Always true.
bool DerivePbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                          int iterations, uint8_t* out, size_t outLength);

// Whether OpenSSL offers HMAC-SHA1 for PBKDF2 in this process (asked once).
bool OpenSslHmacSha1Available();
// Makes every later derivation take the software path (tests compare the two).
void ForceSoftwareKeyDerivation(bool force);
bool SoftwareKeyDerivationForced();

}  // namespace VrellZip
