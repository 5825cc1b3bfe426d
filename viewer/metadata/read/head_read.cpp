// The summary read of a file's head that may reach into the file: ISO base media files and
// WebP keep their EXIF anywhere in the file, so both get the reader with the path; a TIFF
// whose first directory lies past the head gets a second, bounded read around it; every
// other container is read from the head alone.
#include <cstring>

#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/read/container_walk.h"
#include "viewer/metadata/read/far_tiff.h"

namespace metadata {

bool LooksIsoBmff(const std::uint8_t* data, std::size_t size) {
  if (!data || size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  const std::uint32_t box = (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) |
                            (std::uint32_t(data[2]) << 8) | data[3];
  return box == 1 || box >= 8;
}

bool LooksWebp(const std::uint8_t* data, std::size_t size) {
  return data && size >= 16 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool ReadHeadMetadata(const FileReader& reader, ExifInfo& info) {
  if (LooksIsoBmff(reader.data, reader.size)) {
    ReadIsoBmffExif(reader, info, nullptr, nullptr);
    info.parsed = true;
  } else if (LooksWebp(reader.data, reader.size)) {
    ReadWebpMetadata(reader, info, nullptr);
  } else if (FarTiffView far; far.Open(reader)) {
    ParseImageMetadata(far.Data(), far.Size(), info);
  } else {
    ParseImageMetadata(reader.data, reader.size, info);
  }
  return info.parsed;
}

}  // namespace metadata
