#pragma once
// The backend over VrellZipLib, and the process's binding to that library.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "archive/include/vrellzip.h"
#include "core/archive/backend.h"

namespace vrellarc::detail {

// The process-wide library handle (created once, never released); null when the
// library failed to initialise; never retried.
VZL_Lib_t* GetLibrary();
// Where 7-Zip's library is: "7z.so" beside VrellZipLib, else the Debian path; empty
// when neither exists.
std::wstring SevenZipDllPath();
// The folder VrellZipLib was loaded from (with a trailing '/'), empty when unknown.
std::wstring ArchiveLibraryFolder();
// Held around the library's opens only.
std::mutex& LibraryMutex();

// PELLAVO_NO_7ZBATCH is exactly "1" (read once per process): no batch extraction.
bool NoBatchEnv();

struct SzBatchState;

// Repairs a Korean (949) name that the library decoded as Windows-1252.
void RedecodeMisreadName(std::wstring& name);


class VzlBackend final : public IBackend {
 public:
  VzlBackend();
  ~VzlBackend() override;

  ArchiveResult Open(const std::wstring& path, const wchar_t* password, double* timing) override;
  ArchiveResult OpenMemory(const std::uint8_t* data, std::size_t size, const wchar_t* password,
                           double* timing) override;
  void Close() override;
  bool IsSolid() override { return solid_; }
  bool IsEncrypted() override { return encrypted_; }
  std::size_t ItemCount() override { return items_.size(); }
  const ArchiveItem* Item(std::size_t position) override { return &items_[position]; }
  void SetPassword(const wchar_t* password) override;
  ArchiveResult Extract(std::uint32_t index, Buffer& out, ExtractStats* stats) override;

  // For the archive object, which opens the handle itself.
  void AdoptHandle(VZL_Archive_t* handle, const std::wstring& path);
  void LoadItems(double* timing);
  VZL_Archive_t* Handle() const { return handle_; }
  const std::wstring& Path() const { return path_; }
  bool BatchFailed() const { return batchFailed_; }
  const char* BatchFailReason() const { return batchFailReason_; }
  // The sorted, de-duplicated indices in one pass through 7-Zip's library: 0, 5 (the
  // consumer threw), 6 (stopped or cancelled) or 7 (not applicable, nothing delivered).
  ArchiveResult ExtractBatch(std::span<const std::uint32_t> sorted,
                             const std::function<bool(unsigned index, Buffer&& bytes)>& onItem, ExtractStats* stats,
                             const CancelCallback* cancel);

 private:
  const ArchiveItem* FindByIndex(std::uint32_t index) const;

  VZL_Archive_t* handle_ = nullptr;
  std::vector<ArchiveItem> items_;
  bool solid_ = false;
  bool encrypted_ = false;
  std::wstring path_;
  bool batchFailed_ = false;
  const char* batchFailReason_ = "none";
  std::unique_ptr<SzBatchState> batch_;
};

// Opens a handle under the library mutex; on failure closes any handle that came back.
ArchiveResult OpenLibraryHandle(const std::wstring& path, const wchar_t* password, VZL_Archive_t** out);
ArchiveResult OpenLibraryMemory(const std::uint8_t* data, std::size_t size, const wchar_t* password,
                                VZL_Archive_t** out);

}  // namespace vrellarc::detail
