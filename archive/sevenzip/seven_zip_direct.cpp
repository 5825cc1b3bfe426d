/*
 * Tests an archive by having 7-Zip unpack its items without an output stream and collecting the
 * result of each. TestArchive tries format handlers until one opens the stream and finds items,
 * then runs Extract in test mode. During that call CTestCallback reports progress from GetStream
 * and appends to the caller's results from SetOperationResult.
 */
#include "archive/sevenzip/seven_zip_direct.h"

#include "archive/sevenzip/seven_zip_com.h"
#include "archive/sevenzip/seven_zip_library.h"

namespace SevenZipDirect {

using namespace sevenzip;

namespace {

// Holds the archive as a plain pointer and the results and library as references, so all three
// must outlive it. GetStream must come before SetOperationResult for an item, because it sets the
// path and count that the result is built from.
class CTestCallback final : public ComObject<CTestCallback, IArchiveExtractCallback, ICryptoGetTextPassword> {
 public:
  CTestCallback(const SevenZipLibrary& library, IInArchive* archive, const std::wstring& password,
                std::vector<TestFileResult>& results, TestProgressFn progress, uint32_t totalItems,
                TestResultFn onResult)
      : library_(library), archive_(archive), password_(password), results_(results),
        progress_(std::move(progress)), onResult_(std::move(onResult)), totalItems_(totalItems) {}

  HRes QueryInterface(const Guid& iid, void** out) override {
    IArchiveExtractCallback* extract = this;
    ICryptoGetTextPassword* password = this;
    return Answer(iid, out, {{kIidArchiveExtractCallback, extract},
                             {kIidProgress, extract},
                             {kIidCryptoGetTextPassword, password}});
  }
  HRes SetTotal(uint64_t) override { return kOk; }
  HRes SetCompleted(const uint64_t*) override { return kOk; }
  HRes PrepareOperation(int32_t) override { return kOk; }
  HRes GetStream(uint32_t index, ISequentialOutStream** stream, int32_t) override {
    if (stream) *stream = nullptr;
    ++itemsSeen_;
    PropVariant v {};
    // Cleared first, so that an item without a path reports an empty one and not that of the item
    // before.
    currentPath_.clear();
    if (archive_->GetProperty(index, kpidPath, &v) == kOk && v.vt == kVtBstr && v.bstrVal) currentPath_ = FromLibraryText(v.bstrVal);
    // The variant's string belongs to this side after GetProperty, so it is freed here, once the
    // path has been taken from it.
    library_.ClearVariant(v);
    // A false answer from progress stops the whole run through kAbort; the stream stays null
    // otherwise, so no data is written.
    if (progress_ && !progress_(itemsSeen_, totalItems_, currentPath_)) return kAbort;
    return kOk;
  }
  HRes SetOperationResult(int32_t result) override {
    // itemsSeen_ was already raised in GetStream, so the first item has a count of 1 and is
    // recorded as 0.
    TestFileResult r{itemsSeen_ - 1, currentPath_, result};
    results_.push_back(r);
    if (onResult_) onResult_(r);
    return kOk;
  }
  HRes CryptoGetTextPassword(Bstr* password) override {
    if (!password) return kInvalidArg;
    *password = nullptr;
    if (password_.empty()) return kAbort;
    *password = library_.AllocString(password_);
    return *password ? kOk : kOutOfMemory;
  }

 private:
  friend ComObject;
  ~CTestCallback() = default;
  const SevenZipLibrary& library_;
  IInArchive* archive_;
  std::wstring password_;
  std::vector<TestFileResult>& results_;
  TestProgressFn progress_;
  TestResultFn onResult_;
  uint32_t totalItems_;
  uint32_t itemsSeen_ = 0;
  std::wstring currentPath_;
};

}  // namespace

VrellZip::ExtractResult TestArchive(const std::wstring& sevenZipPath, const std::wstring& archivePath,
                                    const std::wstring& password, std::vector<TestFileResult>& results,
                                    TestProgressFn progress, uint8_t formatId, TestResultFn onResult,
                                    IInStream* given) {
  using VrellZip::ExtractResult;
  // Takes over the caller's reference to given, which is therefore released on the early returns
  // too.
  ComPtr<IInStream> stream(given);
  // Declared before the callbacks and archives, so on an early return those are released while the
  // library is still held.
  std::shared_ptr<SevenZipLibrary> library = SevenZipLibrary::Load(sevenZipPath, nullptr);
  if (!library) return ExtractResult::NotFound;
  if (!stream) stream.Reset(CInFileStream::OpenFile(archivePath));
  if (!stream) return ExtractResult::NotFound;

  std::vector<uint8_t> candidates;
  if (formatId != 0) {
    candidates.push_back(formatId);
  } else {
    candidates = {0x07, 0x01, 0xEE, 0xEF, 0x02, 0x0C};
  }
  ComPtr<COpenCallback> openCallback(new COpenCallback(*library, password, archivePath));
  ComPtr<IInArchive> archive;
  // The order of the candidates matters: the first handler that opens the stream and lists at
  // least one item wins, and the rest are not tried.
  for (uint8_t id : candidates) {
    ComPtr<IInArchive> candidate;
    if (library->CreateObject(HandlerClassId(id), kIidInArchive, reinterpret_cast<void**>(candidate.Out())) != kOk ||
        !candidate)
      continue;
    // The handler tried before may have left the stream anywhere, so each attempt starts again
    // from the first byte.
    stream->Seek(0, kSeekSet, nullptr);
    const uint64_t maxStart = 0x800000;
    if (candidate->Open(stream.Get(), &maxStart, openCallback.Get()) != kOk) continue;
    uint32_t count = 0;
    if (candidate->GetNumberOfItems(&count) == kOk && count > 0) {
      // Moving the pointer keeps the open handler alive beyond this pass; a candidate that isn't
      // moved is released when the pass ends.
      archive = std::move(candidate);
      break;
    }
    candidate->Close();
    if (formatId != 0) return ExtractResult::BadArchive;
  }
  openCallback.Reset();
  if (!archive) return ExtractResult::BadArchive;

  uint32_t total = 0;
  archive->GetNumberOfItems(&total);
  stream->Seek(0, kSeekSet, nullptr);
  ComPtr<CTestCallback> callback(
      new CTestCallback(*library, archive.Get(), password, results, std::move(progress), total, std::move(onResult)));
  // A null index list with the count 0xFFFFFFFF selects all items, and the 1 asks for test mode.
  const HRes hr = archive->Extract(nullptr, 0xFFFFFFFFu, 1, callback.Get());
  // The callback goes first because it points at the archive without holding a reference, and the
  // stream goes last because the archive reads from it.
  callback.Reset();
  archive->Close();
  archive.Reset();
  stream.Reset();
  return hr < 0 ? ExtractResult::WrongPassword : ExtractResult::Ok;
}

}  // namespace SevenZipDirect
