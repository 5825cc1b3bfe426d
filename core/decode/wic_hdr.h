#pragma once
// Imaging-component sources in HDR pixel formats: the program's own SDR mapping for the
// 8-bit picture and the half-float side plane of the full-size frame.
#include <cstdint>

#include "core/decode/icc_inspect.h"
#include "core/decode/image_data.h"
#include "platform/imaging/imaging.h"

namespace vrellcore {

enum class WicSampleKind : uint32_t { Float32 = 0, Half = 1, Rgbe = 2, Fixed16 = 3, Fixed32 = 4 };

struct WicHdrFormat {
  uint32_t bytesPerPixel = 0;
  uint32_t components = 0;
  WicSampleKind kind = WicSampleKind::Float32;
  bool premultiplied = false;
};

struct WicHdrRows {
  const uint8_t* pixels = nullptr;
  size_t rowStride = 0;
  uint32_t width = 0;
  WicHdrFormat format;
  const float* halfTable = nullptr;
  float* row = nullptr;  // width x components
  // Samples in the sRGB encoding (extended past 1 and below 0), linearised as rows are read.
  bool srgbEncoded = false;
};

constexpr uint64_t kWicNativeCopyLimit = 0x20000000ull;

bool ClassifyWicHdrFormat(const plat::imaging::PixelFormat& pixelFormat, WicHdrFormat& out);
const float* ReadWicHdrRow(void* rows, uint32_t y);
bool ToneMapWicHdrFrame(plat::imaging::BitmapSource* source, ImageData& out, const CancelToken* cancel);
void AttachWicHdrPlane(plat::imaging::Factory* factory, plat::imaging::Frame* frame, ImageData& out,
                       const CancelToken* cancel);
bool ReadWicProfileMatrix(plat::imaging::Factory* factory, plat::imaging::Frame* frame, Mat3& out);

}  // namespace vrellcore
