/*
 * Steps through the JPEG segments ahead of the first scan and records the first Exif block and the
 * XMP packets. StepJpeg classifies what stands at a position without moving, and WalkJpeg advances
 * and reads the APP1 payloads. The walk succeeds only on reaching a scan, so after a failure the
 * location may be partly filled.
 */
#include <cstring>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

namespace {

constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";            // 28 characters and its NUL
constexpr char kExtendedXmpId[] = "http://ns.adobe.com/xmp/extension/";  // 34 characters and its NUL

}  // namespace

// The length is set only for Segment, and whether the segment fits into the file is left to the
// caller.
JpegStep StepJpeg(const std::uint8_t* data, std::size_t size, std::uint64_t pos, std::uint8_t& marker,
                  std::uint32_t& length) {
  if (pos + 2 > size) return JpegStep::Short;
  if (data[pos] != 0xFF) return JpegStep::End;
  marker = data[pos + 1];
  if (marker == 0xFF) return JpegStep::Fill;
  if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) return JpegStep::Bare;
  if (marker == 0xD9) return JpegStep::End;
  if (marker == 0xDA) return JpegStep::Scan;
  if (pos + 4 > size) return JpegStep::Short;
  length = LoadU16(data + pos + 2, false);
  return JpegStep::Segment;
}

bool WalkJpeg(const std::uint8_t* data, std::size_t size, MetadataLocation& loc) {
  loc.kind = ContainerKind::Jpeg;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::uint64_t pos = 2;
  for (;;) {
    std::uint8_t marker = 0;
    std::uint32_t len = 0;
    const JpegStep step = StepJpeg(data, size, pos, marker, len);
    if (step == JpegStep::Fill || step == JpegStep::Bare) {
      // A fill byte is skipped singly, as the 0xFF after it may begin the real marker.
      pos += step == JpegStep::Fill ? 1 : 2;
      continue;
    }
    if (step == JpegStep::Scan) return true;
    // An end marker before any scan fails here too.
    if (step != JpegStep::Segment || len < 2 || pos + 2 + len > size) return false;
    if (marker == 0xE1) {
      const std::uint32_t payloadLen = len - 2;
      const std::uint8_t* payload = data + pos + 4;
      if (!loc.hasExif && payloadLen >= 14 && std::memcmp(payload, "Exif\0\0", 6) == 0) {
        loc.hasExif = true;
        loc.jpegApp1Offset = pos;
        // Marker 2, length 2 and identifier 6 make 10. The length field counts itself, so a length
        // of 100 leaves 92 bytes of TIFF.
        loc.tiffOffset = pos + 10;
        loc.tiffLength = len - 8;
        loc.jpegApp1Length = static_cast<std::uint16_t>(len);
      } else if (payloadLen >= 30 && std::memcmp(payload, kXmpId, sizeof kXmpId) == 0) {
        // 4 header bytes and the 29-byte identifier come before the packet.
        loc.xmpPieces.push_back({pos + 33, payloadLen - 29});
      } else if (payloadLen >= 76 && std::memcmp(payload, kExtendedXmpId, sizeof kExtendedXmpId) == 0) {
        // Behind the 35-byte identifier come a 32-byte GUID, the full length and this part's
        // offset, 4 bytes each: 4 + 35 + 40 = 79.
        loc.xmpPieces.push_back({pos + 79, payloadLen - 75});
      }
    }
    pos += 2 + len;
  }
}

}  // namespace metadata
