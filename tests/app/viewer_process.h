#pragma once
// Runs the real Pellavo program in a child process with its own data folder, for tests of
// the start-up, shutdown and second-start hand-over.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testapp {

struct ViewerProcess {
  pid_t pid = -1;
  std::string dataHome;  // XDG_DATA_HOME of this instance: perf.log lives below it

  std::string PerfLogPath() const { return dataHome + "/Pellavo/perf.log"; }
  std::string PerfLog() const;
  // Waits until perf.log holds `text` (true) or the time is up (false).
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit) const;
  // Waits for the process to end; returns its exit code, or -1 on a signal or a time-out.
  int Wait(std::chrono::milliseconds limit);
  void Terminate(int signal);
  ~ViewerProcess();
};

// Starts Pellavo with the arguments; the log is on and the platform offscreen, or the X
// display `display` (":N") when one is given. `exe` runs another copy of the program instead
// of the build's.
ViewerProcess StartViewer(const std::vector<std::string>& args, const std::string& dataHome,
                          const std::string& exe = {}, const std::string& display = {});

// Runs the program's test-message sender ("/testmsg CLASS N WPARAM LPARAM") offscreen, with the
// test hooks on or off, and returns its exit code (-1 when it did not end normally).
int RunTestMessage(const std::vector<std::string>& args, bool hooks);

// Points the explorer's list at `path` through the frame's navigation control, and returns once
// the viewer has read the control file: the frame posts the control to itself and answers at
// once, so a file written before it read this one would take this one's place. False when the
// message was not answered or the viewer did not read the file within 20 s.
bool NavigateList(const ViewerProcess& viewer, const std::string& path);

// Sets (or, without a value, removes) a REG_DWORD under the Explorer key of the registry the
// started programs read.
void SetExplorerValue(const wchar_t* name, std::optional<unsigned long> value);

}  // namespace testapp
