// The archive creator's route through 7-Zip's library: 7z, tar, gzip, bzip2, xz, wim and
// ZIP with a method other than Deflate in one update, and the compressed tars in two
// stages (a tar staged beside the target, then gzip, bzip2, xz or zstd of it). Outputs
// are staged and renamed into place only when complete, so a failed or stopped build
// leaves what was at the target as it was.
#include <cerrno>
#include <map>
#include <memory>
#include <thread>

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
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 4;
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

std::wstring LeafAfterSeparator(const std::wstring& name) {
  const size_t sep = name.find_last_of(L"/\\");
  return sep == std::wstring::npos ? std::wstring() : name.substr(sep + 1);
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
  if (!SevenZipFormatFor(settings.format, handler)) {
    lastError = L"format not supported for writing";
    return kCreateUnsupported;
  }
  const bool compound = IsCompoundTar(settings.format);
  // Only 7z and ZIP encrypt; any other format would store the data readable by anyone.
  if (!settings.password.empty() && settings.format != kCreate7z && settings.format != kCreateZip) {
    lastError = L"This format cannot be encrypted";
    return kCreateUnsupported;
  }
  if (entries.empty()) {
    lastError = L"Compress.NoFiles";
    return kCreateNoFiles;
  }
  if ((settings.format == kCreateGzip || settings.format == kCreateBzip2 || settings.format == kCreateXz) &&
      entries.size() > 1) {
    lastError = L"gzip, bzip2 and xz hold one file";
    return kCreateFailed;
  }
  if (!LoadSevenZipLibrary()) return kCreateFailed;
  const SevenZipDirect::SevenZipLibrary& library = *sevenZipLibrary;

  // Names to sizes (a later entry replaces an earlier one), and source paths to names
  // in the byte order of their UTF-8 form.
  std::map<std::wstring, uint64_t> sizes;
  std::map<std::string, std::pair<std::wstring, std::wstring>> itemTable;
  for (const InputEntry& e : entries) {
    sizes[e.archiveName] = e.size;
    const std::wstring leaf = LeafAfterSeparator(e.archiveName);
    if (!leaf.empty()) sizes[leaf] = e.size;
    itemTable[ToUtf8(e.sourcePath)] = {e.sourcePath, e.archiveName};
  }
  UpdateRequest request;
  request.formatId = handler;
  ConfigureSevenZipWriter(request.settings, settings, request.hasPassword);
  if (settings.format != kCreate7z && settings.format != kCreateZip) request.hasPassword = false;
  request.password = settings.password;
  for (const auto& [key, item] : itemTable) {
    UpdateItem u;
    if (!SevenZipDirect::DescribeFile(item.first, item.second, u)) {
      lastError = SevenZipDirect::UnreadableFileMessage(item.first, errno);
      return kCreateFailed;
    }
    request.items.push_back(std::move(u));
  }

  uint64_t total = totalBytes, done = 0, itemStart = 0, itemSize = 0;
  std::wstring itemName;
  bool stop = false;
  request.onTotal = [&](uint64_t t) { total = t; };
  if (progress) {
    request.onItem = [&](const UpdateItem& item) {
      itemStart = done;
      itemName = item.name;
      auto full = sizes.find(item.name);
      if (full != sizes.end()) {
        itemSize = full->second;
      } else {
        auto leaf = sizes.find(LeafAfterSeparator(item.name));
        itemSize = leaf != sizes.end() ? leaf->second : 0;
      }
    };
    request.onProgress = [&](uint64_t d) {
      done = d;
      if (!progress(done, total, done - itemStart, itemSize, itemName)) stop = true;
      return !stop;
    };
  }

  // Compressed tars stage their tar beside the target under a fresh name.
  SevenZipDirect::ComPtr<COutVolumeStream> first(
      new COutVolumeStream(compound ? settings.outputPath + L".tar" : settings.outputPath,
                           compound ? 0 : settings.splitSize));
  std::wstring error;
  const UpdateOutcome outcome = SevenZipDirect::UpdateArchive(library, request, first.Get(), &error);
  if (outcome == UpdateOutcome::kNoUpdate) {
    first->Abandon();
    lastError = L"7-Zip's library cannot write this format";
    return kCreateUnsupported;
  }
  if (outcome == UpdateOutcome::kStopped || stop) {
    first->Abandon();
    lastError = kCancelledByUser;
    return kCreateCancelled;
  }
  if (outcome == UpdateOutcome::kFailed) {
    first->Abandon();
    lastError = error;
    return kCreateFailed;
  }
  if (!compound) {
    if (first->Commit()) return kCreateOk;
    lastError = L"Compress.OutputCreateFail";
    return kCreateFailed;
  }

  const std::wstring tarPath = PathFromOs(first->StagedPath());
  const uint64_t tarSize = first->Length();
  if (settings.format == kCreateTarZst) {
    ZstdProgress forward = [&](uint64_t d, uint64_t t) {
      if (stop) return false;
      if (progress && !progress(d, t, d, t, L"ZSTD wrapping...")) stop = true;
      return !stop;
    };
    const bool written = ZstdCompressFile(tarPath, settings.outputPath, ZstdLevelFor(settings.level), forward);
    first->Abandon();
    if (written) return kCreateOk;
    if (stop) {
      lastError = kCancelledByUser;
      return kCreateCancelled;
    }
    lastError = L"ZSTD compression failed";
    return kCreateFailed;
  }

  UpdateRequest second;
  second.formatId = settings.format == kCreateTarBz2 ? kBzip2Handler
                    : settings.format == kCreateTarXz ? kXzHandler
                                                       : kGzipHandler;
  AddLevel(second.settings, settings.level);
  second.settings.push_back(Number(L"mt", ThreadCount(0)));
  UpdateItem tar;
  if (!SevenZipDirect::DescribeFile(tarPath, std::wstring(), tar)) {
    first->Abandon();
    lastError = L"Compress.OutputCreateFail";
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
  const UpdateOutcome wrapped = SevenZipDirect::UpdateArchive(library, second, out.Get(), &error);
  first->Abandon();
  if (wrapped == UpdateOutcome::kStopped || stop) {
    out->Abandon();
    lastError = kCancelledByUser;
    return kCreateCancelled;
  }
  if (wrapped != UpdateOutcome::kWritten) {
    out->Abandon();
    lastError = wrapped == UpdateOutcome::kNoUpdate ? L"7-Zip's library cannot write this format" : error;
    return wrapped == UpdateOutcome::kNoUpdate ? kCreateUnsupported : kCreateFailed;
  }
  if (out->Commit()) return kCreateOk;
  lastError = L"Compress.OutputCreateFail";
  return kCreateFailed;
}

}  // namespace VrellZip
