#pragma once
// Whole-file reads and writes, existence tests and last-write times for the suites that check
// files on disk.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/text/text.h"

namespace testfiles {

inline std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Anything at the path, a dangling link too.
inline bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

// Sets the last-write (and access) time of the path itself, a link not followed; false when it
// could not.
inline bool SetModified(const std::string& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

inline std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
inline std::string U(const std::wstring& s) { return plat::WideToUtf8(s); }

}  // namespace testfiles
