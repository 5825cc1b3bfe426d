#pragma once
// The guard around every decode through the dispatcher. A fault inside a codec cannot be
// recovered from on Linux: while a thread is inside a guarded decode, a fatal signal
// writes the guard's log line with write(2) (stderr, and perf.log while the log is on)
// and aborts. Outside a guarded decode the signal goes to whoever handled it before.
#include <cstddef>
#include <cstdint>

namespace vrellcore {

class CodecGuardScope {
 public:
  explicit CodecGuardScope(uint64_t inputBytes);
  ~CodecGuardScope();
  CodecGuardScope(const CodecGuardScope&) = delete;
  CodecGuardScope& operator=(const CodecGuardScope&) = delete;

 private:
  uint64_t savedBytes_;
};

// The code the guard reports for a C++ exception (the platform's code for one).
constexpr unsigned long kCppExceptionCode = 0xE06D7363ul;

// Formats the guard's line into buf (no allocation, usable from a signal handler);
// returns its length.
size_t FormatGuardLine(char* buf, size_t cap, double tMs, unsigned long code, uint64_t inputBytes);

}  // namespace vrellcore
