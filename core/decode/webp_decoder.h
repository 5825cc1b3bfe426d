#pragma once
// WebP over libwebp: still pictures scaled by the library to fit the box, the first
// composed frame of an animation, and the file's own colour management.
#include <cstdint>
#include <vector>

#include "core/decode/image_data.h"

namespace vrellcore {

class WebPDecoder : public IDecoder {
 public:
  bool DecodeFile(const std::wstring& path, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                  const CancelToken* cancel) override;
  bool DecodeMemory(const uint8_t* data, uint64_t size, uint32_t maxW, uint32_t maxH, ScaleMode mode, ImageData& out,
                    const CancelToken* cancel) override;
};

bool ReadWebpIcc(const uint8_t* data, uint64_t size, std::vector<uint8_t>& out);
bool DecodeWebpFirstFrame(const uint8_t* data, uint64_t size, bool straight, ImageData& out,
                          const CancelToken* cancel);

}  // namespace vrellcore
