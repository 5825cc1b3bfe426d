// The Fujifilm RAF container: its embedded JPEG, walked like any JPEG within the bounds of
// both its stated length and the bytes at hand.
#include <cstring>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/container_walk.h"

namespace metadata {

bool ReadRafMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& out, MetaDump* dump) {
  if (!data || size < 92 || std::memcmp(data, "FUJIFILMCCD-RAW ", 16) != 0) return false;
  const std::uint64_t offset = (std::uint64_t(data[84]) << 24) | (std::uint64_t(data[85]) << 16) |
                               (std::uint64_t(data[86]) << 8) | data[87];
  const std::uint64_t length = (std::uint64_t(data[88]) << 24) | (std::uint64_t(data[89]) << 16) |
                               (std::uint64_t(data[90]) << 8) | data[91];
  if (offset <= 91 || length <= 7 || offset >= size || size - offset < 2) return false;
  const std::uint8_t* jpeg = data + offset;
  if (jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
  const std::uint64_t left = size - offset;
  const std::uint64_t limit = length < left ? length : left;
  if (limit <= 7) return false;
  return ReadJpegMetadata(jpeg, static_cast<std::size_t>(limit), out, dump);
}

}  // namespace metadata
