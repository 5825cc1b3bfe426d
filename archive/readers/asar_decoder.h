#pragma once
// ASAR archives (Electron): a Chromium pickle holding a JSON tree of folders and files,
// then the files' bytes, stored as they are. The tree is listed depth first, each folder
// before its contents, members in the byte order of their UTF-8 names. A file marked
// "unpacked" is read from the folder beside the archive named after it plus ".unpacked".
#include <cstdint>
#include <string>
#include <vector>

#include "archive/common/file_reader.h"
#include "archive/readers/archive_decoder.h"

namespace VrellZip {

class AsarDecoder final : public IArchiveDecoder {
 public:
  AsarDecoder() = default;
  ~AsarDecoder() override { Close(); }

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
  bool IsEncrypted() const override { return false; }
  uint64_t ItemCount() const override { return items_.size(); }

  // Longest JSON text the header may hold, and the deepest nesting read from it.
  static constexpr uint32_t kMaxJson = 104857600;  // 100 MiB
  static constexpr int kMaxJsonDepth = 512;

 private:
  struct Location {
    uint64_t offset = 0;
    uint64_t size = 0;
    // For a file kept beside the archive: its names from the tree's root, as stored.
    std::vector<std::string> unpacked;
  };
  // Where an entry's bytes are read: the archive at a position, or an unpacked file from 0.
  struct Source {
    int fd = -1;
    uint64_t position = 0;
    bool owned = false;
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source();
  };
  bool BuildListing(const std::string& json);
  // Where the entry's bytes are in the file; DataError when outside it.
  ExtractResult Position(uint32_t index, uint64_t& position) const;
  // The entry's bytes, in the archive or beside it: an unpacked file is opened one name
  // at a time without following links, so that no name leads out of its folder;
  // NotFound when it is missing, DataError when a name or its size does not fit.
  ExtractResult Locate(uint32_t index, Source& source) const;
  // The entry written below root as rel, staged and renamed over its target.
  ExtractResult WriteBelow(uint32_t index, const std::wstring& root, const std::wstring& rel) const;

  ReadOnlyFile file_;
  std::vector<DecoderItem> items_;
  std::vector<Location> locations_;
  std::wstring path_;
  std::wstring password_;  // stored, never used: ASAR has no encryption
  uint64_t dataBase_ = 0;
  uint64_t fileSize_ = 0;
  int codePage_ = -1;  // stored, never used: names are UTF-8
  ProgressCallback progress_;
};

}  // namespace VrellZip
