// The RIFF chunk walk of WebP: EXIF (with or without the "Exif\0\0" prefix), and for the dump
// the XMP packet and the ICC profile. WebP stores EXIF after the image data, so a reader with
// the file's path steps over payloads beyond the head by their chunk headers alone.
#include <cstring>
#include <vector>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/meta_dump.h"
#include "viewer/metadata/read/container_walk.h"
#include "viewer/metadata/read/icc_summary.h"
#include "viewer/metadata/read/tiff_reader.h"
#include "viewer/metadata/read/xmp_reader.h"

namespace metadata {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void ReadExifChunk(const std::uint8_t* p, std::size_t n, ExifInfo& out, MetaDump* dump) {
  if (n > 6 && std::memcmp(p, "Exif\0\0", 6) == 0) {
    p += 6;
    n -= 6;
  }
  ParseExifTiff(p, n, out, dump);
}

}  // namespace

bool ReadWebpMetadata(const FileReader& reader, ExifInfo& out, MetaDump* dump) {
  const std::uint8_t* data = reader.data;
  const std::size_t size = reader.size;
  if (!data || size < 16 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) return false;
  const bool fromFile = reader.HasPath();
  std::vector<std::uint8_t> headBuffer, bodyBuffer;
  int fileReads = 0;
  std::uint64_t pos = 12;
  for (;;) {
    const std::uint8_t* h = nullptr;
    if (pos <= size && size - pos >= 8) {
      h = data + pos;
    } else if (fromFile && fileReads < kMaxWebpFileReads) {
      ++fileReads;
      h = reader.ReadAt(pos, 8, headBuffer);
    }
    if (!h) break;
    char type[4];
    std::memcpy(type, h, 4);
    const std::uint64_t length = Le32(h + 4);
    const std::uint64_t payload = pos + 8;
    const bool inMemory = payload <= size && length <= size - payload;
    if (!inMemory && !fromFile) break;
    if (std::memcmp(type, "EXIF", 4) == 0 && length > 7) {
      const std::uint8_t* body = nullptr;
      if (inMemory) {
        body = data + payload;
      } else if (length <= kMaxWebpFileExif && fileReads < kMaxWebpFileReads) {
        ++fileReads;
        body = reader.ReadAt(payload, length, bodyBuffer);
      }
      if (body) ReadExifChunk(body, static_cast<std::size_t>(length), out, dump);
      if (!dump) break;
    } else if (dump && inMemory && std::memcmp(type, "XMP ", 4) == 0 && length > 0) {
      ParseXmpPacket(data + payload, static_cast<std::size_t>(length), *dump);
    } else if (dump && inMemory && std::memcmp(type, "ICCP", 4) == 0 && length > 131 && !dump->iccSeen) {
      ParseIccProfile(data + payload, static_cast<std::size_t>(length), *dump);
    }
    pos = payload + length + (length & 1);  // at most 2^32 + 2^32: no overflow
  }
  out.ResolveSdComment();
  out.parsed = true;
  return true;
}

}  // namespace metadata
