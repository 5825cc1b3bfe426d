#pragma once
// The traditional PKWARE stream cipher (ZipCrypto) of the ZIP application note, used
// by ALZ and EGG entries and by the ZIP writer: three keys driven by the password and by
// every plain byte.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VrellZip {

class ZipCryptoKeys {
 public:
  // The keys after the password bytes (in the archive's code page).
  explicit ZipCryptoKeys(const std::string& password);
  // Decrypts in place, advancing the key stream.
  void Decrypt(uint8_t* data, size_t size);
  // Encrypts in place (tests make their fixtures with it).
  void Encrypt(uint8_t* data, size_t size);

 private:
  void Update(uint8_t plain);
  uint8_t StreamByte() const;
  uint32_t k0_ = 0x12345678u, k1_ = 0x23456789u, k2_ = 0x34567890u;
};

// Size of the encryption header before an entry's data.
constexpr size_t kZipCryptoHeader = 12;

}  // namespace VrellZip
