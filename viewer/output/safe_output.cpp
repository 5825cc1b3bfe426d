/*
 * Picks temporary names beside a target and compares files by what the file system holds, not by
 * path text. Both searches try the same numbered names in order: one only looks for a free name,
 * the other creates the file in the same step, so the name is held on return. The comparison
 * stands apart and shares no state with them.
 */
#include "viewer/output/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/text.h"

namespace output {

namespace {

bool Taken(const std::wstring& path) {
  struct stat st{};
  // lstat does not follow links, so a dangling link still counts as taken.
  return ::lstat(plat::PathToOs(path).c_str(), &st) == 0;
}

std::wstring Candidate(const std::wstring& target, int n) {
  return n == 1 ? target + L".xqtmp" : target + L".xqtmp" + std::to_wstring(n);
}

}  // namespace

std::wstring MakeTempSiblingPath(const std::wstring& target) {
  for (int n = 1; n <= 9999; ++n) {
    const std::wstring candidate = Candidate(target, n);
    if (!Taken(candidate)) return candidate;
  }
  return {};
}

std::wstring ReserveTempSibling(const std::wstring& target) {
  for (int n = 1; n <= 9999; ++n) {
    const std::wstring candidate = Candidate(target, n);
    const int fd = ::open(plat::PathToOs(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Any other error, such as a missing folder, would meet the next names too, so the search ends
    // here.
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

FileIdentity CompareFileIdentity(const std::wstring& a, const std::wstring& b) {
  struct stat sa{}, sb{};
  // stat follows links, so a link and its target compare as Same.
  if (::stat(plat::PathToOs(a).c_str(), &sa) != 0 || S_ISDIR(sa.st_mode)) return FileIdentity::Undetermined;
  if (::stat(plat::PathToOs(b).c_str(), &sb) != 0 || S_ISDIR(sb.st_mode)) return FileIdentity::Undetermined;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino ? FileIdentity::Same : FileIdentity::Different;
}

}  // namespace output
