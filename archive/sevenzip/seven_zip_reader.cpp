/*
 * Opens an archive through one of the library's handlers, reads item properties and runs
 * extractions. The constructor picks the handler, by format id or by trying candidates in turn,
 * and the archive stays open until destruction. Each extraction builds its own callback object,
 * whose lambdas supply an output stream per item and receive that item's verdict while Extract
 * runs. Those lambdas refer to locals of the calling method, so they only work during that call.
 * Failures noted inside them are turned into exceptions after Extract has returned, not thrown
 * through 7-Zip's code.
 */
#include "archive/sevenzip/seven_zip_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/text.h"
#include "archive/readers/entry_sink.h"

namespace SevenZipDirect {

using namespace sevenzip;

namespace {

// The limit given to Open for how far into the stream a handler may search for the start of an
// archive.
constexpr uint64_t kMaxCheckStart = 0x800000;  // 8 MiB

uint64_t FileTimeOf(const PropVariant& v) {
  if (v.vt != kVtFiletime) return 0;
  // The high half is widened before the shift; a 32-bit value shifted by 32 would be undefined. A
  // property of another type yields 0, the same as no time.
  return (static_cast<uint64_t>(v.filetime.high) << 32) | v.filetime.low;
}

uint64_t NumberOf(const PropVariant& v) {
  switch (v.vt) {
    case kVtUi1: return v.bVal;
    case kVtUi2: return v.uiVal;
    case kVtUi4:
    case kVtUint: return v.ulVal;
    case kVtUi8: return v.uhVal;
    case kVtI4:
    // Signed values are sign-extended: -1 becomes 0xFFFFFFFFFFFFFFFF, and callers that narrow to
    // 32 bits get 0xFFFFFFFF. An absent property gives 0 and cannot be told from a real zero.
    case kVtInt: return static_cast<uint64_t>(static_cast<int64_t>(v.lVal));
    case kVtI8: return static_cast<uint64_t>(v.hVal);
    default: return 0;
  }
}

bool IsNumberedFirstPart(const std::wstring& path) {
  // "a.7z.001" matches, while a path that is nothing but ".001" does not.
  return path.size() > 4 && path.compare(path.size() - 4, 4, L".001") == 0;
}

// For failures that belong to the whole archive: item keeps its default 0xFFFFFFFF.
[[noreturn]] void Throw(HRes code, const std::wstring& what, bool passwordAsked = false, int32_t op = 0,
                        bool unsafe = false) {
  SevenZipError e;
  e.code = code;
  e.what = what;
  e.passwordAsked = passwordAsked;
  e.opResult = op;
  e.unsafePath = unsafe;
  throw e;
}

// A failure at one item: its index and, for file-system failures, the errno.
[[noreturn]] void ThrowAt(uint32_t item, HRes code, const std::wstring& what, bool passwordAsked = false,
                          int32_t op = 0, bool unsafe = false, int osError = 0) {
  SevenZipError e;
  e.code = code;
  e.what = what;
  e.passwordAsked = passwordAsked;
  e.opResult = op;
  e.unsafePath = unsafe;
  e.item = item;
  e.osError = osError;
  throw e;
}

}  // namespace

std::wstring ExtractionPathOf(const std::wstring& reportedPath) { return VrellZip::NormalizeNfc(reportedPath); }

SevenZipArchiveReader::SevenZipArchiveReader(std::shared_ptr<SevenZipLibrary> library, const std::wstring& path,
                                             uint8_t formatId, const std::wstring& password,
                                             IInStream* given)
    : library_(std::move(library)), path_(path), password_(password) {
  // Wrapped before the first check, so that the reference handed over is released by every throw
  // below.
  ComPtr<IInStream> stream(given);
  if (!library_) Throw(kFail, L"7-Zip library not loaded");
  // A set of numbered parts is opened only for a named format; with format 0 or 0xEA the stream is
  // just the .001 file.
  const bool numbered = IsNumberedFirstPart(path) && formatId != 0xEA && formatId != 0;
  if (!stream) stream.Reset(numbered ? CInFileStream::OpenNumberedSet(path) : CInFileStream::OpenFile(path));
  // errno may be 0 when opening failed for another reason; ENOENT then stands in, so the error
  // code still means failure.
  if (!stream) Throw(FromErrno(errno ? errno : ENOENT), L"archive file cannot be opened");

  bool asked = false;
  if (formatId != 0) {
    const HandlerInfo* handler = nullptr;
    for (const auto& h : library_->Handlers()) {
      // The loop does not stop at a match: if two handlers share an id, the last one listed is
      // used.
      if (h.formatId == formatId) handler = &h;
    }
    if (!handler) Throw(kNotImpl, L"format not provided by the 7-Zip library");
    OpenWith(handler, formatId, stream.Get(), &asked);
    return;
  }
  // Automatic: handlers that claim the extension first, then every other one.
  const std::wstring ext = VrellZip::LowerExtension(path.substr(path.find_last_of(L"/\\") + 1));
  // The pointers refer to the library's own handler table, which library_ keeps alive.
  std::vector<const HandlerInfo*> order;
  for (const auto& h : library_->Handlers()) {
    if (std::find(h.extensions.begin(), h.extensions.end(), ext) != h.extensions.end()) order.push_back(&h);
  }
  // Beyond the extension, only handlers that can recognise their content: one
  // without a signature would take any file (a text file "opens" as Base64).
  uint8_t head[1024];
  uint32_t headSize = 0;
  stream->Seek(0, kSeekSet, nullptr);
  stream->Read(head, sizeof head, &headSize);
  for (const auto& h : library_->Handlers()) {
    // The search in order keeps a handler that already claimed the extension from being tried
    // twice.
    if (!h.hasSignature || std::find(order.begin(), order.end(), &h) != order.end()) continue;
    // Text encodings of binaries: any run of letters passes their content test.
    if (h.name == L"Base64" || h.name == L"IHex") continue;
    // Only 0 is a clear no. Other answers, such as needing more bytes than the head holds, leave
    // the handler in the list.
    if (h.isArc && h.isArc(head, headSize) == 0) continue;
    order.push_back(&h);
  }
  bool anyAsked = false;
  for (const HandlerInfo* h : order) {
    try {
      OpenWith(h, h->formatId, stream.Get(), &asked);
      return;
    } catch (const SevenZipError& e) {
      // Remembered across attempts: if the first handler asked for a password and the rest simply
      // did not know the format, the final error still reports the request.
      anyAsked = anyAsked || e.passwordAsked;
    }
  }
  Throw(kFalse, L"no handler opens the archive", anyAsked);
}

// Makes one attempt with one handler. The members are set only after every step has succeeded, so
// a failed attempt leaves the reader unchanged and the constructor can go on to the next handler.
void SevenZipArchiveReader::OpenWith(const HandlerInfo* handler, uint8_t formatId, IInStream* stream,
                                     bool* passwordAsked) {
  ComPtr<IInArchive> archive;
  HRes hr = library_->CreateObject(handler->classId, kIidInArchive, reinterpret_cast<void**>(archive.Out()));
  if (hr != kOk || !archive) Throw(hr != kOk ? hr : kFail, L"handler not created");
  // Detection or an earlier attempt has moved the stream, and each handler has to start at the
  // beginning.
  stream->Seek(0, kSeekSet, nullptr);
  ComPtr<COpenCallback> callback(new COpenCallback(*library_, password_, path_));
  const uint64_t maxStart = kMaxCheckStart;
  hr = archive->Open(stream, &maxStart, callback.Get());
  *passwordAsked = callback->PasswordAsked();
  // Open also answers kFalse for a stream that is not its format, so anything but kOk counts as
  // not opened.
  if (hr != kOk) {
    archive->Close();
    Throw(hr, L"archive not opened", *passwordAsked);
  }
  uint32_t count = 0;
  if (archive->GetNumberOfItems(&count) != kOk) {
    archive->Close();
    Throw(kFail, L"item count not available");
  }
  archive_ = std::move(archive);
  count_ = count;
  formatId_ = formatId;
  handlerName_ = handler->name;
}

SevenZipArchiveReader::~SevenZipArchiveReader() {
  // The archive object's code lives in the loaded module, so it is closed and released while
  // library_ still holds that module. If the constructor throws, this destructor does not run;
  // OpenWith has closed its own object by then.
  if (archive_) archive_->Close();
  archive_.Reset();
}

std::wstring SevenZipArchiveReader::ItemString(uint32_t index, PropId id) const {
  PropVariant v {};
  std::wstring out;
  // The text is copied out before the variant is cleared, because clearing frees the library's
  // string.
  if (archive_->GetProperty(index, id, &v) == kOk && v.vt == kVtBstr && v.bstrVal) out = FromLibraryText(v.bstrVal);
  library_->ClearVariant(v);
  return out;
}

// The index goes to the handler unchecked, so callers keep it below ItemCount().
SevenZipItem SevenZipArchiveReader::Item(uint32_t index) const {
  SevenZipItem item;
  item.path = ItemString(index, kpidPath);
  if (item.path.empty()) item.path = ItemString(index, kpidName);
  PropVariant v {};
  // All reads share one variant: each call frees the previous value first, and the reference
  // returned is good only until the next call. A failed read is marked empty, so the number, time
  // and flag tests see no value.
  auto get = [&](PropId id) -> PropVariant& {
    library_->ClearVariant(v);
    if (archive_->GetProperty(index, id, &v) != kOk) v.vt = kVtEmpty;
    return v;
  };
  // The call on the left of && fills v before the right side reads boolVal.
  item.isDir = get(kpidIsDir).vt == kVtBool && v.boolVal != 0;
  item.size = NumberOf(get(kpidSize));
  item.packSize = NumberOf(get(kpidPackSize));
  item.attributes = static_cast<uint32_t>(NumberOf(get(kpidAttrib)));
  item.creationTime = FileTimeOf(get(kpidCTime));
  item.modificationTime = FileTimeOf(get(kpidMTime));
  item.encrypted = get(kpidEncrypted).vt == kVtBool && v.boolVal != 0;
  item.crc = static_cast<uint32_t>(NumberOf(get(kpidCRC)));
  library_->ClearVariant(v);
  item.method = ItemString(index, kpidMethod);
  item.hostOs = ItemString(index, kpidHostOS);
  item.comment = ItemString(index, kpidComment);
  return item;
}

bool SevenZipArchiveReader::ArchiveFlag(PropId id) const {
  PropVariant v {};
  bool on = false;
  if (archive_->GetArchiveProperty(id, &v) == kOk && v.vt == kVtBool) on = v.boolVal != 0;
  library_->ClearVariant(v);
  return on;
}

void SevenZipArchiveReader::ExtractToSink(uint32_t index, EntrySink& sink) {
  // Checked here because the index goes straight into Extract.
  if (index >= count_) Throw(kInvalidArg, L"item index out of range");
  ComPtr<CExtractCallback> callback(new CExtractCallback(*library_, password_));
  int32_t verdict = kOpOk;
  bool seen = false;
  callback->onStream = [&](uint32_t i, int32_t, ISequentialOutStream** out) -> HRes {
    // An index other than the requested one gets no stream, so no foreign bytes reach the sink.
    if (i == index) *out = new COutStream(sink);
    return kOk;
  };
  callback->onResult = [&](uint32_t i, int32_t result) {
    if (i != index) return;
    seen = true;
    verdict = result;
  };
  callback->onTotal = total_;
  callback->onProgress = progress_;
  // The 0 asks for real extraction, not test mode.
  const HRes hr = archive_->Extract(&index, 1, 0, callback.Get());
  if (hr != kOk) ThrowAt(index, hr, L"extraction failed", callback->PasswordAsked(), verdict);
  // Extract can return kOk although the item is bad: a CRC mismatch arrives only as a verdict. An
  // item that never got a verdict is treated as a failure too.
  if (!seen || verdict != kOpOk) ThrowAt(index, kFail, L"item not extracted", callback->PasswordAsked(), verdict);
}

void SevenZipArchiveReader::ExtractRun(const std::vector<uint32_t>& indices,
                                       const std::function<EntrySink*(uint32_t)>& sinkFor,
                                       const std::function<void(uint32_t, int32_t)>& verdict) {
  if (indices.empty()) return;
  ComPtr<CExtractCallback> callback(new CExtractCallback(*library_, password_));
  bool stopped = false;
  callback->onStream = [&](uint32_t i, int32_t, ISequentialOutStream** out) -> HRes {
    EntrySink* sink = sinkFor(i);
    if (!sink) {
      // Records that the abort came from the caller's null sink.
      stopped = true;
      return kAbort;
    }
    *out = new COutStream(*sink);
    return kOk;
  };
  // Bad verdicts are only passed on; they neither end the pass nor throw.
  callback->onResult = verdict;
  callback->onTotal = total_;
  callback->onProgress = progress_;
  const HRes hr = archive_->Extract(indices.data(), static_cast<uint32_t>(indices.size()), 0, callback.Get());
  // A kAbort without stopped set came from somewhere else and is thrown like any other failure.
  if (hr != kOk && !(stopped && hr == kAbort)) Throw(hr, L"extraction failed", callback->PasswordAsked());
}

void SevenZipArchiveReader::ExtractToFolder(std::vector<uint32_t> indices, const std::wstring& folder,
                                            const std::function<std::wstring(uint32_t)>& nameOf) {
  // 7-Zip expects ascending indices. Sorting also puts duplicates side by side and out-of-range
  // ones at the end: with 10 items, {5, 2, 5, 99} becomes {2, 5}.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  while (!indices.empty() && indices.back() >= count_) indices.pop_back();
  if (indices.empty()) return;
  if (!VrellZip::CreateDirectories(folder)) Throw(FromErrno(errno), L"destination folder not created");

  ComPtr<CExtractCallback> callback(new CExtractCallback(*library_, password_));
  // Holds the one file being written: onStream sets it and onResult finishes it. If it is still
  // set after Extract, its item never got a verdict.
  std::unique_ptr<VrellZip::FileEntrySink> current;
  uint64_t currentTime = 0;
  std::wstring currentRel;
  uint32_t currentIndex = 0;
  int32_t firstBad = kOpOk;
  uint32_t badItem = 0xFFFFFFFFu;  // the first item that failed, and why
  std::wstring badWhat;
  int badErrno = 0;
  bool unsafe = false;
  bool ioFailed = false;
  auto noteFailure = [&](uint32_t i, const wchar_t* what, int err) {
    // Only the first failure is kept, so the item, text and errno in the error belong together.
    if (badItem != 0xFFFFFFFFu) return;
    badItem = i;
    badWhat = what;
    badErrno = err;
  };
  callback->onStream = [&](uint32_t i, int32_t, ISequentialOutStream** out) -> HRes {
    const SevenZipItem item = Item(i);
    // A name from nameOf is used as given, without the NFC step, but passes the same folder check
    // below.
    const std::wstring rel = nameOf ? nameOf(i) : ExtractionPathOf(item.path);
    // The folder a tar was made in ("." or "./") is the destination itself.
    if (item.isDir && VrellZip::IsFolderItself(rel)) return kOk;
    // 7-Zip reports "../x" and "/x" as they are: nothing may land outside folder.
    if (!VrellZip::IsSafeEntryPath(folder, rel)) {
      unsafe = true;
      noteFailure(i, rel.empty() ? L"empty entry name" : L"entry path leaves the destination folder", 0);
      // Returning a failure ends the whole pass, so the items after this one are not written.
      return kFail;
    }
    if (item.isDir) {
      if (!VrellZip::CreateFolderBelow(folder, rel)) {
        ioFailed = true;
        noteFailure(i, L"folder not created", errno);
        return kFail;
      }
      return kOk;
    }
    // Links are written as the regular file of their bytes, never as links.
    const int fd = VrellZip::CreateFileBelow(folder, rel);
    if (fd < 0) {
      ioFailed = true;
      noteFailure(i, L"file not created", errno);
      return kFail;
    }
    current = std::make_unique<VrellZip::FileEntrySink>(fd);
    // onResult learns only an index and a verdict, so the time for Finish and the path for a
    // removal are kept from here. The index is needed when a write error ends the pass before any
    // verdict.
    currentTime = item.modificationTime;
    currentRel = rel;
    currentIndex = i;
    *out = new COutStream(*current);
    return kOk;
  };
  callback->onResult = [&](uint32_t i, int32_t result) {
    // Folders have no open file, so for them only the verdict below matters.
    if (current) {
      // Looked at before the verdict, so that a write error is recorded as the cause and not as a
      // plain "item failed".
      if (current->failed) {
        ioFailed = true;
        noteFailure(i, L"file not written", current->error);
      }
      current->Finish(currentTime);
      current.reset();
      // Bytes that failed their check (CRC, the stream's own check) are not left
      // behind as if they were the entry.
      if (result != kOpOk) ::unlink(VrellZip::PathToOs(VrellZip::ToLongPath(folder + L"/" + currentRel)).c_str());
    }
    // A bad verdict does not stop the pass. If item 4 fails its CRC and item 7 has damaged data,
    // the others are still written, and the error at the end names item 4 with its code.
    if (result != kOpOk && firstBad == kOpOk) {
      firstBad = result;
      noteFailure(i, L"item failed", 0);
    }
  };
  callback->onTotal = total_;
  callback->onProgress = progress_;
  const HRes hr = archive_->Extract(indices.data(), static_cast<uint32_t>(indices.size()), 0, callback.Get());
  // A write that failed (a full disk) stops 7-Zip before the item's result: the cause is the
  // write's, not a stop, and the part written goes.
  if (current && current->failed) {
    ioFailed = true;
    noteFailure(currentIndex, L"file not written", current->error);
    current.reset();
    ::unlink(VrellZip::PathToOs(VrellZip::ToLongPath(folder + L"/" + currentRel)).c_str());
  }
  current.reset();
  // The order matters: when a callback refused an item, hr holds only the failure that the
  // callback itself returned. The specific causes are therefore thrown before hr is looked at.
  if (unsafe) ThrowAt(badItem, kFail, badWhat, false, 0, true);
  if (ioFailed) ThrowAt(badItem, kFail, badWhat, false, 0, false, badErrno);
  // badItem is still 0xFFFFFFFF when the pass failed without an item having been noted.
  if (hr != kOk) ThrowAt(badItem, hr, L"extraction failed", callback->PasswordAsked(), firstBad);
  // Reached when the pass itself went through but at least one item had a bad verdict.
  if (firstBad != kOpOk) ThrowAt(badItem, kFail, L"an item failed", callback->PasswordAsked(), firstBad);
}

}  // namespace SevenZipDirect
