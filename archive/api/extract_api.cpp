// The archive settings and extraction exports.
#include <cstring>

#include "archive/api/archive_handle.h"
#include "archive/api/extract_failure.h"
#include "archive/api/last_error.h"
#include "archive/common/password_buffer.h"
#include "archive/common/text.h"
#include "archive/readers/entry_sink.h"

using namespace VrellZip;
using namespace VrellZip::api;

namespace {

constexpr const wchar_t* kNullArchive = L"null VZL_Archive handle";
constexpr size_t kStreamPiece = 0x10000;  // 64 KiB

// The reader for one extraction call: the handle's own, or a fresh one over a
// compound archive with several inner entries; lister is the handle's own listing.
struct CallReader {
  // Owns the extra reader, so reader, which then points into it, is valid only as long as this
  // CallReader lives.
  std::unique_ptr<IArchiveDecoder> fresh;
  IArchiveDecoder* reader = nullptr;
  const IArchiveDecoder* lister = nullptr;
  // Without a decoder both pointers stay null; the exports test reader before using it.
  explicit CallReader(VZL_Archive_t* a) {
    if (!a->decoder) return;
    lister = a->decoder->CurrentReader();
    // The listing still comes from the handle's own reader here, so an error can name the entry
    // even though another reader does the decoding.
    if (a->decoder->MultiItemCompound()) {
      fresh = a->decoder->OpenFreshReader();
      // Null when no fresh reader could be made, which the exports answer with NoReader.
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
  // With a capacity of 10 and two pieces of 8 bytes, the first copies 8, the second copies the 2
  // that fit, and length ends at 16.
  bool Write(const void* data, size_t size) override {
    // The limit applies to the whole entry, not to the caller's capacity, and is tested before any
    // byte of the piece is copied.
    if (length + size > kMaxBufferedEntry) {
      overflowed = true;
      return false;
    }
    if (length < capacity_) {
      const uint64_t room = capacity_ - length;
      std::memcpy(buffer_ + length, data, static_cast<size_t>(std::min<uint64_t>(room, size)));
    }
    // Counts the full piece even when little or none of it was copied, so the caller learns the
    // size the entry needs.
    length += size;
    return true;
  }
  // May end above capacity_; only the first capacity_ bytes are then in the buffer.
  uint64_t length = 0;
  // Tells a stop made by this sink from a failure of the decoder.
  bool overflowed = false;

 private:
  uint8_t* buffer_;
  uint64_t capacity_;
};

// A handle whose archive has no reader (or none could be made for this call).
int32_t NoReader(uint32_t index) {
  const int32_t code = ToPublicCode(ExtractResult::BadArchive);
  // The label is built without a listing, so index 3 reads "entry index 3: no reader for this
  // archive" and kNoEntry reads "extraction: no reader for this archive".
  SetLastError(code, (index == kNoEntry ? std::wstring(L"extraction") : EntryLabel(nullptr, index)) +
                         L": no reader for this archive");
  return code;
}

// The listed size of an entry that cannot be held in memory fails before any decoding.
bool OverMemoryLimit(const IArchiveDecoder* lister, uint32_t index) {
  // An index outside the listing gives false here, which leaves the report of a bad index to the
  // extraction itself.
  return lister && index < lister->Items().size() && lister->Items()[index].size > kMaxBufferedEntry;
}

bool PasswordAdapter(VZL_Archive_t* a, std::wstring& out) {
  // Also covers a null callback set later: the adapter stays installed in the decoder and answers
  // that there is no password.
  if (!a->passwordCallback) return false;
  // fetch_add returns the value before the increment, so the first question after a reset carries
  // attempt 0, the next one 1.
  const int32_t attempt = a->passwordAttempts.fetch_add(1);
  return PasswordFromCallback(
      [a, attempt](wchar_t* buffer, size_t capacity) {
        return a->passwordCallback(a->passwordUser, a->path.c_str(), nullptr, attempt, buffer, capacity);
      },
      out);
}

}  // namespace

extern "C" {

VZL_API int32_t VZL_ArchiveSetPassword(VZL_Archive_t* archive, const wchar_t* password) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    // A null password is passed on as an empty string.
    archive->decoder->SetPassword(password ? std::wstring(password) : std::wstring());
    // A new password starts the count again, so the next callback sees attempt 0.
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
    // The lambda holds the handle and not the callback, so PasswordAdapter reads the callback,
    // user pointer and attempt count as they are when a password is needed. The handle must
    // therefore outlive any use of this lambda.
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
      // An empty function replaces the earlier lambda, which held its own copy of the old callback
      // and would otherwise go on calling it.
      archive->decoder->SetProgressCallback(ProgressCallback());
      return VZL_S_OK;
    }
    // Callback and user are captured by value, so changing the handle's fields alone has no
    // effect; the callback must be set again through this export.
    archive->decoder->SetProgressCallback([callback, user](const std::wstring& path, uint64_t done, uint64_t total) {
      VZL_Progress p {};
      p.struct_size = sizeof(VZL_Progress);
      p.done = done;
      p.total = total;
      // Points into the string of this one report; the callback must copy the path if it wants to
      // keep it.
      p.current_path = path.c_str();
      // An exception from the caller's code is turned into false, the same answer as a nonzero
      // return, and does not unwind through the decoder.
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
      // Preset, so a callback that returns without writing a policy leads to Overwrite.
      VZL_OverwritePolicy policy = VZL_OVERWRITE_REPLACE;
      wchar_t rename[260] {};
      try {
        callback(user, target.c_str(), 0, 0, &policy, rename, 260);
      } catch (...) {
        // A callback that throws has made no choice, so nothing is overwritten on its behalf.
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
  // Stored before the decoder is told, so the handle keeps the value even if SetCodepage throws.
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
    // Built inside the guard because opening a fresh reader can throw.
    CallReader call(archive);
    if (!call.reader) return NoReader(index);
    const ExtractResult r = call.reader->ExtractToFile(index, destPath);
    if (r == ExtractResult::Ok) return VZL_S_OK;
    // The reader may be the fresh one, which can hold the cause, while the lister supplies the
    // entry's path.
    return ExtractionFailed(ToPublicCode(r), r, call.reader, call.lister, index);
  });
}

VZL_API int32_t VZL_ExtractItemToBuffer(VZL_Archive_t* archive, uint32_t index, void* buffer, uint64_t capacity,
                                        uint64_t* outSize) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    CallReader call(archive);
    const IArchiveDecoder* lister = archive->decoder ? archive->decoder->CurrentReader() : nullptr;
    const size_t count = lister ? lister->Items().size() : 0;
    // Checked before anything else, so each later Items()[index] in this function is in range; an
    // empty or absent listing refuses every index.
    if (index >= count) {
      SetLastError(VZL_E_FILE_NOT_FOUND, L"item index out of range");
      return VZL_E_FILE_NOT_FOUND;
    }
    // A size query: nothing is decoded and the answer is the listed size, which can differ from
    // what extraction later yields.
    if (!buffer || capacity == 0) {
      if (outSize) *outSize = lister->Items()[index].size;
      return VZL_S_OK;
    }
    // Tested only after the size query, which needs the listing alone and so works without a
    // reader.
    if (!call.reader) return NoReader(index);
    if (OverMemoryLimit(lister, index))
      return EntryFailed(ToPublicCode(ExtractResult::DataError), lister, index,
                         MemoryLimitCause(lister->Items()[index].size));
    uint64_t length = 0;
    if (auto* withSink = dynamic_cast<ISinkExtraction*>(call.reader)) {
      // Straight into the caller's memory; past its capacity only counted, so
      // an entry that inflates far beyond its listing costs no memory.
      CallerBufferSink sink(buffer, capacity);
      const ExtractResult r = withSink->ExtractToSink(index, sink);
      // Tested before r, because a refused Write also ends the extraction with some result of the
      // decoder's choosing, which would hide the real cause.
      if (sink.overflowed)
        return EntryFailed(ToPublicCode(ExtractResult::DataError), lister, index, MemoryLimitGrownCause());
      if (r != ExtractResult::Ok) return ExtractionFailed(ToPublicCode(r), r, call.reader, lister, index);
      length = sink.length;
    } else {
      // A reader without sink support decodes the whole entry into memory first.
      std::vector<uint8_t> data;
      const ExtractResult r = call.reader->ExtractToBuffer(index, data);
      if (r != ExtractResult::Ok) return ExtractionFailed(ToPublicCode(r), r, call.reader, lister, index);
      length = data.size();
      // Nothing is copied when the entry does not fit, whereas the sink path above leaves the
      // first capacity bytes in the buffer.
      if (length <= capacity) std::memcpy(buffer, data.data(), data.size());
    }
    // Set for a short buffer too: with capacity 10 and an entry of 16 bytes the caller gets 16 and
    // VZL_E_INSUFFICIENT_BUFFER, and can call again with enough room.
    if (outSize) *outSize = length;
    return capacity >= length ? VZL_S_OK : VZL_E_INSUFFICIENT_BUFFER;
  });
}

VZL_API int32_t VZL_ExtractItemToStream(VZL_Archive_t* archive, uint32_t index, VZL_WriteCallback write, void* user) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!write) return InvalidArg(L"null write callback");
  return RunGuarded([&]() -> int32_t {
    CallReader call(archive);
    if (!call.reader) return NoReader(index);
    // Needed because the entry is held in memory as a whole below; the listed size settles it
    // without decoding.
    if (OverMemoryLimit(call.lister, index))
      return EntryFailed(ToPublicCode(ExtractResult::DataError), call.lister, index,
                         MemoryLimitCause(call.lister->Items()[index].size));
    // The whole entry first: the caller sees bytes only of an entry that extracted
    // (and passed its CRC), never the start of one that then fails.
    std::vector<uint8_t> data;
    const ExtractResult r = call.reader->ExtractToBuffer(index, data);
    if (r != ExtractResult::Ok) return ExtractionFailed(ToPublicCode(r), r, call.reader, call.lister, index);
    // 150000 bytes go out as 65536, 65536 and 18928. An empty entry never reaches the callback and
    // still succeeds.
    for (size_t done = 0; done < data.size();) {
      const size_t n = std::min(data.size() - done, kStreamPiece);
      const int32_t stop = write(user, data.data() + done, n);
      // The callback's own nonzero value becomes both the last error code and the return value, so
      // it need not be one of the VZL_E codes.
      if (stop != 0) {
        SetLastError(stop, EntryLabel(call.lister, index) + L": the write callback stopped with " +
                               std::to_wstring(stop));
        return stop;
      }
      done += n;
    }
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_ExtractAll(VZL_Archive_t* archive, const wchar_t* destDir) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!destDir) return InvalidArg(L"null dest_dir");
  return RunGuarded([&]() -> int32_t {
    CallReader call(archive);
    if (!call.reader) return NoReader(kNoEntry);
    const ExtractResult r = call.reader->ExtractAll(destDir);
    if (r == ExtractResult::Ok) return VZL_S_OK;
    return ExtractionFailed(ToPublicCode(r), r, call.reader, call.lister, kNoEntry,
                            L"extraction to '" + std::wstring(destDir) + L"'");
  });
}

VZL_API int32_t VZL_ExtractIndices(VZL_Archive_t* archive, const uint32_t* indices, uint64_t count,
                                   const wchar_t* destDir, const wchar_t* stripPrefix) {
  if (!archive) return InvalidArg(kNullArchive);
  if (!destDir) return InvalidArg(L"null dest_dir");
  // A null list with count 0 is allowed and becomes an empty vector.
  if (!indices && count > 0) return InvalidArg(L"null indices with count>0");
  return RunGuarded([&]() -> int32_t {
    // No CallReader here: the decoder's ExtractIndices is called directly, so only the presence of
    // a reader is checked.
    if (!archive->decoder || !archive->decoder->CurrentReader()) return NoReader(kNoEntry);
    std::vector<uint32_t> list(indices, indices + count);
    const ExtractResult r = archive->decoder->ExtractIndices(list, destDir, stripPrefix ? stripPrefix : L"");
    if (r == ExtractResult::Ok) return VZL_S_OK;
    // A compound archive's call ran on a fresh reader that is gone: its listing still names the entry.
    const IArchiveDecoder* reader = archive->decoder->MultiItemCompound() ? nullptr : archive->decoder->CurrentReader();
    return ExtractionFailed(ToPublicCode(r), r, reader, archive->decoder->CurrentReader(), kNoEntry,
                            L"extraction to '" + std::wstring(destDir) + L"'");
  });
}

VZL_API int32_t VZL_TestArchive(VZL_Archive_t* archive, VZL_TestCallback callback, void* user) {
  if (!archive) return InvalidArg(kNullArchive);
  return RunGuarded([&]() -> int32_t {
    // Stays empty without a callback, and TestArchive is then handed an empty function.
    TestResultCallback onResult;
    if (callback) {
      onResult = [callback, user](const TestResult& t) {
        // Lives only for this call; the callback must copy what it wants to keep.
        VZL_TestResult r {};
        r.index = t.index;
        r.result = ToPublicCode(t.result);
        r.expected_crc = t.expectedCrc;
        r.actual_crc = t.actualCrc;
        // An exception from the callback is dropped here, so it does not end the test of the
        // remaining entries.
        try {
          callback(user, &r);
        } catch (...) {
        }
      };
    }
    // A damaged entry is reported through the callback alone; the export returns VZL_S_OK whenever
    // TestArchive comes back without throwing.
    archive->decoder->TestArchive(TestProgress(), onResult);
    return VZL_S_OK;
  });
}

}  // extern "C"
