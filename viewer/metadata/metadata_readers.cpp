// The metadata readers proper (EXIF, XMP, ISO base media) come with the metadata
// component. Until then every reader answers "cannot be read", so callers take their
// documented fallbacks (the modified time for dates taken, no rating).
#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/rating.h"

namespace meta {

bool ReadDateTaken(const std::uint8_t* data, std::size_t size, std::uint64_t* out) {
  if (out) *out = 0;
  return false;
}

bool ReadIsoBmffExif(const IsoBmffSource& source, ExifInfo& info, void*, void*) { return false; }

}  // namespace meta

namespace rating {

bool Read(const std::wstring& imagePath, int* rating, std::wstring& label) {
  if (rating) *rating = -1;
  label.clear();
  return false;
}

}  // namespace rating
