/*
 * Runs external programs directly, under a time bound, and uses that to rebuild the MIME and
 * desktop databases in the background. RunTool and the rebuild both end in RunToolOutput, which
 * spawns the program and checks every 5 ms for its exit or the deadline. Rebuilds share one worker
 * thread guarded by a mutex, so a new one first waits for the last.
 */
#include "platform/shellreg/db_tools.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <thread>

#include "platform/shellreg/xdg_files.h"

extern char** environ;

namespace shellreg {
namespace {

bool OnPath(const std::string& name, std::string& full) {
  if (name.find('/') != std::string::npos) {
    full = name;
    return access(name.c_str(), X_OK) == 0;
  }
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) {
      full = dir + "/" + name;
      return true;
    }
    // For "/a:/b" start goes 0, 3, 6 and the loop ends past size 5. Empty entries are skipped.
    start = end + 1;
  }
  return false;
}

struct Worker {
  std::mutex mutex;
  std::thread thread;
  // A joinable std::thread must not be destroyed, so the end of the process waits for a running
  // rebuild.
  ~Worker() {
    if (thread.joinable()) thread.join();
  }
};

Worker& TheWorker() {
  static Worker worker;
  return worker;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  std::string full;
  return OnPath(name, full) ? full : std::string();
}

int RunTool(const std::vector<std::string>& argv, int timeoutMs) { return RunToolOutput(argv, timeoutMs, nullptr); }

int RunToolOutput(const std::vector<std::string>& argv, int timeoutMs, std::string* output) {
  if (argv.empty()) return kToolFailed;
  std::string program;
  if (!OnPath(argv[0], program)) return kToolMissing;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int pipeFds[2] = {-1, -1};
  if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return kToolFailed;
  if (output) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(pipeFds[1]);
    // A blocking read would hold up the loop below and the deadline would go unchecked.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  }
  if (rc != 0) {
    if (output) close(pipeFds[0]);
    return kToolFailed;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    if (output) {
      char buffer[4096];
      ssize_t n;
      // Output over the cap is still read and dropped, so a talkative program does not block on a
      // full pipe.
      while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        if (output->size() < 65536) output->append(buffer, static_cast<size_t>(n));
    }
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (output) {
        char buffer[4096];
        ssize_t n;
        // Collects what was written between the last drain and the exit.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
          if (output->size() < 65536) output->append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
      }
      break;
    }
    if (r < 0 && errno != EINTR) {
      if (output) close(pipeFds[0]);
      return kToolFailed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      if (output) close(pipeFds[0]);
      // The killed child is still waited for, so no zombie remains.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return kToolTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kToolFailed;
}

void RefreshDatabases(bool mime, bool desktop, std::function<void(const RefreshResult&)> done) {
  Worker& worker = TheWorker();
  std::lock_guard<std::mutex> lock(worker.mutex);
  // Assigning over a joinable thread would terminate the process. The join also waits for the
  // previous done callback, which therefore must not call RefreshDatabases or
  // WaitForDatabaseRefresh itself.
  if (worker.thread.joinable()) worker.thread.join();
  const std::string home = DataHome();
  worker.thread = std::thread([mime, desktop, home, done = std::move(done)] {
    RefreshResult result;
    if (mime) result.mime = RunTool({"update-mime-database", home + "/mime"}, 30000);
    if (desktop) result.desktop = RunTool({"update-desktop-database", "-q", home + "/applications"}, 30000);
    if (done) done(result);
  });
}

void WaitForDatabaseRefresh() {
  Worker& worker = TheWorker();
  std::lock_guard<std::mutex> lock(worker.mutex);
  if (worker.thread.joinable()) worker.thread.join();
}

}  // namespace shellreg
