/*
 * Starts child processes through posix_spawn, with an environment that ChildEnvironment builds
 * from this process's own. StartChild returns while the child still runs, so its caller has to
 * poll or stop the pid, whereas RunInHome and TimeWholeRun wait for the exit themselves and count
 * only a normal exit with status 0 as success.
 */
#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "child_env.h"
#include "screen_probe.h"

extern char** environ;

namespace openfirstpaint {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool quiet) {
  std::vector<char*> cargv, cenv;
  // The pointers borrow the strings' storage, so argv and env must stay unchanged until
  // posix_spawn returns. Both arrays end in a null pointer, which is how the callee finds their
  // length.
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  // posix_spawn returns an error number and may leave pid unspecified on failure, hence the reset
  // to -1. It takes cargv[0] as a path and does not search PATH.
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

namespace {

std::vector<std::string> OwnEnvironment(const std::string& home, bool pellavo, const std::vector<std::string>& extra) {
  std::vector<std::string> own = {"XDG_DATA_HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_CACHE_HOME=" + home + "/cache", "QT_QPA_PLATFORM=xcb"};
  if (pellavo) own.push_back("PELLAVO_PERFLOG=1");
  own.insert(own.end(), extra.begin(), extra.end());
  return ChildEnvironment(environ, own);
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const std::string& home, bool pellavo, bool quiet,
                 const std::vector<std::string>& extra) {
  return Spawn(argv, OwnEnvironment(home, pellavo, extra), quiet);
}

bool RunInHome(const std::vector<std::string>& argv, const std::string& home, const std::vector<std::string>& extra,
               std::string* out) {
  std::vector<char*> cargv;
  for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  const std::vector<std::string> env = OwnEnvironment(home, false, extra);
  std::vector<char*> cenv;
  for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds this write end open, the read loop below would never see end of file.
  close(fds[1]);
  std::string text;
  char buf[512];
  // The pipe is drained before waitpid: a child that writes more than the pipe holds would block
  // and never exit.
  for (ssize_t n; pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (out) *out = text;
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ChildExited(pid_t pid) {
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs. A true result has also reaped it, so
  // asking again for the same pid gives false.
  return waitpid(pid, &status, WNOHANG) == pid;
}

double TimeWholeRun(const std::vector<std::string>& argv) {
  // Taken before the spawn, so process creation counts in the result.
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = Spawn(argv, ChildEnvironment(environ, {}), true);
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Since(t0);
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon yield one last empty entry, and an empty entry means the current
  // directory: "/bin:" tries /bin, then ".".
  while (start <= all.size()) {
    const size_t end = all.find(':', start);
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

}  // namespace openfirstpaint
