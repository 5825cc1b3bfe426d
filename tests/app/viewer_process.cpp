/*
 * Starts the Pellavo program as a child process and lets a test follow it through two channels,
 * its exit status and the text of its perf.log. StartViewer yields the handle whose pid and data
 * folder the waiting, signalling and log-reading methods share. RunTestMessage instead runs a
 * short-lived second copy to its end, and NavigateList combines both: it sends through that copy
 * and watches the first viewer's log for the effect.
 */
#include "tests/app/viewer_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/folders/folders.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/test_env.h"
#include "tests/support/text_count.h"

namespace testapp {

// Rereads the whole file on each call; a log not yet created reads as empty, so waiting may begin
// right after the start.
std::string ViewerProcess::PerfLog() const {
  std::ifstream in(PerfLogPath(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search covers the whole log, so a line written before the call counts too. To await a repeat
// of a line, count its occurrences as NavigateList does.
bool ViewerProcess::WaitForLog(const std::string& text, std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (PerfLog().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int ViewerProcess::Wait(std::chrono::milliseconds limit) {
  if (pid <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      // Once reaped, the number may be reused by another process; -1 keeps Terminate and the
      // destructor from signalling it. After a time-out the pid stays, so the destructor still
      // ends the child.
      pid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ViewerProcess::Terminate(int sig) {
  if (pid > 0) kill(pid, sig);
}

// A copy holds the same pid and would kill the same child, so whoever copies a handle must set one
// pid to -1.
ViewerProcess::~ViewerProcess() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

ViewerProcess StartViewer(const std::vector<std::string>& args, const std::string& dataHome,
                          const std::string& program, const std::string& display) {
  ViewerProcess p;
  p.dataHome = dataHome;
  const std::string exe = program.empty() ? testenv::BinDir() + "/Pellavo" : program;
  // Taken before the fork, because getpid in the child would give the child's own number.
  const pid_t self = getpid();
  p.pid = fork();
  if (p.pid == 0) {
    testenv::EndWithParent(self);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    setenv("PELLAVO_PERFLOG", "1", 1);
    if (display.empty()) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      setenv("DISPLAY", display.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers inherited
    // from the test process.
    _exit(127);
  }
  return p;
}

int RunTestMessage(const std::vector<std::string>& args, bool hooks) {
  const std::string exe = testenv::BinDir() + "/Pellavo";
  const pid_t self = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    testenv::EndWithParent(self);
    if (hooks) {
      setenv("PELLAVO_TEST_HOOKS", "1", 1);
    } else {
      unsetenv("PELLAVO_TEST_HOOKS");
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // The pid test comes first: waitpid with -1 would reap any child, perhaps a running viewer.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool NavigateList(const ViewerProcess& viewer, const std::string& path) {
  // Every read of the control file logs this line, whatever the file held.
  static const std::string kRead = "[uimode] ctrl nav ";
  // Counted before the file is written, so older reads don't satisfy the last loop: with 2 lines
  // now, it waits for a third.
  const std::size_t read = testtext::Occurrences(viewer.PerfLog(), kRead);
  {
    std::ofstream f(plat::WideToUtf8(plat::PrivateRuntimeDir()) + "/xq-uimode-nav.txt",
                    std::ios::binary | std::ios::trunc);
    f << path;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The sender gives a window two seconds to answer; a window still starting on a busy machine
  // may take longer, and is asked again (a second read of the same file navigates nowhere new).
  while (RunTestMessage({"/testmsg", "PellavoFrame", "44", "8", "0"}, true) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  while (testtext::Occurrences(viewer.PerfLog(), kRead) <= read) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void SetExplorerValue(const wchar_t* name, std::optional<unsigned long> value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellavo\\Explorer", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // A value of 0 is written as 0; only an absent one deletes the entry.
  if (value) {
    const DWORD v = static_cast<DWORD>(*value);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  } else {
    RegDeleteValueW(key, name);
  }
  RegCloseKey(key);
}

}  // namespace testapp
