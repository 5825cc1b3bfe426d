#pragma once
// Reads the first bytes of a ZIP entry straight from the file: its own central-directory
// parse (with ZIP64), then the local header and the stored or raw-deflated bytes, with
// positioned reads only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/archive/archive_types.h"
#include "core/archive/positional_file.h"

namespace vrellarc::detail {

class ZipHeadReader {
 public:
  struct Record {
    std::uint64_t uncompressedSize = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t nameHash = 0;
    std::uint16_t method = 0;
    bool encrypted = false;
    bool ascii = false;
  };

  static constexpr std::uint64_t kHashStart = 0x14650fb0739d0383ull;
  static constexpr std::uint64_t kMaxDirectoryBytes = 268435456ull;
  static constexpr std::uint64_t kMaxEntries = 1000000ull;

  // Null when the file cannot be opened or its directory is refused.
  static std::unique_ptr<ZipHeadReader> Create(const std::wstring& path);

  bool ReadCentralDirectory();
  bool ReadAt(std::uint64_t offset, void* dst, std::uint64_t len) const;
  // 0, 3 (damaged local header or stream), 5 (read or allocation) or 7 (does not fit).
  ArchiveResult ReadHead(std::uint32_t entryIndex, std::uint64_t expectedSize, const std::wstring& innerPath,
                         std::size_t maxBytes, Buffer& out) const;

  std::size_t EntryCount() const { return entries_.size(); }
  const std::vector<Record>& Entries() const { return entries_; }

  static std::uint64_t HashStoredName(const std::uint8_t* name, std::size_t length);

 private:
  PositionalFile file_;
  std::uint64_t fileSize_ = 0;
  std::vector<Record> entries_;
};

}  // namespace vrellarc::detail
