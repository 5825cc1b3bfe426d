#pragma once
// AVIF stills over libavif: the first image at full size in 8-bit BGRA, the clean-aperture
// crop anchored at the origin, rotation and mirroring as an EXIF orientation, and PQ/HLG
// images tone-mapped with their HDR side plane built now or through the "avif-cicp" hook.
#include <cstdint>
#include <memory>

#include "core/decode/image_data.h"

struct avifImage;

namespace vrellcore {

class AvifDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

// Writes the image size, or the crop size when the image has a usable clean aperture (valid,
// at the origin, smaller than the image): true only then. tag prefixes the log lines (null:
// no lines).
bool AvifCleanApertureSize(const avifImage* image, int* width, int* height, const char* tag);

// The EXIF orientation of the image's irot/imir transforms.
uint32_t AvifOrientation(const avifImage* image);

struct AvifHdrCapture {
  std::shared_ptr<uint8_t[]> samples;  // 16-bit RGB or RGBA, straight alpha
  size_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 3;
  uint16_t transfer = 0;
  uint16_t primaries = 0;
};

// Builds the plane from the captured samples into image (the hook's body).
bool BuildAvifHdrPlane(const AvifHdrCapture& capture, ImageData& image, const CancelToken* cancel);
bool RegisterAvifCicpHook(AvifHdrCapture&& capture);

// Fills bgra (the view's size) from a PQ/HLG image and builds or defers the HDR side plane;
// view is the cropped view of image or image itself.
bool DecodeAvifHdrTransfer(const avifImage* image, const avifImage* view, int threads, ImageData& out, uint8_t* bgra,
                           uint32_t stride, const CancelToken* cancel);

}  // namespace vrellcore
