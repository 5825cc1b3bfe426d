/*
 * Turns a password and an EGG entry's encryption record into a running cipher, then decrypts the
 * entry's bytes in place. Init picks the cipher by method number and leaves its state ready for
 * the first data byte; Decrypt moves that state on with the bytes it is given. Pieces must
 * therefore arrive in stream order, each exactly once, though they may be of any length.
 */
#include "archive/readers/egg_cipher.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "archive/crypto/hmac_sha1.h"
#include "archive/readers/egg_decoder.h"

namespace VrellZip {

namespace {

// The LEA routines are chosen once per process, before the first key schedule.
void SelectLeaOnce() {
  static std::once_flag once;
  std::call_once(once, [] { cipher::LeaSelectImplementation(); });
}

// PBKDF2 output for a key of n bytes: key, n unused bytes, the 2-byte verifier.
bool DeriveAndCheck(const std::string& password, const EggEncryptionRecord& record, unsigned n, uint8_t* derived) {
  // The salt is half the key length: 8 bytes for a 16-byte key, 16 for a 32-byte one. With n = 32
  // the derivation fills 2 * 32 + 2 = 66 bytes, exactly the caller's buffer, and the verifier sits
  // at 64 and 65.
  const unsigned saltLength = n == 16 ? 8 : 16;
  if (record.salt.size() != saltLength) return false;
  cipher::Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(password.data()), static_cast<unsigned>(password.size()),
                         record.salt.data(), saltLength, derived, 2 * n + 2);
  return derived[2 * n] == record.verifier[0] && derived[2 * n + 1] == record.verifier[1];
}

}  // namespace

bool EggCipher::Init(uint8_t m, const std::string& password, const EggEncryptionRecord& record) {
  method = m;
  passwordOk = false;
  uint8_t derived[66] = {};
  switch (m) {
    case 0: {
      zip_.emplace(password);
      // A copy, because decryption works in place and the record is const. Decrypting it also
      // moves the keys on to where the data begins.
      std::array<uint8_t, 12> header = record.zipCryptoHeader;
      zip_->Decrypt(header.data(), header.size());
      passwordOk = header[11] == static_cast<uint8_t>(record.crc32 >> 24);
      return true;
    }
    case 1:
    case 2: {
      if (password.size() > kEggAesPasswordLimit) return false;
      const unsigned n = m == 1 ? 16 : 32;
      passwordOk = DeriveAndCheck(password, record, n, derived);
      std::memset(&aes_, 0, sizeof aes_);
      cipher::AesSetEncryptKey(derived, n, &aes_.aes);
      aes_.position = 16;
      return true;
    }
    case 5:
    case 6: {
      SelectLeaOnce();
      const unsigned n = m == 5 ? 16 : 32;
      passwordOk = DeriveAndCheck(password, record, n, derived);
      // Unlike AES, LEA gets its key and counter only when the verifier matches, so passwordOk
      // must be looked at before Decrypt.
      if (passwordOk) {
        cipher::LeaSetKey(&leaKey_, derived, n);
        std::memset(leaCounter_, 0, sizeof leaCounter_);
        leaPosition_ = 16;
      }
      return true;
    }
    default:
      return false;
  }
}

void EggCipher::Decrypt(uint8_t* data, size_t length) {
  switch (method) {
    case 0:
      if (zip_) zip_->Decrypt(data, length);
      break;
    case 1:
    case 2:
      while (length > 0) {
        const unsigned piece = static_cast<unsigned>(std::min<size_t>(length, 1u << 30));
        cipher::AesCtrCrypt(data, piece, &aes_);
        data += piece;
        length -= piece;
      }
      break;
    case 5:
    case 6:
      DecryptLea(data, length);
      break;
    default:
      break;
  }
}

void EggCipher::DecryptLea(uint8_t* data, size_t length) {
  // Uses up the keystream block an earlier call left unfinished. After a call of 20 bytes
  // leaPosition_ is 4; a next call of 30 takes 12 bytes here, 16 as a whole block and 2 from a new
  // one.
  while (length > 0 && leaPosition_ < 16) {
    *data++ ^= leaStream_[leaPosition_++];
    --length;
  }
  // Whole blocks in one call of the chosen routine, read from a copy.
  while (length >= 16) {
    const size_t bulk = std::min<size_t>(length & ~size_t{15}, 1u << 30);
    if (scratch_.size() < bulk) scratch_.resize(bulk);
    std::memcpy(scratch_.data(), data, bulk);
    cipher::LeaCtrEncrypt(data, scratch_.data(), static_cast<uint32_t>(bulk), leaCounter_, &leaKey_);
    data += bulk;
    length -= bulk;
  }
  if (length > 0) {
    static const uint8_t kZero[16] = {};
    // Encrypting zeros yields the bare keystream, kept so that the next call can go on within this
    // block.
    cipher::LeaCtrEncrypt(leaStream_, kZero, 16, leaCounter_, &leaKey_);
    leaPosition_ = 0;
    while (length > 0) {
      *data++ ^= leaStream_[leaPosition_++];
      --length;
    }
  }
}

}  // namespace VrellZip
