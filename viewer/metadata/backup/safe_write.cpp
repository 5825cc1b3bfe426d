// The safe write of an edited file: new bytes into a temporary sibling created new, then the
// side-information replacement over the file, then the old times put back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/fs/temp_owner.h"
#include "platform/text/text.h"
#include "viewer/metadata/backup/safe_write.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

namespace {

constexpr int kMaxTempNames = 9999;

// The real file behind the path (links resolved once); empty when it cannot be resolved.
std::string RealPathOf(const std::wstring& path) {
  const std::string os = plat::PathToOs(path);
  char* real = ::realpath(os.c_str(), nullptr);
  if (!real) return std::string();
  std::string out = real;
  std::free(real);
  return out;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.inode = static_cast<std::uint64_t>(st.st_ino);
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  id.mtimeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  id.known = true;
  return id;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeSeconds == b.mtimeSeconds &&
         a.mtimeNanoseconds == b.mtimeNanoseconds;
}

bool WriteWhole(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Removes the temporary file only while its name still holds the file created for it: after a
// failed exchange it may hold another program's file, which is never deleted.
void RemoveOwnTemp(const std::string& tempOs, const struct stat& created) {
  struct stat now{};
  if (::lstat(tempOs.c_str(), &now) != 0) return;
  if (now.st_dev == created.st_dev && now.st_ino == created.st_ino) {
    ::unlink(tempOs.c_str());
    return;
  }
  perf::Log("editmeta", "kept another file at %s", tempOs.c_str());
}

}  // namespace

FileRest RestOf(const EditSource& source) {
  FileRest rest;
  if (!source.Partial()) return rest;
  rest.fd = source.file->fd;
  rest.offset = source.bytes.size();
  rest.length = source.fileSize - source.bytes.size();
  return rest;
}

bool CopyRest(int out, const FileRest& rest) {
  if (rest.length == 0) return true;
  if (rest.fd < 0) return false;
  loff_t from = static_cast<loff_t>(rest.offset);
  std::uint64_t left = rest.length;
  while (left > 0) {
    const std::size_t want = left < (std::uint64_t{1} << 30) ? static_cast<std::size_t>(left) : std::size_t{1} << 30;
    const ssize_t n = ::copy_file_range(rest.fd, &from, out, nullptr, want, 0);
    if (n > 0) {
      left -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return false;  // the source is shorter than it was
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOTSUP) return false;
    break;
  }
  // Where the kernel cannot copy between these two files: plain reads and writes.
  std::vector<std::uint8_t> buffer;
  if (left > 0) buffer.resize(std::size_t{1} << 20);
  while (left > 0) {
    const std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
    const ssize_t n = ::pread(rest.fd, buffer.data(), want, from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !WriteWhole(out, buffer.data(), static_cast<std::size_t>(n))) return false;
    from += n;
    left -= static_cast<std::uint64_t>(n);
  }
  return true;
}

FileIdentity ReadFileIdentity(const std::wstring& path) {
  struct stat st{};
  if (::stat(plat::PathToOs(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileIdentity{};
  return IdentityOf(st);
}

int CreateTempSibling(const std::string& path, std::string& tempPath) {
  for (int n = 1; n <= kMaxTempNames; ++n) {
    tempPath = path + ".xqtmp" + (n == 1 ? std::string() : std::to_string(n));
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

int SafeWriteFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes, const std::int64_t* modified,
                  const char** why, const FileIdentity* loaded, const FileRest* rest, OwedSyncs* owed) {
  const char* unused = nullptr;
  const char*& word = why ? *why : unused;
  // 1. The file itself: it must still be there and be a regular file.
  const std::string real = RealPathOf(path);
  struct stat st{};
  if (real.empty() || ::lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return word = "stat-failed", 5;
  // 2. Its times, through a descriptor.
  const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return word = "gettime-failed", 5;
  struct stat now{};
  const bool timesRead = ::fstat(fd, &now) == 0;
  ::close(fd);
  if (!timesRead) return word = "gettime-failed", 5;
  if (loaded && loaded->known && !SameIdentity(*loaded, IdentityOf(now))) return word = "changed-meanwhile", 5;
  // 3-4. A temporary sibling created new: a link planted at its name is never followed.
  std::string tempOs;
  const int out = CreateTempSibling(real, tempOs);
  if (out < 0) return word = "tmp-create-failed", 5;
  const std::wstring temp = plat::PathFromOs(tempOs);
  plat::NoteTempFile(temp);
  struct stat created{};
  ::fstat(out, &created);
  // 5. The bytes (and the rest copied from the loaded file), whose count is 32 bits wide.
  const std::uint64_t restLength = rest ? rest->length : 0;
  const bool fits = bytes.size() + restLength <= 0xFFFFFFFFull;
  const bool written = fits && WriteWhole(out, bytes.data(), bytes.size()) && (!rest || CopyRest(out, *rest));
  ::close(out);
  if (!written) {
    ::unlink(tempOs.c_str());
    return word = "tmp-write-failed", 5;
  }
  // 6-7. The replacement, with the last-write time to keep; a loaded file must still be there.
  const std::int64_t lastWrite = modified ? *modified : metadata::FileTimeOf(now.st_mtim);
  const std::wstring target = plat::PathFromOs(real);
  bool changed = false;
  if (!(loaded && loaded->known)) SyncOwed(owed);
  const bool replaced = loaded && loaded->known
                            ? metadata::ReplaceLoadedFile(temp, target, lastWrite, *loaded, &changed, owed)
                            : metadata::ReplaceFile(temp, target, lastWrite);
  if (!replaced) {
    RemoveOwnTemp(tempOs, created);
    return word = changed ? "changed-meanwhile" : "replace-failed", 5;
  }
  // 8. The last-write time again (the flushed move does not set it); a failure is ignored.
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = metadata::TimespecOf(lastWrite);
  ::utimensat(AT_FDCWD, real.c_str(), times, AT_SYMLINK_NOFOLLOW);
  return word = "ok", 0;
}

}  // namespace metadata
