#pragma once
// Helpers of the save suite: files as strings, a child process (optionally as nobody) for
// refusals root would not meet, and a folder on a small private tmpfs for a full disk.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/text/text.h"
#include "tests/support/file_helpers.h"

namespace savetest {

using testfiles::Exists;
using testfiles::Read;
using testfiles::W;
using testfiles::Write;

// Runs body in a forked child and returns its exit code (-1 when it did not exit). As
// nobody the child drops to uid and gid 65534; with tmpfs it first mounts a private tmpfs of
// that many KiB on `mountAt` in a mount namespace of its own.
inline int InChild(const std::function<int()>& body, bool asNobody, int tmpfsKiB = 0, const std::string& mountAt = {}) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (tmpfsKiB > 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(90);
      const std::string opts = "size=" + std::to_string(tmpfsKiB) + "k";
      if (mount("tmpfs", mountAt.c_str(), "tmpfs", 0, opts.c_str()) != 0) _exit(91);
    }
    if (asNobody && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(92);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A fresh folder under /tmp that another user can reach (the suite's own root is 0700).
inline std::string OpenTempDir(const char* hint) {
  std::string templ = std::string("/tmp/pellavo-save-") + hint + "-XXXXXX";
  const char* d = mkdtemp(templ.data());
  if (!d) return {};
  chmod(d, 0755);
  return d;
}

}  // namespace savetest
