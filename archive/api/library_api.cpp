// The library-handle family and the last-error exports.
#include <new>

#include "archive/api/archive_open.h"
#include "archive/api/last_error.h"
#include "archive/api/library_handle.h"

using namespace VrellZip::api;

namespace {
constexpr const wchar_t* kNullLib = L"null VZL_Lib handle";
}

extern "C" {

VZL_API VZL_Lib_t* VZL_CreateLib(uint32_t headerVersion) {
  try {
    // A successful create therefore leaves code 0 and an empty message on this thread.
    ClearLastError();
    if (headerVersion < VZL_MIN_HEADER_VERSION) {
      SetLastError(VZL_E_HEADER_VERSION, L"header version too old for this DLL");
      return nullptr;
    }
    // The nothrow form gives null instead of an exception, so the failure is reported here with
    // its own text.
    VZL_Lib_t* lib = new (std::nothrow) VZL_Lib_t();
    if (!lib) SetLastError(VZL_E_OUTOFMEMORY, L"failed to allocate VZL_Lib");
    // Whole-archive copies that killed processes left in the private folder go first.
    else SweepDeadTempCopies();
    return lib;
  } catch (...) {
    try {
      SetLastError(VZL_E_OUTOFMEMORY, L"failed to allocate VZL_Lib");
    } catch (...) {
    }
    return nullptr;
  }
}

VZL_API void VZL_ReleaseLib(VZL_Lib_t* lib) {
  try {
    // Deleting null does nothing, so a null handle is accepted.
    delete lib;
  } catch (...) {
  }
}

VZL_API uint32_t VZL_GetLibVersion(void) { return VZL_HEADER_VERSION; }

VZL_API const char* VZL_GetBuildString(void) { return "VrellZipLib " __DATE__ " " __TIME__; }

VZL_API int32_t VZL_SetSevenZipDllPath(VZL_Lib_t* lib, const wchar_t* path) {
  if (!lib) return InvalidArg(kNullLib);
  return RunGuarded([&]() -> int32_t {
    // A null path resets the setting to empty. The string copy can throw, hence the guard, which
    // the setters with plain assignments do without.
    lib->sevenZipPath = path ? std::wstring(path) : std::wstring();
    return VZL_S_OK;
  });
}

VZL_API int32_t VZL_SetDefaultCodepage(VZL_Lib_t* lib, int32_t codePage) {
  if (!lib) return InvalidArg(kNullLib);
  lib->defaultCodepage = codePage;
  return VZL_S_OK;
}

VZL_API int32_t VZL_SetLogCallback(VZL_Lib_t* lib, VZL_LogCallback callback, void* user) {
  if (!lib) return InvalidArg(kNullLib);
  lib->logCallback = callback;
  lib->logUser = user;
  return VZL_S_OK;
}

// Reading does not clear the error, and most exports leave it alone on success, so it has meaning
// only after a call that failed.
VZL_API int32_t VZL_GetLastError(void) { return LastErrorCode(); }

// Owned by the library: the caller must not free it and should copy it before the next call on
// this thread.
VZL_API const wchar_t* VZL_GetLastErrorMessage(void) { return LastErrorMessage(); }

}  // extern "C"
