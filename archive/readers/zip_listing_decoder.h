#pragma once
// A decoder that lists ZIP archives through the central-directory reader and
// extracts nothing: the reading interface of this build opens ZIP archives for
// listing only (extraction comes through 7-Zip's library).
#include "archive/readers/archive_decoder.h"
#include "archive/readers/zip_reader.h"

namespace VrellZip {

class ZipListingDecoder final : public IArchiveDecoder {
 public:
  ZipListingDecoder() = default;
  ~ZipListingDecoder() override { Close(); }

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
  bool IsOpen() const override { return open_; }
  bool IsEncrypted() const override { return encrypted_; }
  uint64_t ItemCount() const override { return items_.size(); }

  // Why the last Open failed, for diagnostics.
  ZipReadProblem LastProblem() const { return problem_; }

 private:
  std::vector<DecoderItem> items_;
  std::wstring password_;
  ProgressCallback progress_;
  int codePage_ = -1;
  bool open_ = false;
  bool encrypted_ = false;
  ZipReadProblem problem_ = ZipReadProblem::None;
};

}  // namespace VrellZip
