// The archive creator's route through 7-Zip's library: 7z, tar, gzip, bzip2, xz, wim and
// ZIP with a method other than Deflate in one update, and the compressed tars in two
// stages (a tar staged beside the target, then gzip, bzip2, xz or zstd of it). Outputs
// are staged and renamed into place only when complete, so a failed or stopped build
// leaves what was at the target as it was.
#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <thread>

#include "archive/common/helpers.h"
#include "archive/common/staged_file.h"
#include "archive/common/text.h"
#include "archive/sevenzip/seven_zip_com.h"
#include "archive/sevenzip/seven_zip_library.h"
#include "archive/sevenzip/seven_zip_update.h"
#include "archive/sevenzip/volume_out_stream.h"
#include "archive/writers/archive_creator.h"
#include "archive/writers/zstd_stream.h"

namespace VrellZip {

using SevenZipDirect::COutVolumeStream;
using SevenZipDirect::HandlerSetting;
using SevenZipDirect::UpdateItem;
using SevenZipDirect::UpdateOutcome;
using SevenZipDirect::UpdateRequest;

namespace {

constexpr uint8_t kZipHandler = 0x01;
constexpr uint8_t kBzip2Handler = 0x02;
constexpr uint8_t k7zHandler = 0x07;
constexpr uint8_t kXzHandler = 0x0C;
constexpr uint8_t kWimHandler = 0xE6;
constexpr uint8_t kTarHandler = 0xEE;
constexpr uint8_t kGzipHandler = 0xEF;

// The handler that writes a format (the tar handler for the first stage of the
// compressed tars); false for a format 7-Zip does not write here.
bool SevenZipFormatFor(uint32_t format, uint8_t& handler) {
  switch (format) {
    case kCreateZip: handler = kZipHandler; return true;
    case kCreate7z: handler = k7zHandler; return true;
    case kCreateTar: case kCreateTarBz2: case kCreateTarXz: case kCreateTarZst: case kCreateTarGz:
      handler = kTarHandler; return true;
    case kCreateGzip: handler = kGzipHandler; return true;
    case kCreateBzip2: handler = kBzip2Handler; return true;
    case kCreateXz: handler = kXzHandler; return true;
    case kCreateWim: handler = kWimHandler; return true;
  }
  return false;
}

bool IsCompoundTar(uint32_t format) {
  return format == kCreateTarBz2 || format == kCreateTarXz || format == kCreateTarZst || format == kCreateTarGz;
}

HandlerSetting Text(const wchar_t* name, std::wstring text) {
  HandlerSetting s;
  s.name = name;
  s.kind = HandlerSetting::kText;
  s.text = std::move(text);
  return s;
}

HandlerSetting Number(const wchar_t* name, uint32_t number) {
  HandlerSetting s;
  s.name = name;
  s.kind = HandlerSetting::kNumber;
  s.number = number;
  return s;
}

HandlerSetting Switch(const wchar_t* name, bool on) {
  HandlerSetting s;
  s.name = name;
  s.kind = HandlerSetting::kSwitch;
  s.on = on;
  return s;
}

void AddLevel(std::vector<HandlerSetting>& out, int level) {
  switch (level) {
    case 0: case 1: case 3: case 5: case 7: case 9: out.push_back(Number(L"x", static_cast<uint32_t>(level)));
  }
}

uint32_t ThreadCount(int threads) {
  if (threads > 0) return static_cast<uint32_t>(threads);
  return UsableCpus();
}

// The solid block size as 7-Zip writes it: 2^(solid-20) "m" below 30, 2^(solid-30) "g" above.
std::wstring SolidBlockText(int solid) {
  return solid < 30 ? std::to_wstring(1u << (solid - 20)) + L"m" : std::to_wstring(1u << (solid - 30)) + L"g";
}

// The settings of the first (or only) stage, in the order the handler takes them.
void ConfigureSevenZipWriter(std::vector<HandlerSetting>& out, const ArchiveCreateSettings& settings, bool& hasPassword) {
  AddLevel(out, settings.level);
  hasPassword = !settings.password.empty();
  if (hasPassword && settings.format == kCreate7z) out.push_back(Switch(L"he", settings.encryptHeaders));
  out.push_back(Number(L"mt", ThreadCount(settings.threads)));
  if (settings.format == kCreate7z) {
    if (settings.solid == 0) out.push_back(Text(L"s", L"off"));
    else if (settings.solid >= 20 && settings.solid <= 36) out.push_back(Text(L"s", SolidBlockText(settings.solid)));
  }
  if (settings.format == kCreateZip) {
    static const wchar_t* const kMethods[] = {nullptr, L"Deflate64", L"LZMA", L"BZip2", L"PPMd"};
    if (settings.zipMethod >= 1 && settings.zipMethod <= 4) out.push_back(Text(L"m", kMethods[settings.zipMethod]));
  }
}

bool HoldsOneFile(uint32_t format) {
  return format == kCreateGzip || format == kCreateBzip2 || format == kCreateXz;
}

std::wstring LeafAfterSeparator(const std::wstring& name) {
  const size_t sep = name.find_last_of(L"/\\");
  return sep == std::wstring::npos ? std::wstring() : name.substr(sep + 1);
}

// What 7-Zip's route refuses before loading the library: a format it does not write here, a
// password on a format without encryption, no inputs, several for a one-file format.
// kCreateOk when nothing is against the request; `handler` writes the (first) stage.
CreateResult RefusedRequest(const ArchiveCreateSettings& settings, size_t entryCount, size_t fileCount,
                            uint8_t& handler, std::wstring& error) {
  if (!SevenZipFormatFor(settings.format, handler)) {
    error = L"format not supported for writing";
    return kCreateUnsupported;
  }
  // Only 7z and ZIP encrypt; any other format would store the data readable by anyone.
  if (!settings.password.empty() && settings.format != kCreate7z && settings.format != kCreateZip) {
    error = L"This format cannot be encrypted";
    return kCreateUnsupported;
  }
  if (entryCount == 0) {
    error = L"Compress.NoFiles";
    return kCreateNoFiles;
  }
  if (HoldsOneFile(settings.format) && fileCount != 1) {
    if (fileCount == 0) {
      error = L"Compress.NoFiles";
      return kCreateNoFiles;
    }
    error = L"gzip, bzip2 and xz hold one file";
    return kCreateFailed;
  }
  return kCreateOk;
}

// The first stage's progress as the caller hears it: the whole and the current item, whose
// size is looked up by its name (or its leaf) among the inputs'.
struct FirstStageProgress {
  std::map<std::wstring, uint64_t> sizes;
  uint64_t total = 0, done = 0, itemStart = 0, itemSize = 0;
  std::wstring itemName;
  bool stop = false;
};

// The request of the first (or only) stage: its handler, settings and password, and the
// inputs described in the byte order of their source paths' UTF-8 form. False with `error`
// when an input cannot be read.
bool DescribeFirstStage(const ArchiveCreateSettings& settings, uint8_t handler, const std::vector<InputEntry>& entries,
                        UpdateRequest& request, FirstStageProgress& watch, std::wstring& error) {
  // Names to sizes (a later entry replaces an earlier one), and source paths (their bytes:
  // names that are not UTF-8 stay apart) to names.
  std::map<std::string, std::pair<std::wstring, std::wstring>> itemTable;
  // The names as 7-Zip will store them: a folder twice is one entry, a file twice (or a
  // file and a folder of one name) fails the build before anything is written.
  std::map<std::wstring, bool> stored;
  for (const InputEntry& e : entries) {
    if (e.isDirectory && HoldsOneFile(settings.format)) continue;
    const std::wstring storedName = SevenZipDirect::ToLibraryText(e.archiveName);
    const auto [at, fresh] = stored.emplace(storedName, e.isDirectory);
    if (!fresh) {
      if (e.isDirectory && at->second) continue;
      error = L"duplicate name in the archive: " + e.archiveName;
      return false;
    }
    watch.sizes[e.archiveName] = e.size;
    const std::wstring leaf = LeafAfterSeparator(e.archiveName);
    if (!leaf.empty()) watch.sizes[leaf] = e.size;
    itemTable[PathToOs(e.sourcePath)] = {e.sourcePath, e.archiveName};
  }
  request.formatId = handler;
  ConfigureSevenZipWriter(request.settings, settings, request.hasPassword);
  if (settings.format != kCreate7z && settings.format != kCreateZip) request.hasPassword = false;
  request.password = settings.password;
  for (const auto& [key, item] : itemTable) {
    UpdateItem u;
    if (!SevenZipDirect::DescribeFile(item.first, item.second, u)) {
      error = SevenZipDirect::UnreadableFileMessage(item.first, errno);
      return false;
    }
    request.items.push_back(std::move(u));
  }
  return true;
}

// The request's callbacks report to `watch` and, when there is one, to the caller's progress,
// whose refusal stops the update.
void WatchFirstStage(UpdateRequest& request, FirstStageProgress& watch, const CreateProgress& progress) {
  request.onTotal = [&watch](uint64_t t) { watch.total = t; };
  if (!progress) return;
  request.onItem = [&watch](const UpdateItem& item) {
    watch.itemStart = watch.done;
    watch.itemName = item.name;
    auto full = watch.sizes.find(item.name);
    if (full != watch.sizes.end()) {
      watch.itemSize = full->second;
    } else {
      auto leaf = watch.sizes.find(LeafAfterSeparator(item.name));
      watch.itemSize = leaf != watch.sizes.end() ? leaf->second : 0;
    }
  };
  request.onProgress = [&watch, &progress](uint64_t d) {
    watch.done = d;
    if (!progress(watch.done, watch.total, watch.done - watch.itemStart, watch.itemSize, watch.itemName)) watch.stop = true;
    return !watch.stop;
  };
}

// The first stage's update that did not write: its output is abandoned and the outcome
// reported. kCreateOk when it wrote and was not stopped.
CreateResult FirstStageFailure(UpdateOutcome outcome, bool stopped, COutVolumeStream& first, const std::wstring& why,
                               std::wstring& error) {
  if (outcome == UpdateOutcome::kNoUpdate) {
    first.Abandon();
    error = L"7-Zip's library cannot write this format";
    return kCreateUnsupported;
  }
  if (outcome == UpdateOutcome::kStopped || stopped) {
    first.Abandon();
    error = kCancelledByUser;
    return kCreateCancelled;
  }
  if (outcome == UpdateOutcome::kFailed) {
    first.Abandon();
    error = why;
    return kCreateFailed;
  }
  return kCreateOk;
}

// The staged tar compressed with zstd into the target; the tar goes either way.
CreateResult WrapInZstd(const ArchiveCreateSettings& settings, COutVolumeStream& first, const std::wstring& tarPath,
                        const CreateProgress& progress, bool& stop, std::wstring& error) {
  ZstdProgress forward = [&](uint64_t d, uint64_t t) {
    if (stop) return false;
    if (progress && !progress(d, t, d, t, L"ZSTD wrapping...")) stop = true;
    return !stop;
  };
  const bool written = ZstdCompressFile(tarPath, settings.outputPath, ZstdLevelFor(settings.level), forward);
  first.Abandon();
  if (written) return kCreateOk;
  if (stop) {
    error = kCancelledByUser;
    return kCreateCancelled;
  }
  error = L"ZSTD compression failed";
  return kCreateFailed;
}

// The staged tar compressed by 7-Zip's gzip, bzip2 or xz handler into the target (split as
// asked); the tar goes either way, the output is renamed into place only when complete.
CreateResult WrapInSevenZip(const SevenZipDirect::SevenZipLibrary& library, const ArchiveCreateSettings& settings,
                            COutVolumeStream& first, const std::wstring& tarPath, const CreateProgress& progress,
                            bool& stop, std::wstring& error) {
  const uint64_t tarSize = first.Length();
  UpdateRequest second;
  second.formatId = settings.format == kCreateTarBz2 ? kBzip2Handler
                    : settings.format == kCreateTarXz ? kXzHandler
                                                       : kGzipHandler;
  AddLevel(second.settings, settings.level);
  second.settings.push_back(Number(L"mt", ThreadCount(0)));
  UpdateItem tar;
  if (!SevenZipDirect::DescribeFile(tarPath, std::wstring(), tar)) {
    first.Abandon();
    error = L"Compress.OutputCreateFail";
    return kCreateFailed;
  }
  tar.size = tarSize;
  second.items.push_back(std::move(tar));
  const std::wstring label = LeafOf(settings.outputPath);
  second.onProgress = [&](uint64_t d) {
    if (stop) return false;
    if (progress && !progress(d, tarSize, d, tarSize, label)) stop = true;
    return !stop;
  };
  SevenZipDirect::ComPtr<COutVolumeStream> out(new COutVolumeStream(settings.outputPath, settings.splitSize));
  std::wstring why;
  const UpdateOutcome wrapped = SevenZipDirect::UpdateArchive(library, second, out.Get(), &why);
  first.Abandon();
  if (wrapped == UpdateOutcome::kStopped || stop) {
    out->Abandon();
    error = kCancelledByUser;
    return kCreateCancelled;
  }
  if (wrapped != UpdateOutcome::kWritten) {
    out->Abandon();
    error = wrapped == UpdateOutcome::kNoUpdate ? L"7-Zip's library cannot write this format" : why;
    return wrapped == UpdateOutcome::kNoUpdate ? kCreateUnsupported : kCreateFailed;
  }
  if (out->Commit()) return kCreateOk;
  error = L"Compress.OutputCreateFail";
  return kCreateFailed;
}

}  // namespace

bool ArchiveCreator::Impl::LoadSevenZipLibrary() {
  if (sevenZipLoaded && sevenZipLibrary) return true;
  const std::wstring path = SevenZipDirect::SevenZipLibrary::DefaultPath();
  std::wstring why;
  std::shared_ptr<SevenZipDirect::SevenZipLibrary> library = SevenZipDirect::SevenZipLibrary::Load(path, &why);
  if (!library) {
    lastError = why + L": " + path;
    return false;
  }
  sevenZipLibrary = std::move(library);
  sevenZipLoaded = true;
  return true;
}

CreateResult ArchiveCreator::Impl::CreateThroughSevenZip(const ArchiveCreateSettings& settings, CreateProgress progress) {
  uint8_t handler = 0;
  const size_t files = static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(), [](const InputEntry& e) { return !e.isDirectory; }));
  if (const CreateResult refused = RefusedRequest(settings, entries.size(), files, handler, lastError);
      refused != kCreateOk)
    return refused;
  if (!LoadSevenZipLibrary()) return kCreateFailed;
  const SevenZipDirect::SevenZipLibrary& library = *sevenZipLibrary;
  const bool compound = IsCompoundTar(settings.format);

  FirstStageProgress watch;
  watch.total = totalBytes;
  UpdateRequest request;
  if (!DescribeFirstStage(settings, handler, entries, request, watch, lastError)) return kCreateFailed;
  WatchFirstStage(request, watch, progress);
  // Compressed tars stage their tar beside the target under a fresh name.
  SevenZipDirect::ComPtr<COutVolumeStream> first(
      new COutVolumeStream(compound ? settings.outputPath + L".tar" : settings.outputPath,
                           compound ? 0 : settings.splitSize));
  std::wstring error;
  const UpdateOutcome outcome = SevenZipDirect::UpdateArchive(library, request, first.Get(), &error);
  if (const CreateResult failed = FirstStageFailure(outcome, watch.stop, *first.Get(), error, lastError); failed != kCreateOk)
    return failed;
  if (!compound) {
    if (first->Commit()) return kCreateOk;
    lastError = L"Compress.OutputCreateFail";
    return kCreateFailed;
  }

  const std::wstring tarPath = PathFromOs(first->StagedPath());
  if (settings.format == kCreateTarZst) return WrapInZstd(settings, *first.Get(), tarPath, progress, watch.stop, lastError);
  return WrapInSevenZip(library, settings, *first.Get(), tarPath, progress, watch.stop, lastError);
}

}  // namespace VrellZip
