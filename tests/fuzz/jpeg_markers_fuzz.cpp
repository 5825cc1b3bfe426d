// libFuzzer target: any bytes as the head of a JPEG for the EXIF scan (orientation and
// embedded thumbnail) and the APP2 ICC profile assembly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/decode/jpeg_markers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vrellcore::JpegExifHead head = vrellcore::ParseJpegExifHead(data, size);
  // A reported thumbnail must lie inside the buffer it was found in.
  if (head.thumbOffset != 0 && (head.thumbOffset > size || head.thumbSize > size - head.thumbOffset)) std::abort();
  (void)vrellcore::ExtractJpegIccProfile(data, size);
  return 0;
}
