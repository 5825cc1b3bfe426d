/*
 * Encrypts ZIP entry data with either the traditional cipher or WinZip AES, behind one EntryCipher
 * interface. EncryptPreparedEntry asks EntryCipher::Create for a keyed cipher and the header
 * bytes, then either transforms the payload at once or leaves the cipher in the entry for
 * streaming. For AES, a random salt and the password give two keys and a verifier; the data then
 * passes through counter mode and on into the HMAC. Ciphers carry state from call to call, so data
 * must be applied in order and Finish called last, once.
 */
#include "archive/writers/zip_crypt.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstring>

#include "archive/common/helpers.h"
#include "archive/readers/zip_crypto.h"
#include "archive/writers/writer_hashes.h"
#include "archive/writers/zip_writer.h"

namespace VrellZip {
namespace {

// While this is null, FillRandom uses OpenSSL's generator; a source set here replaces it for every
// caller in the process.
std::atomic<RandomSource> g_random{nullptr};

// A null result for any other key length makes AesCtr::Init fail.
const EVP_CIPHER* AesEcb(size_t keyLength) {
  switch (keyLength) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
  }
  return nullptr;
}

// Takes over the keys as they stand after the 12-byte header was encrypted, because the data
// continues the same key stream. This method has no trailing code, so Finish leaves its buffer
// untouched.
class TraditionalCipher final : public EntryCipher {
 public:
  explicit TraditionalCipher(const ZipCryptoKeys& keys) : keys_(keys) {}
  bool Apply(uint8_t* data, size_t length) override {
    keys_.Encrypt(data, length);
    return true;
  }
  bool Finish(uint8_t*) override { return true; }

 private:
  ZipCryptoKeys keys_;
};

// AES in the WinZip counter mode: keystream block n is AES(n as 8 little-endian
// bytes, 8 zero bytes), n from 1 (EVP's CTR mode counts big-endian, so ECB over our
// own counter blocks); and HMAC-SHA1 over the ciphertext.
class AesCtr {
 public:
  ~AesCtr() { EVP_CIPHER_CTX_free(ctx_); }
  bool Init(const uint8_t* key, size_t keyLength) {
    const EVP_CIPHER* c = AesEcb(keyLength);
    ctx_ = EVP_CIPHER_CTX_new();
    if (!c || !ctx_ || EVP_EncryptInit_ex(ctx_, c, nullptr, key, nullptr) != 1) return false;
    EVP_CIPHER_CTX_set_padding(ctx_, 0);
    return true;
  }
  // Unused keystream is kept between calls, so how the data is cut up does not change the result.
  // A call with 100 bytes makes 7 blocks, 112 bytes; a following call with 28 first uses the 12
  // left over, then makes one more block.
  bool Apply(uint8_t* data, size_t length) {
    while (length > 0) {
      if (used_ == have_) {
        const size_t blocks = std::min<size_t>(kBatch, (length + 15) / 16);
        uint8_t* counters = counters_;
        for (size_t b = 0; b < blocks; ++b) {
          // The counter is raised before it is written and runs on across batches, so no block
          // number repeats under one key. Number 258 is written as 02 01 followed by zeros.
          ++counter_;
          for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<uint8_t>(counter_ >> (8 * i));
          std::memset(counters + 16 * b + 8, 0, 8);
        }
        int out = 0;
        if (EVP_EncryptUpdate(ctx_, stream_, &out, counters, static_cast<int>(blocks * 16)) != 1 ||
            out != static_cast<int>(blocks * 16))
          return false;
        have_ = blocks * 16;
        used_ = 0;
      }
      const size_t n = std::min(length, have_ - used_);
      for (size_t i = 0; i < n; ++i) data[i] ^= stream_[used_ + i];
      used_ += n;
      data += n;
      length -= n;
    }
    return true;
  }

 private:
  static constexpr size_t kBatch = 4096;  // 64 KiB of keystream per call
  EVP_CIPHER_CTX* ctx_ = nullptr;
  uint64_t counter_ = 0;
  // The two buffers take 64 KiB each, so an object is about 128 KiB; the code here creates it on
  // the heap rather than on the stack.
  uint8_t counters_[kBatch * 16];
  uint8_t stream_[kBatch * 16];
  size_t have_ = 0, used_ = 0;
};

class Hmac {
 public:
  ~Hmac() {
    EVP_MAC_CTX_free(ctx_);
    EVP_MAC_free(mac_);
  }
  bool Init(const uint8_t* key, size_t keyLength) {
    mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac_) return false;
    ctx_ = EVP_MAC_CTX_new(mac_);
    if (!ctx_) return false;
    // OpenSSL's parameter points at this array instead of copying it, so it must live until
    // EVP_MAC_init returns.
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    return EVP_MAC_init(ctx_, key, keyLength, params) == 1;
  }
  bool Update(const uint8_t* data, size_t length) {
    while (length > 0) {
      const size_t n = std::min<size_t>(length, 0x40000000);
      if (EVP_MAC_update(ctx_, data, n) != 1) return false;
      data += n;
      length -= n;
    }
    return true;
  }
  bool Final(uint8_t code[10]) {
    uint8_t mac[EVP_MAX_MD_SIZE];
    size_t got = 0;
    if (EVP_MAC_final(ctx_, mac, &got, sizeof mac) != 1 || got != 20) return false;
    // WinZip AES stores only the first 10 of the 20 HMAC bytes.
    std::memcpy(code, mac, 10);
    return true;
  }

 private:
  EVP_MAC* mac_ = nullptr;
  EVP_MAC_CTX* ctx_ = nullptr;
};

class AesCipher final : public EntryCipher {
 public:
  bool Init(const uint8_t* encKey, const uint8_t* authKey, size_t keyLength) {
    return ctr_.Init(encKey, keyLength) && hmac_.Init(authKey, keyLength);
  }
  // The order matters: data is encrypted in place first, so the HMAC covers the ciphertext. If
  // encryption fails, nothing is added to the HMAC.
  bool Apply(uint8_t* data, size_t length) override { return ctr_.Apply(data, length) && hmac_.Update(data, length); }
  bool Finish(uint8_t code[10]) override { return hmac_.Final(code); }

 private:
  AesCtr ctr_;
  Hmac hmac_;
};

}  // namespace

// Choices 2, 3 and 4 give strengths 1, 2 and 3. For choice 4 the key is 8 + 8 * 3 = 32 bytes and
// the salt 16; for choice 2 they are 16 and 8. On false the outputs are left unset.
bool AesParameters(ZipEncryption choice, uint8_t* strength, size_t* keyLength, size_t* saltLength) {
  if (choice < 2 || choice > 4) return false;
  *strength = static_cast<uint8_t>(choice - 1);
  *keyLength = 8 + 8 * static_cast<size_t>(choice - 1);
  *saltLength = *keyLength / 2;
  return true;
}

bool FillRandom(uint8_t* buffer, size_t length) {
  if (RandomSource source = g_random.load()) return source(buffer, length);
  return length == 0 || RAND_bytes(buffer, static_cast<int>(length)) == 1;
}

void SetZipRandomSource(RandomSource source) { g_random = source; }

bool DeriveWinZipAesKeys(const std::string& password, const uint8_t* salt, size_t saltLength, uint8_t* encryptionKey,
                         size_t keyLength, uint8_t* authenticationKey, uint8_t verifier[2]) {
  uint8_t derived[66];
  const size_t total = 2 * keyLength + 2;
  // The largest key, 32 bytes, needs 2 * 32 + 2 = 66 bytes, exactly the buffer's size.
  if (total > sizeof derived) return false;
  bool done = false;
  if (!SoftwareKeyDerivationForced() && OpenSslHmacSha1Available())
    done = PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltLength),
                                  1000, static_cast<int>(total), derived) == 1;
  // Runs when software is forced, when OpenSSL lacks the algorithm, or when its call failed.
  if (!done)
    DerivePbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.data()), password.size(), salt, saltLength, 1000,
                         derived, total);
  // The derived bytes are laid out as encryption key, authentication key, verifier; for 32-byte
  // keys these start at 0, 32 and 64.
  std::memcpy(encryptionKey, derived, keyLength);
  std::memcpy(authenticationKey, derived + keyLength, keyLength);
  verifier[0] = derived[2 * keyLength];
  verifier[1] = derived[2 * keyLength + 1];
  return true;
}

std::unique_ptr<EntryCipher> EntryCipher::Create(ZipEncryption choice, const std::string& password, uint32_t crc32,
                                                 std::vector<uint8_t>& header, std::wstring& error) {
  header.clear();
  if (choice == 1) {
    ZipCryptoKeys keys(password);
    uint8_t h[12];
    if (!FillRandom(h, 11)) {
      error = L"random generator failed";
      return nullptr;
    }
    // The header's last byte is the top byte of the CRC, 0x12 for 0x12345678, by which a reader
    // can test a password before decrypting the data.
    h[11] = static_cast<uint8_t>(crc32 >> 24);
    // This also advances `keys`, so it must come before they are copied into the cipher.
    keys.Encrypt(h, sizeof h);
    header.assign(h, h + 12);
    return std::make_unique<TraditionalCipher>(keys);
  }
  uint8_t strength = 0;
  size_t keyLength = 0, saltLength = 0;
  if (!AesParameters(choice, &strength, &keyLength, &saltLength)) {
    error = L"unknown encryption method";
    return nullptr;
  }
  uint8_t salt[16], encKey[32], authKey[32], verifier[2];
  if (!FillRandom(salt, saltLength)) {
    error = L"random generator failed";
    return nullptr;
  }
  if (!DeriveWinZipAesKeys(password, salt, saltLength, encKey, keyLength, authKey, verifier)) {
    error = L"key derivation failed";
    return nullptr;
  }
  auto cipher = std::make_unique<AesCipher>();
  const bool ok = cipher->Init(encKey, authKey, keyLength);
  // Both outcomes of Init pass through here, so these two key buffers are wiped even when the
  // cipher could not be set up.
  OPENSSL_cleanse(encKey, sizeof encKey);
  OPENSSL_cleanse(authKey, sizeof authKey);
  if (!ok) {
    error = L"AES or HMAC-SHA1 unavailable";
    return nullptr;
  }
  // The AES header is the salt and then the verifier: 18 bytes for AES-256, 10 for AES-128.
  header.assign(salt, salt + saltLength);
  header.push_back(verifier[0]);
  header.push_back(verifier[1]);
  return cipher;
}

// Each call starts again at counter block 1, so a message must be passed whole; a second call with
// the same key would repeat the keystream.
bool WinZipAesCtrEncrypt(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
  auto ctr = std::make_unique<AesCtr>();
  return ctr->Init(key, keyLength) && ctr->Apply(data, length);
}

bool WinZipAesAuthCode(const uint8_t* authenticationKey, size_t keyLength, const uint8_t* data, size_t length,
                       uint8_t code[10]) {
  Hmac h;
  return h.Init(authenticationKey, keyLength) && h.Update(data, length) && h.Final(code);
}

bool EncryptPreparedEntry(PreparedEntry& entry, ZipEncryption choice, const std::string& password,
                          std::wstring& error) {
  // Nothing to encrypt counts as success and leaves the entry unchanged: no password, a folder, an
  // empty file, or a choice outside 1 to 4.
  if (choice < 1 || choice > 4 || password.empty() || entry.isDirectory || entry.uncompressedSize == 0) return true;
  std::unique_ptr<EntryCipher> cipher = EntryCipher::Create(choice, password, entry.crc32, entry.encryptionHeader, error);
  if (!cipher) return false;
  const uint64_t dataSize = entry.streamFromSource ? entry.uncompressedSize : entry.payload.Size();
  if (!entry.streamFromSource) {
    if (!entry.payload.Transform([&](uint8_t* p, size_t n) { return cipher->Apply(p, n); })) {
      // A payload error code means the spill file failed; without one, the cipher refused the
      // data.
      error = entry.payload.error ? L"spill file: " + ErrnoText(entry.payload.error) : L"cipher failed";
      return false;
    }
    if (!cipher->Finish(entry.authCode)) {
      error = L"cipher failed";
      return false;
    }
  } else {
    // No data is encrypted on this path and `authCode` is not filled; the entry now owns the keyed
    // cipher.
    entry.streamCipher = std::move(cipher);
  }
  entry.encryption = choice;
  if (choice == 1) {
    entry.storedSize = dataSize + 12;
  } else {
    size_t keyLength = 0, saltLength = 0;
    AesParameters(choice, &entry.aesStrength, &keyLength, &saltLength);
    // The real method must be saved before 99, the WinZip AES marker, replaces it. For the same
    // reason an entry may pass through here only once.
    entry.aesActualMethod = entry.method;
    entry.method = 99;
    // The stored size counts salt, verifier and authentication code: 100 data bytes under AES-256
    // become 100 + 16 + 2 + 10 = 128.
    entry.storedSize = dataSize + saltLength + 2 + 10;
  }
  return true;
}

}  // namespace VrellZip
