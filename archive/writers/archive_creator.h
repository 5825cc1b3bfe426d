#pragma once
// The archive creator: collects the inputs of one archive and writes it with the
// route its format asks for (the library's own ZIP writer, the VIP container writer,
// zstd, or 7-Zip's library for 7z, tar, gzip, bzip2, xz, wim and other ZIP methods).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/writers/creator_types.h"

namespace SevenZipDirect {
class SevenZipLibrary;
}

namespace VrellZip {

struct InputEntry {
  std::wstring sourcePath;
  std::wstring archiveName;  // '/' between folder levels
  uint64_t size = 0;
  bool isDirectory = false;
};

class ArchiveCreator {
 public:
  // The calling thread's filter of side-file names for folder walks: skipping is on
  // from the first use after a reset.
  struct JunkNameFilter {
    bool initialised = false;
    bool skipJunk = true;
    std::vector<std::wstring> patterns;  // extra wildcard patterns of names to skip
  };
  static JunkNameFilter& ThreadJunkNameFilter();
  static void ResetJunkNameFilter();

  struct Impl {
    std::vector<InputEntry> entries;
    std::vector<std::wstring> inputs;
    uint64_t totalBytes = 0;
    std::wstring lastError;
    SkippedCallback onSkipped;  // told about every input the build leaves out
    std::shared_ptr<SevenZipDirect::SevenZipLibrary> sevenZipLibrary;
    bool sevenZipLoaded = false;

    void AddInputPath(const std::wstring& path);
    void AddInputDirectory(const std::wstring& folder, bool recursive);
    static bool IsSkippedFileName(const std::wstring& leaf);
    bool OverlapsInput(const std::wstring& path) const;
    CreateResult Create(const ArchiveCreateSettings& settings, CreateProgress progress);
    // 7-Zip's library: 7z.so beside this library, else Debian's; false with lastError.
    bool LoadSevenZipLibrary();
    CreateResult CreateThroughSevenZip(const ArchiveCreateSettings& settings, CreateProgress progress);
  };

  ArchiveCreator();
  ~ArchiveCreator();
  ArchiveCreator(const ArchiveCreator&) = delete;
  ArchiveCreator& operator=(const ArchiveCreator&) = delete;

  CreateResult Create(const ArchiveCreateSettings& settings, CreateProgress progress);
  Impl& impl() { return *impl_; }
  const std::wstring& LastError() const { return impl_->lastError; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The level the own ZIP writer and the VIP writer get for a builder level.
int ZipLevelFor(int level);
int VipLevelFor(int level);

}  // namespace VrellZip
