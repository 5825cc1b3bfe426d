/*
 * Stream cipher state in three keys, stirred first by the password and then by each plain byte
 * that passes. One object must therefore take an entry's bytes from the start, in order and
 * without gaps.
 */
#include "archive/readers/zip_crypto.h"

#include <zlib.h>

namespace VrellZip {

namespace {

// One step of the CRC-32 (zlib's table) over a single byte.
uint32_t CrcStep(uint32_t crc, uint8_t b) {
  static const z_crc_t* const table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
}

}  // namespace

ZipCryptoKeys::ZipCryptoKeys(const std::string& password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

void ZipCryptoKeys::Update(uint8_t plain) {
  k0_ = CrcStep(k0_, plain);
  k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
  k2_ = CrcStep(k2_, static_cast<uint8_t>(k1_ >> 24));
}

uint8_t ZipCryptoKeys::StreamByte() const {
  const uint32_t t = (k2_ | 2) & 0xFFFF;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

void ZipCryptoKeys::Decrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    // Update needs the plain byte, so decryption comes first; feeding it the cipher byte would
    // garble what follows.
    const uint8_t plain = data[i] ^ StreamByte();
    Update(plain);
    data[i] = plain;
  }
}

void ZipCryptoKeys::Encrypt(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t plain = data[i];
    data[i] = plain ^ StreamByte();
    Update(plain);
  }
}

}  // namespace VrellZip
