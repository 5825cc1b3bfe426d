// The os-release file read whole but bounded, and the kernel release from uname.
#include "platform/sys/os_release.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace plat {
namespace {

constexpr std::size_t kMaxOsReleaseBytes = 65536;

// True once the file opens, even if it is empty or a read fails partway; what was read until then
// is kept. The second path is therefore tried only when the first cannot be opened.
bool ReadBounded(const char* path, std::string& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[4096];
  while (out.size() < kMaxOsReleaseBytes) {
    const std::size_t want = std::min(sizeof buf, kMaxOsReleaseBytes - out.size());
    const ssize_t n = ::read(fd, buf, want);
    // A signal interrupted the read before any data came: try again instead of taking it for the
    // end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

std::string OsReleaseText() {
  std::string text;
  if (!ReadBounded("/etc/os-release", text)) ReadBounded("/usr/lib/os-release", text);
  return text;
}

std::string KernelRelease() {
  struct utsname u {};
  if (::uname(&u) != 0) return {};
  return u.release;
}

}  // namespace plat
