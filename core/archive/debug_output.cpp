/*
 * Formats diagnostics into a fixed stack buffer for standard error, and parses short unsigned
 * decimal settings.
 */
#include "core/archive/debug_output.h"

#include <cstdio>
#include <cstring>

namespace vrellarc::detail {

void DebugOutput(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fputs(line, stderr);
}

long ParseBounded(const char* v, long lo, long hi) {
  if (!v) return 0;
  const size_t len = std::strlen(v);
  // Fifteen digits keep the value below 10^15, which a 64-bit long holds without overflow.
  if (len < 1 || len > 15) return 0;
  long value = 0;
  for (size_t i = 0; i < len; ++i) {
    if (v[i] < '0' || v[i] > '9') return 0;
    value = value * 10 + (v[i] - '0');
  }
  return value >= lo && value <= hi ? value : 0;
}

}  // namespace vrellarc::detail
