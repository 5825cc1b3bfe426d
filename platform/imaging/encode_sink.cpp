/*
 * Writes a buffer to a descriptor in chunks of at most 1 GiB, continuing after short writes and
 * interrupted calls.
 */
#include "platform/imaging/encode_sink.h"

#include <unistd.h>

#include <cerrno>

namespace plat::imaging::detail {

bool WriteFully(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size > (1u << 30) ? (1u << 30) : size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, so one is supplied.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace plat::imaging::detail
