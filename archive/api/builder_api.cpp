// The builder family: create, add inputs, settings, commit, release.
#include <cmath>
#include <mutex>
#include <new>

#include "archive/api/builder_handle.h"
#include "archive/api/last_error.h"
#include "archive/api/library_handle.h"

using namespace VrellZip;
using namespace VrellZip::api;

namespace {

constexpr const wchar_t* kNullBuilder = L"null VZL_Builder handle";
constexpr uint64_t kMinZipVolume = 64 * 1024;

// False leaves out untouched and makes VZL_CreateBuilder report the format as unsupported before
// it allocates anything.
bool CreatorFormat(int32_t format, uint32_t& out) {
  switch (format) {
    case VZL_FORMAT_ZIP: out = kCreateZip; return true;
    case VZL_FORMAT_7Z: out = kCreate7z; return true;
    case VZL_FORMAT_TAR: out = kCreateTar; return true;
    case VZL_FORMAT_GZ: out = kCreateGzip; return true;
    case VZL_FORMAT_BZ2: out = kCreateBzip2; return true;
    case VZL_FORMAT_XZ: out = kCreateXz; return true;
    case VZL_FORMAT_ZSTD: out = kCreateZstd; return true;
    case VZL_FORMAT_WIM: out = kCreateWim; return true;
    case VZL_FORMAT_VIP: out = kCreateVip; return true;
    case VZL_FORMAT_TGZ: out = kCreateTarGz; return true;
    case VZL_FORMAT_TBZ2: out = kCreateTarBz2; return true;
    case VZL_FORMAT_TXZ: out = kCreateTarXz; return true;
    case VZL_FORMAT_TZST: out = kCreateTarZst; return true;
  }
  return false;
}

// Creator results without a case of their own, such as 4, end up as VZL_E_FAIL.
int32_t PublicCode(CreateResult r) {
  switch (static_cast<int32_t>(r)) {
    case 1: case 7: case 8: return VZL_E_INVALIDARG;
    case 2: return VZL_E_UNSUPPORTED;
    case 3: return VZL_E_ACCESSDENIED;
    case 5: return VZL_E_PASSWORD_REQUIRED;
    case 6: return VZL_E_CANCELLED;
  }
  return VZL_E_FAIL;
}

// Progress reports of the writers' threads, one at a time, with a done count that
// only grows.
struct ProgressAdapter {
  VZL_ProgressCallback callback;
  void* user;
  std::mutex mutex;
  uint64_t done = 0;
  bool stopped = false;

  // The lock lets one thread at a time into the caller's callback. If reports of 500 and then 300
  // arrive, done stays at 500, and a total of 400 is raised to 500 so that progress never exceeds
  // it. The return value tells the writer whether to go on.
  bool operator()(uint64_t overallDone, uint64_t total, uint64_t itemDone, uint64_t itemTotal, const std::wstring& name) {
    std::lock_guard<std::mutex> lock(mutex);
    // Once the caller has asked to stop, its callback is not called again, even if other threads
    // still report.
    if (stopped) return false;
    done = std::max(done, overallDone);
    VZL_Progress p{};
    p.struct_size = sizeof(VZL_Progress);
    p.done = done;
    p.total = std::max(total, done);
    p.item_done = itemDone;
    p.item_total = itemTotal;
    p.current_path = name.c_str();
    // An exception from the callback is treated as a request to stop, so it does not travel into
    // the writers' threads.
    try {
      if (callback(user, &p) != 0) stopped = true;
    } catch (...) {
      stopped = true;
    }
    return !stopped;
  }
};

}  // namespace

namespace VrellZip::api {

// Runs the creator with the stored settings and translates its result. Callbacks are wired up only
// for the duration of this call.
int32_t CommitBuilder(VZL_Builder_t* b) {
  // The adapter contains a mutex and cannot be copied. Capturing it by shared pointer lets copies
  // of the progress function share one done count and one stop flag.
  auto adapter = std::make_shared<ProgressAdapter>();
  adapter->callback = b->progress;
  adapter->user = b->progressUser;
  CreateProgress progress;
  if (b->progress)
    progress = [adapter](uint64_t d, uint64_t t, uint64_t id, uint64_t it, const std::wstring& n) {
      return (*adapter)(d, t, id, it, n);
    };
  std::mutex logMutex;
  if (b->log) {
    VZL_LogCallback log = b->log;
    void* user = b->logUser;
    // This handler refers to logMutex on this function's stack, which is why onSkipped is cleared
    // again straight after Create. Left in place, it would point to a mutex that no longer exists.
    b->creator.impl().onSkipped = [log, user, &logMutex](const std::wstring& message) {
      std::lock_guard<std::mutex> lock(logMutex);
      log(user, VZL_LOG_WARNING, message.c_str());
    };
  } else {
    b->creator.impl().onSkipped = nullptr;
  }
  const CreateResult r = b->creator.Create(b->settings, std::move(progress));
  b->creator.impl().onSkipped = nullptr;
  if (r == kCreateOk) return VZL_S_OK;
  const std::wstring& text = b->creator.LastError();
  const int32_t code = PublicCode(r);
  // The text comes from the creator when it left one, otherwise a general message is used.
  SetLastError(code, text.empty() ? std::wstring(L"archive create failed") : text);
  return code;
}

}  // namespace VrellZip::api

extern "C" {

VZL_API int32_t VZL_CreateBuilder(VZL_Lib_t* lib, int32_t format, const wchar_t* outputPath, VZL_Builder_t** out) {
  if (!lib) return InvalidArg(L"null VZL_Lib handle");
  if (!outputPath || !out) return InvalidArg(L"null output_path or out_builder");
  *out = nullptr;
  return RunGuarded([&]() -> int32_t {
    uint32_t creatorFormat = 0;
    if (!CreatorFormat(format, creatorFormat)) {
      SetLastError(VZL_E_UNSUPPORTED, L"format not supported by builder");
      return VZL_E_UNSUPPORTED;
    }
    auto* b = new VZL_Builder_t();
    b->settings.outputPath = outputPath;
    b->settings.format = creatorFormat;
    b->settings.publicFormat = format;
    // The log callback is taken over once, at creation. One set on the library handle later does
    // not reach this builder.
    b->log = lib->logCallback;
    b->logUser = lib->logUser;
    *out = b;
    return VZL_S_OK;
  });
}

VZL_API void VZL_ReleaseBuilder(VZL_Builder_t* builder) {
  if (!builder) return;
  try {
    // The folder's name is stored in the builder, so the tree goes first. Staged inputs live in it
    // until now, hence a commit must come before the release.
    RemoveStagingTree(builder->stagingDir);
    delete builder;
  } catch (...) {
  }
}

VZL_API int32_t VZL_BuilderAddFile(VZL_Builder_t* builder, const wchar_t* sourcePath, const wchar_t* archivePath) {
  if (!builder) return InvalidArg(kNullBuilder);
  if (!sourcePath) return InvalidArg(L"null source_path");
  return RunGuarded([&]() -> int32_t {
    // Without an archive path the source is added directly and nothing is staged. With one, the
    // file is staged under that path to give it its new name.
    if (!archivePath || !*archivePath) {
      builder->creator.impl().AddInputPath(sourcePath);
      return VZL_S_OK;
    }
    return StageFileForAdd(builder, sourcePath, archivePath);
  });
}

VZL_API int32_t VZL_BuilderAddDirectory(VZL_Builder_t* builder, const wchar_t* sourceDir, int32_t recursive) {
  if (!builder) return InvalidArg(kNullBuilder);
  if (!sourceDir) return InvalidArg(L"null source_dir");
  return RunGuarded([&]() -> int32_t {
    ArchiveCreator::ResetJunkNameFilter();
    builder->creator.impl().AddInputDirectory(sourceDir, recursive != 0);
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_BuilderAddBuffer(VZL_Builder_t* builder, const wchar_t* archivePath, const void* data,
                                     uint64_t size, uint64_t mtime) {
  if (!builder) return InvalidArg(kNullBuilder);
  if (!archivePath || !*archivePath) return InvalidArg(L"null/empty archive_path");
  // Null data with size zero is allowed and stages an empty file.
  if (!data && size > 0) return InvalidArg(L"null data with len>0");
  return RunGuarded([&]() -> int32_t { return StageBufferForAdd(builder, archivePath, data, size, mtime); });
}

VZL_API int32_t VZL_BuilderSetLevel(VZL_Builder_t* builder, int32_t level) {
  if (!builder) return InvalidArg(kNullBuilder);
  builder->settings.level = ZipLevelFor(level);
  return VZL_S_OK;
}

VZL_API int32_t VZL_BuilderSetEncryption(VZL_Builder_t* builder, int32_t method, const wchar_t* password) {
  if (!builder) return InvalidArg(kNullBuilder);
  return RunGuarded([&]() -> int32_t {
    builder->settings.encryption = method >= 0 && method <= 4 ? method : 0;
    // A null password clears one set earlier.
    builder->settings.password = password ? std::wstring(password) : std::wstring();
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_BuilderSetSplitSize(VZL_Builder_t* builder, uint64_t bytes) {
  if (!builder) return InvalidArg(kNullBuilder);
  // Zero passes this check. Otherwise 65536 is the smallest size accepted and 65535 is refused; a
  // refusal keeps the earlier setting.
  if (bytes != 0 && bytes < kMinZipVolume) return InvalidArg(L"split size below 64 KiB");
  builder->settings.splitSize = bytes;
  return VZL_S_OK;
}

// One number holds three cases: 0 for not solid, -1 for solid without a given block size, and
// otherwise the block size as a power of two.
VZL_API int32_t VZL_BuilderSetSolid(VZL_Builder_t* builder, int32_t solid, int64_t blockSize) {
  if (!builder) return InvalidArg(kNullBuilder);
  if (solid == 0) {
    builder->settings.solid = 0;
  } else if (blockSize <= 0) {
    builder->settings.solid = -1;
  } else {
    int log2 = 0;
    // Counts the halvings, which rounds down to a power of two: 100 MiB gives 26, the same as 64
    // MiB. The clamp then keeps the result between 20 (1 MiB) and 36 (64 GiB), so 64 KiB, which
    // gives 16, is stored as 20.
    for (uint64_t v = static_cast<uint64_t>(blockSize); v > 1; v >>= 1) ++log2;
    builder->settings.solid = std::clamp(log2, 20, 36);
  }
  return VZL_S_OK;
}

VZL_API int32_t VZL_BuilderSetThreadCount(VZL_Builder_t* builder, int32_t count) {
  if (!builder) return InvalidArg(kNullBuilder);
  builder->settings.threads = count;
  return VZL_S_OK;
}

VZL_API int32_t VZL_BuilderSetComment(VZL_Builder_t* builder, const wchar_t* comment) {
  if (!builder) return InvalidArg(kNullBuilder);
  return RunGuarded([&]() -> int32_t {
    builder->settings.comment = comment ? std::wstring(comment) : std::wstring();
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_BuilderSetProgressCallback(VZL_Builder_t* builder, VZL_ProgressCallback callback, void* user) {
  if (!builder) return InvalidArg(kNullBuilder);
  builder->progress = callback;
  // Removing the callback also drops its user pointer, so no stale pointer is kept.
  builder->progressUser = callback ? user : nullptr;
  return VZL_S_OK;
}

VZL_API int32_t VZL_BuilderCommit(VZL_Builder_t* builder) {
  if (!builder) return InvalidArg(kNullBuilder);
  return RunGuarded([&]() -> int32_t { return CommitBuilder(builder); });
}

VZL_API int32_t VZL_BuilderSetZipMethod(VZL_Builder_t* builder, int32_t method) {
  if (!builder) return InvalidArg(kNullBuilder);
  // An invalid method is refused and the one set before stays in force.
  if (method < 0 || method > 4) return InvalidArg(L"invalid VZL_ZipMethod");
  builder->settings.zipMethod = method;
  return VZL_S_OK;
}

VZL_API int32_t VZL_BuilderSetEncryptHeader(VZL_Builder_t* builder, int32_t encrypt) {
  if (!builder) return InvalidArg(kNullBuilder);
  builder->settings.encryptHeaders = encrypt != 0;
  return VZL_S_OK;
}

}  // extern "C"
