#pragma once
// AVIF stills over libavif: the first image at full size in 8-bit BGRA, the clean-aperture
// crop anchored at the origin, rotation and mirroring as an EXIF orientation, and PQ/HLG
// images tone-mapped with their HDR side plane built now or through the "avif-cicp" hook;
// a 'tmap' gain map gives an SDR base its HDR plane, and a PQ base whose map leads down its
// SDR rendition.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decode/image_data.h"
#include "core/decode/iso_gainmap.h"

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

struct AvifGainMapItem;

// Fills bgra (the view's size) from a PQ/HLG image and builds or defers the HDR side plane;
// view is the cropped view of image or image itself. A PQ image with a gain map (gain, may be
// null) whose map leads down to SDR gets the gain map's SDR rendition instead of the tone map.
bool DecodeAvifHdrTransfer(const avifImage* image, const avifImage* view, int threads, const AvifGainMapItem* gain,
                           ImageData& out, uint8_t* bgra, uint32_t stride, const CancelToken* cancel);

// The ISO 21496-1 parameters of a 'tmap' item and its gain-map image decoded by libavif, the
// samples held in scratch (1 channel for 8-bit full-range grey maps, else 3 of 8 or 16 bits).
// refWidth x refHeight: the full image when the base is its clean-aperture crop, else 0 x 0.
bool ExtractAvifGainMap(const AvifGainMapItem& item, int threads, IsoGainMapMetadata& meta, GainMapPlane& plane,
                        std::vector<uint8_t>& scratch, uint32_t refWidth, uint32_t refHeight);
// The HDR side plane of an SDR base (8-bit BGRA, still in the file's colours) from its gain
// map into out; out is left without a plane on failure.
void ApplyAvifGainMap(const avifImage* image, const AvifGainMapItem& item, int threads, const uint8_t* bgra,
                      uint32_t width, uint32_t height, uint32_t refWidth, uint32_t refHeight, bool hasAlpha,
                      bool premultiplied, ImageData& out, const CancelToken* cancel);

}  // namespace vrellcore
