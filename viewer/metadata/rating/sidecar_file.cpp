// Reading and replacing an XMP sidecar file: bounded whole reads, and a new temporary sibling
// (never written through a link) that replaces the sidecar keeping its side information.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/metadata/rating.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

namespace {

constexpr std::size_t kMaxSidecar = 4194304;

bool WriteWhole(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A sidecar is a plain document beside the picture: its mode is the umask's, as the picture's
// was when it was saved (a sidecar that already exists keeps its own through the replacement).
int CreateTemp(const std::string& temp) {
  return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

}  // namespace

SidecarState ReadSidecar(const std::wstring& sidecar, std::string& text) {
  text.clear();
  const int fd = ::open(plat::PathToOs(sidecar).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? SidecarState::Absent : SidecarState::Unreadable;
  struct stat st {};
  SidecarState state = SidecarState::Unreadable;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxSidecar) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got == text.size()) state = SidecarState::Loaded;
  }
  ::close(fd);
  if (state != SidecarState::Loaded) text.clear();
  return state;
}

bool WriteSidecar(const std::wstring& sidecar, const std::string& text) {
  const std::string temp = plat::PathToOs(sidecar) + ".xqtmp";
  int fd = CreateTemp(temp);
  if (fd < 0 && errno == EEXIST) {
    // A leftover of an earlier write: the name goes (never what a link there points to).
    const bool removed = ::unlink(temp.c_str()) == 0;
    const unsigned long err = removed ? 0 : (errno == EACCES || errno == EPERM ? 5ul : static_cast<unsigned long>(errno));
    perf::Log("meta", "rating temp stale: removed=%d err=%lu", removed ? 1 : 0, err);
    if (!removed) return false;
    fd = CreateTemp(temp);
  }
  if (fd < 0) return false;
  const bool written = WriteWhole(fd, text);
  ::close(fd);
  const std::wstring tempW = plat::PathFromOs(temp);
  if (!written || !metadata::ReplaceFile(tempW, sidecar, 0)) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace metadata
