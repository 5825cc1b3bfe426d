// The safe write of the image writer: temporary sibling, sync, one rename over the target,
// and the recovery of a replacement that stopped half-way.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/base/hooks.h"
#include "editor/document/image_writer.h"
#include "editor/document/replace_side_info.h"
#include "platform/fs/safe_file.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"

namespace ImageWriter {
namespace {

std::atomic<long> g_tempCounter{0};

// Files the fault hook holds: a move of one of them is refused as a held file is.
std::mutex g_heldLock;
std::set<std::string> g_held;

std::uint32_t ErrorOf(int e) {
  switch (e) {
    case 0: return 0;
    case EEXIST: return kErrAlreadyExists;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kErrDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return kErrAccessDenied;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case ENOMEM: return kErrNotEnoughMemory;
    case EBUSY:
    case ETXTBSY: return kErrSharingViolation;
    case ENAMETOOLONG: return 206;
    case EISDIR: return kErrAccessDenied;
    case EXDEV: return 17;
    default: return kErrWriteFault;
  }
}

std::string Os(const std::wstring& p) { return plat::PathToOs(p); }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Deletion retry: three tries, 50 and 100 ms apart.
void DeleteWithRetry(const std::string& path) {
  static const int kWaits[] = {50, 100};
  for (int attempt = 0;; ++attempt) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return;
    if (attempt == 2) break;
    Sleep(kWaits[attempt]);
  }
  editorlog::Log(L"ImageWriter: 임시 파일 삭제 실패 err=%lu — 다음 저장 때 정리: %s",
                 static_cast<unsigned long>(ErrorOf(errno)), plat::Utf8ToWide(path).c_str());
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool IsHeld(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_heldLock);
  return g_held.count(path) != 0;
}

// A move that never replaces what stands at `to` (the target name was found free).
std::uint32_t MoveNoReplace(const std::string& from, const std::string& to) {
  if (IsHeld(from)) return kErrSharingViolation;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return ErrorOf(errno);
}

class HookHold {
 public:
  explicit HookHold(const std::string& path) : path_(path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      editorlog::Log(L"ImageWriter: [시험 훅] 붙잡기 실패 err=%lu — 이름 바꾸기 실패 흉내 없이: %s",
                     static_cast<unsigned long>(ErrorOf(errno)), plat::Utf8ToWide(path).c_str());
      return;
    }
    fd_ = fd;
    std::lock_guard<std::mutex> lock(g_heldLock);
    g_held.insert(path_);
    editorlog::Log(L"ImageWriter: [시험 훅] 공유 삭제 없이 붙잡는다(이름 바꾸기 실패 흉내): %s",
                   plat::Utf8ToWide(path).c_str());
  }
  ~HookHold() {
    if (fd_ < 0) return;
    close(fd_);
    std::lock_guard<std::mutex> lock(g_heldLock);
    g_held.erase(path_);
  }
  HookHold(const HookHold&) = delete;
  HookHold& operator=(const HookHold&) = delete;

 private:
  std::string path_;
  int fd_ = -1;
};

// Six tries of a move; held files, busy files and refused renames are tried again after
// 50, 100, 150, 200 and 250 ms.
std::uint32_t MoveWithTries(const std::string& from, const std::string& to, int* tries) {
  std::uint32_t err = 0;
  for (int attempt = 1; attempt <= 6; ++attempt) {
    *tries = attempt;
    err = MoveNoReplace(from, to);
    if (err == 0) return 0;
    if (err != kErrSharingViolation && err != kErrAccessDenied && err != 33) return err;
    if (attempt < 6) Sleep(50 * attempt);
  }
  return err;
}

// The target name is empty, the old file sits at backup and the new one at temp.
// 0 finished by renaming, 1 the old file was put back, 2 neither could be moved.
int Recover1177(const std::string& temp, const std::string& backup, const std::string& target, int hook) {
  std::uint32_t err = kErrAlreadyExists;
  int tries = 0;
  if (!Exists(target)) {
    std::unique_ptr<HookHold> hold;
    if (hook >= 2) hold = std::make_unique<HookHold>(temp);
    err = MoveWithTries(temp, target, &tries);
    if (err == 0) {
      editorlog::Log(L"ImageWriter: 교체 1177 → 이름 바꾸기로 마무리 (시도 %d번) — 옛 내용(백업)은 지운다: %s", tries,
                     plat::Utf8ToWide(target).c_str());
      DeleteWithRetry(backup);
      return 0;
    }
  }
  std::unique_ptr<HookHold> hold;
  if (hook >= 3) hold = std::make_unique<HookHold>(backup);
  int backTries = 0;
  const std::uint32_t backErr = MoveWithTries(backup, target, &backTries);
  if (backErr == 0) {
    editorlog::Log(L"ImageWriter: 교체 1177 — 새 내용을 대상 이름으로 옮기지 못해(err=%lu, 시도 %d번) 원본 되돌림 "
                   L"(시도 %d번) — 새 내용(임시)은 지운다: %s",
                   static_cast<unsigned long>(err), tries, backTries, plat::Utf8ToWide(target).c_str());
    return 1;
  }
  editorlog::Log(L"ImageWriter: 교체 1177 — 새 내용(err=%lu)도 원본(err=%lu)도 대상 이름으로 옮기지 못했다 — 아무것도 "
                 L"지우지 않는다: 원본 %s · 새 내용 %s · 대상 %s",
                 static_cast<unsigned long>(err), static_cast<unsigned long>(backErr), plat::Utf8ToWide(backup).c_str(),
                 plat::Utf8ToWide(temp).c_str(), plat::Utf8ToWide(target).c_str());
  return 2;
}

std::wstring ReasonOf(std::uint32_t err) {
  if (err == kErrSharingViolation || err == 33) return L"대상이 다른 프로그램에서 열려 있다";
  if (err == kErrAlreadyExists) return L"새 이름을 그 사이 남이 만들었다";
  if (err == kErrDiskFull) return L"디스크에 공간이 부족합니다";
  if (err == kErrAccessDenied) return L"액세스가 거부되었습니다";
  return L"쓰기 오류";
}

std::string FolderOf(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// Whether this process may take a name of the file st out of the target's folder again: a
// sticky folder keeps other users' files unless this process owns the folder or overrides
// owners.
bool MayRemoveFrom(const std::string& target, const struct stat& st) {
  const std::string folder = FolderOf(target);
  struct stat dir {};
  if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  if ((dir.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = geteuid();
  return me == 0 || me == st.st_uid || me == dir.st_uid;
}

// The new content written into the target itself, for a folder that refuses the rename (a
// sticky folder and another user's file). Its room is reserved before the first byte changes,
// so a full disk stops the save with the old content whole; then it is written, cut to size
// and synced. False leaves the error as it was.
bool CopyOver(const std::string& temp, const std::string& target) {
  const int in = open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  const int out = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat ts {}, os {};
  bool ok = out >= 0 && fstat(in, &ts) == 0 && fstat(out, &os) == 0 && S_ISREG(os.st_mode);
  if (ok && ts.st_size > 0) ok = posix_fallocate(out, 0, ts.st_size) == 0;
  std::vector<char> buffer;
  if (ok) buffer.resize(1 << 20);
  for (off_t at = 0; ok;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t put = 0; ok && put < n;) {
      const ssize_t w = pwrite(out, buffer.data() + put, static_cast<std::size_t>(n - put), at + put);
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) put += w;
    }
    at += n;
  }
  ok = ok && ftruncate(out, ts.st_size) == 0 && fsync(out) == 0;
  if (out >= 0) close(out);
  close(in);
  return ok;
}

// The temporary file (open as fd, its contents synced) takes the target's name.
bool CommitTemp(int fd, const std::string& temp, const std::string& target, bool allowOverwrite) {
  const int hook = FaultHook();
  const std::string backup = temp.substr(0, temp.size() - 5) + "xqbak";
  struct stat st {};
  const bool exists = lstat(target.c_str(), &st) == 0;
  std::uint32_t err = 0;
  bool done = false, keepBoth = false;
  if (exists && !allowOverwrite) {
    err = kErrAlreadyExists;
  } else if (!exists || !allowOverwrite) {
    // A new name: taken in the meantime, it stays the other program's file.
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), allowOverwrite ? 0 : RENAME_NOREPLACE) == 0)
      done = true;
    else
      err = ErrorOf(errno);
  } else {
    CopySideInfo(target, st, fd);
    if (fsync(fd) != 0)
      editorlog::Log(L"ImageWriter: FlushFileBuffers 실패 err=%lu — 그대로 교체: %s",
                     static_cast<unsigned long>(ErrorOf(errno)), plat::Utf8ToWide(target).c_str());
    // A backup name this process could not remove again would stay behind for good.
    const bool backedUp = S_ISREG(st.st_mode) && MayRemoveFrom(target, st) && link(target.c_str(), backup.c_str()) == 0;
    for (int attempt = 1; attempt <= 6 && !done; ++attempt) {
      if (rename(temp.c_str(), target.c_str()) == 0) {
        done = true;
        break;
      }
      err = ErrorOf(errno);
      if (err != kErrSharingViolation || attempt == 6) break;
      Sleep(50 * attempt);
    }
    bool copied = false;
    if (!done && err == kErrAccessDenied && S_ISREG(st.st_mode) && CopyOver(temp, target)) {
      editorlog::Log(L"ImageWriter: 이름 바꾸기 거부(err=5) — 복사로 저장: %s", plat::Utf8ToWide(target).c_str());
      DeleteWithRetry(temp);
      done = copied = true;
      err = 0;
    }
    if (done && !copied && backedUp && hook != 0) {
      if (rename(target.c_str(), temp.c_str()) == 0) {
        editorlog::Log(L"ImageWriter: [시험 훅] 1177 상태를 만들었다 — 대상 이름 비움, 원본 %s, 새 내용 %s",
                       plat::Utf8ToWide(backup).c_str(), plat::Utf8ToWide(temp).c_str());
        done = false;
        err = kErrUnableToMoveReplacement2;
      } else {
        editorlog::Log(L"ImageWriter: [시험 훅] 1177 상태 만들기 실패 err=%lu — 교체 성공으로 둔다: %s",
                       static_cast<unsigned long>(ErrorOf(errno)), plat::Utf8ToWide(target).c_str());
      }
    }
    if (err == kErrUnableToMoveReplacement2) {
      const int r = Recover1177(temp, backup, target, hook);
      if (r == 0) {
        done = true;
        err = 0;
      } else if (r == 1) {
        err = kErrUnableToMoveReplacement;
      } else {
        keepBoth = true;
      }
    } else if (backedUp) {
      // Done or not, the target name holds a whole file: the backup link is not needed.
      DeleteWithRetry(backup);
    }
  }
  close(fd);
  if (done) {
    plat::SyncParentFolder(plat::Utf8ToWide(target));
    SetLastError(0);
    return true;
  }
  SetLastError(err ? err : kErrWriteFault);
  if (keepBoth) return false;
  editorlog::Log(L"ImageWriter: 저장 교체 실패 err=%lu (%s) — 임시 파일만 지우고 대상은 그대로: %s",
                 static_cast<unsigned long>(LastError()), ReasonOf(LastError()).c_str(),
                 plat::Utf8ToWide(target).c_str());
  DeleteWithRetry(temp);
  return false;
}

// Creates the temporary sibling of target: its descriptor, or -1 with LastError set.
int MakeTemp(const std::string& target, std::string* temp) {
  const std::string folder = FolderOf(target);
  CleanLeftovers(plat::Utf8ToWide(folder.empty() ? std::string(".") : folder));
  for (int candidate = 1;; ++candidate) {
    const long n = ++g_tempCounter;
    char name[64];
    std::snprintf(name, sizeof name, "~xq%lu-%ld.xqtmp", static_cast<unsigned long>(getpid()), n);
    *temp = folder + name;
    if (candidate <= 16 && Exists(temp->substr(0, temp->size() - 5) + "xqbak")) {
      editorlog::Log(L"ImageWriter: 같은 번호의 백업 파일이 남아 있어 다음 번호로 — %s", plat::Utf8ToWide(*temp).c_str());
      continue;
    }
    const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Noted for the start-up sweep of any later program, should this process be killed
      // before the file takes the target's name.
      plat::NoteTempFile(plat::Utf8ToWide(*temp));
      return fd;
    }
    if (errno == EEXIST && candidate < 64) continue;
    SetLastError(ErrorOf(errno));
    editorlog::Log(L"ImageWriter: 임시 파일 만들기 실패 err=%lu — %s", static_cast<unsigned long>(LastError()),
                   plat::Utf8ToWide(*temp).c_str());
    return -1;
  }
}

}  // namespace

int FaultHook() {
  static const int value = [] {
    const char* text = editorhooks::HookText(editorhooks::Hook::EditorFault);
    if (!text) return 0;
    const std::size_t len = std::char_traits<char>::length(text);
    if (len < 1 || len > 31) return 0;
    int v = 0;
    if (strcasecmp(text, "replace1177") == 0) v = 1;
    else if (strcasecmp(text, "replace1177-stuck") == 0) v = 2;
    else if (strcasecmp(text, "replace1177-stuck2") == 0) v = 3;
    editorlog::Log(L"ImageWriter: [시험 훅] PELLAVO_EDITOR_FAULT=%s — %s", plat::Utf8ToWide(text).c_str(),
                   v ? L"덮어쓰는 저장의 교체를 1177 로 실패시킨다" : L"모르는 값이라 무시");
    return v;
  }();
  return value;
}

bool WriteEncoded(const std::function<std::uint32_t(int fd)>& encode, const std::wstring& target, bool failIfExists) {
  const std::string os = Os(target);
  std::string temp;
  const int fd = MakeTemp(os, &temp);
  if (fd < 0) return false;
  const std::uint32_t err = encode(fd);
  if (err != 0) {
    SetLastError(err == kFailedWithoutCode ? 0 : err);
    close(fd);
    DeleteWithRetry(temp);
    return false;
  }
  if (fsync(fd) != 0)
    editorlog::Log(L"ImageWriter: FlushFileBuffers 실패 err=%lu — 그대로 교체: %s",
                   static_cast<unsigned long>(ErrorOf(errno)), target.c_str());
  return CommitTemp(fd, temp, os, !failIfExists);
}

bool WriteBytes(const std::uint8_t* bytes, std::size_t size, const std::wstring& target, bool failIfExists) {
  if (!bytes || size == 0) return false;
  return WriteEncoded(
      [&](int fd) -> std::uint32_t {
        const int reserved = posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) return ErrorOf(reserved);
        std::size_t done = 0;
        while (done < size) {
          const ssize_t n = write(fd, bytes + done, size - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            const std::uint32_t err = ErrorOf(n < 0 ? errno : ENOSPC);
            editorlog::Log(L"ImageWriter: WEBP 쓰기 실패 err=%lu (%zu 바이트) — %s", static_cast<unsigned long>(err), size,
                           target.c_str());
            return err;
          }
          done += static_cast<std::size_t>(n);
        }
        return 0;
      },
      target, failIfExists);
}

}  // namespace ImageWriter
