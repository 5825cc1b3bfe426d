#pragma once
// Scanners over the segments in front of a JPEG's image data: the EXIF orientation and
// embedded thumbnail, and the ICC profile carried in APP2 chunks. Bounded by the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrellcore {

struct JpegExifHead {
  uint32_t orientation = 1;
  size_t thumbOffset = 0;  // from the first byte of the buffer; 0: no thumbnail
  size_t thumbSize = 0;
};

constexpr size_t kExifHeadScanBytes = 98304;

JpegExifHead ParseJpegExifHead(const uint8_t* jpeg, size_t size);
std::vector<uint8_t> ExtractJpegIccProfile(const uint8_t* jpeg, size_t size);

}  // namespace vrellcore
