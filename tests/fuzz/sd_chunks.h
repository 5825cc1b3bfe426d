#pragma once
// The input form of the generation-source fuzz target and its seeds: PNG text chunks back to
// back as in a PNG body (4-byte big-endian length, 4-byte type, data) without CRCs. A length
// past the end takes what is left.
#include <cstddef>
#include <cstdint>
#include <string>

namespace sdchunks {

template <typename Fn>
void ForEachChunk(const std::uint8_t* data, std::size_t size, Fn&& fn) {
  std::size_t at = 0;
  while (size - at >= 8) {
    const std::size_t length = (std::size_t(data[at]) << 24) | (std::size_t(data[at + 1]) << 16) |
                               (std::size_t(data[at + 2]) << 8) | data[at + 3];
    const std::uint8_t* type = data + at + 4;
    at += 8;
    const std::size_t n = length < size - at ? length : size - at;
    fn(type, data + at, n);
    at += n;
  }
}

inline std::string Chunk(const char type[4], const std::string& body) {
  std::string out;
  const std::size_t n = body.size();
  for (int k = 0; k < 4; ++k) out += static_cast<char>((n >> (24 - 8 * k)) & 0xFF);
  out.append(type, 4);
  return out + body;
}

}  // namespace sdchunks
