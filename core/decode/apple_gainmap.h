#pragma once
// Apple HDR gain maps: the JPEG segment scan, the MPF locator of the gain-map JPEG, the
// headroom readers (XMP text, Apple maker note), and the renderer of base picture plus gain
// map into the HDR side plane.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/decode/image_data.h"

namespace vrellcore {

struct JpegAppSegments {
  size_t mpfOffset = 0;  // the MPF APP2 payload ("MPF\0" ...)
  size_t mpfLength = 0;
  size_t xmpOffset = 0;  // the XMP packet after its APP1 identifier
  size_t xmpLength = 0;
};

struct AppleGainMapLocation {
  size_t offset = 0;  // the gain-map JPEG's FF D8
  size_t size = 0;
  float headroom = 0;
};

// The images of a JPEG's MPF index (2..32 of them): file offset and size, the size clamped
// to the end of the file; the first image is at 0.
struct MpfImage {
  size_t offset = 0;
  size_t size = 0;
};
bool ListMpfImages(const uint8_t* data, size_t size, std::vector<MpfImage>& images);

bool ScanJpegAppSegments(const uint8_t* data, size_t size, size_t pos, size_t limit, JpegAppSegments& out);
bool ParseGainMapHeadroom(const uint8_t* text, size_t size, float* out);
bool FindAppleGainMapJpeg(const uint8_t* data, size_t size, AppleGainMapLocation& out);
bool ReadAppleMakerNoteHeadroom(const uint8_t* tiff, size_t size, float* out);
bool ApplyAppleGainMap(ImageData& image, const uint8_t* base, uint32_t baseWidth, uint32_t baseHeight,
                       int32_t baseStride, const uint8_t* gain, uint32_t gainWidth, uint32_t gainHeight,
                       int32_t gainStride, const uint8_t* icc, size_t iccSize, float headroom, float displayBoost,
                       const char* tag, const CancelToken* cancel);

struct AppleGainMapRowContext {
  const uint8_t* base = nullptr;
  uint32_t baseWidth = 0, baseHeight = 0;
  int32_t baseStride = 0;
  const uint8_t* gain = nullptr;
  uint32_t gainWidth = 0, gainHeight = 0;
  int32_t gainStride = 0;
  const float* lin = nullptr;       // 256 entries
  const float* gainTable = nullptr;  // 256 entries
  float* row = nullptr;             // baseWidth x 3
};
const float* AppleGainMapRow(void* context, uint32_t row);

}  // namespace vrellcore
