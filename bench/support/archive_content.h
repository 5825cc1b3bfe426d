#pragma once
// Entry bytes for the archive benchmarks.
#include <cstddef>
#include <cstdint>
#include <string>

namespace benchsupport {

// Picture-like bytes: runs of noise between repeated structures, so that deflate has
// work to do and some gain to find. The same seed gives the same bytes.
inline std::string ArchiveContent(std::size_t n, std::uint32_t seed) {
  std::string s;
  s.reserve(n);
  std::uint32_t x = seed * 2654435761u + 1;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    const unsigned kind = (x >> 28) & 3;
    const std::size_t run = 64 + ((x >> 16) & 1023);
    for (std::size_t i = 0; i < run && s.size() < n; ++i) {
      if (kind == 0) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>(x >> 24));
      } else {
        s.push_back(static_cast<char>("pellavo archive bench "[i % 22] + kind));
      }
    }
  }
  return s;
}

}  // namespace benchsupport
