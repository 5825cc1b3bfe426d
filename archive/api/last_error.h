#pragma once
// The per-thread last error of the C interface, and the guard that keeps every
// exception inside an export.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "archive/include/vrellzip.h"
#include "archive/readers/archive_decoder.h"

namespace VrellZip::api {

void SetLastError(int32_t code, const std::wstring& message);
void ClearLastError();
int32_t LastErrorCode();
const wchar_t* LastErrorMessage();

// Stores a standard exception's what() (UTF-8) with E_FAIL; text that is not
// valid UTF-8 gives an empty message.
void SetLastErrorFromException(const std::exception& e);

// The public code of a decoder result.
int32_t ToPublicCode(ExtractResult result);

// Runs body (returning int32) and turns any exception into a code and the last error.
template <typename Body>
int32_t RunGuarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    try {
      SetLastError(VZL_E_OUTOFMEMORY, L"out of memory");
    } catch (...) {
    }
    return VZL_E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    try {
      SetLastErrorFromException(e);
    } catch (...) {
    }
    return VZL_E_FAIL;
  } catch (...) {
    try {
      SetLastError(VZL_E_FAIL, L"unknown C++ exception");
    } catch (...) {
    }
    return VZL_E_FAIL;
  }
}

// Sets E_INVALIDARG with message and returns it.
int32_t InvalidArg(const wchar_t* message) noexcept;

}  // namespace VrellZip::api
