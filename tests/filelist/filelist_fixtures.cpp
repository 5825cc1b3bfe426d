/*
 * Builds folders and files on disk for the file-list tests, converts between UTF-8 and wide
 * strings, and re-runs the test binary for tests that need a fresh process. The file builders
 * throw on failure, while RunSelfWithFilter reports through its return value and marks the child
 * with an environment variable that InChild reads.
 */
#include "filelist_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/text/text.h"

namespace fltest {
namespace {

// The product sets a UTF-8 character-type locale at start; so do the tests.
const bool kLocaleSet = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;

}  // namespace

std::string MakeOpenDir(const std::string& hint) {
  std::string templ = "/tmp/pellavo-fl-" + hint + "-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
  // mkdtemp creates the folder with mode 0700, which would keep a process under another user out.
  chmod(templ.c_str(), 0755);
  return templ;
}

void WriteFile(const std::string& path, std::size_t bytes) {
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("create " + path);
  // Only the length is set, no data is written; with zero bytes O_TRUNC has already left the file
  // empty.
  if (bytes && ftruncate(fd, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("size " + path);
  close(fd);
}

void MakeDir(const std::string& path) { std::filesystem::create_directories(path); }

void SetMtime(const std::string& path, std::int64_t unixSeconds) {
  struct timespec times[2];
  times[0].tv_sec = unixSeconds;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat " + path);
}

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
std::string U(const std::wstring& s) { return plat::WideToUtf8(s); }

bool InChild() { return std::getenv("PELLAVO_FL_CHILD") != nullptr; }

int RunSelfWithFilter(const std::string& filter, const std::vector<std::string>& env) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  // readlink does not terminate the string; the buffer keeps one byte free for it.
  self[n] = 0;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("PELLAVO_FL_CHILD", "1", 1);
    // putenv keeps the pointer it is given, so each string is copied and left allocated for execl.
    for (const std::string& kv : env) putenv(strdup(kv.c_str()));
    const std::string arg = "--gtest_filter=" + filter;
    execl(self, self, arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal also gives a non-zero result, for example 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace fltest
