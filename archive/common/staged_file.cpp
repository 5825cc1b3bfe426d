/*
 * Carries one file at a time from Begin through any number of Write and CopyFrom calls to Commit
 * or Abandon. The object holds two descriptors in between, the target's folder and the staged
 * file, and creating, renaming and removing all go through that same folder descriptor. A failed
 * Write or CopyFrom leaves the stage open, so the caller still has to abandon it or let the
 * destructor do so. The object can be used again after either ending.
 */
#include "archive/common/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "archive/common/helpers.h"
#include "archive/common/safe_output.h"
#include "archive/common/text.h"

namespace VrellZip {

std::wstring FolderOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

std::wstring LeafOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

bool StagedFile::Begin(const std::wstring& root, const std::wstring& relPath) {
  // An unfinished earlier stage is dropped first, otherwise its descriptors and its file would be
  // left behind.
  Abandon();
  error = 0;
  const std::wstring folder = FolderOf(relPath);
  const std::wstring leaf = LeafOf(relPath);
  if (leaf.empty() || leaf == L"." || leaf == L"..") {
    error = EINVAL;
    return false;
  }
  const int dir = OpenFolderBelow(root, folder);
  if (dir < 0) {
    error = errno;
    return false;
  }
  stageName_ = PathToOs(L".VrellZip_stage_" + RandomHexName());
  const int fd = ::openat(dir, stageName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno;
    ::close(dir);
    stageName_.clear();
    return false;
  }
  // The members are set only once both opens have succeeded, so a failed Begin leaves nothing for
  // Abandon to close.
  dir_ = dir;
  fd_ = fd;
  leaf_ = PathToOs(leaf);
  return true;
}

bool StagedFile::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    error = EBADF;
    return false;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Linux moves at most 0x7FFFF000 bytes per write call; the loop continues after that piece or
    // any shorter one.
    const size_t piece = size > 0x7FFFF000 ? 0x7FFFF000 : size;
    const ssize_t n = ::write(fd_, p, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool StagedFile::CopyFrom(int src, uint64_t offset, uint64_t length) {
  if (fd_ < 0) {
    error = EBADF;
    return false;
  }
  bool kernelCopy = true;
  std::vector<uint8_t> buffer;
  while (length > 0) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(length, 1ull << 30));
    if (kernelCopy) {
      off64_t in = static_cast<off64_t>(offset);
      // The null output offset makes the kernel write at fd_'s own position and advance it. A
      // later switch to Write therefore goes on exactly where this stopped, while src is read by
      // explicit offset and keeps its position.
      const ssize_t n = ::copy_file_range(src, &in, fd_, nullptr, piece, 0);
      if (n > 0) {
        offset += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        error = EIO;  // the source ended early
        return false;
      }
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = errno;
        return false;
      }
      // Not between these file systems (or not at all): plain reads and writes.
      kernelCopy = false;
      // The 1 MiB buffer is allocated only on this path; from here on each round copies at most
      // that much.
      buffer.resize(1 << 20);
    }
    const size_t want = std::min(piece, buffer.size());
    const ssize_t n = ::pread(src, buffer.data(), want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    if (!Write(buffer.data(), static_cast<size_t>(n))) return false;
    offset += static_cast<uint64_t>(n);
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

bool StagedFile::Commit(uint64_t fileTime, const std::wstring& leaf) {
  if (fd_ < 0) {
    error = EBADF;
    return false;
  }
  SetFileTimeFromFiletime(fd_, fileTime);
  const int closed = ::close(fd_);
  // Cleared even when close failed, so that Abandon below doesn't close the same number twice.
  fd_ = -1;
  const std::string finalLeaf = leaf.empty() ? leaf_ : PathToOs(leaf);
  // Both names are in one folder, so the rename replaces an existing target in a single step. A
  // close error counts as a failed write and keeps the old file.
  if (closed != 0 || ::renameat(dir_, stageName_.c_str(), dir_, finalLeaf.c_str()) != 0) {
    error = errno;
    Abandon();
    return false;
  }
  ::close(dir_);
  dir_ = -1;
  stageName_.clear();
  return true;
}

// May be called in any state: after a successful Commit or an earlier Abandon both descriptors are
// -1 and nothing happens.
void StagedFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (dir_ >= 0) {
    if (!stageName_.empty()) ::unlinkat(dir_, stageName_.c_str(), 0);
    ::close(dir_);
  }
  dir_ = -1;
  stageName_.clear();
}

}  // namespace VrellZip
