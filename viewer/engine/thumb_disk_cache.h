#pragma once
// The thumbnail disk cache: one file per thumbnail under $XDG_CACHE_HOME/Pellavo/Thumbs,
// named after a 128-bit key of the source's path, last-write time and size (and of the
// colour target the pixels were made for). A file is the 24-byte "PVTH" header, then a
// baseline JPEG, and for thumbnails with transparency a zlib-compressed alpha plane:
//
//   0  "PVTH"            16 source width
//   4  version 2 or 3    20 source height
//   6  flags             24 (version 3) J = JPEG bytes, 28 A = alpha bytes, JPEG at 32
//   8  key check (hi)    version 2: the JPEG runs from 24 to the end of the file
//
// Flags: bits 0-1 the colour-space tag (0..2), bit 14 the colour marker, bit 15 the alpha
// marker. Any thread may get, probe and put at any time; whole-folder operations (trim,
// clear, size scans) take the store's mutex. Nothing here throws to its caller.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/decode/image_data.h"

namespace engine {

// Limits of a cache file and of the thumbnail it holds.
constexpr uint64_t kThumbFileMinBytes = 25;
constexpr uint64_t kThumbFileMaxBytes = 4194304;
constexpr uint32_t kThumbMaxStoredSide = 2048;
constexpr uint64_t kThumbStoreLimitBytes = 1073741824ull;

struct ThumbKey {
  uint64_t lo = 0;  // names the file
  uint64_t hi = 0;  // stored in the header, confirms the file belongs to this key

  bool IsZero() const { return lo == 0 && hi == 0; }
  // The key of the same source under a colour-target namespace word (0: unchanged).
  ThumbKey WithNamespace(uint64_t word) const;
  // Thumbs/xx/<16 hex>.jpg; empty while the cache has no folder.
  std::wstring DiskPath() const;
  // Header-only check of this exact key's file: true with both source sides non-zero.
  bool DiskProbe(uint32_t* sourceWidth, uint32_t* sourceHeight) const;
  // The key extended by the word the colour target has now (without recomputing it),
  // then the plain key: either header found counts.
  bool DiskProbeTwoStep(uint32_t* sourceWidth, uint32_t* sourceHeight) const;
  // Reads and decodes the thumbnail under this key extended by the current colour-target
  // word. legacyBits: bit 0 written without the alpha marker, bit 1 written without the
  // colour marker while there is no colour-target word.
  bool DiskGet(vrellcore::ImageData& out, int* legacyBits = nullptr) const;
  // Writes the thumbnail under this key extended by the word.
  bool DiskPut(const vrellcore::ImageData& image, uint64_t namespaceWord) const;
};

struct ThumbCacheFile {
  uint64_t lastAccess = 0;  // FILETIME count (100 ns since 1601)
  uint64_t size = 0;
  std::wstring path;
};

// The process-wide state of the store.
struct ThumbDiskCache {
  std::wstring folder;  // empty: no disk cache in this process; read only once `ready` is set
  std::atomic<bool> ready{false};
  std::mutex mutex;     // whole-folder operations
  std::atomic<uint64_t> totalBytes{0};
  std::atomic<bool> totalKnown{false};
};
ThumbDiskCache& ThumbDiskCacheState();
// The folder once the set-up has run, else empty.
const std::wstring& ThumbDiskFolder();

// Sets the folder up once per process (concurrent callers wait for the first).
void InitThumbDiskCacheFolder();

ThumbKey ThumbKeyForPath(const std::wstring& path);
ThumbKey ThumbKeyForFile(const std::wstring& path, uint64_t lastWriteTime, uint64_t size);
ThumbKey ThumbKeyForArchiveEntry(const std::wstring& archivePath, uint64_t lastWriteTime, uint64_t size,
                                 const std::wstring& innerPath);
ThumbKey AdjustThumbKeyForAvif(ThumbKey key, const std::wstring& path);

// Walks the store: every "*.jpg" one folder deep; a listing when `files` is given.
void ScanThumbDiskCache(uint64_t* totalBytes, int64_t* fileCount, std::vector<ThumbCacheFile>* files = nullptr);
// The start-up size check: above 1 GiB the least recently accessed files go first.
void TrimThumbDiskCache();
// Removes exactly the listed files (what the engine's clear does under the mutex); the
// remainder of `total` and the number of files deleted.
uint64_t DeleteThumbFiles(const std::vector<ThumbCacheFile>& files, uint64_t total, size_t* deleted);

// The alpha half of the format.
bool BuildAlphaThumbPayload(const vrellcore::ImageData& image, std::vector<uint8_t>& jpeg, std::unique_ptr<uint8_t[]>& alpha,
                            size_t* alphaSize, double* jpegMs, double* zlibMs, const char** reason);
bool ApplyAlphaPlane(const uint8_t* zlib, size_t size, vrellcore::ImageData& image, int* resultCode);
// BGRA to baseline JPEG, 4:2:0, fast DCT; pitch 0 means width x 4.
bool EncodeJpegBgra(const uint8_t* bgra, int width, int height, int pitch, std::vector<uint8_t>& out, int quality);

// The reader below the file read: a whole cache file's bytes against the key check it must
// carry. ns is the word the key was extended by (it decides legacy bit 1); keyLo names the
// file in the rejection lines.
bool DecodeThumbFile(const uint8_t* data, size_t size, uint64_t keyLo, uint64_t keyHi, uint64_t ns, vrellcore::ImageData& out,
                     int* legacyBits);

// FILETIME count of a time since 1970 (seconds and nanoseconds).
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace engine
