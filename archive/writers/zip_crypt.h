#pragma once
// Encryption of ZIP entries: traditional PKWARE encryption and WinZip AES (AE-2:
// AES in the WinZip counter mode, HMAC-SHA1 over the ciphertext, keys by
// PBKDF2-HMAC-SHA1). Random bytes, AES and HMAC come from OpenSSL; any failure of
// theirs fails the entry, which then never reaches the archive under encryption marks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/writers/creator_types.h"

namespace VrellZip {

struct PreparedEntry;

// Strength byte, key and salt lengths of an AES choice (2, 3, 4); false for any other.
bool AesParameters(ZipEncryption choice, uint8_t* strength, size_t* keyLength, size_t* saltLength);

// Random bytes for salts and headers; false when the generator fails.
bool FillRandom(uint8_t* buffer, size_t length);
// Replaces the generator (tests: fixed bytes, or a failing one); null restores OpenSSL's.
using RandomSource = bool (*)(uint8_t*, size_t);
void SetZipRandomSource(RandomSource source);

// PBKDF2-HMAC-SHA1, 1000 iterations, 2 * keyLength + 2 bytes: encryption key,
// authentication key, verifier. OpenSSL first, the software form when it is forced,
// unavailable or refuses.
bool DeriveWinZipAesKeys(const std::string& passwordUtf8, const uint8_t* salt, size_t saltLength,
                         uint8_t* encryptionKey, size_t keyLength, uint8_t* authenticationKey, uint8_t verifier[2]);

// One entry's cipher as a stream: bytes are encrypted in place as they pass, in any
// pieces; Finish gives the AES authentication code (nothing for the traditional cipher).
class EntryCipher {
 public:
  virtual ~EntryCipher() = default;
  virtual bool Apply(uint8_t* data, size_t length) = 0;
  virtual bool Finish(uint8_t code[10]) = 0;

  // Keys the cipher for one entry and makes its encryption header (traditional: 12
  // encrypted bytes ending in the CRC's high byte; AES: salt and verifier). Null with
  // error set when a random, AES or HMAC step fails.
  static std::unique_ptr<EntryCipher> Create(ZipEncryption choice, const std::string& passwordUtf8, uint32_t crc32,
                                             std::vector<uint8_t>& header, std::wstring& error);
};

// WinZip AE counter mode over a whole buffer (counter from 1, little-endian).
bool WinZipAesCtrEncrypt(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);
// The first 10 bytes of HMAC-SHA1 of data.
bool WinZipAesAuthCode(const uint8_t* authenticationKey, size_t keyLength, const uint8_t* data, size_t length,
                       uint8_t code[10]);

// Encrypts a prepared entry when the choice is 1..4 and the password is not empty:
// its payload in place, or, for an entry streamed from its source, a cipher the
// writer applies while copying. Fills the header, code, AES fields, stored size and
// method. False with error set when encryption failed; the entry is then unusable.
bool EncryptPreparedEntry(PreparedEntry& entry, ZipEncryption choice, const std::string& passwordUtf8,
                          std::wstring& error);

}  // namespace VrellZip
