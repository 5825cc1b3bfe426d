// The summary read: the container recognised by its first bytes and handed to its walker,
// memory only.
#include "viewer/metadata/metadata_parse.h"

#include <cstring>

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/read/container_walk.h"
#include "viewer/metadata/read/iso_bmff.h"
#include "viewer/metadata/read/tiff_reader.h"

namespace metadata {

bool ParseImageMetadata(const std::uint8_t* data, std::size_t size, ExifInfo& info) {
  if (!data || size < 8) return false;
  // Two bytes choose the walker and its answer is final: a file starting 89 50 whose full PNG
  // signature fails returns false without trying the other formats.
  if (data[0] == 0xFF && data[1] == 0xD8) return ReadJpegMetadata(data, size, info, nullptr);
  if (data[0] == 0x89 && data[1] == 0x50) return ReadPngMetadata(data, size, info, nullptr);
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0) {
    // RIFF also holds other kinds of content, so anything but WebP stops here.
    if (!LooksWebp(data, size)) return false;
    FileReader reader;
    reader.data = data;
    reader.size = size;
    return ReadWebpMetadata(reader, info, nullptr);
  }
  if ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'))
    return ParseExifTiff(data, size, info, nullptr);
  // The remaining formats are tried in turn, each falling through on failure. RAF comes last and
  // checks its own 16-byte signature.
  if (ReadIsoBmffHead(data, size, std::wstring(), info)) return true;
  std::size_t offset = 0, length = 0;
  if (FindMrwTiffBlock(data, size, offset, length)) return ParseExifTiff(data + offset, length, info, nullptr);
  return ReadRafMetadata(data, size, info, nullptr);
}

}  // namespace metadata
