/*
 * Implements the objects 7-Zip calls back into while it opens and extracts an archive.
 * CInFileStream feeds it archive bytes, COpenCallback answers for the archive's name, password and
 * further volumes, and CExtractCallback passes items and results on to the functions its owner
 * set, while COutStream carries data to a sink. The callbacks and the streams are reference
 * counted, but the library and the sink are held by plain reference and must outlive them.
 */
#include "archive/sevenzip/seven_zip_com.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "archive/common/file_reader.h"
#include "archive/common/text.h"

namespace SevenZipDirect {

using namespace sevenzip;

// ---- CInFileStream ----

CInFileStream::~CInFileStream() {
  for (auto& p : parts_) {
    if (p.fd >= 0) ::close(p.fd);
  }
}

// Each part starts where the total stood before it: sizes 100 and 50 give starts 0 and 100 and a
// total of 150. Read relies on the parts lying end to end like this.
bool CInFileStream::AddPart(const std::wstring& path) {
  int fd = VrellZip::OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st {};
  // Until the push below, the destructor doesn't know this descriptor, so a failure has to close
  // it here.
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  parts_.push_back(Part{fd, total_, static_cast<uint64_t>(st.st_size)});
  total_ += static_cast<uint64_t>(st.st_size);
  return true;
}

CInFileStream* CInFileStream::OpenFile(const std::wstring& path) {
  auto* s = new CInFileStream();
  if (!s->AddPart(path)) {
    // The object starts with one reference, so this Release deletes it; the destructor is private
    // and a plain delete would not compile here.
    s->Release();
    return nullptr;
  }
  return s;
}

CInFileStream* CInFileStream::OpenNumberedSet(const std::wstring& firstPart) {
  auto* s = new CInFileStream();
  if (!s->AddPart(firstPart)) {
    s->Release();
    return nullptr;
  }
  // For a.7z.001 the stem is "a.7z." and the width 3, so the next names tried are a.7z.002 and
  // a.7z.003. The first part that cannot be opened ends the set, so numbers after a gap are not
  // joined.
  const size_t dot = firstPart.find_last_of(L'.');
  const std::wstring stem = firstPart.substr(0, dot + 1);
  const size_t digits = firstPart.size() - dot - 1;
  for (unsigned n = 2; n < 100000; ++n) {
    wchar_t number[16];
    std::swprintf(number, 16, L"%0*u", static_cast<int>(digits), n);
    if (!s->AddPart(stem + number)) break;
  }
  return s;
}

HRes CInFileStream::QueryInterface(const Guid& iid, void** out) {
  IInStream* in = this;
  IStreamGetSize* size = this;
  return Answer(iid, out, {{kIidInStream, in}, {kIidSequentialInStream, in}, {kIidStreamGetSize, size}});
}

// Fills the buffer across part borders for a set, but makes one successful pread at most for a
// single file. Running into the end is kOk with fewer bytes, or with none when position_ is
// already there.
HRes CInFileStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  uint32_t done = 0;
  auto* out = static_cast<uint8_t*>(data);
  while (done < size && position_ < total_) {
    // The part holding the position: parts are few, a scan is enough.
    const Part* part = nullptr;
    for (const auto& p : parts_) {
      // An empty part never matches, since its start equals its end, and the scan goes on to the
      // next one.
      if (position_ >= p.start && position_ < p.start + p.size) {
        part = &p;
        break;
      }
    }
    if (!part) break;
    // In parts of 100 and 50 bytes, position 120 lies in the second at offset 20, with 30 bytes
    // left. pread takes that offset directly, so the descriptor's own file position plays no role.
    const uint64_t inPart = part->start + part->size - position_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, inPart));
    const ssize_t n = ::pread(part->fd, out + done, want, static_cast<off_t>(position_ - part->start));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error are still reported, in step with position_, which has already
      // moved past them.
      if (processed) *processed = done;
      return FromErrno(errno);
    }
    // The file has become shorter than it was when AddPart measured it; stopping here keeps the
    // loop from spinning.
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
    position_ += static_cast<uint64_t>(n);
    // One read call answers one request; 7-Zip asks again for the rest.
    if (parts_.size() == 1) break;
  }
  if (processed) *processed = done;
  return kOk;
}

HRes CInFileStream::Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) {
  int64_t base = 0;
  switch (origin) {
    case kSeekSet: base = 0; break;
    case kSeekCur: base = static_cast<int64_t>(position_); break;
    case kSeekEnd: base = static_cast<int64_t>(total_); break;
    default: return kInvalidArg;
  }
  const int64_t target = base + offset;
  if (target < 0) return FromErrno(EINVAL);  // negative seek
  // A target past the end is accepted; Read then delivers zero bytes.
  position_ = static_cast<uint64_t>(target);
  if (newPosition) *newPosition = position_;
  return kOk;
}

HRes CInFileStream::GetSize(uint64_t* size) {
  if (size) *size = total_;
  return kOk;
}

// ---- COpenCallback ----

COpenCallback::COpenCallback(const SevenZipLibrary& library, const std::wstring& password,
                             const std::wstring& archivePath)
    : library_(library), password_(password) {
  // The folder keeps its trailing slash so that GetStream can append a volume name directly:
  // /data/a.7z.001 splits into /data/ and a.7z.001. Without a slash the folder stays empty and
  // volumes are looked up relative to the working directory.
  const size_t slash = archivePath.find_last_of(L"/\\");
  if (slash == std::wstring::npos) {
    fileName_ = archivePath;
  } else {
    folder_ = archivePath.substr(0, slash + 1);
    fileName_ = archivePath.substr(slash + 1);
  }
}

HRes COpenCallback::QueryInterface(const Guid& iid, void** out) {
  IArchiveOpenCallback* open = this;
  ICryptoGetTextPassword* password = this;
  IArchiveOpenVolumeCallback* volumes = this;
  return Answer(iid, out, {{kIidArchiveOpenCallback, open},
                           {kIidCryptoGetTextPassword, password},
                           {kIidArchiveOpenVolumeCallback, volumes}});
}

HRes COpenCallback::CryptoGetTextPassword(Bstr* password) {
  // Noted before any return, so that PasswordAsked tells the owner a password was wanted even when
  // none was given and the open was aborted.
  passwordAsked_ = true;
  if (!password) return kInvalidArg;
  *password = nullptr;
  if (password_.empty()) return kAbort;
  *password = library_.AllocString(password_);
  return *password ? kOk : kOutOfMemory;
}

HRes COpenCallback::GetProperty(PropId propId, PropVariant* value) {
  if (!value) return kInvalidArg;
  library_.ClearVariant(*value);
  if (propId == kpidName) {
    value->bstrVal = library_.AllocString(fileName_);
    if (!value->bstrVal) return kOutOfMemory;
    // The type is set only once the string exists, so a failed allocation doesn't leave a variant
    // claiming a string it lacks. Other properties are answered with the cleared variant and kOk.
    value->vt = kVtBstr;
  }
  return kOk;
}

HRes COpenCallback::GetStream(const wchar_t* name, IInStream** stream) {
  if (!stream) return kInvalidArg;
  *stream = nullptr;
  if (!name) return kFalse;
  CInFileStream* s = CInFileStream::OpenFile(folder_ + FromLibraryText(name));
  // A volume that cannot be opened is answered with kFalse, which is not an error code, and a null
  // stream.
  if (!s) return kFalse;
  *stream = s;
  // Counts only the volumes handed out here, not the file the open began with. The new stream's
  // single reference passes to the caller.
  ++volumesOpened_;
  return kOk;
}

// ---- COutStream ----

HRes COutStream::QueryInterface(const Guid& iid, void** out) {
  ISequentialOutStream* stream = this;
  return Answer(iid, out, {{kIidSequentialOutStream, stream}});
}

HRes COutStream::Write(const void* data, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  if (size == 0) return kOk;
  // The sink takes the whole block or the write is aborted with processed left at 0; partial
  // writes are not reported.
  if (!sink_.Write(data, size)) return kAbort;
  if (processed) *processed = size;
  return kOk;
}

// ---- CExtractCallback ----

CExtractCallback::CExtractCallback(const SevenZipLibrary& library, const std::wstring& password)
    : library_(library), password_(password) {}

HRes CExtractCallback::QueryInterface(const Guid& iid, void** out) {
  IArchiveExtractCallback* extract = this;
  ICryptoGetTextPassword* password = this;
  return Answer(iid, out, {{kIidArchiveExtractCallback, extract},
                           {kIidProgress, extract},
                           {kIidCryptoGetTextPassword, password}});
}

HRes CExtractCallback::SetTotal(uint64_t total) {
  if (onTotal) onTotal(total);
  return kOk;
}

HRes CExtractCallback::SetCompleted(const uint64_t* completed) {
  if (completed && onProgress && !onProgress(*completed)) {
    // Lets the owner tell a cancel by onProgress from other failures of the extraction. A null
    // count or an unset onProgress lets the work go on.
    cancelled_ = true;
    return kAbort;
  }
  return kOk;
}

HRes CExtractCallback::GetStream(uint32_t index, ISequentialOutStream** stream, int32_t askMode) {
  if (!stream) return kInvalidArg;
  *stream = nullptr;
  // SetOperationResult is given no index, so the item is remembered here, before the early return,
  // to keep results of skipped items matched as well.
  current_ = index;
  if (askMode != kAskExtract || !onStream) return kOk;
  return onStream(index, askMode, stream);
}

HRes CExtractCallback::SetOperationResult(int32_t result) {
  if (onResult) onResult(current_, result);
  return kOk;
}

HRes CExtractCallback::CryptoGetTextPassword(Bstr* password) {
  passwordAsked_ = true;
  if (!password) return kInvalidArg;
  *password = nullptr;
  if (password_.empty()) return kAbort;
  *password = library_.AllocString(password_);
  return *password ? kOk : kOutOfMemory;
}

}  // namespace SevenZipDirect
