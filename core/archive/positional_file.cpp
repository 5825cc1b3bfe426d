/*
 * Reads byte ranges from a regular file without relying on a file position. PositionalFile checks
 * each range against the size taken at Open, and WindowedReader keeps one stretch in memory. Until
 * Open succeeds the size is 0, so only empty reads succeed.
 */
#include "core/archive/positional_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace vrellarc::detail {

namespace {
constexpr std::uint64_t kReadChunk = 16u << 20;
}

PositionalFile::~PositionalFile() { Close(); }

bool PositionalFile::Open(const std::wstring& path) {
  Close();
  // A FIFO or device named like an archive is refused at once instead of blocking the caller.
  int fd = -1;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd, &st) != plat::ReadOpen::Ok) return false;
  fd_ = fd;
  size_ = static_cast<std::uint64_t>(st.st_size);
  return true;
}

void PositionalFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool PositionalFile::ReadAt(std::uint64_t offset, void* dst, std::uint64_t length) const {
  if (length == 0) return true;
  if (fd_ < 0 || offset > size_ || length > size_ - offset) return false;
  auto* out = static_cast<std::uint8_t*>(dst);
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min(length, kReadChunk));
    const ssize_t n = ::pread(fd_, out, want, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file now ends before the size taken at Open, which counts as failure.
    if (n <= 0) return false;
    out += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

const std::uint8_t* WindowedReader::Bytes(std::uint64_t offset, std::size_t length) {
  const std::uint64_t size = file_.Size();
  if (length > window_ || offset > size || length > size - offset) return nullptr;
  // A refill starts at the requested offset, which suits forward walks. It overwrites buf_, so
  // pointers from earlier calls must not be used after it.
  if (offset < bufStart_ || offset + length > bufStart_ + buf_.size()) {
    const std::uint64_t take = std::min<std::uint64_t>(window_, size - offset);
    buf_.resize(static_cast<size_t>(take));
    if (!file_.ReadAt(offset, buf_.data(), take)) {
      // The old contents are already gone, so the window must not go on claiming them.
      buf_.clear();
      bufStart_ = 0;
      return nullptr;
    }
    bufStart_ = offset;
  }
  return buf_.data() + (offset - bufStart_);
}

}  // namespace vrellarc::detail
