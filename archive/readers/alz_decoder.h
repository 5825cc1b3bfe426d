#pragma once
// ALZ archives: the listing of one ALZ file (archive and local headers, sizes of 1,
// 2, 4 or 8 bytes), stored and deflate entries, ZipCrypto encryption, and extraction of
// many entries at once on up to eight workers, each with its own descriptor.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/common/file_reader.h"
#include "archive/readers/archive_decoder.h"
#include "archive/readers/entry_sink.h"
#include "archive/readers/failure_report.h"

namespace VrellZip {

class AlzDecoder final : public IArchiveDecoder, public IFailureReport {
 public:
  AlzDecoder() = default;
  ~AlzDecoder() override { Close(); }

  ExtractResult Open(const std::wstring& path) override;
  void Close() override;
  const std::vector<DecoderItem>& Items() const override { return items_; }
  std::vector<DecoderItem>& MutableItems() override { return items_; }
  ExtractResult ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) override;
  ExtractResult ExtractToFile(uint32_t index, const std::wstring& outPath) override;
  ExtractResult ExtractAll(const std::wstring& destDir) override;
  void SetPassword(const std::wstring& password) override { password_ = password; }
  void SetProgressCallback(ProgressCallback callback) override { progress_ = std::move(callback); }
  void SetCodepage(int codePage) override { codePage_ = codePage; }
  bool IsOpen() const override { return file_.IsOpen(); }
  bool IsEncrypted() const override { return encrypted_; }
  uint64_t ItemCount() const override { return items_.size(); }
  void GetProgress(uint64_t* doneBytes, uint64_t* totalBytes) const override;
  void SetConflictCallback(ConflictCallback callback) override { conflict_ = std::move(callback); }

  // The chosen entries below destDir on parallel workers (stripPrefix removed from
  // their names first).
  ExtractResult ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                               const std::wstring& stripPrefix);

  const ExtractionFailure& LastFailure() const override { return lastFailure_; }

  // Most workers one extraction runs.
  static constexpr unsigned kMaxWorkers = 8;

 private:
  struct Shared;
  bool ParseLocalHeader(class AlzCursor& cursor);
  // The entry's bytes from file into sink: decrypted, inflated, counted and checked
  // against its CRC.
  ExtractResult Decode(const ReadOnlyFile& file, uint32_t index, EntrySink& sink) const;
  void Worker(Shared& shared) const;

  ReadOnlyFile file_;
  std::vector<DecoderItem> items_;
  std::vector<uint64_t> dataOffsets_;
  std::vector<uint64_t> packedSizes_;
  std::vector<uint8_t> methods_;
  std::vector<std::array<uint8_t, 12>> cryptHeaders_;
  uint64_t fileSize_ = 0;
  uint64_t scanPos_ = 0;
  std::wstring path_;
  std::wstring password_;
  bool encrypted_ = false;
  int codePage_ = -1;  // names always use the system code page
  ProgressCallback progress_;
  ConflictCallback conflict_;
  // The running extraction's counters, advanced by its workers.
  mutable std::atomic<uint64_t> doneBytes_{0};
  mutable std::atomic<uint64_t> totalBytes_{0};
  ExtractionFailure lastFailure_;  // the entry the last multi-entry extraction stopped at
};

}  // namespace VrellZip
