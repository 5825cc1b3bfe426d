// The archive settings and extraction exports.
#include <cstring>

#include "archive/api/archive_handle.h"
#include "archive/api/last_error.h"
#include "archive/readers/entry_sink.h"

using namespace VrellZip;
using namespace VrellZip::api;

namespace {

constexpr const wchar_t* kNullArchive = L"null VZL_Archive handle";
constexpr size_t kStreamPiece = 0x10000;  // 64 KiB

// The reader for one extraction call: the handle's own, or a fresh one over a
// compound archive with several inner entries.
struct CallReader {
  std::unique_ptr<IArchiveDecoder> fresh;
  IArchiveDecoder* reader = nullptr;
  explicit CallReader(VZL_Archive_t* a) {
    if (!a->decoder) return;
    if (a->decoder->MultiItemCompound()) {
      fresh = a->decoder->OpenFreshReader();
      reader = fresh.get();
    } else {
      reader = a->decoder->CurrentReader();
    }
  }
};

// Copies into the caller's memory up to its capacity and only counts beyond it.
class CallerBufferSink final : public EntrySink {
 public:
  CallerBufferSink(void* buffer, uint64_t capacity) : buffer_(static_cast<uint8_t*>(buffer)), capacity_(capacity) {}
  bool Write(const void* data, size_t size) override {
    if (length + size > kMaxBufferedEntry) {
      overflowed = true;
      return false;
    }
    if (length < capacity_) {
      const uint64_t room = capacity_ - length;
      std::memcpy(buffer_ + length, data, static_cast<size_t>(std::min<uint64_t>(room, size)));
    }
    length += size;
    return true;
  }
  uint64_t length = 0;
  bool overflowed = false;

 private:
  uint8_t* buffer_;
  uint64_t capacity_;
};

class CallbackSink final : public EntrySink {
 public:
  CallbackSink(VZL_WriteCallback write, void* user) : write_(write), user_(user) {}
  bool Write(const void* data, size_t size) override {
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      const size_t n = std::min(size, kStreamPiece);
      const int32_t r = write_(user_, p, n);
      if (r != 0) {
        stopCode = r;
        return false;
      }
      p += n;
      size -= n;
    }
    return true;
  }
  int32_t stopCode = 0;

 private:
  VZL_WriteCallback write_;
  void* user_;
};

bool PasswordAdapter(VZL_Archive_t* a, std::wstring& out) {
  if (!a->passwordCallback) return false;
  const int32_t attempt = a->passwordAttempts.fetch_add(1);
  std::vector<wchar_t> buffer(512, 0);
  try {
    if (a->passwordCallback(a->passwordUser, a->path.c_str(), nullptr, attempt, buffer.data(), buffer.size()) != 0)
      return false;
  } catch (...) {
    return false;
  }
  buffer.back() = 0;
  out.assign(buffer.data(), wcsnlen(buffer.data(), buffer.size()));
  return true;
}

}  // namespace

extern "C" {

VZL_API int32_t VZL_ArchiveSetPassword(VZL_Archive_t* archive, const wchar_t* password) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    archive->decoder->SetPassword(password ? std::wstring(password) : std::wstring());
    archive->passwordAttempts.store(0);
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_ArchiveSetPasswordCallback(VZL_Archive_t* archive, VZL_PasswordCallback callback, void* user) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    archive->passwordCallback = callback;
    archive->passwordUser = user;
    archive->passwordAttempts.store(0);
    archive->decoder->SetPasswordCallback([archive](std::wstring& out) { return PasswordAdapter(archive, out); });
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_ArchiveSetProgressCallback(VZL_Archive_t* archive, VZL_ProgressCallback callback, void* user) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    archive->progressCallback = callback;
    archive->progressUser = user;
    if (!callback) {
      archive->decoder->SetProgressCallback(ProgressCallback());
      return VZL_S_OK;
    }
    archive->decoder->SetProgressCallback([callback, user](const std::wstring& path, uint64_t done, uint64_t total) {
      VZL_Progress p {};
      p.struct_size = sizeof(VZL_Progress);
      p.done = done;
      p.total = total;
      p.current_path = path.c_str();
      try {
        return callback(user, &p) == 0;
      } catch (...) {
        return false;
      }
    });
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_ArchiveSetConflictCallback(VZL_Archive_t* archive, VZL_ConflictCallback callback, void* user) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    archive->conflictCallback = callback;
    archive->conflictUser = user;
    if (!callback) {
      archive->decoder->SetConflictCallback(ConflictCallback());
      return VZL_S_OK;
    }
    archive->decoder->SetConflictCallback([callback, user](const std::wstring& target) {
      VZL_OverwritePolicy policy = VZL_OVERWRITE_REPLACE;
      wchar_t rename[260] {};
      try {
        callback(user, target.c_str(), 0, 0, &policy, rename, 260);
      } catch (...) {
        return ConflictAction::Cancel;
      }
      if (policy == VZL_OVERWRITE_SKIP) return ConflictAction::Skip;
      if (policy == VZL_OVERWRITE_CANCEL) return ConflictAction::Cancel;
      return ConflictAction::Overwrite;
    });
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_ArchiveSetCodepage(VZL_Archive_t* archive, int32_t codePage) {
  if (!archive) return InvalidArg(kNullArchive);
  archive->codepage = codePage;
  try {
    archive->decoder->SetCodepage(codePage);
  } catch (...) {
  }
  return VZL_S_OK;
}

VZL_API int32_t VZL_ArchiveSetThreadCount(VZL_Archive_t* archive, int32_t count) {
  if (!archive) return InvalidArg(kNullArchive);
  archive->threadCount = count;
  return VZL_S_OK;
}

VZL_API int32_t VZL_ExtractItemToFile(VZL_Archive_t* archive, uint32_t index, const wchar_t* destPath) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!destPath) return InvalidArg(L"null dest_path");
  return RunGuarded([&]() -> int32_t {
    CallReader call(archive);
    if (!call.reader) return ToPublicCode(ExtractResult::BadArchive);
    return ToPublicCode(call.reader->ExtractToFile(index, destPath));
  });
}

VZL_API int32_t VZL_ExtractItemToBuffer(VZL_Archive_t* archive, uint32_t index, void* buffer, uint64_t capacity,
                                        uint64_t* outSize) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    CallReader call(archive);
    const IArchiveDecoder* lister = archive->decoder ? archive->decoder->CurrentReader() : nullptr;
    const size_t count = lister ? lister->Items().size() : 0;
    if (index >= count) {
      SetLastError(VZL_E_FILE_NOT_FOUND, L"item index out of range");
      return VZL_E_FILE_NOT_FOUND;
    }
    if (!buffer || capacity == 0) {
      if (outSize) *outSize = lister->Items()[index].size;
      return VZL_S_OK;
    }
    if (!call.reader) return ToPublicCode(ExtractResult::BadArchive);
    uint64_t length = 0;
    if (auto* withSink = dynamic_cast<ISinkExtraction*>(call.reader)) {
      // Straight into the caller's memory; past its capacity only counted, so
      // an entry that inflates far beyond its listing costs no memory.
      CallerBufferSink sink(buffer, capacity);
      const ExtractResult r = withSink->ExtractToSink(index, sink);
      if (sink.overflowed) return ToPublicCode(ExtractResult::DataError);
      if (r != ExtractResult::Ok) return ToPublicCode(r);
      length = sink.length;
    } else {
      std::vector<uint8_t> data;
      const ExtractResult r = call.reader->ExtractToBuffer(index, data);
      if (r != ExtractResult::Ok) return ToPublicCode(r);
      length = data.size();
      if (length <= capacity) std::memcpy(buffer, data.data(), data.size());
    }
    if (outSize) *outSize = length;
    return capacity >= length ? VZL_S_OK : VZL_E_INSUFFICIENT_BUFFER;
  });
}

VZL_API int32_t VZL_ExtractItemToStream(VZL_Archive_t* archive, uint32_t index, VZL_WriteCallback write, void* user) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!write) return InvalidArg(L"null write callback");
  return RunGuarded([&]() -> int32_t {
    CallReader call(archive);
    if (!call.reader) return ToPublicCode(ExtractResult::BadArchive);
    CallbackSink sink(write, user);
    ExtractResult r;
    if (auto* withSink = dynamic_cast<ISinkExtraction*>(call.reader)) {
      r = withSink->ExtractToSink(index, sink);
    } else {
      std::vector<uint8_t> data;
      r = call.reader->ExtractToBuffer(index, data);
      if (r == ExtractResult::Ok && !data.empty()) sink.Write(data.data(), data.size());
    }
    if (sink.stopCode != 0) return sink.stopCode;
    return ToPublicCode(r);
  });
}

VZL_API int32_t VZL_ExtractAll(VZL_Archive_t* archive, const wchar_t* destDir) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!destDir) return InvalidArg(L"null dest_dir");
  return RunGuarded([&]() -> int32_t {
    CallReader call(archive);
    if (!call.reader) return ToPublicCode(ExtractResult::BadArchive);
    return ToPublicCode(call.reader->ExtractAll(destDir));
  });
}

VZL_API int32_t VZL_ExtractIndices(VZL_Archive_t* archive, const uint32_t* indices, uint64_t count,
                                   const wchar_t* destDir, const wchar_t* stripPrefix) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!destDir) return InvalidArg(L"null dest_dir");
  if (!indices && count > 0) return InvalidArg(L"null indices with count>0");
  return RunGuarded([&]() -> int32_t {
    if (!archive->decoder || !archive->decoder->CurrentReader()) return ToPublicCode(ExtractResult::BadArchive);
    std::vector<uint32_t> list(indices, indices + count);
    return ToPublicCode(archive->decoder->ExtractIndices(list, destDir, stripPrefix ? stripPrefix : L""));
  });
}

VZL_API int32_t VZL_TestArchive(VZL_Archive_t* archive, VZL_TestCallback callback, void* user) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    TestResultCallback onResult;
    if (callback) {
      onResult = [callback, user](const TestResult& t) {
        VZL_TestResult r {};
        r.index = t.index;
        r.result = ToPublicCode(t.result);
        r.expected_crc = t.expectedCrc;
        r.actual_crc = t.actualCrc;
        try {
          callback(user, &r);
        } catch (...) {
        }
      };
    }
    archive->decoder->TestArchive(TestProgress(), onResult);
    return VZL_S_OK;
  });
}

}  // extern "C"
