#pragma once
// EGG archives and their volume sets: the records of the logical stream parsed into the
// listing, each entry's blocks and encryption record kept for its extraction.
#include <array>
#include <atomic>
#include <cstdint>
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

class EggDecoder final : public IArchiveDecoder {
 public:
  EggDecoder() = default;
  ~EggDecoder() override { Close(); }

  ExtractResult Open(const std::wstring& path) override;
  void Close() override;
  const std::vector<DecoderItem>& Items() const override { return items_; }
  std::vector<DecoderItem>& MutableItems() override { return items_; }
  // Entry data (decryption, the methods, extraction) is not read by this reader.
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
  const EggEncryptionRecord* Encryption(uint32_t index) const;
  bool Solid() const { return solid_; }
  const EggBlock& SolidBlock() const { return solidBlock_; }
  EggVolumeSet& Volumes() { return volumes_; }
  const std::wstring& ArchivePath() const { return path_; }

 private:
  struct Pending;
  bool ParseArchive();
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

}  // namespace VrellZip
