#include "platform/shellreg/xdg_files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/folders/folders.h"
#include "platform/fs/safe_file.h"
#include "platform/text/text.h"

namespace shellreg {
namespace {

std::string EnvOr(const char* name, const std::string& fallbackLeaf) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return {};
  return std::string(home) + "/" + fallbackLeaf;
}

std::vector<std::string> SplitDirs(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  std::string text = (v && v[0]) ? v : fallback;
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(start, end - start);
    while (piece.size() > 1 && piece.back() == '/') piece.pop_back();
    if (!piece.empty() && piece[0] == '/') out.push_back(piece);
    start = end + 1;
  }
  return out;
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
  return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

std::string DataHome() { return EnvOr("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return EnvOr("XDG_CONFIG_HOME", ".config"); }
std::vector<std::string> DataDirs() { return SplitDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"); }
std::vector<std::string> ConfigDirs() { return SplitDirs("XDG_CONFIG_DIRS", "/etc/xdg"); }

std::vector<std::string> CurrentDesktops() {
  std::vector<std::string> out;
  const char* v = std::getenv("XDG_CURRENT_DESKTOP");
  if (!v) return out;
  std::string text = v, piece;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ':') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
  }
  return out;
}

ReadResult ReadSmallFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::kMissing : ReadResult::kFailed;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadResult::kFailed;
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
    close(fd);
    return ReadResult::kTooLarge;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ReadResult::kFailed;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxFileBytes) {
      close(fd);
      bytes.clear();
      return ReadResult::kTooLarge;
    }
  }
  close(fd);
  return ReadResult::kOk;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) { return FileExists(path) && access(path.c_str(), X_OK) == 0; }

bool ReplaceFile(const std::string& path, const std::string& bytes, unsigned mode) {
  std::string target = path;
  struct stat lst {};
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
      // A dangling link: its target is written where the link points.
      char link[PATH_MAX];
      const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
      if (n <= 0) return false;
      link[n] = 0;
      std::string to = link;
      if (to[0] != '/') to = path.substr(0, path.rfind('/') + 1) + to;
      target = to;
    } else {
      target = resolved;
    }
  }
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos || !MakeFolders(target.substr(0, slash))) return false;
  // A file of the user's keeps its mode (gaining only the execute bits asked for).
  struct stat old {};
  const unsigned final = stat(target.c_str(), &old) == 0 ? ((old.st_mode & 07777) | (mode & 0111)) : mode;
  const std::wstring wide = plat::Utf8ToWide(target);
  if (!plat::ReplaceFileContents(wide, bytes.data(), bytes.size())) return false;
  return chmod(target.c_str(), final) == 0;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

namespace {
// flock belongs to an open file, so the threads of this process take turns on this mutex
// first; a thread that holds the lock may take it again (the depth counts).
std::recursive_mutex& ThreadTurns() {
  static std::recursive_mutex turns;
  return turns;
}
thread_local int lockDepth = 0;
}  // namespace

UserLock::UserLock() {
  ThreadTurns().lock();
  if (lockDepth++ > 0) return;
  const std::wstring dir = plat::PrivateRuntimeDir();
  if (dir.empty()) return;
  const std::string path = plat::WideToUtf8(dir) + "/shell-registration.lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ >= 0)
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

UserLock::~UserLock() {
  if (--lockDepth == 0) {
    if (fd_ >= 0) close(fd_);
  }
  ThreadTurns().unlock();
}

bool WritesAllowed() {
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return false;
  struct stat st {};
  if (stat(home, &st) != 0) return false;
  return st.st_uid == geteuid();
}

}  // namespace shellreg
