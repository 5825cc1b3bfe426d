/*
 * Creates uniquely named temporary copies and turns a path into an archive handle whose decoder is
 * already open. Memory and stream opens call CreateTempCopy, fill the descriptor it returns and
 * pass the new path to OpenCommon; a path open goes there directly. The owner lock must be held
 * before a copy appears, because a sweep takes copies without a held lock for abandoned.
 */
#include "archive/api/archive_open.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/api/last_error.h"
#include "archive/common/owned_temps.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"

namespace VrellZip::api {

namespace {
std::atomic<unsigned long long> gTempCounter{0};
}  // namespace

int SweepDeadTempCopies() { return SweepDeadOwners(); }

int CreateTempCopy(const std::wstring& extension, std::wstring& path) {
  path.clear();
  std::wstring folder;
  if (!PrivateTempFolder(folder)) return -1;
  if (!HoldOwnerLock(PathToOs(folder))) return -1;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[96];
    std::swprintf(name, 96, L"VrellZipLib-%lu-%lu-%llu", static_cast<unsigned long>(::getpid()),
                  static_cast<unsigned long>(::syscall(SYS_gettid)), gTempCounter.fetch_add(1));
    const std::wstring candidate = folder + name + extension;
    // O_EXCL refuses a name that already exists, even as a link. EEXIST therefore moves on to the
    // next counter value, for at most 16 tries.
    const int fd = ::open(PathToOs(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int32_t OpenCommon(VZL_Lib_t* lib, const std::wstring& path, const wchar_t* password, VZL_Archive_t** out) {
  // The unique_ptr frees the handle on each early return; out is set only after a successful Open.
  auto handle = std::make_unique<VZL_Archive_t>();
  handle->decoder = std::make_unique<UnifiedDecoder>();
  handle->path = path;
  handle->decoder->SetSevenZipPath(lib->sevenZipPath);
  if (password && *password) handle->decoder->SetPassword(password);
  handle->decoder->SetCodepage(handle->codepage != -1 ? handle->codepage : lib->defaultCodepage);
  const ExtractResult result = handle->decoder->Open(FirstVolumePath(path));
  if (result != ExtractResult::Ok) {
    const int32_t code = ToPublicCode(result);
    const std::wstring& why = handle->decoder->OpenFailure();
    SetLastError(code, why.empty() ? std::wstring(L"open failed") : why);
    return code;
  }
  handle->kind = handle->decoder->Kind();
  handle->format = PublicFormatCode(handle->kind);
  *out = handle.release();
  return VZL_S_OK;
}

}  // namespace VrellZip::api
