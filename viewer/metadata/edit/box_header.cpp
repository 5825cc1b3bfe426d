/*
 * Reads one box header in its short or 64-bit form.
 */
#include "viewer/metadata/edit/box_header.h"

#include "viewer/metadata/edit/byte_order.h"

namespace metadata {

bool ReadBoxHeader(const std::uint8_t* data, std::size_t size, std::size_t pos, BoxHeader& header) {
  // Subtracting after the pos check avoids the wrap that pos + 8 could have.
  if (!data || pos > size || size - pos < 8) return false;
  const std::uint8_t* p = data + pos;
  header.type = LoadU32(p + 4, false);
  const std::uint32_t small = LoadU32(p, false);
  if (small == 1) {
    if (size - pos < 16) return false;
    header.size = LoadU64Be(p + 8);
    header.headerSize = 16;
  } else {
    header.size = small;
    header.headerSize = 8;
  }
  // The size is not compared with the bytes left; that is up to the caller.
  return header.size == 0 || header.size >= header.headerSize;
}

}  // namespace metadata
