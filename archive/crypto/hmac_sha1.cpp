#include "archive/crypto/hmac_sha1.h"

#include <algorithm>
#include <cstring>

namespace cipher {
namespace {

constexpr uint32_t kKeyFinished = 0xFFFFFFFFu;
constexpr unsigned kPbkdf2Iterations = 1000;

// Turns the collected key into the inner pad and starts the inner hash.
void FinishKey(HmacSha1Context* c) {
  if (c->keyLength > 64) {
    uint8_t digest[20];
    Sha1Final(digest, &c->sha1);
    std::memset(c->keyBlock, 0, 64);
    std::memcpy(c->keyBlock, digest, 20);
  } else {
    std::memset(c->keyBlock + c->keyLength, 0, 64 - c->keyLength);
  }
  for (uint8_t& b : c->keyBlock) b ^= 0x36;
  Sha1Init(&c->sha1);
  Sha1Update(c->keyBlock, 64, &c->sha1);
  c->keyLength = kKeyFinished;
}

}  // namespace

int HmacSha1Key(const uint8_t* key, unsigned length, HmacSha1Context* c) {
  if (c->keyLength == kKeyFinished) return -1;
  if (static_cast<uint64_t>(c->keyLength) + length <= 64) {
    std::memcpy(c->keyBlock + c->keyLength, key, length);
    c->keyLength += length;
    return 0;
  }
  // The key outgrows the block: from here on it is SHA-1 of all its bytes.
  if (c->keyLength <= 64) {
    Sha1Init(&c->sha1);
    Sha1Update(c->keyBlock, c->keyLength, &c->sha1);
  }
  Sha1Update(key, length, &c->sha1);
  // Saturate below the finished mark; only "over 64" matters from here on.
  const uint64_t total = static_cast<uint64_t>(c->keyLength) + length;
  c->keyLength = static_cast<uint32_t>(std::min<uint64_t>(total, kKeyFinished - 1));
  return 0;
}

void HmacSha1Data(const uint8_t* data, unsigned length, HmacSha1Context* c) {
  if (c->keyLength != kKeyFinished) FinishKey(c);
  Sha1Update(data, length, &c->sha1);
}

void HmacSha1End(uint8_t mac[20], HmacSha1Context* c) {
  if (c->keyLength != kKeyFinished) FinishKey(c);
  uint8_t inner[20];
  Sha1Final(inner, &c->sha1);
  // 0x36 ^ 0x6A = 0x5C: the inner pad becomes the outer pad.
  for (uint8_t& b : c->keyBlock) b ^= 0x6A;
  Sha1Init(&c->sha1);
  Sha1Update(c->keyBlock, 64, &c->sha1);
  Sha1Update(inner, 20, &c->sha1);
  Sha1Final(mac, &c->sha1);
}

void Pbkdf2HmacSha1(const uint8_t* password, unsigned passwordLength, const uint8_t* salt,
                    unsigned saltLength, uint8_t* key, unsigned keyLength) {
  // The password is keyed once; every HMAC starts from a copy of that context.
  HmacSha1Context keyed{};
  HmacSha1Key(password, passwordLength, &keyed);
  HmacSha1Context first = keyed;
  HmacSha1Data(nullptr, 0, &first);  // finishes the key: the inner pad is hashed

  for (uint32_t block = 1; keyLength > 0; ++block) {
    const uint8_t index[4] = {static_cast<uint8_t>(block >> 24), static_cast<uint8_t>(block >> 16),
                              static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    uint8_t u[20], t[20];
    HmacSha1Context c = first;
    HmacSha1Data(salt, saltLength, &c);
    HmacSha1Data(index, 4, &c);
    HmacSha1End(u, &c);
    std::memcpy(t, u, 20);
    for (unsigned j = 1; j < kPbkdf2Iterations; ++j) {
      c = first;
      HmacSha1Data(u, 20, &c);
      HmacSha1End(u, &c);
      for (int k = 0; k < 20; ++k) t[k] ^= u[k];
    }
    const unsigned take = std::min(keyLength, 20u);
    std::memcpy(key, t, take);
    key += take;
    keyLength -= take;
  }
}

}  // namespace cipher
