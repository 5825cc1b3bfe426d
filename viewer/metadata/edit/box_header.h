#pragma once
// The header of an ISO base media box (HEIF, AVIF, MP4): what both the metadata reader and the
// in-place editors walk.
#include <cstddef>
#include <cstdint>

namespace metadata {

struct BoxHeader {
  std::uint32_t type = 0;        // four characters, big-endian ("ftyp" = 0x66747970)
  std::uint64_t size = 0;        // the whole box; 0: to the end of the enclosing range
  std::uint32_t headerSize = 0;  // 8, or 16 with the 64-bit size
};

// The header at `pos`; false when the bytes are not there or the size is below the header.
bool ReadBoxHeader(const std::uint8_t* data, std::size_t size, std::size_t pos, BoxHeader& header);

}  // namespace metadata
