// The ZIP writer's inputs: the walk of files and folders, the side files left out,
// DOS times and the thread count.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "archive/common/helpers.h"
#include "archive/common/text.h"
#include "archive/writers/zip_writer.h"

namespace VrellZip {
namespace {

// The content of an input folder is depth 0. A folder found at depth 255 still gets its entry but
// is not opened, which bounds the recursion and the directory descriptors, one of which stays open
// per level.
constexpr int kMaxDepth = 256;

bool StatAt(int dir, const char* path, int flags, struct statx& sx) {
  return ::statx(dir, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
}

// Not every file system records a birth time. The mask tells whether statx filled it, and the last
// write time stands in when it did not.
void FillTimes(const struct statx& sx, ZipEntry& e) {
  e.lastWriteTime = FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  e.lastAccessTime = FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  e.creationTime = (sx.stx_mask & STATX_BTIME) ? FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                               : e.lastWriteTime;
  e.mode = sx.stx_mode;
}

std::wstring Shown(const std::string& bytes) { return PathFromOs(bytes); }

// One found item: a file entry, a folder to walk (returns true), or a skip report.
enum class Kind { File, Folder, Skip };

// Looks at the item itself first and follows it only when it is a link. The path is resolved
// against dir, while name serves the messages alone. On File or Folder, sx holds what the caller
// copies into the entry.
Kind Classify(int dir, const char* path, const std::string& name, struct statx& sx, const SkippedCallback& onSkipped) {
  if (!StatAt(dir, path, AT_SYMLINK_NOFOLLOW, sx)) {
    // An item deleted between the listing and this call gives ENOENT and is dropped without a
    // report.
    if (errno != ENOENT && onSkipped)
      onSkipped(Shown(name) + L" - " + FromUtf8(std::strerror(errno)) + L"(" + std::to_wstring(errno) + L")");
    return Kind::Skip;
  }
  if (S_ISLNK(sx.stx_mode)) {
    struct statx target {};
    // Flags of 0 follow the link, so a dangling link fails here and, unlike above, is reported
    // even for ENOENT.
    if (!StatAt(dir, path, 0, target)) {
      if (onSkipped)
        onSkipped(Shown(name) + L" - " + FromUtf8(std::strerror(errno)) + L"(" + std::to_wstring(errno) + L")");
      return Kind::Skip;
    }
    // A followed folder link could lead back to one of its own parents and send the walk round in
    // a circle.
    if (S_ISDIR(target.stx_mode)) {
      if (onSkipped) onSkipped(L"skipped " + Shown(name) + L": a link to a folder is not followed");
      return Kind::Skip;
    }
    if (!S_ISREG(target.stx_mode)) {
      if (onSkipped) onSkipped(L"skipped " + Shown(name) + L": not a regular file");
      return Kind::Skip;
    }
    // The caller takes size, times and mode from sx. The link's own size would be the length of
    // its target path, not of the data.
    sx = target;
    return Kind::File;
  }
  if (S_ISREG(sx.stx_mode)) return Kind::File;
  if (S_ISDIR(sx.stx_mode)) return Kind::Folder;
  if (onSkipped) onSkipped(L"skipped " + Shown(name) + L": not a regular file");
  return Kind::Skip;
}

// Takes over dirFd: closedir releases it at the end, or close does when fdopendir fails. Each
// folder's entry goes in before its content, so parents precede children in the list.
void Walk(int dirFd, const std::string& osFolder, const std::string& prefix, std::vector<ZipEntry>& entries,
          uint64_t& total, const std::atomic<bool>& cancel, const SkippedCallback& onSkipped, int depth) {
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* ent = ::readdir(d)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names.emplace_back(ent->d_name);
  }
  // readdir gives names in an order of the file system's choosing; sorting by bytes makes the same
  // tree give the same list.
  std::sort(names.begin(), names.end());
  const int fd = ::dirfd(d);
  for (const std::string& n : names) {
    if (cancel) break;
    ZipEntry e;
    e.sourcePath = osFolder + "/" + n;
    e.name = prefix + n;
    struct statx sx {};
    const Kind kind = Classify(fd, n.c_str(), e.name, sx, onSkipped);
    if (kind == Kind::Skip) continue;
    FillTimes(sx, e);
    if (kind == Kind::File) {
      e.size = sx.stx_size;
      total += e.size;
      entries.push_back(std::move(e));
      continue;
    }
    e.name += '/';
    e.isDirectory = true;
    // Both strings are copied before the move below, which leaves e without usable values.
    const std::string childPrefix = e.name;
    const std::string childPath = e.sourcePath;
    entries.push_back(std::move(e));
    if (depth + 1 >= kMaxDepth) continue;
    // Opened relative to the parent's descriptor. O_NOFOLLOW makes the open fail if the folder was
    // replaced by a link after Classify saw it.
    const int child = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) Walk(child, childPath, childPrefix, entries, total, cancel, onSkipped, depth + 1);
  }
  ::closedir(d);
}

bool EqualsNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

// Counts 100 ns units, dropping the rest: 1970-01-01 plus 250 ns gives 116444736000000002. Times
// before 1601 become 0, since the result is unsigned.
uint64_t FileTimeFromUnix(int64_t seconds, long nanoseconds) {
  constexpr int64_t kEpochDelta = 11644473600;  // 1601-01-01 to 1970-01-01
  if (seconds < -kEpochDelta) return 0;
  return static_cast<uint64_t>(seconds + kEpochDelta) * 10000000ull + static_cast<uint64_t>(nanoseconds / 100);
}

void DosDateTimeFromFileTime(uint64_t fileTime, uint16_t& dosDate, uint16_t& dosTime) {
  // Fractions of a second are dropped, then the time is split in the local zone, because DOS
  // fields carry no zone.
  const time_t seconds = static_cast<time_t>(fileTime / 10000000ull) - 11644473600;
  struct tm t {};
  if (!::localtime_r(&seconds, &t) || t.tm_year + 1900 < 1980) {
    // DOS years count from 1980, so earlier or unconvertible times become 1980-01-01 00:00:00.
    dosDate = static_cast<uint16_t>((0 << 9) | (1 << 5) | 1);
    dosTime = 0;
    return;
  }
  if (t.tm_year + 1900 > 2107) {
    // Seven year bits end at 127, which is 2107. Later times become its last moment, where 29
    // stands for 58 seconds.
    dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    dosTime = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  // Seconds are halved to fit five bits. 2024-03-15 13:45:31 gives the date (44 << 9) | (3 << 5) |
  // 15 = 0x586F and the time (13 << 11) | (45 << 5) | 15 = 0x6DAF, which reads back as 13:45:30.
  dosDate = static_cast<uint16_t>(((t.tm_year + 1900 - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  dosTime = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

// Zero or less means automatic, which leaves one CPU free: 8 usable give 7 threads, 64 give 32. An
// explicit 40 is also cut to 32.
int ZipThreadCount(int requested) {
  if (requested > 0) return std::min(requested, 32);
  const int usable = static_cast<int>(UsableCpus());
  if (usable == 1) return 1;
  return std::min(usable - 1, 32);
}

// Adds to entries and totalBytes without resetting them. An input is named by its last path
// component, so "/a/b/" yields "b/" and below it "b/c".
void EnumerateInputs(const std::vector<std::wstring>& inputs, std::vector<ZipEntry>& entries, uint64_t& totalBytes,
                     const std::atomic<bool>& cancel, const SkippedCallback& onSkipped) {
  for (const std::wstring& input : inputs) {
    if (cancel) break;
    // Trailing separators go first, or the search for the last component would find nothing after
    // the slash.
    std::wstring p = input;
    while (p.size() > 1 && (p.back() == L'/' || p.back() == L'\\')) p.pop_back();
    const std::string os = PathToOs(ToLongPath(p));
    std::string leaf = os;
    const size_t sep = leaf.find_last_of('/');
    if (sep != std::string::npos && sep + 1 < leaf.size()) leaf = leaf.substr(sep + 1);
    ZipEntry e;
    e.sourcePath = os;
    e.name = leaf;
    struct statx sx {};
    const Kind kind = Classify(AT_FDCWD, os.c_str(), leaf, sx, onSkipped);
    if (kind == Kind::Skip) continue;
    FillTimes(sx, e);
    if (kind == Kind::File) {
      e.size = sx.stx_size;
      totalBytes += e.size;
      entries.push_back(std::move(e));
      continue;
    }
    e.name += '/';
    e.isDirectory = true;
    const std::string prefix = e.name;
    entries.push_back(std::move(e));
    const int fd = ::open(os.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) Walk(fd, os, prefix, entries, totalBytes, cancel, onSkipped, 0);
  }
}

// EnumerateInputs does not apply this test, so its list and byte total still include such entries.
// "__MACOSX" must be a whole path component in exact case, at the root or deeper; the side file
// names match in any case.
bool IsJunkEntry(const ZipEntry& entry) {
  const std::string& n = entry.name;
  if (n == "__MACOSX" || n.rfind("__MACOSX/", 0) == 0 || n.find("/__MACOSX/") != std::string::npos ||
      (n.size() >= 9 && n.compare(n.size() - 9, 9, "/__MACOSX") == 0))
    return true;
  // The rules below are for files only; a folder that merely bears such a name stays.
  if (entry.isDirectory) return false;
  const size_t sep = n.find_last_of('/');
  const std::string leaf = sep == std::string::npos ? n : n.substr(sep + 1);
  static const char* const kSideFiles[] = {"Thumbs.db", "desktop.ini", ".DS_Store", "ehthumbs.db",
                                           "ehthumbs_vista.db", "Thumbs.db:encryptable"};
  for (const char* s : kSideFiles)
    if (EqualsNoCase(leaf, s)) return true;
  return leaf.rfind("._", 0) == 0;
}

}  // namespace VrellZip
