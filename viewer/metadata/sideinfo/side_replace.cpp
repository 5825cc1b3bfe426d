// Replacing a file by a finished temporary file: the target's side information goes onto the
// temporary file first (user attributes, owner, mode, access list last because a mode change
// rewrites its mask, times), then the temporary file is flushed and renamed over the target
// and the folder is flushed. The old file is never removed first, so the name always holds
// either the old or the new file.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "platform/win/last_error.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/side_info.h"

namespace sideinfo {

namespace {

constexpr DWORD kEncryptionFailed = 6000;
constexpr DWORD kSharingViolation = 32;
constexpr int kMoveAttempts = 3;

// The target as the rename will meet it: a link is followed to the file it names, so the
// link stays a link and its file takes the new content.
struct TargetState {
  std::string path;  // the name that is replaced
  bool exists = false;
  bool refused = false;  // exists but is no regular file
  struct stat st{};
};

TargetState LookAtTarget(const std::string& target) {
  TargetState t;
  t.path = target;
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0) return t;
  if (S_ISLNK(st.st_mode)) {
    char* real = ::realpath(target.c_str(), nullptr);
    if (!real) return t;  // a dangling link: its name takes the new file
    t.path = real;
    std::free(real);
    if (::lstat(t.path.c_str(), &st) != 0) return t;
  }
  t.exists = true;
  t.st = st;
  t.refused = !S_ISREG(st.st_mode);
  return t;
}

bool FsFlags(int fd, unsigned* flags) {
  int value = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &value) != 0) return false;
  *flags = static_cast<unsigned>(value);
  return true;
}

// Whether the caller may delete the target's name (its folder's rights); 0 or the error.
DWORD ProbeDelete(const std::wstring& target) {
  HANDLE h = CreateFileW(target.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

double Since(double t0) { return perf::NowMs() - t0; }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Refuse(const TargetState& t, const std::wstring& target) {
  perf::Log("sideinfo", "replace FAIL not-a-file mode=0%o %ls", static_cast<unsigned>(t.st.st_mode & S_IFMT),
            target.c_str());
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

}  // namespace

bool ReplaceKeepingSideInfo(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite) {
  const Config& config = LoadConfig();
  const double t0 = perf::NowMs();
  const std::string tempOs = plat::PathToOs(temp);
  const TargetState t = LookAtTarget(plat::PathToOs(target));
  if (t.refused) return Refuse(t, target);
  const DWORD oldAttrs = t.exists ? GetFileAttributesW(plat::PathFromOs(t.path).c_str()) : INVALID_FILE_ATTRIBUTES;

  // Capture.
  int targetFd = -1;
  bool fsValid = false, targetFlagsValid = false;
  unsigned long fsType = 0;
  unsigned targetFlags = 0;
  std::vector<std::uint8_t> targetAcl;
  std::uint32_t daclError = 0;
  if (t.exists) {
    targetFd = ::open(t.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (targetFd < 0) {
      daclError = ErrorOf(errno);
      perf::Log("sideinfo", "capture FAIL err=%lu %ls", static_cast<unsigned long>(daclError), target.c_str());
    } else {
      struct statfs fs{};
      if (::fstatfs(targetFd, &fs) == 0) fsValid = true, fsType = static_cast<unsigned long>(fs.f_type);
      targetFlagsValid = FsFlags(targetFd, &targetFlags);
      if (!ReadDacl(targetFd, targetAcl, &daclError) && daclError == 0) daclError = 13;
    }
  }
  const bool captured = targetFd >= 0;
  const double capMs = Since(t0);

  // The temporary file, open by descriptor for everything that follows.
  const double tSet = perf::NowMs();
  int tempFd = ::open(tempOs.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (tempFd < 0 && errno == EACCES) tempFd = ::open(tempOs.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat tempSt{};
  if (tempFd >= 0 && (::fstat(tempFd, &tempSt) != 0 || !S_ISREG(tempSt.st_mode))) {
    ::close(tempFd);
    tempFd = -1;
    errno = EINVAL;
  }
  auto giveUp = [&](DWORD error) {
    if (tempFd >= 0) ::close(tempFd);
    if (targetFd >= 0) ::close(targetFd);
    SetLastError(error);
    return false;
  };
  if (tempFd < 0) {
    const DWORD e = ErrorOf(errno);
    perf::Log("sideinfo", "tmp open FAIL err=%lu %ls", static_cast<unsigned long>(e), temp.c_str());
    // Without a descriptor the owner and the mode cannot be kept: an existing file is not replaced.
    if (t.exists) return giveUp(e);
  }

  // Streams.
  const double tStr = perf::NowMs();
  StreamCounts counts;
  if (captured && tempFd >= 0) CopyAlternateStreams(targetFd, tempFd, false, "replace", t.path, counts);
  const double strMs = Since(tStr);

  // Encryption has no per-file counterpart; the injection still stops the replacement here.
  if (t.exists && config.failEfs) {
    perf::Log("sideinfo", "efs FAIL err=inject %ls", target.c_str());
    return giveUp(kEncryptionFailed);
  }

  // Owner and mode: an edit never hands someone's file to the editing user.
  if (t.exists) {
    const bool chown = tempSt.st_uid != t.st.st_uid || tempSt.st_gid != t.st.st_gid;
    if (chown && ::fchown(tempFd, t.st.st_uid, t.st.st_gid) != 0) {
      const DWORD e = ErrorOf(errno);
      perf::Log("sideinfo", "owner FAIL err=%lu uid=%u gid=%u %ls", static_cast<unsigned long>(e),
                static_cast<unsigned>(t.st.st_uid), static_cast<unsigned>(t.st.st_gid), target.c_str());
      return giveUp(e);
    }
    // A file system with fixed modes (vfat) refuses a change, never the mode it already shows;
    // a change of owner drops the set-id bits, so the mode is set again after one.
    const bool chmod = chown || (tempSt.st_mode & 07777) != (t.st.st_mode & 07777);
    if (chmod && ::fchmod(tempFd, t.st.st_mode & 07777) != 0) {
      const DWORD e = ErrorOf(errno);
      perf::Log("sideinfo", "mode FAIL err=%lu %ls", static_cast<unsigned long>(e), target.c_str());
      return giveUp(e);
    }
  }

  // Times (the birth time cannot be set; hidden, system and archive have no counterpart).
  const char* basic = "-";
  if (tempFd >= 0 && (t.exists || lastWrite > 0)) {
    if (config.failBasic) {
      basic = "0";
      perf::Log("sideinfo", "basic FAIL err=inject %ls", temp.c_str());
    } else if (lastWrite > 0) {
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1] = TimespecOf(lastWrite);
      if (::futimens(tempFd, times) == 0) {
        basic = "1";
      } else {
        basic = "0";
        perf::Log("sideinfo", "basic FAIL err=%lu %ls", static_cast<unsigned long>(ErrorOf(errno)), temp.c_str());
      }
    } else {
      basic = "1";
    }
  }

  // Access list, last.
  std::string dacl = "none";
  std::vector<std::uint8_t> tempAcl;
  bool daclChanged = false;
  if (tempFd < 0) {
    dacl = "off";
  } else if (t.exists && captured) {
    std::uint32_t e = 0;
    char word[48];
    if (daclError) {
      std::snprintf(word, sizeof word, "read-fail:%lu", static_cast<unsigned long>(daclError));
      dacl = word;
    } else if (config.failDacl) {
      dacl = "copy-fail:inject";
      perf::Log("sideinfo", "dacl FAIL err=inject %ls", target.c_str());
    } else if (!ReadDacl(tempFd, tempAcl, &e)) {
      std::snprintf(word, sizeof word, "copy-fail:%lu", static_cast<unsigned long>(e));
      dacl = word;
    } else if (targetAcl.empty()) {
      // The target has none; one the temporary file inherited from the folder's default goes.
      if (!tempAcl.empty()) {
        if (ApplyDacl(tempFd, targetAcl, &e)) {
          daclChanged = true;
        } else {
          std::snprintf(word, sizeof word, "copy-fail:%lu", static_cast<unsigned long>(e));
          dacl = word;
        }
      }
    } else if (DaclEquals(tempAcl, targetAcl)) {
      dacl = "same";
    } else if (!ApplyDacl(tempFd, targetAcl, &e)) {
      std::snprintf(word, sizeof word, "copy-fail:%lu", static_cast<unsigned long>(e));
      dacl = word;
    } else {
      daclChanged = true;
      std::vector<std::uint8_t> back;
      if (ReadDacl(tempFd, back, &e) && DaclEquals(back, targetAcl)) {
        dacl = "copied";
      } else {
        dacl = "copied-diff";
        perf::Log("sideinfo", "dacl verify differs ctl=0x%04x want=0x%04x %ls", static_cast<unsigned>(back.size()),
                  static_cast<unsigned>(targetAcl.size()), target.c_str());
      }
    }
    if (dacl.rfind("copy-fail:", 0) == 0 && !config.failDacl)
      perf::Log("sideinfo", "dacl FAIL %s %ls", dacl.c_str(), target.c_str());
  }
  const double setMs = Since(tSet);

  // Flush: the new content is on disk before its name changes.
  const double tFl = perf::NowMs();
  if (tempFd >= 0 && ::fsync(tempFd) != 0) {
    const DWORD e = ErrorOf(errno);
    perf::Log("sideinfo", "flush FAIL err=%lu %ls", static_cast<unsigned long>(e), temp.c_str());
    return giveUp(e);
  }
  const double flMs = Since(tFl);

  // Move.
  const double tMv = perf::NowMs();
  DWORD err = 0, probe = 0;
  int tries = 0;
  bool moved = false;
  const RenameCall rename = CurrentRenameCall();
  while (tries < kMoveAttempts) {
    ++tries;
    bool transient = false;
    if (config.failMove) {
      perf::Log("sideinfo", "move FAIL err=inject %ls", target.c_str());
      err = ERROR_ACCESS_DENIED;
    } else if (rename(tempOs.c_str(), t.path.c_str()) == 0) {
      moved = true;
      break;
    } else {
      const int why = errno;
      err = ErrorOf(why);
      transient = why == EBUSY || why == ETXTBSY;
    }
    probe = 0;
    if (err == ERROR_ACCESS_DENIED) {
      probe = ProbeDelete(target);
      transient = probe == kSharingViolation;
    }
    if (!transient || tries == kMoveAttempts) break;
    perf::Log("sideinfo", "replace retry n=%d err=%lu probe=%lu %ls", tries, static_cast<unsigned long>(err),
              static_cast<unsigned long>(probe), target.c_str());
    Sleep(tries == 1 ? 50 : 100);
  }
  if (moved) SyncFolderOf(t.path);
  const double mvMs = Since(tMv);

  if (!moved) {
    std::string restore = "-";
    if (daclChanged) {
      std::uint32_t e = 0;
      if (ApplyDacl(tempFd, tempAcl, &e)) {
        restore = "ok";
      } else {
        char word[32];
        std::snprintf(word, sizeof word, "fail:%lu", static_cast<unsigned long>(e));
        restore = word;
      }
    }
    perf::Log("sideinfo", "replace FAIL err=%lu probe=%lu tries=%d dacl-restore=%s %ls", static_cast<unsigned long>(err),
              static_cast<unsigned long>(probe), tries, restore.c_str(), target.c_str());
    return giveUp(probe == kSharingViolation ? kSharingViolation : err);
  }

  const char* compress = "-";
  unsigned newFlags = 0;
  if (targetFlagsValid && (targetFlags & FS_COMPR_FL) && tempFd >= 0 && FsFlags(tempFd, &newFlags) &&
      !(newFlags & FS_COMPR_FL))
    compress = "lost";
  if (t.exists) {
    perf::Log("sideinfo",
              "replace streams=%d bytes=%llu motw=%d dacl=%s basic=%s efs=%s attrs=0x%lx compress=%s links=%lu "
              "fs=0x%lx tries=%d cap=%.3f str=%.3f set=%.3f fl=%.3f mv=%.3f ms=%.3f %ls",
              counts.streams, counts.bytes, counts.motw ? 1 : 0, dacl.c_str(), basic, "-",
              static_cast<unsigned long>(oldAttrs), compress, static_cast<unsigned long>(t.st.st_nlink),
              fsValid ? fsType : 0ul, tries, capMs, strMs, setMs, flMs, mvMs, Since(t0), target.c_str());
  } else {
    perf::Log("sideinfo", "replace new basic=%s tries=%d set=%.3f fl=%.3f mv=%.3f ms=%.3f %ls", basic, tries, setMs,
              flMs, mvMs, Since(t0), target.c_str());
  }
  if (tempFd >= 0) ::close(tempFd);
  if (targetFd >= 0) ::close(targetFd);
  return true;
}

bool ReplaceFile(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite) {
  if (LoadConfig().enabled) return ReplaceKeepingSideInfo(temp, target, lastWrite);
  const std::string tempOs = plat::PathToOs(temp);
  const TargetState t = LookAtTarget(plat::PathToOs(target));
  if (t.refused) return Refuse(t, target);
  const int fd = ::open(tempOs.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ErrorOf(errno));
    return false;
  }
  if (::fsync(fd) != 0 || (t.exists && ::fchmod(fd, t.st.st_mode & 07777) != 0)) {
    SetLastError(ErrorOf(errno));
    ::close(fd);
    return false;
  }
  ::close(fd);
  if (CurrentRenameCall()(tempOs.c_str(), t.path.c_str()) != 0) {
    SetLastError(ErrorOf(errno));
    return false;
  }
  SyncFolderOf(t.path);
  return true;
}

}  // namespace sideinfo
