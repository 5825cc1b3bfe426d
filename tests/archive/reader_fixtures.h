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

// EGG records, little-endian, composed by the tests in any order.
Bytes EggHeader();                                      // "EGGA", version, header id, reserved
Bytes EggEndOfGroup();                                  // 0x08E28222
Bytes EggFileHeader(uint32_t id, uint64_t length);      // begins an entry
Bytes EggRecord(uint32_t signature, const Bytes& payload);  // flags 0, size, payload
Bytes EggName(const Bytes& utf8);
Bytes EggWindowsInfo(uint64_t fileTime, uint8_t attributes);
Bytes EggBlock(uint8_t method, uint32_t unpacked, const Bytes& data, uint32_t crc, bool endMarker = true);
constexpr uint32_t kEggSolid = 0x24E5A060u;
constexpr uint32_t kEggSplit = 0x24F5A262u;
constexpr uint32_t kEggComment = 0x04C63672u;
constexpr uint32_t kEggEncryption = 0x08D1470Fu;
constexpr uint32_t kEggName = 0x0A8591ACu;
// A stored entry: file header, name, Windows information, end of group, one block.
Bytes EggStoredEntry(uint32_t id, const Bytes& name, const Bytes& data, uint8_t attributes = 0x20);
// The logical stream cut into volumes of piece bytes; every volume after the first
// begins with its own header, a split record and an end of group.
std::vector<Bytes> EggVolumes(const Bytes& stream, size_t piece);

}  // namespace readertest
