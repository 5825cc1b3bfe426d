#pragma once
// ALZ, ASAR and EGG bytes for the tests, written from the formats' published layouts
// (no Debian tool writes them): exact control over every header field, so that damage
// can be placed where a test wants it.
#include <cstdint>
#include <string>
#include <vector>

namespace readertest {

using Bytes = std::string;

// Raw deflate (no zlib header) of data, and its CRC-32.
Bytes RawDeflate(const Bytes& data);
uint32_t Crc(const Bytes& data);
// The ZipCrypto stream cipher written out here, apart from the library's.
Bytes ZipCryptoEncrypt(const Bytes& password, const Bytes& plain);

struct AlzEntry {
  Bytes name;             // raw name bytes (the system code page, 949)
  Bytes data;             // the entry's bytes before compression
  uint8_t method = 2;     // 0 stored, 2 deflate, anything else stored under that number
  bool folder = false;
  Bytes password;         // non-empty: ZipCrypto
  unsigned width = 4;     // bytes of each size field (0 leaves method, CRC and sizes out)
  uint32_t dosDateTime = (0x5A21u << 16) | 0x6C2Au;  // 2025-01-01 13:33:20
  bool wrongCrc = false;  // the recorded CRC differs from the data's (its top byte kept)
  int64_t packedOverride = -1;  // >= 0: recorded packed size
  uint16_t nameLengthOverride = 0;  // != 0: recorded name length (the name bytes still follow)
};

Bytes BuildAlz(const std::vector<AlzEntry>& entries, bool archiveHeader = true);

// The pickle header (sizes and padding) around json, then data.
Bytes BuildAsar(const Bytes& json, const Bytes& data);

}  // namespace readertest
