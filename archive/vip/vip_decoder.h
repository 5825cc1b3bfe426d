#pragma once
// The reader of the library's own container: the end record, the volumes as
// one byte stream, the central index, and extraction with decryption, MAC
// check, Deflate and CRC-32 check.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "archive/common/file_reader.h"
#include "archive/readers/archive_decoder.h"
#include "archive/readers/failure_report.h"
#include "archive/vip/vip_format.h"

namespace VrellZip {

struct VipEntryLocation {
  uint64_t localOffset = 0;
  uint16_t method = 0;
  uint16_t encryption = 0;
  uint32_t chunkSize = 0;
  uint16_t chunkCount = 0;
  uint16_t flags = 0;
};

// What a central record says of its entry beyond the listing: the 56 bytes it
// copies from the local record and the name's UTF-8 bytes, both compared with
// the local record before the entry is read.
struct VipCentralCopy {
  std::array<uint8_t, 56> fields{};
  std::string name;
};

struct VipVolume {
  std::unique_ptr<ReadOnlyFile> file;
  uint64_t start = 0;
  uint64_t size = 0;
};

class VipDecoder final : public IArchiveDecoder, public IFailureReport {
 public:
  VipDecoder();
  ~VipDecoder() override;

  ExtractResult Open(const std::wstring& path) override;
  void Close() override;
  const std::vector<DecoderItem>& Items() const override { return items_; }
  std::vector<DecoderItem>& MutableItems() override { return items_; }
  ExtractResult ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) override;
  ExtractResult ExtractToFile(uint32_t index, const std::wstring& outPath) override;
  ExtractResult ExtractAll(const std::wstring& destDir) override;
  void SetPassword(const std::wstring& password) override { password_ = password; }
  void SetProgressCallback(ProgressCallback callback) override { progress_ = std::move(callback); }
  void SetCodepage(int) override {}
  bool IsOpen() const override { return open_; }
  bool IsEncrypted() const override { return anyEncrypted_; }
  uint64_t ItemCount() const override { return items_.size(); }
  const ExtractionFailure& LastFailure() const override { return lastFailure_; }

  // The volumes 1..n as one stream; false when one cannot be opened.
  bool OpenVolumes(unsigned count);
  // length bytes at an archive offset, across volumes; false past the end or on a read error.
  bool ReadAt(uint64_t offset, void* buffer, size_t length) const;
  void CloseVolumes();
  uint64_t ArchiveSize() const;

 private:
  void ResetEndRecord();
  // The volume holding the byte before an archive offset (0 before offset 0).
  uint16_t VolumeBefore(uint64_t offset) const;
  // The archive as a whole, checked once per open before the first entry is
  // read: the index parsed whole and agreeing with the end record, and the
  // archive SHA-256 when the writer stored one. Ok or BadArchive.
  ExtractResult CheckArchive();
  // The entry's local record (and its chunk table) against its central copy.
  bool LocalMatchesCentral(uint32_t index, const uint8_t record[kVipLocalRecordSize], uint64_t namePos) const;
  // The chunk table of a split entry at pos (moved past it), checked to add up to the entry's
  // stored size and size; nothing for an entry in one piece.
  ExtractResult ReadChunkTable(const VipEntryHeader& h, uint64_t& pos, std::vector<VipChunkEntry>& table) const;
  // The entry's chunks from pos: read, checked against their MACs when encrypted, decrypted,
  // inflated and checked against their CRCs, appended to out.
  ExtractResult DecodeChunks(const VipEntryHeader& h, const std::vector<VipChunkEntry>& table, const VipKeys& keys,
                             uint64_t pos, std::vector<uint8_t>& out) const;

  std::vector<DecoderItem> items_;
  std::vector<VipEntryLocation> locations_;
  std::vector<VipCentralCopy> centrals_;
  std::wstring archivePath_;
  std::wstring password_;
  bool open_ = false;
  bool anyEncrypted_ = false;
  ProgressCallback progress_;
  std::array<uint8_t, kVipEndRecordSize> endRecord_{};
  std::vector<VipVolume> volumes_;
  // Archive offset of the end record; the archive hash covers every byte before it.
  uint64_t endOffset_ = 0;
  // False when the index did not parse whole or disagrees with the end record.
  bool indexIntact_ = false;
  bool archiveChecked_ = false;
  ExtractResult archiveVerdict_ = ExtractResult::Ok;
  ExtractionFailure lastFailure_;
};

// Makes path and its missing parents (at most 128 levels); nothing for an
// empty path or an existing folder.
void CreateFolderChain(const std::wstring& path, int depth = 0);

}  // namespace VrellZip
