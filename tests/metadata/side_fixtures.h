#pragma once
// Files with side information for the replacement, safe-write and backup tests: bytes, user
// attributes, access lists in the kernel's stored form, modes, owners and times.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sidefix {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}
inline struct stat StatOf(const std::string& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st;
}
inline bool SetAttr(const std::string& path, const std::string& name, const std::string& value) {
  return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}
// The value, or "<none>".
inline std::string GetAttr(const std::string& path, const std::string& name) {
  std::vector<char> buffer(256 * 1024);
  const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), buffer.data(), buffer.size());
  return n < 0 ? std::string("<none>") : std::string(buffer.data(), static_cast<std::size_t>(n));
}

// An access list granting user `uid` the permissions `perm` (4 read, 2 write), in the form
// the kernel stores as system.posix_acl_access (version 2, entries sorted by tag).
inline std::string AclFor(unsigned uid, unsigned perm) {
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto entry = [&](std::uint16_t tag, std::uint16_t p, std::uint32_t id) {
    out.push_back(static_cast<char>(tag & 0xFF));
    out.push_back(static_cast<char>(tag >> 8));
    out.push_back(static_cast<char>(p & 0xFF));
    out.push_back(static_cast<char>(p >> 8));
    u32(id);
  };
  u32(2);
  entry(0x01, 6, 0xFFFFFFFFu);   // owner
  entry(0x02, static_cast<std::uint16_t>(perm), uid);
  entry(0x04, 4, 0xFFFFFFFFu);   // owning group
  entry(0x10, 4, 0xFFFFFFFFu);   // mask
  entry(0x20, 0, 0xFFFFFFFFu);   // others
  return out;
}
inline constexpr char kAccessAcl[] = "system.posix_acl_access";

inline void SetMtime(const std::string& path, time_t seconds) {
  struct timespec t[2];
  t[0].tv_sec = seconds;
  t[0].tv_nsec = 0;
  t[1] = t[0];
  ::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

// How many names of the folder hold `part` (".xqtmp" leftovers).
inline int CountNamesWith(const std::string& folder, const std::string& part) {
  int n = 0;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strstr(e->d_name, part.c_str())) ++n;
    ::closedir(d);
  }
  return n;
}

}  // namespace sidefix
