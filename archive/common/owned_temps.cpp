#include "archive/common/owned_temps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "archive/common/helpers.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"

namespace VrellZip {
namespace {

constexpr char kPrefix[] = "VrellZipLib-";
constexpr char kOutputsSuffix[] = "-outputs";
constexpr char kStagedMarker[] = ".vzltmp-";

std::mutex gOwnerLock;
int gOwnerFd = -1;    // this process's lock file, held
pid_t gOwnerPid = 0;  // the process that took it (a forked child takes its own)

std::string LockPath(const std::string& folder, long pid) {
  return folder + kPrefix + std::to_string(pid) + ".lock";
}

std::string RecordPath(const std::string& folder, long pid) {
  return folder + kPrefix + std::to_string(pid) + kOutputsSuffix;
}

// The pid in "VrellZipLib-<pid>-..." (a copy or a record) or "VrellZipLib-<pid>.lock"; 0 for
// other names.
long PidOfName(const char* name, bool* isLock) {
  if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  const char* p = name + sizeof kPrefix - 1;
  char* end = nullptr;
  const long pid = std::strtol(p, &end, 10);
  if (end == p || pid <= 0) return 0;
  if (*end == '-') {
    *isLock = false;
    return pid;
  }
  if (std::strcmp(end, ".lock") == 0) {
    *isLock = true;
    return pid;
  }
  return 0;
}

// Removes the staged outputs the record of `pid` notes: "<dev> <ino> <path>" records, each
// ended by a NUL. Only names that are staged outputs and still the noted file go.
int RemoveNotedOutputs(const std::string& folder, long pid) {
  const std::string record = RecordPath(folder, pid);
  FILE* f = std::fopen(record.c_str(), "rbe");
  if (!f) return 0;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  int removed = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) break;  // a record cut by the kill
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    unsigned long long dev = 0, ino = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%llu %llu %n", &dev, &ino, &used) != 2 || used <= 0) continue;
    const std::string path = line.substr(static_cast<size_t>(used));
    const size_t slash = path.find_last_of('/');
    if (path.empty() || path[0] != '/' || path.find(kStagedMarker, slash == std::string::npos ? 0 : slash) == std::string::npos)
      continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino &&
        ::unlink(path.c_str()) == 0)
      ++removed;
  }
  return removed;
}

// Removes the copies named after `pid` in `folder`, the outputs its record notes first.
int RemoveLeftoversOf(const std::string& folder, long pid) {
  int removed = RemoveNotedOutputs(folder, pid);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return removed;
  while (dirent* e = ::readdir(d)) {
    bool isLock = false;
    if (PidOfName(e->d_name, &isLock) == pid && !isLock && ::unlink((folder + e->d_name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

bool PrivateFolderBytes(std::string& folder) {
  std::wstring wide;
  if (!PrivateTempFolder(wide)) return false;
  folder = PathToOs(wide);
  return true;
}

}  // namespace

// A lock is kept only while its name still is the locked file: a sweeper may have taken a
// lock file for a dead one between its creation and the lock. Leftovers already named after
// this pid belong to a dead process that had the same pid.
bool HoldOwnerLock(const std::string& folder) {
  std::lock_guard<std::mutex> guard(gOwnerLock);
  const pid_t self = ::getpid();
  if (gOwnerFd >= 0 && gOwnerPid == self) return true;
  if (gOwnerFd >= 0) ::close(gOwnerFd);  // the parent's, inherited through fork
  gOwnerFd = -1;
  const std::string lock = LockPath(folder, self);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat held {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::lstat(lock.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      RemoveLeftoversOf(folder, self);
      gOwnerFd = fd;
      gOwnerPid = self;
      return true;
    }
    ::close(fd);
  }
  return false;
}

namespace {

// The staged outputs of this process that are still staged, as their record lines; the
// record holds exactly these (it is gone when there are none).
std::mutex gRecordMutex;
std::map<std::string, std::string> gLive;

void RewriteRecord(const std::string& folder) {
  const std::string record = RecordPath(folder, ::getpid());
  if (gLive.empty()) {
    ::unlink(record.c_str());
    return;
  }
  std::string text;
  for (const auto& [path, line] : gLive) text += line;
  const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteAllToFd(fd, text.data(), text.size());
  ::close(fd);
}

void NoteStagedOutput(const std::string& osPath, int fd) {
  std::string folder;
  struct stat st {};
  if (!PrivateFolderBytes(folder) || !HoldOwnerLock(folder) || ::fstat(fd, &st) != 0) return;
  std::string absolute = osPath;
  if (absolute.empty() || absolute[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return;
    absolute = std::string(cwd) + "/" + osPath;
    std::free(cwd);
  }
  std::lock_guard<std::mutex> guard(gRecordMutex);
  gLive[osPath] = std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
                  std::to_string(static_cast<unsigned long long>(st.st_ino)) + " " + absolute + std::string(1, '\0');
  RewriteRecord(folder);
}

}  // namespace

int CreateStagedOutput(const std::string& targetOs, std::string& staged) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<uint64_t>(::getpid()) * 2654435761u + attempt;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%s%016llx", kStagedMarker, static_cast<unsigned long long>(r));
    std::string candidate = targetOs + suffix;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Without a record the output is still removed by its own process when it fails;
      // only a kill would leave it.
      NoteStagedOutput(candidate, fd);
      staged = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int SweepDeadOwners() {
  std::string folder;
  if (!PrivateFolderBytes(folder)) return 0;
  std::set<long> pids;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      bool isLock = false;
      if (const long pid = PidOfName(e->d_name, &isLock)) pids.insert(pid);
    }
    ::closedir(d);
  }
  int removed = 0;
  const long self = ::getpid();
  for (const long pid : pids) {
    if (pid == self) continue;
    const std::string lock = LockPath(folder, pid);
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A living owner holds its lock file; a missing one means its owner is gone too.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    removed += RemoveLeftoversOf(folder, pid);
    if (fd >= 0) {
      ::unlink(lock.c_str());
      ::close(fd);
    }
  }
  HoldOwnerLock(folder);
  return removed;
}

void ForgetStagedOutput(const std::string& staged) {
  std::lock_guard<std::mutex> guard(gRecordMutex);
  if (gLive.erase(staged) == 0) return;
  std::string folder;
  if (PrivateFolderBytes(folder)) RewriteRecord(folder);
}

}  // namespace VrellZip
