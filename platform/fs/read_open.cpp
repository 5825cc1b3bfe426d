#include "platform/fs/read_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

ReadOpen OpenRegularForRead(const std::string& osPath, int* fd, struct stat* st) {
  *fd = -1;
  const int f = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (f < 0) return ReadOpen::Failed;
  struct stat s {};
  if (::fstat(f, &s) != 0) {
    const int saved = errno;
    ::close(f);
    errno = saved;
    return ReadOpen::Failed;
  }
  if (!S_ISREG(s.st_mode)) {
    ::close(f);
    errno = S_ISDIR(s.st_mode) ? EISDIR : ENODEV;
    return ReadOpen::NotRegular;
  }
  // Regular files never block; the flag is dropped so later reads behave plainly. The status
  // flags are known from the open above (none but O_NONBLOCK is one F_SETFL changes), so they
  // are set without being read first.
  ::fcntl(f, F_SETFL, 0);
  if (st) *st = s;
  *fd = f;
  return ReadOpen::Ok;
}

bool ReadRegularFileHead(const std::string& osPath, std::size_t limit, std::vector<std::uint8_t>& out) {
  out.clear();
  int fd = -1;
  if (OpenRegularForRead(osPath, &fd) != ReadOpen::Ok) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  out.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, out.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return got > 0;
}

}  // namespace plat
