#pragma once
// The viewer's optional diagnostic log (perf.log) and its millisecond clock.
// perf::Log costs one flag test while the log is off; when on it formats on the
// calling thread into stack buffers and one writer thread appends to the file.
#include <cstdarg>
#include <cstdint>
#include <string>

namespace perf {

void Log(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogV(const char* tag, const char* format, va_list args);

// Called once by the program's entry before anything logs, and at its very end.
void BeginSession();
void EndSession();

// The options dialog's switch; persist writes DiagLog.
void SetDiagLogEnabled(bool on, bool persist);
bool ReadDiagLogSetting();
// PELLAVO_PERFLOG: "1" decides on, "0" decides off, anything else decides nothing.
bool ReadPerfLogEnv(bool* on);
// Whether lines are being written at this moment.
bool IsActive();

std::wstring LogFolder();
double SessionElapsedMs();

// Milliseconds on the monotonic performance counter.
double QpcToMs(std::int64_t ticks);
double NowMs();
std::int64_t QpcNow();

// Logs "<label> <ms>ms" under its tag when it goes out of scope.
struct ScopeTimer {
  const char* tag;
  const char* label;
  double startMs;
  ScopeTimer(const char* t, const char* l) : tag(t), label(l), startMs(NowMs()) {}
  ~ScopeTimer();
  ScopeTimer(const ScopeTimer&) = delete;
  ScopeTimer& operator=(const ScopeTimer&) = delete;
};

}  // namespace perf
