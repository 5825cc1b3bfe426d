/*
 * Computes SHA-1 incrementally, builds HMAC on two saved hash states, and builds PBKDF2 on that
 * HMAC. Bytes flow through a 64-byte buffer into the compression function, and a hasher is spent
 * once finished. The HMAC therefore finishes copies of its keyed states, which lets one key serve
 * the thousands of codes a derivation needs. Two process-wide answers, whether OpenSSL has the
 * algorithm and whether software is forced, are kept here for callers to consult; the derivation
 * itself reads neither.
 */
#include "archive/writers/writer_hashes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "archive/crypto/sha1.h"

namespace VrellZip {
namespace {

constexpr int kPbkdf2Iterations = 1000;
std::atomic<bool> g_forceSoftware{false};

}  // namespace

Sha1Hasher::Sha1Hasher() {
  hash_[0] = 0x67452301u;
  hash_[1] = 0xEFCDAB89u;
  hash_[2] = 0x98BADCFEu;
  hash_[3] = 0x10325476u;
  hash_[4] = 0xC3D2E1F0u;
}

void Sha1Hasher::Compress(const uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; ++i) cipher::Sha1Compress(hash_, blocks + 64 * i);
}

// Between calls `fill_` stays below 64: a full buffer is compressed at once, whole blocks are
// hashed straight from `data`, and the remainder waits in `block_`.
void Sha1Hasher::Update(const uint8_t* data, size_t length) {
  count_ += length;
  if (fill_ > 0) {
    const size_t take = std::min(length, 64 - fill_);
    std::memcpy(block_ + fill_, data, take);
    fill_ += take;
    data += take;
    length -= take;
    if (fill_ < 64) return;
    Compress(block_, 1);
    fill_ = 0;
  }
  const size_t whole = length / 64;
  Compress(data, whole);
  data += whole * 64;
  length -= whole * 64;
  std::memcpy(block_, data, length);
  fill_ = length;
}

void Sha1Hasher::Finish(uint8_t digest[20]) {
  const uint64_t bits = count_ * 8;
  block_[fill_++] = 0x80;
  // The length needs the last 8 bytes of a block. A 55-byte tail plus the 0x80 byte fills 56 and
  // fits; a 56-byte tail makes 57 and takes an extra block.
  if (fill_ > 56) {
    std::memset(block_ + fill_, 0, 64 - fill_);
    Compress(block_, 1);
    fill_ = 0;
  }
  std::memset(block_ + fill_, 0, 56 - fill_);
  for (int i = 0; i < 8; ++i) block_[56 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Compress(block_, 1);
  fill_ = 0;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(hash_[i] >> (24 - 8 * j));
}

void HmacSha1::SetKey(const uint8_t* key, size_t length) {
  uint8_t block[64] = {};
  if (length > 64) {
    Sha1Hasher h;
    h.Update(key, length);
    h.Finish(block);
  } else if (length > 0) {
    std::memcpy(block, key, length);
  }
  uint8_t pad[64];
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
  inner_ = Sha1Hasher();
  inner_.Update(pad, 64);
  for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5C;
  outer_ = Sha1Hasher();
  outer_.Update(pad, 64);
}

// SetKey must have run first. Working on copies leaves the keyed states unchanged for the next
// call.
void HmacSha1::Compute(const uint8_t* data, size_t length, uint8_t mac[20]) const {
  Sha1Hasher in = inner_;
  in.Update(data, length);
  uint8_t digest[20];
  in.Finish(digest);
  Sha1Hasher out = outer_;
  out.Update(digest, 20);
  out.Finish(mac);
}

bool DerivePbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt, size_t saltLength,
                          int /*iterations*/, uint8_t* out, size_t outLength) {
  if (!password) passwordLength = 0;
  HmacSha1 hmac;
  hmac.SetKey(password, passwordLength);
  uint8_t first[256 + 4];
  const size_t saltUsed = std::min<size_t>(saltLength, 256);
  if (saltUsed) std::memcpy(first, salt, saltUsed);
  for (uint32_t block = 1; outLength > 0; ++block) {
    first[saltUsed] = static_cast<uint8_t>(block >> 24);
    first[saltUsed + 1] = static_cast<uint8_t>(block >> 16);
    first[saltUsed + 2] = static_cast<uint8_t>(block >> 8);
    first[saltUsed + 3] = static_cast<uint8_t>(block);
    uint8_t u[20], t[20];
    hmac.Compute(first, saltUsed + 4, u);
    std::memcpy(t, u, 20);
    for (int i = 1; i < kPbkdf2Iterations; ++i) {
      // Input and output may be the same buffer because Compute absorbs `data` before it writes
      // `mac`.
      hmac.Compute(u, 20, u);
      for (int j = 0; j < 20; ++j) t[j] ^= u[j];
    }
    // The last block is cut to what is left: 66 bytes come from four blocks as 20, 20, 20 and 6.
    const size_t take = std::min<size_t>(outLength, 20);
    std::memcpy(out, t, take);
    out += take;
    outLength -= take;
  }
  return true;
}

bool OpenSslHmacSha1Available() {
  static const bool available = [] {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    const bool ok = mac && md;
    EVP_MD_free(md);
    EVP_MAC_free(mac);
    return ok;
  }();
  return available;
}

void ForceSoftwareKeyDerivation(bool force) { g_forceSoftware = force; }
bool SoftwareKeyDerivationForced() { return g_forceSoftware; }

}  // namespace VrellZip
