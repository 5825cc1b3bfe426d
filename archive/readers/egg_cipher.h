#pragma once
// The decryption state of one EGG entry: ZipCrypto, AES-128/256 or LEA-128/256 in counter
// mode. All blocks of an entry form one cipher stream, so one cipher decrypts them in
// order without being reset.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/crypto/aes.h"
#include "archive/crypto/lea.h"
#include "archive/readers/zip_crypto.h"

namespace VrellZip {

struct EggEncryptionRecord;

class EggCipher {
 public:
  // Sets the cipher up from the password bytes and the entry's record. False for an
  // unsupported method or an AES password over 128 bytes; otherwise true, with
  // passwordOk telling whether the password check passed.
  bool Init(uint8_t method, const std::string& password, const EggEncryptionRecord& record);
  // Decrypts in place, continuing the stream.
  void Decrypt(uint8_t* data, size_t length);

  uint8_t method = 255;
  bool passwordOk = false;

 private:
  void DecryptLea(uint8_t* data, size_t length);

  std::optional<ZipCryptoKeys> zip_;
  cipher::AesCtrContext aes_ {};
  cipher::LeaKey leaKey_ {};
  uint8_t leaCounter_[16] {};
  uint8_t leaStream_[16] {};
  unsigned leaPosition_ = 16;
  std::vector<uint8_t> scratch_;
};

// Longest password AES entries accept, in bytes.
constexpr size_t kEggAesPasswordLimit = 128;

}  // namespace VrellZip
