#pragma once
// The crash handler, installed only while the editor log is on: a fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE) or abort() writes a report PellavoEditor_YYYYMMDD_HHMMSS_<pid>.crash
// into the log folder (the signal, its code and address, the crashing thread, a backtrace and
// a copy of /proc/self/maps) and the line "[Crash] code=0x… sig=… dump=<report>" into the log,
// then the process dies of the signal as it would have without the handler. The handler runs
// on an alternate stack and uses only async-signal-safe calls into static buffers.
#include <string>

namespace editorcrash {

// Reports kept in the folder when the handler is installed.
constexpr int kKeptReports = 5;

// Once per installation: prunes old reports, prepares the calling thread's alternate stack
// and takes the signals; logs "[Crash] 덤프 핸들러 설치 — 상한 5개 · 정리 N개 · 폴더 …".
// Nothing when the log folder cannot be had.
void Install();
// Gives the signals back to their previous handlers.
void Uninstall();
bool Installed();

// A 64 KiB alternate signal stack for the calling thread, so that a stack overflow still
// reaches the handler; every editor thread calls it when it starts. Idempotent.
void PrepareThread();

// Deletes all but the newest kKeptReports reports "PellavoEditor_*.crash" (by name, which
// carries the time) of the folder; the number deleted.
int PruneReports(const std::wstring& folder);

// The code the report and the log line give a signal: 0xC0000005 SIGSEGV and SIGBUS,
// 0xC000001D SIGILL, 0xC0000094 SIGFPE, 0xE0524441 SIGABRT; 0 for another.
unsigned CodeOfSignal(int signal);

}  // namespace editorcrash
