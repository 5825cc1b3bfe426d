#pragma once
// The bytes of the library's own container: records, volume names and the
// per-entry cryptography that its reader and writer share.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VrellZip {

constexpr uint8_t kVipLocalSignature[4] = {'V', 'I', 3, 4};
constexpr uint8_t kVipCentralSignature[4] = {'V', 'I', 1, 2};
constexpr uint8_t kVipEndSignature[4] = {'V', 'I', 5, 6};
constexpr size_t kVipLocalRecordSize = 64;
constexpr size_t kVipCentralRecordSize = 74;
constexpr size_t kVipEndRecordSize = 84;
constexpr size_t kVipChunkEntrySize = 16;
constexpr size_t kVipSaltSize = 32;
constexpr size_t kVipMacSize = 32;
// The end record is sought only within this many bytes of the last volume's end.
constexpr size_t kVipEndSearch = 65536;
constexpr uint16_t kVipFlagEncrypted = 1, kVipFlagChunked = 2, kVipFlagDirectory = 4;
constexpr uint32_t kVipKdfIterations = 600000;

// The fields a local record holds and its central record copies (offsets 4..59).
struct VipEntryHeader {
  uint16_t version = 1;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t encryption = 0;
  uint64_t storedSize = 0;
  uint64_t size = 0;
  uint32_t crc32 = 0;
  uint32_t chunkSize = 0;
  uint16_t chunkCount = 1;
  uint16_t nameLength = 0;
  uint64_t modified = 0;
  uint64_t created = 0;
  uint32_t attributes = 0;
};

struct VipChunkEntry {
  uint64_t storedLength = 0;
  uint32_t plainLength = 0;
  uint32_t crc32 = 0;
};

struct VipEndRecord {
  uint16_t version = 1;
  uint16_t lastVolume = 0;
  uint16_t indexVolume = 0;
  uint64_t entries = 0;
  uint64_t totalEntries = 0;
  uint64_t indexSize = 0;
  uint64_t indexOffset = 0;
  std::array<uint8_t, 32> hash{};
};

void PutLocalRecord(const VipEntryHeader& h, uint8_t out[kVipLocalRecordSize]);
void PutCentralRecord(const VipEntryHeader& h, uint64_t localOffset, uint8_t out[kVipCentralRecordSize]);
void PutChunkEntry(const VipChunkEntry& c, uint8_t out[kVipChunkEntrySize]);
void PutEndRecord(const VipEndRecord& e, uint8_t out[kVipEndRecordSize]);

// Reads the shared fields at offset 4 of a local or central record.
VipEntryHeader GetEntryHeader(const uint8_t* record);
VipChunkEntry GetChunkEntry(const uint8_t* p);
VipEndRecord GetEndRecord(const uint8_t* p);
uint16_t GetLe16(const uint8_t* p);
uint32_t GetLe32(const uint8_t* p);
uint64_t GetLe64(const uint8_t* p);

// The end record's position within tail (the last bytes of the last volume):
// the first position from the end, starting 84 bytes before it, with the end
// signature, a non-zero version and a record size of at least 84; -1 if none.
long long FindVipEndRecord(const uint8_t* tail, size_t size);

// The output path up to its last '.', or all of it.
std::wstring VipBasePath(const std::wstring& path);
// Volume k (from 1) of n: base + ".v%02u", except the last, which is the path itself.
std::wstring VipVolumePath(const std::wstring& path, unsigned k, unsigned n);

// Per-entry keys from the password's UTF-8 bytes and the salt (PBKDF2 with
// HMAC-SHA-256, 600,000 iterations): false when the derivation fails.
struct VipKeys {
  uint8_t aes[32];
  uint8_t mac[32];
  void Wipe();
};
bool DeriveVipKeys(const std::string& password, const uint8_t salt[kVipSaltSize], VipKeys* keys);
// AES-256 in counter mode with a little-endian 128-bit counter starting at
// start (bytes 8-15 zero), in place; false when the cipher fails.
bool VipCounterCrypt(const uint8_t key[32], uint64_t start, uint8_t* data, size_t length);
// HMAC-SHA-256 over data.
bool VipMac(const uint8_t key[32], const uint8_t* data, size_t length, uint8_t mac[kVipMacSize]);
// The counter start of chunk i: i * (chunkSize / 8) + 1.
inline uint64_t VipCounterStart(uint64_t chunk, uint64_t stride) { return chunk * stride + 1; }

}  // namespace VrellZip
