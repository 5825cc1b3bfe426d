/*
 * Turns the container's records into fixed little-endian byte layouts and back, and supplies the
 * key derivation, encryption and MAC for entries. The Put and Get functions mirror each other
 * offset by offset, so a field moved in one has to move in the other. To open an archive,
 * FindVipEndRecord gives the position at which GetEndRecord can read. DeriveVipKeys yields two
 * separate keys, one for VipCounterCrypt and one for VipMac. Nothing here keeps state between
 * calls.
 */
#include "archive/vip/vip_format.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>

namespace VrellZip {
namespace {

void Le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Le64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets 4..59, shared by the local and the central record.
void PutHeader(const VipEntryHeader& h, uint8_t* r) {
  Le16(r + 4, h.version);
  Le16(r + 6, h.flags);
  Le16(r + 8, h.method);
  Le16(r + 10, h.encryption);
  Le64(r + 12, h.storedSize);
  Le64(r + 20, h.size);
  Le32(r + 28, h.crc32);
  Le32(r + 32, h.chunkSize);
  Le16(r + 36, h.chunkCount);
  Le16(r + 38, h.nameLength);
  Le64(r + 40, h.modified);
  Le64(r + 48, h.created);
  Le32(r + 56, h.attributes);
}

}  // namespace

uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetLe32(const uint8_t* p) {
  // Each byte is widened before shifting, because p[3] << 24 on a promoted int would overflow for
  // bytes of 0x80 and above.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t GetLe64(const uint8_t* p) { return GetLe32(p) | (static_cast<uint64_t>(GetLe32(p + 4)) << 32); }

void PutLocalRecord(const VipEntryHeader& h, uint8_t out[kVipLocalRecordSize]) {
  // The shared header ends at byte 59 and the size goes at 62, so zeroing first gives bytes 60 and
  // 61 a fixed value.
  std::memset(out, 0, kVipLocalRecordSize);
  std::memcpy(out, kVipLocalSignature, 4);
  PutHeader(h, out);
  Le16(out + 62, kVipLocalRecordSize);
}

void PutCentralRecord(const VipEntryHeader& h, uint64_t localOffset, uint8_t out[kVipCentralRecordSize]) {
  std::memset(out, 0, kVipCentralRecordSize);
  std::memcpy(out, kVipCentralSignature, 4);
  PutHeader(h, out);
  Le64(out + 64, localOffset);
  Le16(out + 72, kVipCentralRecordSize);
}

// The three fields fill all 16 bytes (8 + 4 + 4), so no zeroing is needed first.
void PutChunkEntry(const VipChunkEntry& c, uint8_t out[kVipChunkEntrySize]) {
  Le64(out, c.storedLength);
  Le32(out + 8, c.plainLength);
  Le32(out + 12, c.crc32);
}

void PutEndRecord(const VipEndRecord& e, uint8_t out[kVipEndRecordSize]) {
  // The hash ends at byte 75, so bytes 76 to 83 stay zero.
  std::memset(out, 0, kVipEndRecordSize);
  std::memcpy(out, kVipEndSignature, 4);
  Le16(out + 4, e.version);
  Le16(out + 6, kVipEndRecordSize);
  Le16(out + 8, e.lastVolume);
  Le16(out + 10, e.indexVolume);
  Le64(out + 12, e.entries);
  Le64(out + 20, e.totalEntries);
  Le64(out + 28, e.indexSize);
  Le64(out + 36, e.indexOffset);
  std::memcpy(out + 44, e.hash.data(), 32);
}

// Checks neither signature nor length: the caller must have matched the record and have at least
// 60 readable bytes.
VipEntryHeader GetEntryHeader(const uint8_t* r) {
  VipEntryHeader h;
  h.version = GetLe16(r + 4);
  h.flags = GetLe16(r + 6);
  h.method = GetLe16(r + 8);
  h.encryption = GetLe16(r + 10);
  h.storedSize = GetLe64(r + 12);
  h.size = GetLe64(r + 20);
  h.crc32 = GetLe32(r + 28);
  h.chunkSize = GetLe32(r + 32);
  h.chunkCount = GetLe16(r + 36);
  h.nameLength = GetLe16(r + 38);
  h.modified = GetLe64(r + 40);
  h.created = GetLe64(r + 48);
  h.attributes = GetLe32(r + 56);
  return h;
}

VipChunkEntry GetChunkEntry(const uint8_t* p) { return {GetLe64(p), GetLe32(p + 8), GetLe32(p + 12)}; }

// Skips the record size at offset 6, which FindVipEndRecord has already tested. It reads up to
// byte 75.
VipEndRecord GetEndRecord(const uint8_t* p) {
  VipEndRecord e;
  e.version = GetLe16(p + 4);
  e.lastVolume = GetLe16(p + 8);
  e.indexVolume = GetLe16(p + 10);
  e.entries = GetLe64(p + 12);
  e.totalEntries = GetLe64(p + 20);
  e.indexSize = GetLe64(p + 28);
  e.indexOffset = GetLe64(p + 36);
  std::memcpy(e.hash.data(), p + 44, 32);
  return e;
}

long long FindVipEndRecord(const uint8_t* tail, size_t size) {
  if (size < kVipEndRecordSize) return -1;
  // The test runs before the decrement, so the unsigned index reaches 0 without wrapping inside
  // the body. With size 100 the positions tried are 16 down to 0.
  for (size_t pos = size - kVipEndRecordSize + 1; pos-- > 0;) {
    const uint8_t* p = tail + pos;
    if (std::memcmp(p, kVipEndSignature, 4) == 0 && GetLe16(p + 4) != 0 && GetLe16(p + 6) >= kVipEndRecordSize)
      return static_cast<long long>(pos);
  }
  return -1;
}

std::wstring VipBasePath(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring VipVolumePath(const std::wstring& path, unsigned k, unsigned n) {
  // For "a.vip" in three volumes, k = 1 gives "a.v01" and k = 3 gives "a.vip". Two digits are a
  // minimum, so volume 100 ends in ".v100".
  if (n < 2 || k == n) return path;
  wchar_t suffix[16];
  swprintf(suffix, 16, L".v%02u", k);
  return VipBasePath(path) + suffix;
}

void VipKeys::Wipe() {
  // OPENSSL_cleanse is used because a plain memset of memory that is not read again may be
  // optimised away.
  OPENSSL_cleanse(aes, sizeof aes);
  OPENSSL_cleanse(mac, sizeof mac);
}

// One 64-byte derivation is split in half, so encryption and MAC never share a key. On failure
// *keys is left untouched; the temporary copy is wiped either way.
bool DeriveVipKeys(const std::string& password, const uint8_t salt[kVipSaltSize], VipKeys* keys) {
  uint8_t material[64];
  const bool ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, kVipSaltSize,
                                    kVipKdfIterations, EVP_sha256(), sizeof material, material) == 1;
  if (ok) {
    std::memcpy(keys->aes, material, 32);
    std::memcpy(keys->mac, material + 32, 32);
  }
  OPENSSL_cleanse(material, sizeof material);
  return ok;
}

// OpenSSL's CTR mode counts big-endian, so the keystream is made here from
// single-block ECB encryptions of the little-endian counter, 64 blocks a call.
bool VipCounterCrypt(const uint8_t key[32], uint64_t start, uint8_t* data, size_t length) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return false;
  bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  uint64_t lo = start, hi = 0;
  constexpr size_t kBlocks = 64;
  uint8_t counters[16 * kBlocks], stream[16 * kBlocks];
  for (size_t at = 0; ok && at < length;) {
    // Rounds up to whole blocks: 20 remaining bytes need 2 blocks, of which only 20 keystream
    // bytes are used.
    const size_t blocks = std::min(kBlocks, (length - at + 15) / 16);
    for (size_t b = 0; b < blocks; ++b) {
      Le64(counters + 16 * b, lo);
      Le64(counters + 16 * b + 8, hi);
      // Carries into the upper half when the lower 64 bits wrap, keeping a true 128-bit counter.
      if (++lo == 0) ++hi;
    }
    int got = 0;
    ok = EVP_EncryptUpdate(ctx, stream, &got, counters, static_cast<int>(16 * blocks)) == 1 &&
         got == static_cast<int>(16 * blocks);
    const size_t take = std::min(length - at, 16 * blocks);
    for (size_t i = 0; ok && i < take; ++i) data[at + i] ^= stream[i];
    at += take;
  }
  // The keystream would reveal plaintext to whoever holds the ciphertext, so it is wiped too.
  OPENSSL_cleanse(stream, sizeof stream);
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

bool VipMac(const uint8_t key[32], const uint8_t* data, size_t length, uint8_t mac[kVipMacSize]) {
  unsigned int macLength = 0;
  // An empty vector's data() may be null, so HMAC gets a valid pointer when length is 0.
  static const uint8_t kEmpty = 0;
  return HMAC(EVP_sha256(), key, 32, length ? data : &kEmpty, length, mac, &macLength) != nullptr &&
         macLength == kVipMacSize;
}

}  // namespace VrellZip
