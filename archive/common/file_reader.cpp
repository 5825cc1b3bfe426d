/*
 * Opens regular files read-only and reads them by offset. OpenRegularFile does the opening and the
 * type check, ReadOnlyFile owns the resulting descriptor and the size seen at open, and ReadAt
 * splits large reads into pieces.
 */
#include "archive/common/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/common/text.h"

namespace VrellZip {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_), size_(other.size_) {
  // The source gives up the descriptor, or both destructors would close it.
  other.fd_ = -1;
  other.size_ = 0;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
    other.size_ = 0;
  }
  return *this;
}

int OpenRegularFile(const std::wstring& path, bool* notRegular) {
  if (notRegular) *notRegular = false;
  if (path.empty()) return -1;
  const std::string os = PathToOs(path);
  int fd;
  do {
    fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  // The check is made on the open descriptor and not on the path, so it describes the very object
  // that will be read, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    const bool special = errno != EBADF && !S_ISREG(st.st_mode);
    ::close(fd);
    if (notRegular) *notRegular = special;
    errno = EINVAL;
    return -1;
  }
  // Reads of a regular file never wait anyway; blocking mode is restored for clarity.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool ReadOnlyFile::Open(const std::wstring& path, bool sequential) {
  Close();
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  // Only a hint to the kernel, so its result is ignored.
  if (sequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got) const {
  *got = 0;
  if (fd_ < 0) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t total = 0;
  while (total < length) {
    size_t piece = length - total;
    // A request of 600 MiB is read as 256, 256 and 88 MiB.
    if (piece > kMaxPiece) piece = kMaxPiece;
    const uint64_t at = offset + total;
    // Such an offset does not fit off_t; it counts as the end of the file, giving true with the
    // bytes read so far.
    if (at > static_cast<uint64_t>(INT64_MAX)) break;
    // pread leaves the descriptor's file position alone, so reads at different offsets do not
    // disturb each other.
    ssize_t n = ::pread(fd_, out + total, piece, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      *got = total;
      return false;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < piece) break;
  }
  *got = total;
  return true;
}

bool PathExists(const std::wstring& path) {
  if (path.empty()) return false;
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return ::lstat(PathToOs(path).c_str(), &st) == 0;
}

}  // namespace VrellZip
