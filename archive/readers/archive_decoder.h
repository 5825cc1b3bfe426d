#pragma once
// The seam between the unified decoder and the readers: one decoder owns at most
// one open archive, keeps its listing and extracts entries into memory or files.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VrellZip {

struct DecoderItem {
  std::wstring path;      // as listed, after code-page handling
  std::wstring rawPath;   // as the underlying reader produced it; empty when it has no second form
  uint64_t size = 0;
  uint64_t packedSize = 0;
  uint32_t crc32 = 0;     // 0 = none recorded
  uint32_t attributes = 0;  // Windows attribute bits
  uint64_t creationTime = 0;      // FILETIME, 0 = none
  uint64_t modificationTime = 0;  // FILETIME
  bool isDirectory = false;
  bool isEncrypted = false;
  uint32_t index = 0;
  std::wstring method;
  std::wstring comment;
  std::wstring hostOs;
};

enum class ExtractResult : int32_t {
  Ok = 0,
  NotFound = 1,
  BadArchive = 2,
  Unsupported = 3,
  PasswordRequired = 4,
  WrongPassword = 5,
  CrcError = 6,
  DataError = 7,
  OutOfMemory = 8,
  IoError = 9,
  Failed = 10,
  Cancelled = 11,
};

struct TestResult {
  uint32_t index = 0;
  std::wstring path;
  bool ok = false;
  ExtractResult result = ExtractResult::Ok;
  uint32_t expectedCrc = 0;
  uint32_t actualCrc = 0;
};

enum class ConflictAction : int { Overwrite = 0, Skip = 1, Cancel = 2, Rename = 3 };

// Entry path (may be empty), amount done, amount in all; false asks to stop.
using ProgressCallback = std::function<bool(const std::wstring&, uint64_t, uint64_t)>;
// Fills the password and answers true, or false when the user gives up.
using PasswordCallback = std::function<bool(std::wstring&)>;
// Full path of an existing file about to be written.
using ConflictCallback = std::function<ConflictAction(const std::wstring&)>;

// The virtual operations, in this order, are part of the contract.
class IArchiveDecoder {
 public:
  virtual ~IArchiveDecoder() = default;
  virtual ExtractResult Open(const std::wstring& path) = 0;
  virtual void Close() = 0;
  virtual const std::vector<DecoderItem>& Items() const = 0;
  virtual std::vector<DecoderItem>& MutableItems() = 0;
  virtual ExtractResult ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) = 0;
  virtual ExtractResult ExtractToFile(uint32_t index, const std::wstring& outPath) = 0;
  virtual ExtractResult ExtractAll(const std::wstring& destDir) = 0;
  virtual void SetPassword(const std::wstring& password) = 0;
  virtual void SetProgressCallback(ProgressCallback callback) = 0;
  virtual void SetCodepage(int codePage) = 0;
  virtual bool IsOpen() const = 0;
  virtual bool IsEncrypted() const = 0;
  virtual bool IsSolid() const { return false; }
  virtual uint64_t ItemCount() const = 0;
  virtual void GetProgress(uint64_t* doneBytes, uint64_t* totalBytes) const {
    if (doneBytes) *doneBytes = 0;
    if (totalBytes) *totalBytes = 0;
  }
  virtual void GetItemProgress(uint64_t* doneBytes, uint64_t* totalBytes) const {
    if (doneBytes) *doneBytes = 0;
    if (totalBytes) *totalBytes = 0;
  }
  virtual void SetConflictCallback(ConflictCallback callback) { (void)callback; }

 protected:
  IArchiveDecoder() = default;
  IArchiveDecoder(const IArchiveDecoder&) = delete;
  IArchiveDecoder& operator=(const IArchiveDecoder&) = delete;
};

// Entries larger than this are not extracted into memory.
constexpr uint64_t kMaxBufferedEntry = 0x100000000ull;  // 4 GiB

}  // namespace VrellZip
