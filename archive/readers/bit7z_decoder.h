#pragma once
// The decoder for every archive the library does not read with a reader of its
// own: opens, lists and extracts through 7-Zip's library (our own wrapper over
// it; see archive/sevenzip). ZIP listings come from the central-directory
// reader; extractions to disk end with the decoder's own moves (listed names,
// stripped prefixes, free names for conflicts).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/entry_sink.h"
#include "archive/readers/failure_report.h"

namespace sevenzip {
struct IInStream;
}

namespace SevenZipDirect {
class SevenZipLibrary;
class SevenZipArchiveReader;
struct SevenZipError;
}

namespace VrellZip {

enum class Bit7zFormat {
  Auto, Zip, SevenZip, Rar, Rar5, Tar, GZip, BZip2, Xz, Cab, Iso, Wim, Arj, Lzh, Lzma, Z, Deb,
  Compound, Udf, Pe, Zstd, Cpio, Rpm, Vhd, Vhdx, Vmdk, Dmg, Chm, Xar, Lz4, Lz5, Lizard, Brotli, Split,
};

uint8_t FormatIdOf(Bit7zFormat format);
// Signature first (at least 4 bytes read), then the extension rules.
Bit7zFormat SelectBit7zFormat(const std::wstring& path);

// 7-Zip's operation result on one entry as the library's result. A ZIP entry keeps a
// password check (ZipCrypto's check byte, WinZip AES's verifier) that 7-Zip answers as a
// wrong password, so a CRC mismatch past it is damage. A 7z folder keeps none: a wrong key
// shows as a decode failure or a CRC mismatch of the encrypted folder, which 7-Zip itself
// calls a wrong password. Other formats keep the doubt: fallback for a CRC mismatch of an
// encrypted entry, and for any result not known.
ExtractResult FromSevenZipVerdict(int32_t op, uint8_t formatId, bool encrypted, ExtractResult fallback);

// The path with its prefix removed (exact comparison) and one separator after it.
std::wstring StripPrefix(const std::wstring& path, const std::wstring& prefix);

class Bit7zDecoder final : public IArchiveDecoder, public ISinkExtraction, public IFailureReport {
 public:
  Bit7zDecoder();
  ~Bit7zDecoder() override;

  ExtractResult Open(const std::wstring& path) override;
  void Close() override;
  const std::vector<DecoderItem>& Items() const override { return items; }
  std::vector<DecoderItem>& MutableItems() override { return items; }
  ExtractResult ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) override;
  ExtractResult ExtractToFile(uint32_t index, const std::wstring& targetPath) override;
  ExtractResult ExtractAll(const std::wstring& destDir) override;
  void SetPassword(const std::wstring& password) override;
  void SetProgressCallback(ProgressCallback callback) override;
  void SetCodepage(int codePage) override { this->codePage = codePage; }
  bool IsOpen() const override { return reader != nullptr; }
  bool IsEncrypted() const override { return encrypted; }
  bool IsSolid() const override;
  uint64_t ItemCount() const override { return items.size(); }
  void GetProgress(uint64_t* done, uint64_t* total) const override;
  void SetConflictCallback(ConflictCallback callback) override { conflictCallback = std::move(callback); }

  ExtractResult ExtractToSink(uint32_t index, EntrySink& sink) override;
  const ExtractionFailure& LastFailure() const override { return lastFailure; }
  ExtractResult ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                               const std::wstring& stripPrefix);

  // Whether every successful extraction is followed by a fresh open of the
  // archive (failed ones always are).
  void SetReopenAfterSuccess(bool on) { reopenAfterSuccess = on; }
  // The loaded 7-Zip library (null when closed).
  const SevenZipDirect::SevenZipLibrary* Library() const { return library.get(); }

  std::wstring sevenZipPath;  // empty: 7z.so beside this library, else Debian's
  // The handler to open with when the path tells nothing (Auto: signature and extension decide).
  Bit7zFormat formatOverride = Bit7zFormat::Auto;
  // Makes a new stream of the archive's bytes (one reference, handed over), read
  // instead of the file at the archive path; empty: the file itself.
  std::function<sevenzip::IInStream*()> streamSource;
  uint8_t formatId = 0;
  const std::wstring& ArchivePath() const { return archivePath; }

 private:
  // The steps of Open.
  ExtractResult OpenReader(const std::wstring& path);
  void ListZipEntries(const std::wstring& path, uint32_t count);
  void ListReaderItems(const std::wstring& path, uint32_t count);

  // What one ExtractIndices call writes where.
  struct ExtractionPlan {
    std::wstring destDir;
    std::wstring stripPrefix;
    std::wstring stripStaging;  // holds the entries whose prefix is stripped, until moved out
    std::wstring target;        // where the direct entries are written
    std::vector<uint32_t> direct, renamed, collided;
  };
  // The steps of ExtractIndices.
  ExtractResult PlanExtraction(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                               const std::wstring& stripPrefix, ExtractionPlan& plan);
  void HoldBackCollisions(ExtractionPlan& plan);
  ExtractResult ExtractPlanned(ExtractionPlan& plan);
  ExtractResult ExtractCollided(const ExtractionPlan& plan);

  std::unique_ptr<SevenZipDirect::SevenZipArchiveReader> NewReader(const std::wstring& path, uint8_t format,
                                                                   const std::wstring& pw) const;
  void ReopenReader();
  void AfterExtraction(bool ok);
  ExtractResult ConflictPass(const std::vector<uint32_t>& candidates, const std::wstring& destDir,
                             const std::wstring& prefix, std::unordered_set<uint32_t>& skip,
                             std::unordered_set<uint32_t>& rename);
  void MoveRawToListed(const std::vector<uint32_t>& indices, const std::wstring& destDir);
  void MoveStagedItems(const std::vector<uint32_t>& indices, const std::wstring& staging,
                       const std::wstring& destDir, const std::wstring& prefix, bool freeName);
  void RegisterProgress();
  std::function<std::wstring(uint32_t)> NameOf() const;
  ExtractResult ExtractSolidRun(uint32_t index, EntrySink& sink);
  // Notes the failure (entry and cause) and returns result.
  ExtractResult Fail(ExtractResult result, uint32_t index, std::wstring cause);
  ExtractResult Fail(ExtractResult result, const SevenZipDirect::SevenZipError& e, uint32_t index);

  std::shared_ptr<SevenZipDirect::SevenZipLibrary> library;
  std::unique_ptr<SevenZipDirect::SevenZipArchiveReader> reader;
  std::vector<DecoderItem> items;
  std::wstring archivePath;
  std::wstring password;
  bool encrypted = false;
  int32_t codePage = -1;
  ProgressCallback progressCallback;
  ConflictCallback conflictCallback;
  std::atomic<uint64_t> doneBytes{0};
  std::atomic<uint64_t> totalBytes{0};
  bool reopenAfterSuccess = false;
  // Solid archives decode from the start of a block for every item asked for:
  // one pass also keeps the items that follow (up to a budget), for a reader
  // that goes through the archive in order.
  int solid = -1;  // unknown until the first extraction
  std::unordered_map<uint32_t, std::vector<uint8_t>> solidCache;
  ExtractionFailure lastFailure;
};

// Bytes of following items a solid pass keeps at most.
constexpr uint64_t kSolidLookAheadBytes = 64ull << 20;
constexpr size_t kSolidLookAheadItems = 4096;

std::unique_ptr<Bit7zDecoder> CreateBit7zDecoder();

// Moves src onto dst, replacing it atomically (rename); across file systems a
// copy beside dst is renamed over it. False when nothing was moved.
bool MoveReplacing(const std::wstring& src, const std::wstring& dst);
// Removes folder with everything in it, never following links; failures ignored.
void RemoveTree(const std::wstring& folder);

}  // namespace VrellZip
