/*
 * Picks the writer for the requested format and turns its outcome into a CreateResult, leaving the
 * reason for a failure in lastError. Inputs come in two lists: the ZIP and VIP writers are handed
 * the raw paths in inputs, while the zstd route takes one file from entries. The checks run in
 * order, and a format that no earlier branch claims goes to 7-Zip.
 */
#include "archive/writers/archive_creator.h"

#include <sys/stat.h>

#include <algorithm>

#include "archive/common/text.h"
#include "archive/vip/vip_creator.h"
#include "archive/writers/zip_writer.h"
#include "archive/writers/zstd_stream.h"

namespace VrellZip {

ArchiveCreator::ArchiveCreator() : impl_(std::make_unique<Impl>()) {}
ArchiveCreator::~ArchiveCreator() = default;

CreateResult ArchiveCreator::Create(const ArchiveCreateSettings& settings, CreateProgress progress) {
  return impl_->Create(settings, std::move(progress));
}

// Unlisted levels become 5 rather than the nearest one, so 2 and 8 both give 5.
int ZipLevelFor(int level) {
  switch (level) {
    case 0: case 1: case 3: case 5: case 7: case 9: return level;
  }
  return 5;
}

// Stretches the scale to 12, libdeflate's highest level. Unlisted levels give 6, the same as level
// 5.
int VipLevelFor(int level) {
  switch (level) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 3;
    case 5: return 6;
    case 7: return 9;
    case 9: return 12;
  }
  return 6;
}

CreateResult ArchiveCreator::Impl::Create(const ArchiveCreateSettings& settings, CreateProgress progress) {
  if (entries.empty() && inputs.empty()) {
    lastError = L"Compress.NoFiles";
    return kCreateNoFiles;
  }
  int zipMethod = settings.zipMethod;
  // Encryption 2 to 4 or a split size overrides the requested method, which sends the ZIP to
  // CreateZipArchive below.
  if (settings.format == kCreateZip && ((settings.encryption >= 2 && settings.encryption <= 4) || settings.splitSize != 0))
    zipMethod = 0;
  const bool ownZip = settings.format == kCreateZip && zipMethod == 0;
  if (entries.empty() && !inputs.empty() && !ownZip) {
    std::vector<std::wstring> again;
    // The paths are swapped out first, so the loop stays valid even if AddInputPath changes
    // inputs.
    again.swap(inputs);
    for (const std::wstring& p : again) AddInputPath(p);
  }
  if (settings.outputPath.empty()) {
    lastError = L"Compress.NoOutputPath";
    return kCreateNoOutputPath;
  }
  if (settings.format == kCreateZstd) {
    if (entries.empty()) {
      // Only the first path that exists and is not a folder is taken.
      for (const std::wstring& p : inputs) {
        struct stat st {};
        if (::stat(PathToOs(p).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
          entries.push_back(InputEntry{p, std::wstring(), 0, false});
          break;
        }
      }
    }
    const auto file = std::find_if(entries.begin(), entries.end(), [](const InputEntry& e) { return !e.isDirectory; });
    if (file == entries.end()) {
      lastError = L"No files to compress";
      return kCreateNoFiles;
    }
    const std::wstring source = file->sourcePath;
    ZstdProgress forward;
    // Capturing by reference works because progress and source outlive the call below. With a
    // single file, its counts serve for both pairs of numbers.
    if (progress)
      forward = [&progress, &source](uint64_t done, uint64_t total) { return progress(done, total, done, total, source); };
    if (ZstdCompressFile(source, settings.outputPath, ZstdLevelFor(settings.level), std::move(forward)))
      return kCreateOk;
    lastError = L"ZSTD compression failed";
    return kCreateFailed;
  }
  if (ownZip) {
    const ZipEncryption encryption =
        settings.encryption >= 0 && settings.encryption <= 4 ? settings.encryption : 0;
    if (CreateZipArchive(inputs, settings, ZipLevelFor(settings.level), settings.threads, std::move(progress),
                         &lastError, settings.password, encryption, settings.splitSize, onSkipped))
      return kCreateOk;
    // Cancellation is recognised only by this exact text in lastError, so changing the message on
    // one side would report a cancel as a failure.
    return lastError == kCancelledByUser ? kCreateCancelled : kCreateFailed;
  }
  if (settings.format == kCreateVip) {
    VipCreator vip;
    VipCreateSettings s;
    s.outputPath = settings.outputPath;
    s.method = settings.vipMethod;
    s.level = VipLevelFor(settings.level);
    // Any non-zero encryption value means the same here, but without a password the entries are
    // left unencrypted.
    s.encrypt = settings.encryption != 0 && !settings.password.empty();
    if (s.encrypt) s.password = settings.password;
    s.threads = settings.threads;
    s.splitSize = settings.splitSize;
    // 4 MiB chunks: a 10 MiB file becomes three, of 4, 4 and 2 MiB, and a file of 4 MiB or less
    // stays in one piece.
    s.chunkSize = 4194304;
    if (vip.Create(inputs, s, std::move(progress))) return kCreateOk;
    lastError = vip.error;
    return vip.cancelled ? kCreateCancelled : kCreateFailed;
  }
  return CreateThroughSevenZip(settings, std::move(progress));
}

}  // namespace VrellZip
