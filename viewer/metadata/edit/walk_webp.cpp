/*
 * Walks the top-level chunks of a WebP file in memory and records in `loc` where EXIF and XMP lie,
 * along with canvas size, alpha, ICC and animation facts. Each chunk is bounds-checked before its
 * payload is read. A false return can leave `loc` partly filled, since fields are set as the
 * chunks are met.
 */
#include <cstring>

#include "viewer/metadata/edit/byte_order.h"
#include "viewer/metadata/edit/metadata_location.h"

namespace metadata {

bool WalkWebP(const std::uint8_t* data, std::size_t size, MetadataLocation& loc) {
  loc.kind = ContainerKind::WebP;
  if (size < 16 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) return false;
  const std::uint64_t riff = LoadU32(data + 4, true);
  if (riff < 4 || riff + 8 > size) return false;
  // Until an XMP chunk is found, its offset stands at the end of the RIFF data.
  loc.webpRiffEnd = loc.webpFirstXmpChunk = riff + 8;
  const std::uint64_t end = loc.webpRiffEnd;
  std::uint64_t pos = 12;
  while (pos + 8 <= end) {
    const std::uint32_t type = LoadU32(data + pos, false);
    const std::uint64_t d = LoadU32(data + pos + 4, true);
    if (pos + 8 + d > end) return false;
    const std::uint8_t* p = data + pos + 8;
    if (type == FourCc("VP8X") && d >= 10) {
      loc.webpHasVp8x = true;
      loc.webpVp8xOffset = pos;
      loc.webpVp8xFlags = p[0];
    } else if (type == FourCc("VP8 ") && !loc.webpHasCanvasSize) {
      loc.webpHasCanvasSize = false;
      if (d >= 10 && (p[0] & 1) == 0 && p[3] == 0x9D && p[4] == 0x01 && p[5] == 0x2A) {
        // The low 14 bits hold the size; the top two are a scaling hint.
        const int w = LoadU16(p + 6, true) & 0x3FFF, h = LoadU16(p + 8, true) & 0x3FFF;
        if (w && h) {
          loc.webpWidth = w;
          loc.webpHeight = h;
          loc.webpHasCanvasSize = true;
        }
      }
    } else if (type == FourCc("VP8L") && !loc.webpHasCanvasSize) {
      if (d >= 5 && p[0] == 0x2F) {
        const std::uint32_t bits = LoadU32(p + 1, true);
        // VP8L stores each dimension minus one, so zero bits mean 1 x 1.
        loc.webpWidth = static_cast<std::int32_t>((bits & 0x3FFF) + 1);
        loc.webpHeight = static_cast<std::int32_t>(((bits >> 14) & 0x3FFF) + 1);
        loc.webpHasCanvasSize = true;
        if (bits & (1u << 28)) loc.webpAlpha = true;
      }
    } else if (type == FourCc("ALPH")) {
      loc.webpAlpha = true;
    } else if (type == FourCc("ICCP")) {
      loc.webpIcc = true;
    } else if (type == FourCc("ANIM")) {
      loc.webpAnimation = true;
    } else if (type == FourCc("EXIF") && !loc.hasExif && d >= 8) {
      loc.hasExif = true;
      loc.webpExifChunkOffset = pos;
      loc.webpExifChunkSize = static_cast<std::uint32_t>(d);
      if (std::memcmp(p, "Exif\0\0", 6) == 0) {
        // 8 header bytes plus the 6-byte prefix: a chunk at 100 puts the TIFF data at 114.
        loc.tiffOffset = pos + 14;
        loc.tiffLength = d - 6;
      } else {
        loc.tiffOffset = pos + 8;
        loc.tiffLength = d;
      }
    } else if (type == FourCc("XMP ") && d > 0) {
      if (loc.xmpPieces.empty()) loc.webpFirstXmpChunk = pos;
      loc.xmpPieces.push_back({pos + 8, d});
    }
    // Payloads are padded to even length: d = 5 advances 14 bytes.
    pos += 8 + d + (d & 1);
  }
  return true;
}

}  // namespace metadata
