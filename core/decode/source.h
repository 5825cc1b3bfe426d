#pragma once
// Getting an item's bytes into memory (a plain file, or an archive entry through the
// engine's read-ahead ring or the pool of open archives), and the file-path decode entry.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/decode/image_data.h"

namespace vrellcore {

struct SharedBytes {
  std::shared_ptr<uint8_t[]> data;
  uint64_t size = 0;
};

// What the reader needs of the engine's archive read-ahead ring.
class ArchiveRingAccess {
 public:
  virtual ~ArchiveRingAccess() = default;
  virtual std::mutex& RingMutex() = 0;
  // Both read with RingMutex held. The path keeps its case; separators may be either.
  virtual bool RingActiveLocked() const = 0;
  virtual std::wstring RingArchivePathLocked() const = 0;
  virtual bool Fetch(int listIndex, SharedBytes& out, double* waitMs, const CancelToken* cancel) = 0;
  // Wakes the readers waiting in Fetch so that they look at their cancel tokens again.
  virtual void WakeFetchWaiters() = 0;
};

// One leased open archive.
class ArchiveLeaseAccess {
 public:
  virtual ~ArchiveLeaseAccess() = default;
  // The index of the entry as Extract takes it (not its position in the listing); -1 when absent.
  virtual int FindItem(std::wstring_view innerPath) = 0;
  // 0 on success, an archive result code otherwise.
  virtual int Extract(unsigned itemIndex, SharedBytes& out) = 0;
};

// What the reader needs of the pool of open archives.
class ArchivePoolAccess {
 public:
  virtual ~ArchivePoolAccess() = default;
  using CancelFn = bool (*)(const void* user);
  // An empty lease when the archive cannot be opened or the callback reports cancellation.
  virtual std::shared_ptr<ArchiveLeaseAccess> Acquire(const std::wstring& archivePath, CancelFn cancelled,
                                                      const void* user) = 0;
};

struct ArchiveSource {
  ArchivePoolAccess* pool = nullptr;
  ArchiveRingAccess* ring = nullptr;
};

// The first engine to start registers its pair as the process default; engines alive
// are counted so a read without an explicit pair knows whether the ring is its own.
void RegisterEngineArchiveSource(ArchiveSource* source);
void UnregisterEngineArchiveSource(ArchiveSource* source);
// Wakes the readers waiting in every registered engine's ring: called by a canceller right
// after it moved the counter of its token, so that a reader waiting for an archive entry gives
// up at once instead of at its next look.
void WakeArchiveReaders();

bool ReadSourceBytes(const std::wstring& path, int listIndex, SharedBytes& out, double* readMs, double* extractMs,
                     const CancelToken* cancel, ArchiveSource* source);
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& out, double* ms, const CancelToken* cancel);
bool LoadImageFromPath(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                       DecodeStats* stats, const CancelToken* cancel, int listIndex, ArchiveSource* source);
bool LoadRawPreview(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ImageData& out,
                    const CancelToken* cancel);
bool ProbeDimensions(const uint8_t* data, uint64_t size, uint32_t* width, uint32_t* height);

// Archive paths are equal when they are equal after '/' becomes '\'; case counts.
bool SameArchivePath(std::wstring_view a, std::wstring_view b);

// Largest file either reader accepts.
constexpr uint64_t kMaxSourceBytes = 2147483648ull;
inline bool SourceSizeAllowed(uint64_t n) { return n >= 1 && n <= kMaxSourceBytes; }

}  // namespace vrellcore
