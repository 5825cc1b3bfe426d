#pragma once
// PQ and HLG PNGs: the 8-bit picture tone-mapped from the 16-bit samples, and the HDR
// side plane built from the same samples now or, through the "png-cicp" hook, later.
#include <cstdint>
#include <memory>

#include "core/decode/image_data.h"

namespace vrellcore {

struct PngCicpCapture {
  std::shared_ptr<uint8_t[]> samples;  // 16-bit R, G, B, A
  size_t stride = 0;                   // width x 8
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t transfer = 0;
  uint8_t primaries = 0;
};

// Builds the plane from the captured samples into image (the hook's body).
bool BuildPngCicpPlane(const PngCicpCapture& capture, ImageData& image, const CancelToken* cancel);
bool RegisterPngCicpHook(PngCicpCapture capture);
bool DecodePngCicp(const uint8_t* data, uint64_t size, uint8_t primaries, uint8_t transfer, ImageData& out,
                   double& convertMs, const CancelToken* cancel);

}  // namespace vrellcore
