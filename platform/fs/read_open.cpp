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
  // Regular files never block; the flag is dropped so later reads behave plainly.
  const int flags = ::fcntl(f, F_GETFL);
  if (flags >= 0) ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK);
  if (st) *st = s;
  *fd = f;
  return ReadOpen::Ok;
}

}  // namespace plat
