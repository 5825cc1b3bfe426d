#include "archive/readers/failure_report.h"

#include <cstring>

#include "archive/common/text.h"
#include "archive/readers/archive_decoder.h"

namespace VrellZip {

std::wstring MemoryLimitCause(uint64_t listedSize) {
  return std::to_wstring(listedSize) + L" bytes exceed the " + std::to_wstring(kMaxBufferedEntry) +
         L"-byte limit of an extraction into memory";
}

std::wstring MemoryLimitGrownCause() {
  return L"data grows past the " + std::to_wstring(kMaxBufferedEntry) + L"-byte limit of an extraction into memory";
}

std::wstring WithSystemError(const std::wstring& what, int err) {
  if (err == 0) return what;
  char buf[256];
  // The GNU strerror_r returns its text (which may or may not be buf).
  const char* text = ::strerror_r(err, buf, sizeof buf);
  return what + L": " + FromUtf8(text ? text : "unknown error");
}

}  // namespace VrellZip
