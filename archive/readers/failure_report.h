#pragma once
// What a reader knows of its last failed extraction beyond the result: the entry it
// failed at and the cause in words. Readers that can say so implement IFailureReport
// beside IArchiveDecoder; the C interface puts it into the last error's message.
#include <cstdint>
#include <string>

namespace VrellZip {

constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

struct ExtractionFailure {
  uint32_t index = kNoEntry;  // the entry the failure happened at; kNoEntry when not one entry's
  std::wstring cause;         // empty: the result alone describes it
};

class IFailureReport {
 public:
  virtual ~IFailureReport() = default;
  // The failure of the last extraction call; cleared when a call starts.
  virtual const ExtractionFailure& LastFailure() const = 0;
};

// An entry whose listed size is over the limit of an extraction into memory
// (kMaxBufferedEntry), and one whose data grew past it.
std::wstring MemoryLimitCause(uint64_t listedSize);
std::wstring MemoryLimitGrownCause();

// "what: <system text of err>", or what alone when err is 0.
std::wstring WithSystemError(const std::wstring& what, int err);

}  // namespace VrellZip
