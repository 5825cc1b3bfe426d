/*
 * Serves byte ranges of a PSD from memory or from a file under one contract: a range arrives whole
 * or the call returns false.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/decode/psd_composite.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"

namespace vrellcore {

bool PsdMemoryInput::ReadAt(uint64_t offset, uint8_t* dest, size_t n) {
  // The offset is tested first so that the subtraction cannot wrap; adding offset and n instead
  // could overflow.
  if (offset > size_ || n > size_ - offset) return false;
  if (n != 0) std::memcpy(dest, data_ + offset, n);
  return true;
}

PsdFileInput::~PsdFileInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool PsdFileInput::Open(const std::wstring& path) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  struct stat st {};
  if (plat::OpenRegularForRead(plat::PathToOs(path), &fd_, &st) != plat::ReadOpen::Ok || st.st_size < 0) {
    // Also reached with an open descriptor when the reported size is negative.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

bool PsdFileInput::ReadAt(uint64_t offset, uint8_t* dest, size_t n) {
  if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
  size_t got = 0;
  while (got < n) {
    // pread may return fewer bytes than asked, so the loop continues from got, and it leaves the
    // descriptor's own position alone.
    const ssize_t r = ::pread(fd_, dest + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;  // an error, or the file shrank since it was sized
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace vrellcore
