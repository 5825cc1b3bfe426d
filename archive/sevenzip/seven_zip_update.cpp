/*
 * Turns a request into a call of a handler's UpdateItems and the handler's answer into an outcome.
 * UpdateArchive creates the handler object, applies the settings, then runs the update on a worker
 * thread while the handler pulls item properties, file streams and the password from
 * CUpdateCallback. The callback keeps two facts that a plain result code would lose, a requested
 * stop and the text for an unreadable file, and they are read after the worker is joined.
 * DescribeFile fills the item records that the callback later serves.
 */
#include "archive/sevenzip/seven_zip_update.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "archive/common/helpers.h"
#include "archive/common/text.h"
#include "archive/sevenzip/com_object.h"
#include "archive/sevenzip/seven_zip_com.h"

namespace SevenZipDirect {

using namespace sevenzip;

namespace {

// The Unix epoch as a FILETIME: the 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFiletimeUnixEpoch = 116444736000000000ull;
constexpr uint32_t kAttribReadOnly = 0x01;
constexpr uint32_t kAttribDirectory = 0x10;
constexpr uint32_t kAttribArchive = 0x20;
// Marks the upper 16 bits of the attributes as holding a POSIX mode.
constexpr uint32_t kAttribUnixExtension = 0x8000;

// Serves request items by index and holds the request and library by reference, so both must
// outlive it. stopped_ is never cleared: after one refusal by onProgress, later SetTotal,
// SetCompleted and GetStream calls answer kAbort.
class CUpdateCallback final
    : public ComObject<CUpdateCallback, IArchiveUpdateCallback, ICryptoGetTextPassword2> {
 public:
  CUpdateCallback(const SevenZipLibrary& library, UpdateRequest& request) : library_(library), request_(request) {}

  HRes QueryInterface(const Guid& iid, void** out) override {
    IArchiveUpdateCallback* update = this;
    ICryptoGetTextPassword2* password = this;
    // IProgress is answered with the update interface's pointer, since IArchiveUpdateCallback
    // derives from it.
    return Answer(iid, out, {{kIidArchiveUpdateCallback, update}, {kIidProgress, update},
                             {kIidCryptoGetTextPassword2, password}});
  }

  HRes SetTotal(uint64_t total) override {
    if (request_.onTotal) request_.onTotal(total);
    return stopped_ ? kAbort : kOk;
  }

  HRes SetCompleted(const uint64_t* completed) override {
    if (stopped_) return kAbort;
    // A null count or an unset onProgress means carry on; only a false return from the callback
    // stops the update.
    if (completed && request_.onProgress && !request_.onProgress(*completed)) {
      stopped_ = true;
      return kAbort;
    }
    return kOk;
  }

  // Reports each item as new data with new properties, and no index in an old archive
  // (0xFFFFFFFF), because the archive is built from nothing.
  HRes GetUpdateItemInfo(uint32_t index, int32_t* newData, int32_t* newProps, uint32_t* indexInArchive) override {
    if (index >= request_.items.size()) return kInvalidArg;
    if (newData) *newData = 1;
    if (newProps) *newProps = 1;
    if (indexInArchive) *indexInArchive = 0xFFFFFFFFu;
    return kOk;
  }

  HRes GetProperty(uint32_t index, PropId propId, PropVariant* value) override {
    if (!value) return kPointer;
    if (index >= request_.items.size()) return kInvalidArg;
    const UpdateItem& item = request_.items[index];
    // Zeroing makes the variant empty, which is the answer for unknown properties, an empty name
    // or a missing time.
    std::memset(value, 0, sizeof *value);
    switch (propId) {
      case kpidPath:
        if (!item.name.empty()) {
          value->bstrVal = library_.AllocString(item.name);
          if (!value->bstrVal) return kOutOfMemory;
          // The type is set only once the string exists, so a failed allocation leaves an empty
          // variant behind.
          value->vt = kVtBstr;
        }
        break;
      case kpidIsDir:
      case kpidIsAnti:
        value->vt = kVtBool;
        // -1 is the true value of a variant boolean. The condition groups as (propId == kpidIsDir
        // && item.isDirectory), so kpidIsAnti gets 0 even for a folder.
        value->boolVal = propId == kpidIsDir && item.isDirectory ? -1 : 0;
        break;
      case kpidSize:
        value->vt = kVtUi8;
        value->uhVal = item.isDirectory ? 0 : item.size;
        break;
      case kpidAttrib:
        value->vt = kVtUi4;
        value->ulVal = item.attributes;
        break;
      case kpidPosixAttrib:
        value->vt = kVtUi4;
        // Undoes the shift made in DescribeFile: attributes 0x81A48020 give mode 0x81A4, a regular
        // file with permissions 0644.
        value->ulVal = item.attributes >> 16;
        break;
      case kpidMTime:
      case kpidCTime:
      case kpidATime:
        // Zero stands for an unknown time and is left out rather than sent as the year 1601. The
        // one modification time answers for all three properties.
        if (item.modified != 0) {
          value->vt = kVtFiletime;
          value->filetime.low = static_cast<uint32_t>(item.modified);
          value->filetime.high = static_cast<uint32_t>(item.modified >> 32);
        }
        break;
      default:
        break;
    }
    return kOk;
  }

  HRes GetStream(uint32_t index, ISequentialInStream** stream) override {
    if (!stream) return kPointer;
    *stream = nullptr;
    if (stopped_) return kAbort;
    if (index >= request_.items.size()) return kInvalidArg;
    const UpdateItem& item = request_.items[index];
    if (request_.onItem) request_.onItem(item);
    // A folder has no data: success with a null stream tells the handler so. onItem has already
    // been told about it.
    if (item.isDirectory) return kOk;
    CInFileStream* in = CInFileStream::OpenFile(item.sourcePath);
    if (!in) {
      // errno is taken before building the message, which could change it; EIO stands in when no
      // cause was recorded.
      const int e = errno != 0 ? errno : EIO;
      // Kept because the returned code cannot carry the path; UpdateArchive prefers this text over
      // the handler's result.
      unreadable_ = UnreadableFileMessage(item.sourcePath, e);
      return FromErrno(e);
    }
    *stream = static_cast<IInStream*>(in);
    return kOk;
  }

  HRes SetOperationResult(int32_t) override { return kOk; }

  HRes CryptoGetTextPassword2(int32_t* passwordIsDefined, Bstr* password) override {
    if (passwordIsDefined) *passwordIsDefined = request_.hasPassword ? 1 : 0;
    if (password) {
      *password = library_.AllocString(request_.hasPassword ? request_.password : std::wstring());
      if (!*password) return kOutOfMemory;
    }
    return kOk;
  }

  bool Stopped() const { return stopped_; }
  const std::wstring& Unreadable() const { return unreadable_; }

 private:
  friend ComObject;
  // Private, so that only ComObject's code can end the object's life, not a stray delete or a
  // stack instance.
  ~CUpdateCallback() = default;
  const SevenZipLibrary& library_;
  UpdateRequest& request_;
  bool stopped_ = false;
  std::wstring unreadable_;
};

// Hands the request's settings to the handler; the failure code, or kOk.
HRes ApplySettings(const SevenZipLibrary& library, IOutArchive* archive, const std::vector<HandlerSetting>& settings) {
  // Without settings the interface is not even asked for, so a handler lacking ISetProperties
  // still works. With settings, its absence is an error, as dropping them silently would produce a
  // different archive than requested.
  if (settings.empty()) return kOk;
  ComPtr<ISetProperties> setter;
  if (archive->QueryInterface(kIidSetProperties, reinterpret_cast<void**>(setter.Out())) != kOk || !setter)
    return kNotImpl;
  std::vector<const wchar_t*> names;
  std::vector<PropVariant> values(settings.size());
  for (size_t i = 0; i < settings.size(); ++i) {
    const HandlerSetting& s = settings[i];
    // These pointers borrow the strings in settings, which stay unchanged until SetProperties
    // returns.
    names.push_back(s.name.c_str());
    PropVariant& v = values[i];
    std::memset(&v, 0, sizeof v);
    switch (s.kind) {
      case HandlerSetting::kText:
        v.vt = kVtBstr;
        v.bstrVal = library.AllocString(s.text);
        break;
      case HandlerSetting::kNumber:
        v.vt = kVtUi4;
        v.ulVal = s.number;
        break;
      case HandlerSetting::kSwitch:
        v.vt = kVtBool;
        v.boolVal = s.on ? -1 : 0;
        break;
    }
  }
  const HRes hr = setter->SetProperties(names.data(), values.data(), static_cast<uint32_t>(values.size()));
  // Runs whatever SetProperties returned, as the variants own the strings allocated above.
  for (PropVariant& v : values) library.ClearVariant(v);
  return hr;
}

}  // namespace

std::wstring SevenZipErrorMessage(HRes code) {
  std::wstring text;
  const uint32_t u = static_cast<uint32_t>(code);
  // The exact codes come first because two of them lie in the 0x8007 range handled below:
  // 0x8007000E would otherwise be read as errno 14, a bad address, instead of out of memory.
  switch (u) {
    case 0x80004001u: text = L"Not implemented"; break;
    case 0x80004002u: text = L"No such interface supported"; break;
    case 0x80004003u: text = L"Invalid pointer"; break;
    case 0x80004004u: text = L"Operation aborted"; break;
    case 0x80004005u: text = L"Unspecified error"; break;
    case 0x8007000Eu: text = L"Out of memory"; break;
    case 0x80070057u: text = L"Invalid argument"; break;
    case 0x80030019u: text = L"Seek error"; break;
    case 0x80040111u: text = L"Class not available"; break;
    default:
      // The low 16 bits are taken as an errno: 0x80070002 gives the system's text for ENOENT.
      if ((u & 0xFFFF0000u) == 0x80070000u)
        text = VrellZip::PathFromOs(std::strerror(static_cast<int>(u & 0xFFFF)));
      else
        text = L"Unknown error";
  }
  wchar_t number[16];
  std::swprintf(number, 16, L"0x%08X", u);
  return L"7-Zip: " + text + L" (" + number + L")";
}

std::wstring UnreadableFileMessage(const std::wstring& path, int error) {
  std::wstring text = SevenZipErrorMessage(FromErrno(error != 0 ? error : EIO));
  // Position 7 is just past the "7-Zip: " prefix that SevenZipErrorMessage puts first; changing
  // that prefix means changing this number.
  text.insert(7, L"cannot read " + path + L": ");
  return text;
}

bool DescribeFile(const std::wstring& sourcePath, const std::wstring& name, UpdateItem& item) {
  struct stat st {};
  // stat follows links, so a link is recorded with its target's type, size and time. On failure
  // item is left untouched.
  if (::stat(VrellZip::PathToOs(VrellZip::ToLongPath(sourcePath)).c_str(), &st) != 0) return false;
  item.sourcePath = sourcePath;
  item.name = name;
  item.isDirectory = S_ISDIR(st.st_mode);
  item.size = item.isDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  // Seconds and nanoseconds become 100-nanosecond ticks: 1 s and 500 ns give 10000005.
  const int64_t ticks = static_cast<int64_t>(st.st_mtim.tv_sec) * 10000000 + st.st_mtim.tv_nsec / 100;
  // Times at or before 1601 do not fit an unsigned FILETIME and become 0, which GetProperty treats
  // as unknown.
  item.modified = ticks + static_cast<int64_t>(kFiletimeUnixEpoch) > 0
                      ? static_cast<uint64_t>(ticks + static_cast<int64_t>(kFiletimeUnixEpoch))
                      : 0;
  // A regular file with mode 0100644 (0x81A4) gets 0x81A40000 | 0x8000 | 0x20 = 0x81A48020.
  item.attributes = (item.isDirectory ? kAttribDirectory : kAttribArchive) | kAttribUnixExtension |
                    (static_cast<uint32_t>(st.st_mode & 0xFFFF) << 16);
  // Read-only means no write bit for owner, group or others: 0444 qualifies, 0464 does not.
  if ((st.st_mode & 0222) == 0) item.attributes |= kAttribReadOnly;
  return true;
}

// Only writes into out; putting the finished archive in place is left to the caller.
UpdateOutcome UpdateArchive(const SevenZipLibrary& library, UpdateRequest& request, IOutStream* out,
                            std::wstring* error) {
  auto fail = [&](const std::wstring& text) {
    if (error) *error = text;
    return UpdateOutcome::kFailed;
  };
  if (!library.HasHandler(request.formatId)) return UpdateOutcome::kNoUpdate;
  ComPtr<IOutArchive> archive;
  HRes hr = library.CreateObject(HandlerClassId(request.formatId), kIidOutArchive,
                                 reinterpret_cast<void**>(archive.Out()));
  // These answers mean the handler offers no writer, which is reported apart from a failure and
  // without an error text.
  if (hr == kNoInterface || hr == kNotImpl || hr == kClassNotAvailable || (hr == kOk && !archive))
    return UpdateOutcome::kNoUpdate;
  if (hr != kOk) return fail(SevenZipErrorMessage(hr));
  hr = ApplySettings(library, archive.Get(), request.settings);
  if (hr != kOk) return fail(SevenZipErrorMessage(hr));

  ComPtr<CUpdateCallback> callback(new CUpdateCallback(library, request));
  HRes result = kFail;
  try {
    std::thread worker([&]() {
      const VrellZip::SavedPriorityClass saved = VrellZip::LowerWorkerThreadPriority();
      // An exception leaving a thread's function would end the process, so it becomes kFail here.
      try {
        result = archive->UpdateItems(out, static_cast<uint32_t>(request.items.size()), callback.Get());
      } catch (...) {
        result = kFail;
      }
      VrellZip::RestorePriorityClass(saved);
    });
    // The worker uses this function's locals by reference; joining keeps them alive and makes
    // result and the callback's state readable.
    worker.join();
  } catch (const std::exception&) {
    return fail(L"7-Zip: the update thread could not be started");
  }
  // Checked before result, since a stop also surfaces as a failure code from the handler.
  if (callback->Stopped()) return UpdateOutcome::kStopped;
  if (result == kOk) return UpdateOutcome::kWritten;
  if (!callback->Unreadable().empty()) return fail(callback->Unreadable());
  return fail(SevenZipErrorMessage(result));
}

}  // namespace SevenZipDirect
