#pragma once
// The editor's own diagnostic log: one line per event, written at once as UTF-8 into
// $XDG_DATA_HOME/Pellavo/editor/PellavoEditor.log, "YYYY-MM-DD HH:MM:SS.mmm | " before the
// message and CR LF after it, rotated above 4 MiB into .1 and .2. Off unless the setting
// LogEnabled, the environment variable PELLAVO_EDITOR_LOG or the viewer's DiagLog turns it on.
// Several editor processes append to the same file; one whose file another process rotated
// or removed follows the new file within a second. The size that decides the rotation is
// this process's own writes counted on the file's size, read again once a second and whenever
// the count passes the limit, so others' lines are seen within a second too.
#include <cstddef>
#include <cstdint>
#include <string>

namespace editorlog {

// The size above which the file is rotated.
constexpr std::uint64_t kRotateBytes = 4194304;
// Characters of one line before encoding, its terminator included.
constexpr std::size_t kLineChars = 2048;
// Bytes of one encoded line, CR LF included.
constexpr std::size_t kLineBytes = 6144;

// Switches the log on when the setting, the environment or the viewer says so and the file
// opens; then writes "===== PellavoEditor 시작 =====" and installs the crash handler. Nothing
// more when the log is on already.
void Start();

// One line, printf-style wide formatting; "%s" and "%c" take wide text as the platform the
// texts were written for reads them. Nothing while the log is off or without a format. Any thread.
void Log(const wchar_t* format, ...);

// "===== PellavoEditor 종료 =====", then the log off and its file closed.
void Close();

// True while the log is on.
bool IsOn();

// $XDG_DATA_HOME/Pellavo/editor, created 0700 when missing. Empty when there is no data
// folder, or when the folder or its parent is a link, no folder, or not the user's own.
std::wstring LogFolder();

// The log file's path while the log is on (empty otherwise).
std::wstring LogPath();

// The crash handler's write: the bytes as one write(2), only when the log is on and its lock
// is free at once (never waits). Async-signal-safe.
bool WriteIfLockFree(const char* bytes, std::size_t length);

// Statistics of this process's log since it was switched on (tests and benchmarks): the
// identity checks of the path, reopenings and rotations.
struct Counters {
  std::uint64_t identityChecks = 0;
  std::uint64_t reopens = 0;
  std::uint64_t rotations = 0;
};
Counters GetCounters();

}  // namespace editorlog
