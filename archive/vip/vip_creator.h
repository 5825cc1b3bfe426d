#pragma once
// The writer of the library's own container: inputs expanded into entries,
// entries prepared (read, compressed, cut into chunks, encrypted) on worker
// threads, written by one writer thread in the order they become ready, then
// the central index and the end record.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/vip/vip_format.h"
#include "archive/vip/vip_output.h"

namespace VrellZip {

struct VipCreateSettings {
  std::wstring outputPath;  // for a split archive, the name of its last volume
  uint16_t method = 8;      // 0 store, 8 Deflate
  int level = 6;            // Deflate level, clamped to 1..12
  bool encrypt = false;     // only with a non-empty password
  std::wstring password;
  int threads = 0;          // <= 0: hardware concurrency (4 when unknown); at most 32
  uint64_t splitSize = 0;   // bytes per volume; 0 writes one file
  uint32_t chunkSize = 0x400000;
  int skipProbe = 0;        // not 0: no compressibility probe
};

struct VipInput {
  std::wstring sourcePath;
  std::string name;  // the path's bytes (UTF-8 unless the file system name is not), '/' separators,
                     // directories end in '/'
  uint64_t size = 0;
  uint64_t created = 0;
  uint64_t modified = 0;
  uint32_t attributes = 0;
  bool isDirectory = false;
};

// One entry ready to write. Moved, never copied.
struct VipEntry {
  std::string name;
  bool isDirectory = false;
  uint64_t size = 0;
  uint32_t crc32 = 0;
  uint16_t method = 0;
  uint64_t modified = 0;
  uint64_t created = 0;
  uint32_t attributes = 0;
  uint16_t chunkCount = 1;
  uint32_t chunkSize = 0;
  std::vector<VipChunkEntry> chunks;  // only for two chunks or more
  std::vector<std::vector<uint8_t>> chunkData;
  bool fromSource = false;  // stored, unencrypted, one piece: copied from the source by the writer
  std::wstring sourcePath;
  bool encrypted = false;
  uint8_t salt[kVipSaltSize] = {};
  std::vector<std::array<uint8_t, kVipMacSize>> macs;
  uint64_t storedSize = 0;
  uint64_t localOffset = 0;
  bool sourceUnreadable = false;

  VipEntry() = default;
  VipEntry(VipEntry&&) = default;
  VipEntry& operator=(VipEntry&&) = default;
  VipEntry(const VipEntry&) = delete;
  VipEntry& operator=(const VipEntry&) = delete;

  VipEntryHeader Header() const;
};

// (doneBytes, totalBytes, entryDone, entrySize, name); false stops the build.
using VipProgressCallback = std::function<bool(uint64_t, uint64_t, uint64_t, uint64_t, const std::wstring&)>;

// The output volumes: bytes in archive order, cut at splitSize, each volume
// staged under a temporary name and put in place only when the index is written.
class VipVolumeWriter {
 public:
  VipVolumeWriter(const std::wstring& path, uint64_t splitSize);
  ~VipVolumeWriter();

  bool OpenVolume(uint32_t volume);
  std::wstring VolumeName(uint32_t volume) const;
  bool Write(const void* data, size_t length);
  uint64_t Offset() const { return totalBytes_; }
  bool WriteEntry(VipEntry& entry, std::wstring& error, const std::atomic<bool>& stop);
  bool WriteIndex(const std::vector<VipEntry>& entries);
  // Removes every volume this build created; nothing else.
  void Discard();
  // errno of the last failed create or write.
  int LastError() const { return lastError_; }

 private:
  bool WriteRaw(const void* data, size_t length);

  std::wstring path_, basePath_;
  uint64_t splitSize_;
  bool split_;
  std::vector<std::unique_ptr<VipVolumeFile>> volumes_;  // index = volume number
  uint32_t volumeIndex_ = 0;
  uint64_t volumeBytes_ = 0;
  uint64_t totalBytes_ = 0;
  struct Hash;
  std::unique_ptr<Hash> hash_;
  bool hashFinished_ = false;
  int lastError_ = 0;
};

class VipCreator {
 public:
  std::wstring error;
  bool cancelled = false;

  bool Create(const std::vector<std::wstring>& inputs, const VipCreateSettings& settings,
              VipProgressCallback progress);

  static void CollectInputs(const std::vector<std::wstring>& paths, std::vector<VipInput>& out, uint64_t& total);

  // Called with a chunk's plain length once that chunk is done.
  using ChunkProgress = std::function<void(uint64_t)>;
  static VipEntry PrepareEntry(const VipInput& input, const VipCreateSettings& settings, const std::string& password,
                               int threads, ChunkProgress chunkProgress, const std::atomic<bool>& stop);
  static std::vector<uint8_t> CompressChunk(uint16_t method, const uint8_t* data, size_t length, int level,
                                            bool* stored);
};

// Windows attribute bits and FILETIME stamps of a file system object.
uint32_t VipAttributesOf(unsigned mode);
uint64_t VipFiletime(int64_t seconds, long nanoseconds);

}  // namespace VrellZip
