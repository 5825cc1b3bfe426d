#pragma once
// One opened archive (a file or an image in memory) behind one of the backends: listing,
// lookup by inner path, whole-entry extraction one by one or many at once, and direct
// reads of ZIP entry heads. Not thread-safe: one thread uses an object at a time.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/archive/archive_types.h"

namespace vrellarc {

class Archive {
 public:
  Archive();
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // askPassword allows prompts through RequestPassword and the verification of
  // encrypted content with a probe extraction.
  ArchiveResult Open(const std::wstring& path, const wchar_t* password, bool askPassword);
  // The bytes need to stay valid for the call only. Never prompts.
  ArchiveResult OpenMemory(const std::uint8_t* data, std::size_t size);
  void Close();

  bool IsSolid() const;
  // Whether the backend reports encrypted content (false when closed).
  bool IsEncrypted() const;
  std::size_t ItemCount() const;
  // The empty item (empty path, index 0) for a bad position or a closed archive.
  const ArchiveItem& Item(std::size_t position) const;
  // Exact, case-sensitive match; the first of several equal paths wins; -1 when absent.
  int FindItem(std::wstring_view innerPath) const;
  // The password the archive opened with (empty when none).
  const std::wstring& Password() const;
  const std::wstring& ArchivePath() const;

  ArchiveResult Extract(std::uint32_t index, Buffer& out, ExtractStats* stats);
  // Every named item in ascending index order, each once; onItem returning false stops.
  ArchiveResult ExtractMany(std::span<const std::uint32_t> indices,
                            const std::function<bool(unsigned index, Buffer&& bytes)>& onItem, ExtractStats* stats,
                            const CancelCallback* cancel);
  bool CanBatchExtract(const char** whyNot) const;
  // At most maxBytes leading bytes of a non-solid ZIP entry read straight from the file;
  // 7 when that is not possible.
  ArchiveResult ReadItemHead(std::uint32_t index, std::size_t maxBytes, Buffer& out);

  struct Impl;

 private:
  static void DeleteImpl(Impl* impl);
  Impl* impl_;
};

namespace detail {

// Whether an ALZ image may be handed to the archive library. Reads only through
// positioned reads of the given file.
class PositionalFile;
bool IsAlzSafeForLibrary(const PositionalFile& file);
// The same over bytes in memory.
bool IsAlzSafeForLibrary(const std::uint8_t* data, std::size_t size);

}  // namespace detail
}  // namespace vrellarc
