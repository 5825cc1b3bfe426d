#include "editor/document/replace_side_info.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace ImageWriter {
namespace {

// The attribute names of the file, NUL-separated; empty when it has none or they cannot be read.
std::vector<char> AttributeNames(const std::string& path) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t need = llistxattr(path.c_str(), nullptr, 0);
    if (need <= 0) return {};
    std::vector<char> names(static_cast<std::size_t>(need));
    const ssize_t got = llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};
  }
  return {};
}

void CopyAttribute(const std::string& from, const char* name, int fd) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t need = lgetxattr(from.c_str(), name, nullptr, 0);
    if (need < 0) return;
    std::vector<char> value(static_cast<std::size_t>(need));
    const ssize_t got = lgetxattr(from.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      fsetxattr(fd, name, value.data(), static_cast<std::size_t>(got), 0);
      return;
    }
    if (errno != ERANGE) return;
  }
}

}  // namespace

void CopySideInfo(const std::string& from, const struct stat& st, int fd) {
  struct stat mine {};
  if (fstat(fd, &mine) != 0) return;
  // The owner first (a change of owner clears set-id bits), the group alone when the owner
  // cannot be given; the mode after them and the attributes last, so that an ACL's mask is
  // the file's own.
  if (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && mine.st_gid != st.st_gid) (void)fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  fchmod(fd, st.st_mode & 07777);
  const std::vector<char> names = AttributeNames(from);
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    const std::size_t len = std::char_traits<char>::length(name);
    if (len) CopyAttribute(from, name, fd);
    at += len + 1;
  }
}

}  // namespace ImageWriter
