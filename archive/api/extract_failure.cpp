/*
 * Builds the last-error text of failed extractions and hands the public code straight back, so an
 * export can return the call's value. ExtractionFailed prefers the entry and cause reported by the
 * reader and falls back to the requested index and ResultText. EntryFailed serves failures whose
 * cause is already known. Both name the entry through EntryLabel and store the text with
 * SetLastError.
 */
#include "archive/api/extract_failure.h"

#include "archive/api/last_error.h"

namespace VrellZip::api {

const wchar_t* ResultText(ExtractResult result) {
  switch (result) {
    case ExtractResult::Ok: return L"no error";
    case ExtractResult::NotFound: return L"no such entry";
    case ExtractResult::BadArchive: return L"archive damaged or not readable";
    case ExtractResult::Unsupported: return L"unsupported compression method";
    case ExtractResult::PasswordRequired: return L"password required";
    case ExtractResult::WrongPassword: return L"wrong password";
    case ExtractResult::CrcError: return L"CRC mismatch";
    case ExtractResult::DataError: return L"damaged data";
    case ExtractResult::OutOfMemory: return L"out of memory";
    case ExtractResult::IoError: return L"writing failed";
    case ExtractResult::Failed: return L"extraction failed";
    case ExtractResult::Cancelled: return L"cancelled";
  }
  return L"extraction failed";
}

std::wstring EntryLabel(const IArchiveDecoder* lister, uint32_t index) {
  if (lister && index < lister->Items().size()) {
    return L"entry '" + lister->Items()[index].path + L"' (index " + std::to_wstring(index) + L")";
  }
  return L"entry index " + std::to_wstring(index);
}

int32_t ExtractionFailed(int32_t code, ExtractResult result, const IArchiveDecoder* reader,
                         const IArchiveDecoder* lister, uint32_t index, const std::wstring& scope) {
  uint32_t at = index;
  std::wstring cause;
  // The cast of a null reader gives null, so callers may pass none; the cause then comes from
  // result.
  if (const auto* report = dynamic_cast<const IFailureReport*>(reader)) {
    const ExtractionFailure& f = report->LastFailure();
    // A report without an entry keeps the index the caller asked for.
    if (f.index != kNoEntry) at = f.index;
    cause = f.cause;
  }
  if (cause.empty()) cause = ResultText(result);
  std::wstring message;
  if (at != kNoEntry) {
    // For scope "extraction to '/x'" and a report of entry 3 with its own cause "CRC mismatch",
    // the text becomes "extraction to '/x', entry 'a/b.txt' (index 3): CRC mismatch".
    message = EntryLabel(lister ? lister : reader, at);
    if (!scope.empty()) message = scope + L", " + message;
  } else {
    message = scope.empty() ? std::wstring(L"extraction") : scope;
  }
  SetLastError(code, message + L": " + cause);
  return code;
}

int32_t EntryFailed(int32_t code, const IArchiveDecoder* lister, uint32_t index, const std::wstring& cause) {
  SetLastError(code, EntryLabel(lister, index) + L": " + cause);
  return code;
}

}  // namespace VrellZip::api
