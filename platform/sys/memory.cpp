/*
 * Reads /proc files into stack buffers and turns their decimal fields into byte counts. Each query
 * sets its output to 0 first, so a caller that gets false holds 0, not a stale number.
 */
#include "platform/sys/memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

bool ParseMemAvailable(const char* text, uint64_t& bytes) {
  bytes = 0;
  if (!text) return false;
  const char* p = std::strstr(text, "MemAvailable:");
  if (!p) return false;
  p += std::strlen("MemAvailable:");
  while (*p == ' ' || *p == '\t') ++p;
  // strtoull would accept a sign and wrap "-1" to a huge value, so a digit must come first.
  if (*p < '0' || *p > '9') return false;
  char* end = nullptr;
  const unsigned long long kb = std::strtoull(p, &end, 10);
  // For a number out of range strtoull returns ULLONG_MAX, which this test refuses too; 2048 kB
  // gives 2097152 bytes.
  if (kb > UINT64_MAX / 1024) return false;
  bytes = static_cast<uint64_t>(kb) * 1024;
  return true;
}

bool QueryAvailablePhysicalMemory(uint64_t& bytes) {
  bytes = 0;
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  size_t used = 0;
  // One read may return only part of the text; a byte stays free for the terminator.
  while (used + 1 < sizeof buf) {
    const ssize_t n = ::read(fd, buf + used, sizeof buf - 1 - used);
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  buf[used] = 0;
  return ParseMemAvailable(buf, bytes);
}

bool QueryProcessResidentBytes(uint64_t& bytes) {
  bytes = 0;
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[256];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  unsigned long long pages = 0, resident = 0;
  if (std::sscanf(buf, "%llu %llu", &pages, &resident) != 2) return false;
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return false;
  bytes = static_cast<uint64_t>(resident) * static_cast<uint64_t>(pageSize);
  return true;
}

}  // namespace plat
