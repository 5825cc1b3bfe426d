/*
 * Drops files from the kernel's page cache so that their next read comes from disk: one file, a
 * folder's regular files, or a program with the libraries ldd lists. All of it is best effort, and
 * failures are passed over silently.
 */
#include "cache_evict.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace openfirstpaint {

void EvictFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // POSIX_FADV_DONTNEED leaves dirty pages cached, so they are written out first.
  fdatasync(fd);
  // Length 0 means up to the end of the file.
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

void EvictTree(const std::string& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) EvictFile(it->path().string());
  }
}

void EvictProgram(const std::string& program) {
  EvictFile(program);
  const std::string command = "ldd '" + program + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    // "\tlibfoo.so.1 => /usr/lib/.../libfoo.so.1 (0x...)" or "\t/lib64/ld-linux... (0x...)"
    std::string s(line);
    size_t start = s.find("=> ");
    start = start == std::string::npos ? s.find('/') : start + 3;
    // Skips lines without a path, such as "libfoo.so.1 => not found".
    if (start == std::string::npos || start >= s.size() || s[start] != '/') continue;
    const size_t end = s.find(" (", start);
    EvictFile(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
  }
  pclose(p);
}

}  // namespace openfirstpaint
