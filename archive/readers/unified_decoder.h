#pragma once
// The archive object behind every archive handle: detects the format, creates
// the reader, retries the open with passwords from a callback, refines RAR 5 to
// RAR 7, reads a compressed single tar as the plain tar inside it (streamed, never
// copied), dispatches multi-entry extraction and tests archives.
#include <memory>
#include <string>
#include <vector>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/format_kind.h"

namespace VrellZip {

using TestProgress = std::function<bool(uint32_t number, uint32_t total, const std::wstring& path)>;
using TestResultCallback = std::function<void(const TestResult&)>;

class UnifiedDecoder {
 public:
  UnifiedDecoder();
  ~UnifiedDecoder();
  UnifiedDecoder(const UnifiedDecoder&) = delete;
  UnifiedDecoder& operator=(const UnifiedDecoder&) = delete;

  ExtractResult Open(const std::wstring& path);
  void Reset();

  void SetSevenZipPath(const std::wstring& path);
  void SetPassword(const std::wstring& password);
  void SetCodepage(int codePage);
  void SetProgressCallback(ProgressCallback callback);
  void SetPasswordCallback(PasswordCallback callback);
  void SetConflictCallback(ConflictCallback callback);

  IArchiveDecoder* CurrentReader() const;
  std::unique_ptr<IArchiveDecoder> OpenFreshReader();
  bool MultiItemCompound() const;
  FormatKind Kind() const;
  // Why the last Open failed, when it knows more than its result says (such as
  // "not a regular file"); empty otherwise.
  const std::wstring& OpenFailure() const;

  ExtractResult ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                               const std::wstring& stripPrefix);
  std::vector<TestResult> TestArchive(TestProgress progress, TestResultCallback onResult);
  TestResult TestItem(uint32_t index);

  // Largest inner tar read as a tar; larger ones stay compressed.
  static constexpr uint64_t kMaxInnerTar = 0x40000000;  // 1 GiB

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The first volume of a multi-volume set when path names a later one and the
// first exists; path unchanged otherwise.
std::wstring FirstVolumePath(const std::wstring& path);

// Computes the CRC-32 (IEEE) of data, continuing from crc.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace VrellZip
