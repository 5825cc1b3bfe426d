#pragma once
// RAR archives when the loaded 7-Zip library cannot unpack them (Debian's
// build lists RAR and RAR 5 but carries no RAR codec): opening, listing,
// format and passwords stay 7-Zip's (through Bit7zDecoder), the entries' bytes
// come from libarchive, which reads RAR 4 and RAR 5, solid and multi-volume.
// libarchive cannot decrypt RAR: encrypted entries answer PasswordRequired.
#include <memory>
#include <string>
#include <vector>

#include "archive/readers/archive_decoder.h"
#include "archive/readers/bit7z_decoder.h"
#include "archive/readers/entry_sink.h"

// libarchive's handles, declared as its header declares them.
struct archive;
struct archive_entry;

namespace VrellZip {

class RarDecoder final : public IArchiveDecoder, public ISinkExtraction {
 public:
  RarDecoder();
  ~RarDecoder() override;

  ExtractResult Open(const std::wstring& path) override;
  void Close() override;
  const std::vector<DecoderItem>& Items() const override { return lister_->Items(); }
  std::vector<DecoderItem>& MutableItems() override { return lister_->MutableItems(); }
  ExtractResult ExtractToBuffer(uint32_t index, std::vector<uint8_t>& out) override;
  ExtractResult ExtractToFile(uint32_t index, const std::wstring& targetPath) override;
  ExtractResult ExtractAll(const std::wstring& destDir) override;
  void SetPassword(const std::wstring& password) override { lister_->SetPassword(password); }
  void SetProgressCallback(ProgressCallback callback) override;
  void SetCodepage(int codePage) override { lister_->SetCodepage(codePage); }
  bool IsOpen() const override { return lister_->IsOpen(); }
  bool IsEncrypted() const override { return lister_->IsEncrypted(); }
  bool IsSolid() const override { return lister_->IsSolid(); }
  uint64_t ItemCount() const override { return lister_->ItemCount(); }
  void GetProgress(uint64_t* done, uint64_t* total) const override;
  void SetConflictCallback(ConflictCallback callback) override { conflict_ = std::move(callback); }

  ExtractResult ExtractToSink(uint32_t index, EntrySink& sink) override;
  ExtractResult ExtractIndices(const std::vector<uint32_t>& indices, const std::wstring& destDir,
                               const std::wstring& stripPrefix);

  Bit7zDecoder& Lister() { return *lister_; }

 private:
  struct Wanted {
    uint32_t index;
    EntrySink* sink;
  };
  // One pass over the archive with libarchive, handing each wanted entry's
  // bytes to its sink (wanted sorted by index).
  ExtractResult Pass(std::vector<Wanted>& wanted);
  ExtractResult OpenPassReader(archive*& out) const;
  ExtractResult CopyEntry(archive* a, archive_entry* entry, EntrySink& sink, const std::wstring& path,
                          std::vector<char>& buffer);
  std::vector<std::string> VolumeFiles() const;

  std::unique_ptr<Bit7zDecoder> lister_;
  std::wstring path_;
  ProgressCallback progress_;
  ConflictCallback conflict_;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
};

}  // namespace VrellZip
