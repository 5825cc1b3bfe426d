#include "archive/readers/entry_sink.h"

#include <unistd.h>

#include <cerrno>

#include "archive/common/safe_output.h"

namespace VrellZip {

bool FileEntrySink::Write(const void* data, size_t size) {
  auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      error = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void FileEntrySink::Finish(uint64_t fileTime) {
  if (fd_ < 0) return;
  SetFileTimeFromFiletime(fd_, fileTime);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace VrellZip
