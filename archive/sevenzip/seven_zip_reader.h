#pragma once
// One archive opened through 7-Zip's library: items with their properties,
// extraction of one item into a sink and of a list of items below a folder
// (written by this library itself, never through links), archive properties.
// Failures throw SevenZipError, which carries what 7-Zip answered.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/sevenzip/seven_zip_com.h"
#include "archive/sevenzip/seven_zip_library.h"

namespace SevenZipDirect {

struct SevenZipError {
  sevenzip::HRes code = sevenzip::kFail;
  int32_t opResult = 0;        // first item verdict that was not OK, 0 when none
  bool passwordAsked = false;  // 7-Zip asked for a password during the call
  bool unsafePath = false;     // an item would have left the destination folder
  std::wstring what;
  uint32_t item = 0xFFFFFFFFu;  // the item the call failed at, 0xFFFFFFFF when not one item's
  int osError = 0;              // errno of a failed file-system call, 0 when none
};

struct SevenZipItem {
  std::wstring path;  // as 7-Zip reports it (path, else name)
  bool isDir = false;
  uint64_t size = 0;
  uint64_t packSize = 0;
  uint32_t attributes = 0;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  bool encrypted = false;
  uint32_t crc = 0;
  std::wstring method;
  std::wstring hostOs;
  std::wstring comment;
};

class SevenZipArchiveReader {
 public:
  using TotalFn = std::function<void(uint64_t)>;
  using ProgressFn = std::function<bool(uint64_t)>;

  // formatId 0 tries the handlers whose extensions fit the path first, then all.
  // stream, when given, is read instead of the file at path (the reader takes over
  // that reference); path still names the archive.
  SevenZipArchiveReader(std::shared_ptr<SevenZipLibrary> library, const std::wstring& path,
                        uint8_t formatId, const std::wstring& password, sevenzip::IInStream* stream = nullptr);
  ~SevenZipArchiveReader();
  SevenZipArchiveReader(const SevenZipArchiveReader&) = delete;
  SevenZipArchiveReader& operator=(const SevenZipArchiveReader&) = delete;

  uint8_t FormatId() const { return formatId_; }
  const std::wstring& HandlerName() const { return handlerName_; }
  uint32_t ItemCount() const { return count_; }
  SevenZipItem Item(uint32_t index) const;
  // A boolean archive property; false when absent or not boolean.
  bool ArchiveFlag(sevenzip::PropId id) const;

  void SetPassword(const std::wstring& password) { password_ = password; }
  void SetCallbacks(TotalFn total, ProgressFn progress) {
    total_ = std::move(total);
    progress_ = std::move(progress);
  }

  // Item index into sink.
  void ExtractToSink(uint32_t index, EntrySink& sink);
  // Items (ascending) in one pass of the library: sinkFor gives each item's
  // sink, or null to end the pass there (not a failure); verdict receives each
  // finished item's operation result. Throws only when the pass itself fails.
  void ExtractRun(const std::vector<uint32_t>& indices, const std::function<EntrySink*(uint32_t)>& sinkFor,
                  const std::function<void(uint32_t, int32_t)>& verdict);
  // Items below folder under their reported paths (existing files overwritten).
  // An item path that would leave folder stops the extraction (unsafePath).
  // nameOf, when given, names each item below folder instead of 7-Zip's path
  // (the caller's listing may decode names its own way).
  void ExtractToFolder(std::vector<uint32_t> indices, const std::wstring& folder,
                       const std::function<std::wstring(uint32_t)>& nameOf = nullptr);

 private:
  void OpenWith(const HandlerInfo* handler, uint8_t formatId, sevenzip::IInStream* stream, bool* passwordAsked);
  std::wstring ItemString(uint32_t index, sevenzip::PropId id) const;

  std::shared_ptr<SevenZipLibrary> library_;
  ComPtr<sevenzip::IInArchive> archive_;
  std::wstring path_;
  std::wstring password_;
  uint8_t formatId_ = 0;
  std::wstring handlerName_;
  uint32_t count_ = 0;
  TotalFn total_;
  ProgressFn progress_;
};

// The entry's path as written below a folder: 7-Zip's path in NFC.
std::wstring ExtractionPathOf(const std::wstring& reportedPath);

}  // namespace SevenZipDirect
