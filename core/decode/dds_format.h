#pragma once
// What a DDS header selects and the pixel routes of its surfaces: integer rows to BGRA,
// float and packed-float rows as linear floats for tone mapping and the HDR plane, one
// surface into a canvas, and a cube map laid out as a cross.
#include <cstdint>
#include <memory>

#include "core/decode/bc_decode.h"
#include "core/decode/cancel.h"
#include "core/decode/image_data.h"

namespace vrellcore {

struct DdsFormat {
  uint32_t components = 0;         // float formats: 1..4 (R, G, B, A)
  uint32_t bytesPerComponent = 0;  // float formats: 2 or 4
  DdsBlockKind blockKind = DdsBlockKind::None;
  uint32_t dxgiFormat = 0;  // integer and packed-float formats
  uint32_t bytesPerPixel = 0;
  bool packedFloat = false;

  bool IsFloat() const { return components != 0; }
  bool IsBlock() const { return blockKind != DdsBlockKind::None; }
  // Bytes of one w x h surface of this format.
  uint64_t SurfaceBytes(uint64_t w, uint64_t h) const;
  // One surface into a canvas as straight BGRA at (x, y).
  bool ConvertToBgra(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst, uint32_t dstStride, uint32_t x,
                     uint32_t y, bool* sawAlpha, const CancelToken* cancel) const;
};

// The format of a DXGI_FORMAT value of a DX10 header; false for the values not shown.
bool SelectDxgiFormat(uint32_t dxgi, DdsFormat& f);
// The format of a legacy FourCC; false for the others (DXT1 to DXT5 among them).
bool SelectLegacyFourCc(uint32_t fourCc, DdsFormat& f);
// Bytes per pixel of an uncompressed integer DXGI format (0: not one).
uint32_t DdsIntegerBytesPerPixel(uint32_t dxgi);

// One row of an integer format as straight BGRA; *sawAlpha set when an alpha below 255 is
// written. An unlisted format gives opaque black.
void ConvertDdsRow(uint32_t dxgiFormat, const uint8_t* src, uint32_t bytesPerPixel, uint32_t width, uint8_t* dstBgra,
                   bool* sawAlpha);

float Float11ToFloat(uint32_t bits);
float Float10ToFloat(uint32_t bits);

struct DdsPackedFloatRows {
  const uint8_t* pixels = nullptr;
  uint64_t rowStride = 0;
  uint32_t width = 0;
  uint32_t dxgiFormat = 0;
  std::unique_ptr<float[]> row;  // width x RGBA
  bool Init(const uint8_t* px, uint32_t w, uint32_t format);
};
struct DdsFloatRows {
  const uint8_t* pixels = nullptr;
  uint64_t rowStride = 0;
  uint32_t width = 0;
  uint32_t components = 0;
  uint32_t bytesPerComponent = 0;
  const float* half = nullptr;
  std::unique_ptr<float[]> row;  // width x RGBA
  bool Init(const uint8_t* px, uint32_t w, const DdsFormat& f);
};
const float* ReadDdsPackedFloatRow(DdsPackedFloatRows* rows, uint32_t y);
const float* ReadDdsFloatRow(DdsFloatRows* rows, uint32_t y);

// Six faces of faceWidth x faceHeight (each followed by its mip levels) as a 4 x 3 cross.
bool DecodeDdsCubeCross(const DdsFormat& format, const uint8_t* data, uint64_t size, uint32_t faceWidth,
                        uint32_t faceHeight, uint32_t mipCount, ImageData& out, double* convertMs,
                        const CancelToken* cancel);

}  // namespace vrellcore
