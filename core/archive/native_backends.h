#pragma once
// The viewer's own small ALZ and EGG readers: the whole file in memory, one walk over
// its records, stored and deflated entries whose data lie in one piece. Encrypted
// entries, split volumes and other methods are left out or fail to extract.
#include <cstdint>
#include <string>
#include <vector>

#include "core/archive/backend.h"

namespace vrellarc::detail {

// The whole file (1 byte to 2 GiB), read in chunks; false otherwise.
bool LoadFileBytes(const std::wstring& path, std::vector<std::uint8_t>& out);
// One raw-deflate stream of exactly outputLength bytes (1 byte to 1 GiB, at most 2000
// times the input); false otherwise.
bool InflateRaw(const std::uint8_t* source, std::uint64_t sourceLength, std::uint64_t outputLength, Buffer& out);

class NativeBackend : public IBackend {
 public:
  ~NativeBackend() override = default;
  ArchiveResult OpenMemory(const std::uint8_t*, std::size_t, const wchar_t*, double*) override {
    return ArchiveResult::NotApplicable;
  }
  void Close() override;
  bool IsSolid() override { return false; }
  bool IsEncrypted() override { return encrypted_; }
  std::size_t ItemCount() override { return items_.size(); }
  const ArchiveItem* Item(std::size_t position) override { return &items_[position]; }
  void SetPassword(const wchar_t*) override {}
  ArchiveResult Extract(std::uint32_t index, Buffer& out, ExtractStats* stats) override;

 protected:
  struct Entry {
    std::uint64_t dataOffset = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t unpackedSize = 0;
    std::uint8_t method = 0;
    std::uint8_t encrypted = 0;
  };
  explicit NativeBackend(std::uint8_t deflateMethod) : deflateMethod_(deflateMethod) {}
  // Lists an entry unless its name has a ".." component.
  void AddItem(std::wstring name, const Entry& entry);
  ArchiveResult Finish(std::size_t encryptedCount) const;

  std::vector<std::uint8_t> bytes_;
  std::vector<ArchiveItem> items_;
  std::vector<Entry> entries_;
  bool encrypted_ = false;

 private:
  std::uint8_t deflateMethod_;
};

class AlzBackend final : public NativeBackend {
 public:
  AlzBackend() : NativeBackend(2) {}
  ~AlzBackend() override { Close(); }
  ArchiveResult Open(const std::wstring& path, const wchar_t* password, double* timing) override;
};

class EggBackend final : public NativeBackend {
 public:
  EggBackend() : NativeBackend(1) {}
  ~EggBackend() override { Close(); }
  ArchiveResult Open(const std::wstring& path, const wchar_t* password, double* timing) override;
};

}  // namespace vrellarc::detail
