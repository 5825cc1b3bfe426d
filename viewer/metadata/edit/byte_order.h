#pragma once
// Explicit big- and little-endian reads and writes of the metadata edits: every multi-byte
// field goes through these, never through a host-order copy or an unaligned cast.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace metadata {

inline std::uint16_t LoadU16(const std::uint8_t* p, bool littleEndian) {
  return littleEndian ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t LoadU32(const std::uint8_t* p, bool littleEndian) {
  if (littleEndian)
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline std::uint64_t LoadU64Be(const std::uint8_t* p) {
  return (static_cast<std::uint64_t>(LoadU32(p, false)) << 32) | LoadU32(p + 4, false);
}
// A big-endian number of `width` bytes (0..8); width 0 reads as 0.
inline std::uint64_t LoadBe(const std::uint8_t* p, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}
inline void StoreU16(std::uint8_t* p, bool littleEndian, std::uint16_t v) {
  if (littleEndian) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  } else {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
  }
}
inline void StoreU32(std::uint8_t* p, bool littleEndian, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    const int shift = littleEndian ? 8 * i : 8 * (3 - i);
    p[i] = static_cast<std::uint8_t>(v >> shift);
  }
}

}  // namespace metadata
