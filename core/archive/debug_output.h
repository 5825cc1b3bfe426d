#pragma once
// The "[VrellArc] " diagnostics of the archive access. They are developer output, not
// the diagnostic log: they go to standard error, as the debugger output would show them.
#include <cstdarg>

namespace vrellarc::detail {

void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A hook's text (nullptr when unset): 1..15 characters, a decimal number in [lo, hi], else 0.
long ParseBounded(const char* text, long lo, long hi);

}  // namespace vrellarc::detail
