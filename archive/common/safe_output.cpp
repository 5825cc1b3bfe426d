/*
 * Splits a relative path into checked segments, then walks them down from root with one folder
 * descriptor at a time, so each name is looked up in the folder just opened. A folder request
 * walks every segment; a file request stops one short and opens the last name inside its parent.
 * Returned descriptors belong to the caller, and no state is kept between calls.
 */
#include "archive/common/safe_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "archive/common/text.h"

namespace VrellZip {

namespace {

// Both separators split, whatever mix the path uses: "a/./b\c" gives a, b, c. An empty result
// returns false like "..", so after true the callers can use segs.back() and segs.size() - 1.
bool Segments(const std::wstring& rel, std::vector<std::string>& out) {
  out.clear();
  std::wstring cur;
  auto flush = [&]() -> bool {
    if (cur.empty() || cur == L".") {  // doubled separators, the folder itself
      cur.clear();
      return true;
    }
    if (cur == L"..") return false;
    out.push_back(PathToOs(cur));
    cur.clear();
    return true;
  };
  for (wchar_t c : rel) {
    if (c == L'/' || c == L'\\') {
      if (!flush()) return false;
    } else {
      cur += c;
    }
  }
  if (!flush()) return false;
  return !out.empty();
}

// Opens the folder made of the first count segments below root, creating
// what is missing; -1 on failure.
int OpenFolderChain(const std::wstring& root, const std::vector<std::string>& segs, size_t count) {
  // Root is opened without O_NOFOLLOW, so it may itself be a link; the rule starts with the first
  // segment below it.
  int dir = ::open(PathToOs(root.empty() ? L"." : root).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  for (size_t i = 0; i < count; ++i) {
    if (::mkdirat(dir, segs[i].c_str(), 0755) != 0 && errno != EEXIST) {
      const int e = errno;
      ::close(dir);
      errno = e;
      return -1;
    }
    const int next = ::openat(dir, segs[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Saved before the parent is closed, since close may overwrite the errno the caller reads.
    const int e = errno;
    ::close(dir);
    if (next < 0) {
      errno = e;
      return -1;
    }
    dir = next;
  }
  return dir;
}

}  // namespace

int CreateFileBelow(const std::wstring& root, const std::wstring& relPath) {
  std::vector<std::string> segs;
  if (!Segments(relPath, segs)) {
    errno = EINVAL;
    return -1;
  }
  const int dir = OpenFolderChain(root, segs, segs.size() - 1);
  if (dir < 0) return -1;
  const int fd = ::openat(dir, segs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  const int e = errno;
  ::close(dir);
  errno = e;
  return fd;
}

bool CreateFolderBelow(const std::wstring& root, const std::wstring& relPath) {
  std::vector<std::string> segs;
  if (!Segments(relPath, segs)) return false;
  const int dir = OpenFolderChain(root, segs, segs.size());
  if (dir < 0) return false;
  ::close(dir);
  return true;
}

int OpenFolderBelow(const std::wstring& root, const std::wstring& relFolder) {
  std::vector<std::string> segs;
  if (!Segments(relFolder, segs)) {
    // Segments fails both for ".." and for a path with nothing left, and this tells them apart:
    // "./" opens root, while "a/.." is refused.
    bool onlyDots = true;  // "", ".", "./" name root itself
    for (wchar_t c : relFolder) onlyDots = onlyDots && (c == L'.' || c == L'/' || c == L'\\');
    if (!onlyDots || relFolder.find(L"..") != std::wstring::npos) {
      errno = EINVAL;
      return -1;
    }
    segs.clear();
  }
  return OpenFolderChain(root, segs, segs.size());
}

void SetFileTimeFromFiletime(int fd, uint64_t fileTime) {
  constexpr uint64_t kEpochDiff = 116444736000000000ull;  // 1601 to 1970 in 100 ns
  if (fileTime <= kEpochDiff) return;
  const uint64_t t = fileTime - kEpochDiff;
  // FILETIME counts 100 ns units: 15000000 units past 1970 become 1 s and 500000000 ns. Times up
  // to 1970 have already returned and change nothing.
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(t / 10000000ull);
  times[0].tv_nsec = static_cast<long>((t % 10000000ull) * 100);
  times[1] = times[0];
  ::futimens(fd, times);
}

}  // namespace VrellZip
