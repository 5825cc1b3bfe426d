#include "archive/api/archive_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "archive/api/last_error.h"
#include "archive/common/temp_files.h"
#include "archive/common/text.h"

namespace VrellZip::api {

namespace {
std::atomic<unsigned long long> gTempCounter{0};

constexpr char kPrefix[] = "VrellZipLib-";

std::mutex gOwnerLock;
int gOwnerFd = -1;      // this process's lock file, held
pid_t gOwnerPid = 0;    // the process that took it (a forked child takes its own)

std::string LockPath(const std::string& folder, long pid) {
  return folder + kPrefix + std::to_string(pid) + ".lock";
}

// The pid in "VrellZipLib-<pid>-..." (a copy) or "VrellZipLib-<pid>.lock"; 0 for other names.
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

// Removes the copies named after `pid` in `folder`.
int RemoveCopiesOf(const std::string& folder, long pid) {
  int removed = 0;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    bool isLock = false;
    if (PidOfName(e->d_name, &isLock) == pid && !isLock && ::unlink((folder + e->d_name).c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

// Takes this process's lock file once. A lock is kept only while its name still is the locked
// file: a sweeper may have taken a lock file for a dead one between its creation and the lock.
// Copies already named after this pid belong to a dead process that had the same pid.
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
      RemoveCopiesOf(folder, self);
      gOwnerFd = fd;
      gOwnerPid = self;
      return true;
    }
    ::close(fd);
  }
  return false;
}

}  // namespace

int SweepDeadTempCopies() {
  std::wstring wideFolder;
  if (!PrivateTempFolder(wideFolder)) return 0;
  const std::string folder = PathToOs(wideFolder);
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
    removed += RemoveCopiesOf(folder, pid);
    if (fd >= 0) {
      ::unlink(lock.c_str());
      ::close(fd);
    }
  }
  HoldOwnerLock(folder);
  return removed;
}

int CreateTempCopy(const std::wstring& extension, std::wstring& path) {
  path.clear();
  std::wstring folder;
  if (!PrivateTempFolder(folder)) return -1;
  if (!HoldOwnerLock(PathToOs(folder))) return -1;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[96];
    std::swprintf(name, 96, L"VrellZipLib-%lu-%lu-%llu", static_cast<unsigned long>(::getpid()),
                  static_cast<unsigned long>(::syscall(SYS_gettid)), gTempCounter.fetch_add(1));
    const std::wstring candidate = folder + name + extension;
    const int fd = ::open(PathToOs(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int32_t OpenCommon(VZL_Lib_t* lib, const std::wstring& path, const wchar_t* password, VZL_Archive_t** out) {
  auto handle = std::make_unique<VZL_Archive_t>();
  handle->decoder = std::make_unique<UnifiedDecoder>();
  handle->path = path;
  handle->decoder->SetSevenZipPath(lib->sevenZipPath);
  if (password && *password) handle->decoder->SetPassword(password);
  handle->decoder->SetCodepage(handle->codepage != -1 ? handle->codepage : lib->defaultCodepage);
  const ExtractResult result = handle->decoder->Open(FirstVolumePath(path));
  if (result != ExtractResult::Ok) {
    const int32_t code = ToPublicCode(result);
    const std::wstring& why = handle->decoder->OpenFailure();
    SetLastError(code, why.empty() ? std::wstring(L"open failed") : why);
    return code;
  }
  handle->kind = handle->decoder->Kind();
  handle->format = PublicFormatCode(handle->kind);
  *out = handle.release();
  return VZL_S_OK;
}

}  // namespace VrellZip::api
