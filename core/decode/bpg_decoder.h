#pragma once
// BPG pictures: the container read by our own parser, the colour and alpha HEVC streams
// decoded by libde265 after their parameter sets are rebuilt, converted to straight RGBA
// and finished as premultiplied BGRA. An animation yields its first frame.
#include <cstdint>

#include "core/decode/image_data.h"

namespace vrellcore {

class BpgDecoder : public IDecoder {
 public:
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

}  // namespace vrellcore
