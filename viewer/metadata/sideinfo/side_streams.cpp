// Copying the user extended attributes, the counterpart of a file's alternate data streams.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "viewer/metadata/sideinfo/side_internal.h"
#include "viewer/metadata/side_info.h"

namespace metadata {

namespace {

constexpr char kUserPrefix[] = "user.";
constexpr char kOriginPrefix[] = "user.xdg.origin.";
constexpr char kWebMark[] = "user.xdg.origin.url";
// The first read of each value asks for this much; a larger value grows the buffer to its size.
// The kernel allocates and clears the length a read asks for, so asking for the largest value
// (64 KiB) each time costs more than the copy itself; most values (web addresses, tags) are short.
constexpr std::size_t kFirstRead = 4096;

bool NoAttributes(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// The names of the descriptor's attributes; false with errno when they cannot be listed.
bool ListNames(int fd, std::vector<char>& names) {
  for (int round = 0; round < 4; ++round) {
    const ssize_t need = ::flistxattr(fd, nullptr, 0);
    if (need < 0) return false;
    names.assign(static_cast<std::size_t>(need) + 1, 0);
    if (need == 0) return names.clear(), true;
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) return names.resize(static_cast<std::size_t>(got)), true;
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

// The value into `buffer` (grown when the value is larger); its length, or -1 with errno.
ssize_t ReadValue(int fd, const char* name, std::vector<char>& buffer) {
  for (int round = 0; round < 4; ++round) {
    const ssize_t got = ::fgetxattr(fd, name, buffer.data(), buffer.size());
    if (got >= 0 || errno != ERANGE) return got;
    const ssize_t need = ::fgetxattr(fd, name, nullptr, 0);
    if (need < 0) return -1;
    buffer.resize(static_cast<std::size_t>(need) + 1);
  }
  errno = ERANGE;
  return -1;
}

}  // namespace

void CopyAlternateStreams(int from, int to, bool zoneOnly, const char* why, const std::string& fromPath,
                          StreamCounts& counts) {
  const Config& config = LoadConfig();
  std::vector<char> names;
  if (!ListNames(from, names)) {
    if (!NoAttributes(errno))
      perf::Log("sideinfo", "stream FAIL %s name=* err=%lu %s", why, static_cast<unsigned long>(ErrorOf(errno)),
                fromPath.c_str());
    return;
  }
  std::vector<char> buffer;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::size_t len = ::strnlen(name, names.size() - at);
    at += len + 1;
    if (std::strncmp(name, zoneOnly ? kOriginPrefix : kUserPrefix,
                     zoneOnly ? sizeof kOriginPrefix - 1 : sizeof kUserPrefix - 1) != 0)
      continue;
    if (config.failStreams) {
      perf::Log("sideinfo", "stream FAIL %s name=%s err=inject", why, name);
      continue;
    }
    if (buffer.empty()) buffer.resize(kFirstRead);
    const ssize_t size = ReadValue(from, name, buffer);
    if (size < 0) {
      perf::Log("sideinfo", "stream FAIL %s name=%s err=%lu", why, name, static_cast<unsigned long>(ErrorOf(errno)));
      continue;
    }
    if (::fsetxattr(to, name, buffer.data(), static_cast<std::size_t>(size), 0) != 0) {
      perf::Log("sideinfo", "stream FAIL %s name=%s err=%lu", why, name, static_cast<unsigned long>(ErrorOf(errno)));
      continue;
    }
    ++counts.streams;
    counts.bytes += static_cast<unsigned long long>(size);
    if (std::strcmp(name, kWebMark) == 0) counts.motw = true;
  }
}

void CopyStreams(const std::wstring& from, const std::wstring& to, bool zoneOnly, const char* why) {
  if (!LoadConfig().enabled) return;
  const std::string src = plat::PathToOs(from), dst = plat::PathToOs(to);
  const int in = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    perf::Log("sideinfo", "stream FAIL %s name=* err=%lu %s", why, static_cast<unsigned long>(ErrorOf(errno)),
              src.c_str());
    return;
  }
  const int out = ::open(dst.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) {
    perf::Log("sideinfo", "stream FAIL %s name=* err=%lu %s", why, static_cast<unsigned long>(ErrorOf(errno)),
              dst.c_str());
    ::close(in);
    return;
  }
  StreamCounts counts;
  CopyAlternateStreams(in, out, zoneOnly, why, src, counts);
  ::close(in);
  ::close(out);
  perf::Log("sideinfo", "%s streams=%d bytes=%llu motw=%d %ls", why, counts.streams, counts.bytes, counts.motw ? 1 : 0,
            to.c_str());
}

}  // namespace metadata
