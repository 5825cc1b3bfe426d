#pragma once
// EGG archives and their volume sets: the records of the logical stream parsed into the
// listing, each entry's blocks and encryption record kept for its extraction; entries
// decrypted and decoded into memory or files, many at once on up to eight workers, solid
// archives in one pass.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/egg_volume_set.h"

namespace VrellZip {

struct EggBlock {
  uint64_t offset = 0;  // logical position of the block's data
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint8_t method = 0;
  uint32_t crc32 = 0;
};

struct EggEncryptionRecord {
  uint8_t method = 255;  // 255: never set
  std::array<uint8_t, 12> zipCryptoHeader {};
  uint32_t crc32 = 0;
  std::vector<uint8_t> salt;
  std::array<uint8_t, 2> verifier {};
};

class EggCipher;
class EggOutput;
class ReadOnlyFile;
class StagedFile;

// One non-directory entry of a solid extraction: where it goes (root and the path below
// it, or a replacement leaf for a renamed target) and whether it is only decoded.
struct EggSolidTarget {
  uint32_t index = 0;
  std::wstring root;
  std::wstring rel;
  std::wstring leaf;  // empty: the leaf of rel
  uint64_t size = 0;
  bool skip = false;
};

class EggDecoder final : public IArchiveDecoder {
 public:
  EggDecoder() = default;
  ~EggDecoder() override { Close(); }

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
  bool IsOpen() const override { return volumes_.Total() > 0; }
  bool IsEncrypted() const override { return anyEncrypted_; }
  uint64_t ItemCount() const override { return items_.size(); }
  void GetProgress(uint64_t* doneBytes, uint64_t* totalBytes) const override;
  void GetItemProgress(uint64_t* doneBytes, uint64_t* totalBytes) const override;
  void SetConflictCallback(ConflictCallback callback) override { conflict_ = std::move(callback); }

  ExtractResult ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                               const std::wstring& stripPrefix);

  // What extraction reads.
  const EggBlock& FirstBlock(uint32_t index) const { return firstBlocks_[index]; }
  const std::vector<EggBlock>* Blocks(uint32_t index) const;
  // The CRC-32 of the entry's whole data from its blocks' CRCs (0 without blocks).
  uint32_t EntryCrc(uint32_t index) const;
  const EggEncryptionRecord* Encryption(uint32_t index) const;
  bool Solid() const { return solid_; }
  const EggBlock& SolidBlock() const { return solidBlock_; }
  EggVolumeSet& Volumes() { return volumes_; }
  const std::wstring& ArchivePath() const { return path_; }

  // The entry's cipher from the stored password, or null without a record or when the
  // set-up fails. Callers treat null, or a failed password check, as a wrong password.
  std::unique_ptr<EggCipher> MakeCipher(uint32_t index) const;
  ExtractResult ExtractBlockToBuffer(const EggBlock& block, std::vector<uint8_t>& out, uint64_t expected,
                                     EggCipher* cipher);
  ExtractResult ExtractBlockToFile(const EggBlock& block, EggOutput& output, EggCipher* cipher);
  ExtractResult DecodeSolidToMemory();
  ExtractResult ExtractAllParallel(const std::wstring& destDir);
  ExtractResult ExtractSolid(const std::wstring& destDir, const std::vector<uint32_t>* indices,
                             const std::wstring& stripPrefix);
  ExtractResult InflateSolid(std::vector<EggSolidTarget>& targets);
  ExtractResult LzmaSolid(std::vector<EggSolidTarget>& targets);

  // What the parallel workers share of the decoder.
  const std::wstring& StoredPassword() const { return password_; }
  const ProgressCallback& Progress() const { return progress_; }
  const ConflictCallback& Conflict() const { return conflict_; }
  std::atomic<uint64_t>& DoneCounter() { return doneBytes_; }
  std::atomic<uint64_t>& TotalCounter() { return totalBytes_; }
  std::atomic<uint64_t>& ItemDoneCounter() { return itemDone_; }
  std::atomic<uint64_t>& ItemSizeCounter() { return itemSize_; }

  // Most workers one extraction runs.
  static constexpr unsigned kMaxWorkers = 8;

 private:
  // One file entry's blocks through a staged file at root/rel (leaf replaces its name).
  ExtractResult WriteEntry(uint32_t index, const std::wstring& root, const std::wstring& rel,
                           const std::wstring& leaf);
  ExtractResult Sequential(const std::vector<uint32_t>* indices, const std::wstring& destDir,
                           const std::wstring& stripPrefix);
  ExtractResult SolidStore(std::vector<EggSolidTarget>& targets);
  ExtractResult RunSolidCodec(std::vector<EggSolidTarget>& targets, size_t buffers);
  // The offset of an entry's bytes in the solid stream.
  uint64_t SolidOffset(uint32_t index) const;

  class EggCursor;  // reads of the logical stream
  struct Pending;
  bool ParseArchive();
  // One record of the stream, read into the entry being gathered; false when it is unknown, short
  // or bent (the listing ends before it).
  bool ReadRecord(EggCursor& c, uint32_t sig, Pending& p);
  // A file header closes the entry before it and opens the next.
  bool ReadFileHeader(EggCursor& c, Pending& p);
  static bool ReadFileName(EggCursor& c, Pending& p);
  static bool ReadWindowsInfo(EggCursor& c, Pending& p);
  bool ReadEncryption(EggCursor& c, Pending& p);
  // The method's header (ZipCrypto's 12 bytes and check, or an AES salt and verifier); the rest
  // of the record is skipped.
  static bool ReadEncryptionRecord(EggCursor& c, uint16_t size, EggEncryptionRecord& rec);
  // A block's header; its packed bytes are skipped.
  bool ReadBlockHeader(EggCursor& c, Pending& p);
  // A solid, split, comment or filler record: only the solid mark is kept.
  bool ReadMarkerRecord(EggCursor& c, uint32_t sig);
  void AddItem(DecoderItem&& item, std::vector<EggBlock>&& blocks);
  void Finish(Pending& pending);

  EggVolumeSet volumes_;
  std::vector<DecoderItem> items_;
  std::vector<EggBlock> firstBlocks_;
  std::unordered_map<uint32_t, std::vector<EggBlock>> multiBlocks_;
  std::unordered_map<uint32_t, EggEncryptionRecord> encryption_;
  bool solid_ = false;
  EggBlock solidBlock_;
  std::vector<uint8_t> solidCache_;
  std::wstring path_;
  std::wstring password_;
  bool anyEncrypted_ = false;
  int codePage_ = -1;  // names are always UTF-8
  ProgressCallback progress_;
  ConflictCallback conflict_;
  std::atomic<uint64_t> doneBytes_{0}, totalBytes_{0}, itemDone_{0}, itemSize_{0};
};

// The parallel extraction of the listed entries of a single-file archive.
ExtractResult EggParallelExtract(EggDecoder& decoder, const std::wstring& destDir,
                                 const std::vector<uint32_t>& indices, const std::wstring& stripPrefix);

// A parallel worker's block decoder over its own descriptor; true only when the block gave
// its uncompressed size with a matching CRC-32.
bool EggDecodeBlockFromHandle(EggDecoder& decoder, const ReadOnlyFile& file, uint8_t method, uint64_t offset,
                              uint64_t compressedSize, uint64_t uncompressedSize, uint32_t crc32, EggOutput& output,
                              EggCipher* cipher);

}  // namespace VrellZip
