#pragma once
// The library's own ZIP writer: inputs walked into entries, entries prepared (read,
// compressed, encrypted) on worker threads largest first, and written by one writer
// thread in the order they finish, then the central directory; one file or split
// volumes, Zip64 where sizes or offsets need it.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/writers/creator_types.h"
#include "archive/writers/zip_payload.h"

namespace VrellZip {

class EntryCipher;

struct ZipEntry {
  std::string sourcePath;  // OS bytes
  std::string name;        // bytes of the name inside the archive, '/' separators; folders end in '/'
  uint64_t size = 0;
  uint64_t creationTime = 0, lastAccessTime = 0, lastWriteTime = 0;  // FILETIME, UTC
  uint32_t mode = 0;  // st_mode (a file link's is its target's)
  bool isDirectory = false;
};

struct PreparedEntry {
  std::string name;
  ZipPayload payload;  // stored bytes after the encryption header, when not streamed
  uint32_t crc32 = 0;
  uint64_t uncompressedSize = 0;
  uint64_t storedSize = 0;  // payload plus encryption overhead
  uint16_t dosTime = 0, dosDate = 0;
  bool isDirectory = false;
  uint16_t method = 0;
  uint64_t localHeaderOffset = 0;
  bool needsZip64 = false;
  bool streamFromSource = false;
  std::string sourcePath;
  std::vector<uint8_t> encryptionHeader;
  uint8_t authCode[10] = {};
  uint16_t aesActualMethod = 0;
  uint8_t aesStrength = 0;
  uint64_t creationTime = 0, lastAccessTime = 0, lastWriteTime = 0;
  uint32_t mode = 0;
  ZipEncryption encryption = 0;
  bool openFailed = false;
  int errorCode = 0;  // errno
  uint32_t volumeIndex = 0;
  uint64_t volumeOffset = 0;
  std::unique_ptr<EntryCipher> streamCipher;  // a streamed entry's cipher, applied while copying
  bool written = false;
  bool endsClaim = false;  // the last entry of a worker's claim: writing it frees a place in the window

  PreparedEntry();
  ~PreparedEntry();
  PreparedEntry(PreparedEntry&&) noexcept;
  PreparedEntry& operator=(PreparedEntry&&) noexcept;
};

// What all threads of one run share.
struct ZipRun {
  std::atomic<bool> cancel{false}, abort{false}, ok{true};
  std::mutex readyMutex;
  std::condition_variable readyCv;
  std::deque<size_t> ready;
  std::mutex inFlightMutex;
  std::condition_variable inFlightCv;
  size_t inFlight = 0;
  size_t window = 2;
  // Compression threads not in use: the run never compresses on more than `threads`
  // threads; workers hold one each, chunk threads of a large file take free ones.
  std::mutex slotMutex;
  int freeSlots = 0;
  int TakeSlots(int wanted);
  void ReturnSlots(int count);
  std::mutex claimMutex;
  size_t nextEntry = 0;  // the next position of `order` to claim, under claimMutex
  std::vector<size_t> order;
  std::atomic<uint64_t> bytesWritten{0}, bytesChunked{0};
  uint64_t totalBytes = 0;
  std::mutex errorMutex;
  std::wstring errorText;

  std::vector<ZipEntry> entries;
  std::vector<PreparedEntry> prepared;
  std::wstring outputPath;
  uint64_t splitSize = 0;
  int level = 5;
  int threads = 1;
  ZipEncryption encryption = 0;
  std::string password;  // UTF-8; empty: nothing is encrypted
  CreateProgress progress;
  SkippedCallback onSkipped;

  // Records the first failure and stops every thread.
  void Fail(const std::wstring& text);
  bool Stopping() const { return cancel || abort; }
  bool Report(uint64_t done, uint64_t itemDone, uint64_t itemTotal, const std::wstring& name);
};

bool CreateZipArchive(const std::vector<std::wstring>& inputs, const ArchiveCreateSettings& settings, int level,
                      int threads, CreateProgress progress, std::wstring* errorText, const std::wstring& password,
                      ZipEncryption encryption, uint64_t splitSize, SkippedCallback onSkipped);

// Walks the inputs (files, and folders with everything below them, folder entries
// before their contents); links to files give the target's bytes, links to folders,
// FIFOs and devices are reported through onSkipped and left out.
void EnumerateInputs(const std::vector<std::wstring>& inputs, std::vector<ZipEntry>& entries, uint64_t& totalBytes,
                     const std::atomic<bool>& cancel, const SkippedCallback& onSkipped);
bool IsJunkEntry(const ZipEntry& entry);
// Local DOS date and time of a FILETIME, the year clamped to 1980..2107.
void DosDateTimeFromFileTime(uint64_t fileTime, uint16_t& dosDate, uint16_t& dosTime);
uint64_t FileTimeFromUnix(int64_t seconds, long nanoseconds);

// The worker thread count for a requested one (0 or less: the usable processors minus one).
int ZipThreadCount(int requested);

// Prepares one entry whole (folders, files under 4 MiB, everything at level 0).
PreparedEntry PrepareZipEntry(const ZipEntry& entry, ZipRun& run);
// Prepares a file of 4 MiB or more in 4 MiB raw-deflate chunks, compressed by the worker
// and by chunk threads on the run's free compression slots.
PreparedEntry PrepareLargeZipEntry(const ZipEntry& entry, ZipRun& run);

inline constexpr uint64_t kLargeEntrySize = 4194304;
inline constexpr const wchar_t* kSourceChanged = L"source changed while archiving: ";

}  // namespace VrellZip
