/*
 * Keeps one error code and message per thread and maps decoder results and exceptions onto the
 * public codes. Every function reaches the state through Tls, so a thread sees only its own
 * errors.
 */
#include "archive/api/last_error.h"

#include <cstring>

#include "archive/common/text.h"

namespace VrellZip::api {

namespace {

struct LastError {
  int32_t code = 0;
  std::wstring message;
};

LastError& Tls() {
  thread_local LastError error;
  return error;
}

}  // namespace

void SetLastError(int32_t code, const std::wstring& message) {
  LastError& e = Tls();
  // The swap below cannot throw, so code and message change together or not at all.
  std::wstring copy = message;  // may throw before anything changes
  e.code = code;
  e.message.swap(copy);
}

void ClearLastError() {
  LastError& e = Tls();
  e.code = 0;
  e.message.clear();
}

int32_t LastErrorCode() { return Tls().code; }

// The pointer belongs to this thread's message and may dangle after the next SetLastError or
// ClearLastError on the same thread.
const wchar_t* LastErrorMessage() { return Tls().message.c_str(); }

void SetLastErrorFromException(const std::exception& e) {
  const char* what = e.what();
  std::wstring message;
  if (what && *what && IsStrictUtf8(what, std::strlen(what))) message = FromUtf8(what);
  SetLastError(VZL_E_FAIL, message);
}

int32_t ToPublicCode(ExtractResult result) {
  switch (result) {
    case ExtractResult::Ok: return VZL_S_OK;
    case ExtractResult::NotFound: return VZL_E_FILE_NOT_FOUND;
    case ExtractResult::BadArchive: return VZL_E_BAD_ARCHIVE;
    case ExtractResult::Unsupported: return VZL_E_UNSUPPORTED;
    case ExtractResult::PasswordRequired: return VZL_E_PASSWORD_REQUIRED;
    case ExtractResult::WrongPassword: return VZL_E_WRONG_PASSWORD;
    case ExtractResult::CrcError: return VZL_E_CRC;
    // Shares its code with BadArchive, as IoError does with Failed; only the message tells them
    // apart.
    case ExtractResult::DataError: return VZL_E_BAD_ARCHIVE;
    case ExtractResult::OutOfMemory: return VZL_E_OUTOFMEMORY;
    case ExtractResult::IoError: return VZL_E_FAIL;
    case ExtractResult::Failed: return VZL_E_FAIL;
    case ExtractResult::Cancelled: return VZL_E_CANCELLED;
  }
  // Reached only by a value outside the enumeration.
  return VZL_E_FAIL;
}

int32_t InvalidArg(const wchar_t* message) noexcept {
  try {
    // Making the string can throw; the caller still gets the code, but the stored error stays the
    // previous one.
    SetLastError(VZL_E_INVALIDARG, message);
  } catch (...) {
  }
  return VZL_E_INVALIDARG;
}

}  // namespace VrellZip::api
