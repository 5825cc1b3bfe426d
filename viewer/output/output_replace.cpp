/*
 * Puts a finished temporary file under its target's name, either over the old file or only where
 * nothing exists, and handles the backup name and origin marks around that step. Paths are turned
 * into the system's form first, and the outcome comes from the system calls themselves, with errno
 * left for the caller of PlaceNewTarget and MakeBackup. Both refuse to overwrite by means of the
 * kernel's own checks, so a file that appears in between is not lost.
 */
#include "viewer/output/output_replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fs/file_api.h"
#include "platform/text/text.h"
#include "viewer/metadata/side_info.h"

namespace output {

bool ReplaceTarget(const std::wstring& tempPath, const std::wstring& targetPath) {
  return metadata::ReplaceFile(tempPath, targetPath, 0);
}

bool PlaceNewTarget(const std::wstring& tempPath, const std::wstring& targetPath) {
  const std::string from = plat::PathToOs(tempPath), to = plat::PathToOs(targetPath);
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  // close may set errno itself, so the reason of a failed fsync is kept aside and put back for the
  // caller.
  const int saved = errno;
  ::close(fd);
  if (!flushed) return errno = saved, false;
  // RENAME_NOREPLACE makes the test for an existing file and the rename one atomic step; a
  // separate test before a plain rename would leave a gap.
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
  const size_t sep = to.find_last_of('/');
  // "a.png" gives ".", "/a.png" gives "/" and "/x/a.png" gives "/x".
  const std::string folder = sep == std::string::npos ? "." : sep == 0 ? "/" : to.substr(0, sep);
  // The rename has already happened here, so a folder that cannot be opened or flushed does not
  // turn the result into a failure.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::wstring BackupPathFor(const std::wstring& target) {
  std::wstring backup = target + L".bak";
  struct stat st{};
  // lstat does not follow links, so a dangling symbolic link also counts as a taken name. With
  // ".bak" and ".bak2" present the result is ".bak3".
  for (int n = 2; n <= 9999 && ::lstat(plat::PathToOs(backup).c_str(), &st) == 0; ++n)
    backup = target + L".bak" + std::to_wstring(n);
  return backup;
}

bool MakeBackup(const std::wstring& target, const std::wstring& backup, bool* linked) {
  const std::string from = plat::PathToOs(target), to = plat::PathToOs(backup);
  *linked = false;
  if (::link(from.c_str(), to.c_str()) == 0) {
    *linked = true;
    return true;
  }
  // A taken backup name would stop the rename as well. Other errors, such as a file system without
  // hard links, go on to the rename, after which the target's own name is free.
  if (errno == EEXIST) return false;
  return ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

void CopyOriginMarks(const std::wstring& fromPath, const std::wstring& toPath) {
  const std::string from = plat::PathToOs(fromPath), to = plat::PathToOs(toPath);
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0 || size > 65536) return;
  std::vector<char> names(static_cast<size_t>(size), 0);
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  static constexpr char kPrefix[] = "user.xdg.origin.";
  for (size_t at = 0; at < size_t(got);) {
    const char* name = names.data() + at;
    // The list is a run of names that each end in a zero byte; the bound keeps the scan inside the
    // bytes received.
    const size_t len = ::strnlen(name, size_t(got) - at);
    at += len + 1;
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) continue;
    char value[4096];
    // A value longer than the buffer makes getxattr fail, and that mark is then skipped while the
    // others are still copied.
    const ssize_t n = ::getxattr(from.c_str(), name, value, sizeof value);
    if (n >= 0) ::setxattr(to.c_str(), name, value, size_t(n), 0);
  }
}

}  // namespace output
