// The date taken of an image's head: its summary read, then the first date text it holds.
#include "viewer/metadata/date_taken.h"

#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/metadata_parse.h"

namespace metadata {

bool ReadDateTaken(const std::uint8_t* data, std::size_t size, std::uint64_t* out) {
  if (out) *out = 0;
  if (!data || size < 8) return false;
  ExifInfo info;
  if (!ParseImageMetadata(data, size, info)) return false;
  return DateTakenFromInfo(info, out);
}

}  // namespace metadata
