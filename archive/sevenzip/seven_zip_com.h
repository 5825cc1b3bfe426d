#pragma once
// The objects this library hands to 7-Zip's library: an input stream over one
// file (or the parts of a numbered volume set read as one), the open callback
// with password and volume parts, an output stream over a sink, and a generic
// extraction callback. Each counts its references and frees itself at zero.
#include <functional>
#include <string>
#include <vector>

#include "archive/include/sevenzip_abi.h"
#include "archive/readers/entry_sink.h"
#include "archive/sevenzip/com_object.h"
#include "archive/sevenzip/seven_zip_library.h"

namespace SevenZipDirect {

using EntrySink = VrellZip::EntrySink;

class CInFileStream final : public ComObject<CInFileStream, sevenzip::IInStream, sevenzip::IStreamGetSize> {
 public:
  // Opens path for reading; null when it cannot be opened.
  static CInFileStream* OpenFile(const std::wstring& path);
  // Opens name.001, name.002, ... as one stream (path names the first part).
  static CInFileStream* OpenNumberedSet(const std::wstring& firstPart);

  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes Read(void* data, uint32_t size, uint32_t* processed) override;
  sevenzip::HRes Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override;
  sevenzip::HRes GetSize(uint64_t* size) override;

  size_t PartCount() const { return parts_.size(); }

 private:
  struct Part {
    int fd = -1;
    uint64_t start = 0;
    uint64_t size = 0;
  };
  friend ComObject;
  CInFileStream() = default;
  ~CInFileStream();
  bool AddPart(const std::wstring& path);

  std::vector<Part> parts_;
  uint64_t total_ = 0;
  uint64_t position_ = 0;
};

class COpenCallback final : public ComObject<COpenCallback, sevenzip::IArchiveOpenCallback,
                                             sevenzip::ICryptoGetTextPassword,
                                             sevenzip::IArchiveOpenVolumeCallback> {
 public:
  COpenCallback(const SevenZipLibrary& library, const std::wstring& password, const std::wstring& archivePath);

  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes SetTotal(const uint64_t*, const uint64_t*) override { return sevenzip::kOk; }
  sevenzip::HRes SetCompleted(const uint64_t*, const uint64_t*) override { return sevenzip::kOk; }
  sevenzip::HRes CryptoGetTextPassword(sevenzip::Bstr* password) override;
  sevenzip::HRes GetProperty(sevenzip::PropId propId, sevenzip::PropVariant* value) override;
  sevenzip::HRes GetStream(const wchar_t* name, sevenzip::IInStream** stream) override;

  // Whether the library asked for a password while opening.
  bool PasswordAsked() const { return passwordAsked_; }
  int VolumesOpened() const { return volumesOpened_; }

 private:
  friend ComObject;
  ~COpenCallback() = default;
  const SevenZipLibrary& library_;
  std::wstring password_;
  std::wstring folder_;
  std::wstring fileName_;
  bool passwordAsked_ = false;
  int volumesOpened_ = 0;
};

class COutStream final : public ComObject<COutStream, sevenzip::ISequentialOutStream> {
 public:
  explicit COutStream(EntrySink& sink) : sink_(sink) {}
  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes Write(const void* data, uint32_t size, uint32_t* processed) override;

 private:
  friend ComObject;
  ~COutStream() = default;
  EntrySink& sink_;
};

// Extraction callback whose decisions are functions: stream gives the output
// stream of an item (null to skip), result receives each item's verdict.
class CExtractCallback final
    : public ComObject<CExtractCallback, sevenzip::IArchiveExtractCallback, sevenzip::ICryptoGetTextPassword> {
 public:
  using StreamFn = std::function<sevenzip::HRes(uint32_t index, int32_t askMode, sevenzip::ISequentialOutStream** out)>;
  using ResultFn = std::function<void(uint32_t index, int32_t result)>;
  using TotalFn = std::function<void(uint64_t total)>;
  using ProgressFn = std::function<bool(uint64_t done)>;

  CExtractCallback(const SevenZipLibrary& library, const std::wstring& password);

  StreamFn onStream;
  ResultFn onResult;
  TotalFn onTotal;
  ProgressFn onProgress;

  sevenzip::HRes QueryInterface(const sevenzip::Guid& iid, void** out) override;
  sevenzip::HRes SetTotal(uint64_t total) override;
  sevenzip::HRes SetCompleted(const uint64_t* completed) override;
  sevenzip::HRes GetStream(uint32_t index, sevenzip::ISequentialOutStream** stream, int32_t askMode) override;
  sevenzip::HRes PrepareOperation(int32_t) override { return sevenzip::kOk; }
  sevenzip::HRes SetOperationResult(int32_t result) override;
  sevenzip::HRes CryptoGetTextPassword(sevenzip::Bstr* password) override;

  bool PasswordAsked() const { return passwordAsked_; }
  bool Cancelled() const { return cancelled_; }

 private:
  friend ComObject;
  ~CExtractCallback() = default;
  const SevenZipLibrary& library_;
  std::wstring password_;
  uint32_t current_ = 0;
  bool passwordAsked_ = false;
  bool cancelled_ = false;
};

// Holds one reference and releases it at scope end.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ComPtr& operator=(ComPtr&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void Reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T** Out() {
    Reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace SevenZipDirect
