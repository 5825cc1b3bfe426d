#pragma once
// OpenEXR over tinyexr to linear float RGBA, mapped to 8-bit BGRA per pixel and, with HDR
// decoding on, to a half-float side plane; files tinyexr cannot read go to FreeImage.
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"

namespace vrellcore {

class ExrDecoder : public IDecoder {
 public:
  bool DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                  const CancelToken* cancel) override;
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

}  // namespace vrellcore
