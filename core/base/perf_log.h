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
// BeginSession decides by PELLAVO_PERFLOG, else by the saved DiagLog setting;
// BeginSessionWith takes the caller's decision and never reads the settings, so a
// tool that calls only it links no settings store (perf_log_setting.cpp holds the rest).
void BeginSession();
void BeginSessionWith(bool on);
void EndSession();

// The options dialog's switch; persist writes DiagLog. ApplyDiagLogSwitch is its
// part without the write: opens or closes the running session's file.
void SetDiagLogEnabled(bool on, bool persist);
void ApplyDiagLogSwitch(bool on);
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
