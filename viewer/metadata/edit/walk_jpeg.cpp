#include <cstring>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

namespace {

constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";            // 28 characters and its NUL
constexpr char kExtendedXmpId[] = "http://ns.adobe.com/xmp/extension/";  // 34 characters and its NUL

}  // namespace

bool WalkJpeg(const std::uint8_t* data, std::size_t size, MetadataLocation& loc) {
  loc.kind = ContainerKind::Jpeg;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::uint64_t pos = 2;
  while (pos + 2 <= size) {
    if (data[pos] != 0xFF) return false;
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {
      pos += 1;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9) return false;
    if (marker == 0xDA) return true;
    if (pos + 4 > size) return false;
    const std::uint32_t len = LoadU16(data + pos + 2, false);
    if (len < 2 || pos + 2 + len > size) return false;
    if (marker == 0xE1) {
      const std::uint32_t payloadLen = len - 2;
      const std::uint8_t* payload = data + pos + 4;
      if (!loc.hasExif && payloadLen >= 14 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
        loc.hasExif = true;
        loc.jpegApp1Offset = pos;
        loc.tiffOffset = pos + 10;
        loc.tiffLength = len - 8;
        loc.jpegApp1Length = static_cast<std::uint16_t>(len);
      } else if (payloadLen >= 30 && std::memcmp(payload, kXmpId, sizeof kXmpId) == 0) {
        loc.xmpPieces.push_back({pos + 33, payloadLen - 29});
      } else if (payloadLen >= 76 && std::memcmp(payload, kExtendedXmpId, sizeof kExtendedXmpId) == 0) {
        loc.xmpPieces.push_back({pos + 79, payloadLen - 75});
      }
    }
    pos += 2 + len;
  }
  return false;
}

}  // namespace metadata
