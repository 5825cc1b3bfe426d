/*
 * Changes files so that a reader of the final name sees either the old or the new contents.
 * ReplaceFileContents writes and syncs a temporary file in the target's folder and renames it over
 * the target. MoveNoReplace refuses a taken name and falls back to copy and remove across file
 * systems; SetAsideDamaged builds on it to move a damaged store and its companions out of the way.
 * New names are followed by a sync of their folder, whose failure does not fail the operation.
 * Errors travel as errno values through optional pointers, so errno is saved before any cleanup
 * call can change it.
 */
#include "platform/fs/safe_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/fs/file_api.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"

namespace plat {
namespace {

void SetErr(int* error, int value) {
  if (error) *error = value;
}

// A write may take fewer bytes than asked, so the pointer and the remaining size move by what was
// taken. On false errno is that of the failed write.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}


// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string ParentOf(const std::string& p) {
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

bool CopyThenRemove(const std::string& from, const std::string& to, int* error) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return SetErr(error, errno), false;
  struct stat st{};
  fstat(in, &st);
  // O_EXCL carries the no-replace rule over to the copy: a taken name fails with EEXIST. It also
  // means the unlink on failure below removes a file created here, not someone else's.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    SetErr(error, errno);
    close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  if (ok && fsync(out) != 0) ok = false;
  // Taken before the closes and the unlink, which may set errno themselves.
  const int savedErrno = errno;
  close(out);
  close(in);
  if (!ok) {
    unlink(to.c_str());
    SetErr(error, savedErrno);
    return false;
  }
  // The order matters: data synced, then the new name, and the source removed last, so an
  // interruption in between leaves the source in place.
  SyncParentFolder(Utf8ToWide(to));
  unlink(from.c_str());
  return true;
}

}  // namespace

// Eight bytes become sixteen hex digits. The tag alone does not promise a free name; callers pair
// it with an exclusive create or link and retry.
std::string RandomTag() {
  unsigned char raw[8];
  if (getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw)) {
    // getrandom only fails before the pool is ready; the time is unique enough for O_EXCL retries.
    const auto t = static_cast<unsigned long long>(time(nullptr)) ^ static_cast<unsigned long long>(getpid());
    std::memcpy(raw, &t, sizeof raw);
  }
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char b : raw) {
    s.push_back(hex[b >> 4]);
    s.push_back(hex[b & 15]);
  }
  return s;
}

// Syncing a file does not by itself make its directory entry durable; that takes an fsync of the
// folder.
bool SyncParentFolder(const std::wstring& path) {
  const int fd = open(ParentOf(WideToUtf8(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// The caller owns the returned descriptor. `path` is set only on success; on -1 errno tells why.
// Just a taken name is worth another tag, so any other error ends the loop at once.
int CreateUniqueFile(const std::wstring& folder, const std::wstring& prefix, const std::wstring& suffix,
                     std::wstring& path) {
  const std::string dir = WideToUtf8(folder);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = dir + "/" + WideToUtf8(prefix) + RandomTag() + WideToUtf8(suffix);
    const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path = Utf8ToWide(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool ReplaceFileContents(const std::wstring& path, const void* data, size_t size, int* error) {
  const std::string target = WideToUtf8(path);
  const auto slash = target.rfind('/');
  const std::wstring folder = Utf8ToWide(ParentOf(target));
  const std::wstring leaf = Utf8ToWide(slash == std::string::npos ? target : target.substr(slash + 1));
  std::wstring tmp;
  // Where the file system allows, the temporary file has no name until it is complete; a
  // named one is noted for the start-up sweep of a killed process's leftovers.
  int fd = CreateUnnamedDescriptor(WideToUtf8(folder), 0600);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    fd = CreateUniqueFile(folder, L"." + leaf + L".", L".tmp", tmp);
    if (fd < 0) return SetErr(error, errno), false;
    NoteTempFile(tmp);
  }
  // Keep the mode of the file being replaced.
  struct stat st{};
  // A target that does not exist yet leaves the new file at 0600.
  if (stat(target.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  // Synced before the rename, so the target's name does not come to stand for data that has not
  // reached the disk.
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  int savedErrno = errno;
  if (ok && unnamed) {
    ok = false;
    // Linking cannot replace an existing name, so the finished file first gets a temporary one and
    // the rename below does the replacing.
    for (int attempt = 0; attempt < 16 && !ok; ++attempt) {
      const std::string candidate = ParentOf(target) + "/." + WideToUtf8(leaf) + "." + RandomTag() + ".tmp";
      savedErrno = LinkUnnamedDescriptor(fd, candidate);
      if (savedErrno == 0) {
        tmp = Utf8ToWide(candidate);
        NoteTempFile(tmp);
        ok = true;
      } else if (savedErrno != EEXIST) {
        break;
      }
    }
  }
  if (close(fd) != 0 && ok) ok = false, savedErrno = errno;
  // An empty `tmp` means the file never got a name: closing the descriptor already discarded it
  // and there is nothing to unlink.
  if (tmp.empty()) {
    SetErr(error, savedErrno);
    return false;
  }
  const std::string tmp8 = WideToUtf8(tmp);
  if (ok && rename(tmp8.c_str(), target.c_str()) != 0) ok = false, savedErrno = errno;
  if (!ok) {
    unlink(tmp8.c_str());
    SetErr(error, savedErrno);
    return false;
  }
  SyncParentFolder(path);
  return true;
}

// Only EXDEV leads to the copy. Other errors, EEXIST for a taken name among them, go back to the
// caller; SetAsideDamaged relies on that one to try its next name.
bool MoveNoReplace(const std::wstring& from, const std::wstring& to, int* error) {
  const std::string f = WideToUtf8(from);
  const std::string t = WideToUtf8(to);
  if (syscall(SYS_renameat2, AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE) == 0) {
    SyncParentFolder(to);
    return true;
  }
  if (errno != EXDEV) return SetErr(error, errno), false;
  return CopyThenRemove(f, t, error);
}

bool SetAsideDamaged(const std::wstring& path, std::wstring* asPath) {
  const std::string base = WideToUtf8(path);
  const std::string stamp = std::to_string(static_cast<long long>(time(nullptr)));
  static constexpr const char* kCompanions[] = {"", "-wal", "-shm", "-journal"};
  for (int n = 1; n <= 16; ++n) {
    // For "a.db" and stamp 1000 the names tried are a.db.corrupt-1000, then a.db.corrupt-1000-2,
    // up to -16, so several calls within one second can each find a name.
    const std::string target = base + ".corrupt-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n));
    // A name some earlier set-aside already took, for the store or a companion, is skipped whole.
    bool taken = false;
    for (const char* suffix : kCompanions) {
      struct stat st {};
      if (lstat((target + suffix).c_str(), &st) == 0) taken = true;
    }
    if (taken) continue;
    int error = 0;
    if (!MoveNoReplace(path, Utf8ToWide(target), &error)) {
      // The name was taken between the check above and the move.
      if (error == EEXIST) continue;
      return false;
    }
    for (const char* suffix : kCompanions) {
      if (!*suffix) continue;
      const std::string from = base + suffix;
      struct stat st {};
      // Companions keep their suffix after the store's new name, so the set stays matched. The
      // result speaks for the store alone: a companion that cannot be moved does not change it.
      if (lstat(from.c_str(), &st) == 0) MoveNoReplace(Utf8ToWide(from), Utf8ToWide(target + suffix));
    }
    if (asPath) *asPath = Utf8ToWide(target);
    return true;
  }
  return false;
}

}  // namespace plat
