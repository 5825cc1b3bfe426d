#pragma once
// DirectDraw Surface textures: the top level of a 2D texture, the first element of an
// array, the first slice of a volume, or a cube map as a cross; block-compressed, integer,
// float and packed-float formats, and the bit-mask fallback for uncompressed legacy files.
#include <cstdint>

#include "core/decode/image_data.h"

namespace vrellcore {

class DdsDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
  static bool DecodeBitMaskPixels(const uint8_t* data, uint64_t size, ImageData& out, const CancelToken* cancel);
};

}  // namespace vrellcore
