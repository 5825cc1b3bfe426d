#pragma once
// The desktop's caches rebuilt after the registration files changed: update-mime-database
// over $XDG_DATA_HOME/mime and update-desktop-database over $XDG_DATA_HOME/applications, run
// by argument list (no shell), each bounded to 30 s, on a worker thread of their own.
#include <functional>
#include <string>
#include <vector>

namespace shellreg {

constexpr int kToolMissing = -1;   // the program is not on PATH
constexpr int kToolTimedOut = -2;  // ended after the time bound
constexpr int kToolFailed = -3;    // could not start, or died of a signal

// The full path of a program on PATH (or `name` itself when it holds a '/'), empty when none.
std::string FindProgram(const std::string& name);

// Runs argv[0] (looked up on PATH) and waits at most `timeoutMs`; its exit code, or one of
// the codes above. Its output goes nowhere.
int RunTool(const std::vector<std::string>& argv, int timeoutMs);
// The same, keeping what the program wrote on its standard output (at most 64 KiB).
int RunToolOutput(const std::vector<std::string>& argv, int timeoutMs, std::string* output);

struct RefreshResult {
  int mime = 0;     // update-mime-database's result, 0 when not run
  int desktop = 0;  // update-desktop-database's result, 0 when not run
};

// Starts the rebuild on the worker (after the previous rebuild has ended); `done` runs there
// with the results. The worker is joined by the next start, by WaitForDatabaseRefresh and at
// the end of the process.
void RefreshDatabases(bool mime, bool desktop, std::function<void(const RefreshResult&)> done);
void WaitForDatabaseRefresh();

}  // namespace shellreg
