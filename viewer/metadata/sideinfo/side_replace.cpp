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
#include "viewer/metadata/edit/metadata_location.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

namespace {

constexpr DWORD kEncryptionFailed = 6000;
constexpr DWORD kSharingViolation = 32;
constexpr int kMoveAttempts = 3;
// ERROR_FILE_INVALID: the file was altered from outside meanwhile.
constexpr DWORD kFileChanged = 1006;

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

bool SameFile(const struct stat& st, const FileIdentity& id) {
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_dev) == id.device &&
         static_cast<std::uint64_t>(st.st_ino) == id.inode && static_cast<std::uint64_t>(st.st_size) == id.size &&
         static_cast<std::int64_t>(st.st_mtim.tv_sec) == id.mtimeSeconds &&
         static_cast<std::int64_t>(st.st_mtim.tv_nsec) == id.mtimeNanoseconds;
}

// One move of `temp` onto `target`, which must still be the `expected` file: 0, or -1 with
// errno (and *changed set when the target was another file). The exchange makes the look and
// the move one step: what comes out under the temporary name is exactly what the name held.
int GuardedMove(const std::string& temp, const std::string& target, const FileIdentity& expected, bool* changed) {
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0 || !SameFile(st, expected)) {
    *changed = true;
    errno = ESTALE;
    return -1;
  }
  if (const BeforeMoveHook hook = CurrentBeforeMoveHook()) hook(target.c_str());
  if (RenameCallIsDefault()) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      struct stat out{};
      if (::lstat(temp.c_str(), &out) == 0 && SameFile(out, expected)) {
        // The old file's name goes; a linked backup keeps its content.
        if (::unlink(temp.c_str()) != 0)
          perf::Log("sideinfo", "replace old-name unlink FAIL err=%d %s", errno, temp.c_str());
        return 0;
      }
      // Another file had taken the name meanwhile: it gets its name back.
      if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
        perf::Log("sideinfo", "replace exchange-back FAIL err=%d kept=%s", errno, temp.c_str());
      *changed = true;
      errno = ESTALE;
      return -1;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) return -1;
    // This file system cannot exchange names: the look above is the last one before the rename.
  }
  return CurrentRenameCall()(temp.c_str(), target.c_str());
}

bool Refuse(const TargetState& t, const std::wstring& target) {
  perf::Log("sideinfo", "replace FAIL not-a-file mode=0%o %ls", static_cast<unsigned>(t.st.st_mode & S_IFMT),
            target.c_str());
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

// What the steps of one replacement share: the two descriptors, what was captured of the
// target, and the words the closing log line reports.
struct Replacement {
  const Config& config;
  const std::wstring& temp;
  const std::wstring& target;
  std::string tempOs;
  TargetState t;
  int targetFd = -1;
  int tempFd = -1;
  struct stat tempSt{};
  bool fsValid = false;
  unsigned long fsType = 0;
  bool targetFlagsValid = false;
  unsigned targetFlags = 0;
  std::vector<std::uint8_t> targetAcl;
  std::uint32_t daclError = 0;
  std::vector<std::uint8_t> tempAcl;
  bool daclChanged = false;
  StreamCounts counts;
  const char* basic = "-";
  std::string dacl = "none";
  DWORD moveError = 0;
  DWORD probe = 0;
  int tries = 0;
  const FileIdentity* expected = nullptr;  // the file the target must still be, or null
  bool changed = false;                    // it was another file
};

// Closes both descriptors and leaves `error` as the thread's last error.
bool GiveUp(Replacement& r, DWORD error) {
  if (r.tempFd >= 0) ::close(r.tempFd);
  if (r.targetFd >= 0) ::close(r.targetFd);
  SetLastError(error);
  return false;
}

// Opens the existing target and reads what the temporary file must take of it: its file
// system, its attribute flags and its access list.
void CaptureTarget(Replacement& r) {
  if (!r.t.exists) return;
  r.targetFd = ::open(r.t.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (r.targetFd < 0) {
    r.daclError = ErrorOf(errno);
    perf::Log("sideinfo", "capture FAIL err=%lu %ls", static_cast<unsigned long>(r.daclError), r.target.c_str());
    return;
  }
  struct statfs fs{};
  if (::fstatfs(r.targetFd, &fs) == 0) r.fsValid = true, r.fsType = static_cast<unsigned long>(fs.f_type);
  r.targetFlagsValid = FsFlags(r.targetFd, &r.targetFlags);
  if (!ReadDacl(r.targetFd, r.targetAcl, &r.daclError) && r.daclError == 0) r.daclError = 13;
}

// The temporary file, open by descriptor for everything that follows; 0 or the error, logged.
DWORD OpenTemp(Replacement& r) {
  r.tempFd = ::open(r.tempOs.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (r.tempFd < 0 && errno == EACCES) r.tempFd = ::open(r.tempOs.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (r.tempFd >= 0 && (::fstat(r.tempFd, &r.tempSt) != 0 || !S_ISREG(r.tempSt.st_mode))) {
    ::close(r.tempFd);
    r.tempFd = -1;
    errno = EINVAL;
  }
  if (r.tempFd >= 0) return 0;
  const DWORD e = ErrorOf(errno);
  perf::Log("sideinfo", "tmp open FAIL err=%lu %ls", static_cast<unsigned long>(e), r.temp.c_str());
  return e;
}

// Owner and mode: an edit never hands someone's file to the editing user. 0 or the error.
DWORD KeepOwnerAndMode(const Replacement& r) {
  if (!r.t.exists) return 0;
  const bool chown = r.tempSt.st_uid != r.t.st.st_uid || r.tempSt.st_gid != r.t.st.st_gid;
  if (chown && ::fchown(r.tempFd, r.t.st.st_uid, r.t.st.st_gid) != 0) {
    const DWORD e = ErrorOf(errno);
    perf::Log("sideinfo", "owner FAIL err=%lu uid=%u gid=%u %ls", static_cast<unsigned long>(e),
              static_cast<unsigned>(r.t.st.st_uid), static_cast<unsigned>(r.t.st.st_gid), r.target.c_str());
    return e;
  }
  // A file system with fixed modes (vfat) refuses a change, never the mode it already shows;
  // a change of owner drops the set-id bits, so the mode is set again after one.
  const bool chmod = chown || (r.tempSt.st_mode & 07777) != (r.t.st.st_mode & 07777);
  if (chmod && ::fchmod(r.tempFd, r.t.st.st_mode & 07777) != 0) {
    const DWORD e = ErrorOf(errno);
    perf::Log("sideinfo", "mode FAIL err=%lu %ls", static_cast<unsigned long>(e), r.target.c_str());
    return e;
  }
  return 0;
}

// Times (the birth time cannot be set; hidden, system and archive have no counterpart).
// A failure is reported in the closing line's basic word, never stops the replacement.
void KeepTimes(Replacement& r, std::int64_t lastWrite) {
  if (r.tempFd < 0 || !(r.t.exists || lastWrite > 0)) return;
  if (r.config.failBasic) {
    r.basic = "0";
    perf::Log("sideinfo", "basic FAIL err=inject %ls", r.temp.c_str());
  } else if (lastWrite > 0) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = TimespecOf(lastWrite);
    if (::futimens(r.tempFd, times) == 0) {
      r.basic = "1";
    } else {
      r.basic = "0";
      perf::Log("sideinfo", "basic FAIL err=%lu %ls", static_cast<unsigned long>(ErrorOf(errno)), r.temp.c_str());
    }
  } else {
    r.basic = "1";
  }
}

// The "copy-fail:<error>" word of the closing line.
std::string CopyFailWord(std::uint32_t error) {
  char word[48];
  std::snprintf(word, sizeof word, "copy-fail:%lu", static_cast<unsigned long>(error));
  return word;
}

// The access list, last, because a mode change rewrites its mask. A failure is reported in
// the closing line's dacl word, never stops the replacement.
void KeepAccessList(Replacement& r) {
  if (r.tempFd < 0) {
    r.dacl = "off";
    return;
  }
  if (!r.t.exists || r.targetFd < 0) return;
  std::uint32_t e = 0;
  if (r.daclError) {
    char word[48];
    std::snprintf(word, sizeof word, "read-fail:%lu", static_cast<unsigned long>(r.daclError));
    r.dacl = word;
  } else if (r.config.failDacl) {
    r.dacl = "copy-fail:inject";
    perf::Log("sideinfo", "dacl FAIL err=inject %ls", r.target.c_str());
  } else if (!ReadDacl(r.tempFd, r.tempAcl, &e)) {
    r.dacl = CopyFailWord(e);
  } else if (r.targetAcl.empty()) {
    // The target has none; one the temporary file inherited from the folder's default goes.
    if (!r.tempAcl.empty()) {
      if (ApplyDacl(r.tempFd, r.targetAcl, &e))
        r.daclChanged = true;
      else
        r.dacl = CopyFailWord(e);
    }
  } else if (DaclEquals(r.tempAcl, r.targetAcl)) {
    r.dacl = "same";
  } else if (!ApplyDacl(r.tempFd, r.targetAcl, &e)) {
    r.dacl = CopyFailWord(e);
  } else {
    r.daclChanged = true;
    std::vector<std::uint8_t> back;
    if (ReadDacl(r.tempFd, back, &e) && DaclEquals(back, r.targetAcl)) {
      r.dacl = "copied";
    } else {
      r.dacl = "copied-diff";
      perf::Log("sideinfo", "dacl verify differs ctl=0x%04x want=0x%04x %ls", static_cast<unsigned>(back.size()),
                static_cast<unsigned>(r.targetAcl.size()), r.target.c_str());
    }
  }
  if (r.dacl.rfind("copy-fail:", 0) == 0 && !r.config.failDacl)
    perf::Log("sideinfo", "dacl FAIL %s %ls", r.dacl.c_str(), r.target.c_str());
}

// Renames the temporary file over the target, retrying a name another process holds open;
// true when it moved, with the folder flushed. The tries, the last error and the delete
// probe's answer stay in `r` for the failure's line.
bool MoveOverTarget(Replacement& r) {
  const RenameCall rename = CurrentRenameCall();
  bool moved = false;
  while (r.tries < kMoveAttempts) {
    ++r.tries;
    bool transient = false;
    if (r.config.failMove) {
      perf::Log("sideinfo", "move FAIL err=inject %ls", r.target.c_str());
      r.moveError = ERROR_ACCESS_DENIED;
    } else if ((r.expected ? GuardedMove(r.tempOs, r.t.path, *r.expected, &r.changed)
                           : rename(r.tempOs.c_str(), r.t.path.c_str())) == 0) {
      moved = true;
      break;
    } else if (r.changed) {
      r.moveError = kFileChanged;
      break;
    } else {
      const int why = errno;
      r.moveError = ErrorOf(why);
      transient = why == EBUSY || why == ETXTBSY;
    }
    r.probe = 0;
    if (r.moveError == ERROR_ACCESS_DENIED) {
      r.probe = ProbeDelete(r.target);
      transient = r.probe == kSharingViolation;
    }
    if (!transient || r.tries == kMoveAttempts) break;
    perf::Log("sideinfo", "replace retry n=%d err=%lu probe=%lu %ls", r.tries, static_cast<unsigned long>(r.moveError),
              static_cast<unsigned long>(r.probe), r.target.c_str());
    Sleep(r.tries == 1 ? 50 : 100);
  }
  if (moved) SyncFolderOf(r.t.path);
  return moved;
}

// The move failed: the temporary file gets back the access list it had, and the failure is
// logged; the error the caller reports.
DWORD UndoAfterFailedMove(Replacement& r) {
  if (r.changed) {
    perf::Log("sideinfo", "replace FAIL changed-meanwhile tries=%d %ls", r.tries, r.target.c_str());
    return kFileChanged;
  }
  std::string restore = "-";
  if (r.daclChanged) {
    std::uint32_t e = 0;
    if (ApplyDacl(r.tempFd, r.tempAcl, &e)) {
      restore = "ok";
    } else {
      char word[32];
      std::snprintf(word, sizeof word, "fail:%lu", static_cast<unsigned long>(e));
      restore = word;
    }
  }
  perf::Log("sideinfo", "replace FAIL err=%lu probe=%lu tries=%d dacl-restore=%s %ls",
            static_cast<unsigned long>(r.moveError), static_cast<unsigned long>(r.probe), r.tries, restore.c_str(),
            r.target.c_str());
  return r.probe == kSharingViolation ? kSharingViolation : r.moveError;
}

// The milliseconds of each step, for the closing line.
struct StepTimes {
  double capture = 0, streams = 0, set = 0, flush = 0, move = 0;
};

// The closing line of a replacement that moved.
void LogReplaced(const Replacement& r, DWORD oldAttrs, const StepTimes& ms, double t0) {
  const char* compress = "-";
  unsigned newFlags = 0;
  if (r.targetFlagsValid && (r.targetFlags & FS_COMPR_FL) && r.tempFd >= 0 && FsFlags(r.tempFd, &newFlags) &&
      !(newFlags & FS_COMPR_FL))
    compress = "lost";
  if (r.t.exists) {
    perf::Log("sideinfo",
              "replace streams=%d bytes=%llu motw=%d dacl=%s basic=%s efs=%s attrs=0x%lx compress=%s links=%lu "
              "fs=0x%lx tries=%d cap=%.3f str=%.3f set=%.3f fl=%.3f mv=%.3f ms=%.3f %ls",
              r.counts.streams, r.counts.bytes, r.counts.motw ? 1 : 0, r.dacl.c_str(), r.basic, "-",
              static_cast<unsigned long>(oldAttrs), compress, static_cast<unsigned long>(r.t.st.st_nlink),
              r.fsValid ? r.fsType : 0ul, r.tries, ms.capture, ms.streams, ms.set, ms.flush, ms.move, Since(t0),
              r.target.c_str());
  } else {
    perf::Log("sideinfo", "replace new basic=%s tries=%d set=%.3f fl=%.3f mv=%.3f ms=%.3f %ls", r.basic, r.tries,
              ms.set, ms.flush, ms.move, Since(t0), r.target.c_str());
  }
}

bool Replace(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite,
             const FileIdentity* expected, bool* changed, OwedSyncs* owed) {
  const Config& config = LoadConfig();
  const double t0 = perf::NowMs();
  Replacement r{config, temp, target, plat::PathToOs(temp), LookAtTarget(plat::PathToOs(target))};
  r.expected = expected;
  if (r.t.refused) return Refuse(r.t, target);
  if (expected && !r.t.exists) {
    if (changed) *changed = true;
    perf::Log("sideinfo", "replace FAIL changed-meanwhile tries=0 %ls", target.c_str());
    SetLastError(kFileChanged);
    return false;
  }
  const DWORD oldAttrs =
      r.t.exists ? GetFileAttributesW(plat::PathFromOs(r.t.path).c_str()) : INVALID_FILE_ATTRIBUTES;
  StepTimes ms;

  CaptureTarget(r);
  ms.capture = Since(t0);

  const double tSet = perf::NowMs();
  const DWORD openError = OpenTemp(r);
  // Without a descriptor the owner and the mode cannot be kept: an existing file is not replaced.
  if (openError && r.t.exists) return GiveUp(r, openError);

  const double tStr = perf::NowMs();
  if (r.targetFd >= 0 && r.tempFd >= 0) CopyAlternateStreams(r.targetFd, r.tempFd, false, "replace", r.t.path, r.counts);
  ms.streams = Since(tStr);

  // Encryption has no per-file counterpart; the injection still stops the replacement here.
  if (r.t.exists && config.failEfs) {
    perf::Log("sideinfo", "efs FAIL err=inject %ls", target.c_str());
    return GiveUp(r, kEncryptionFailed);
  }
  if (const DWORD e = KeepOwnerAndMode(r)) return GiveUp(r, e);
  KeepTimes(r, lastWrite);
  KeepAccessList(r);
  ms.set = Since(tSet);

  // Flush: the new content is on disk before its name changes.
  const double tFl = perf::NowMs();
  if (r.tempFd >= 0 && ::fsync(r.tempFd) != 0) {
    const DWORD e = ErrorOf(errno);
    perf::Log("sideinfo", "flush FAIL err=%lu %ls", static_cast<unsigned long>(e), temp.c_str());
    return GiveUp(r, e);
  }
  SyncOwed(owed);
  ms.flush = Since(tFl);

  const double tMv = perf::NowMs();
  const bool moved = MoveOverTarget(r);
  ms.move = Since(tMv);
  if (changed) *changed = r.changed;
  if (!moved) return GiveUp(r, UndoAfterFailedMove(r));

  LogReplaced(r, oldAttrs, ms, t0);
  if (r.tempFd >= 0) ::close(r.tempFd);
  if (r.targetFd >= 0) ::close(r.targetFd);
  return true;
}

// The flushed move of the road without side information.
bool PlainReplace(const std::wstring& temp, const std::wstring& target, const FileIdentity* expected, bool* changed,
                  OwedSyncs* owed) {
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
  SyncOwed(owed);
  bool other = false;
  const int moved = expected ? (t.exists ? GuardedMove(tempOs, t.path, *expected, &other) : (other = true, -1))
                             : CurrentRenameCall()(tempOs.c_str(), t.path.c_str());
  if (changed) *changed = other;
  if (moved != 0) {
    SetLastError(other ? kFileChanged : ErrorOf(errno));
    return false;
  }
  SyncFolderOf(t.path);
  return true;
}

}  // namespace

bool ReplaceKeepingSideInfo(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite) {
  return Replace(temp, target, lastWrite, nullptr, nullptr, nullptr);
}

bool ReplaceFile(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite) {
  if (LoadConfig().enabled) return Replace(temp, target, lastWrite, nullptr, nullptr, nullptr);
  return PlainReplace(temp, target, nullptr, nullptr, nullptr);
}

bool ReplaceLoadedFile(const std::wstring& temp, const std::wstring& target, std::int64_t lastWrite,
                       const FileIdentity& expected, bool* changed, OwedSyncs* owed) {
  if (changed) *changed = false;
  if (LoadConfig().enabled) return Replace(temp, target, lastWrite, &expected, changed, owed);
  return PlainReplace(temp, target, &expected, changed, owed);
}

void SyncOwed(OwedSyncs* owed) {
  if (!owed || owed->done) return;
  owed->done = true;
  for (const std::string& path : owed->paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int err = fd < 0 ? errno : ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (err) perf::Log("sideinfo", "owed sync FAIL errno=%d %s", err, path.c_str());
  }
}

}  // namespace metadata
