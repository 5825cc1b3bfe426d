#pragma once
// WebP over libwebp: still pictures and the first frame of an animation scaled by the
// library while decoding to fit the box and the image memory budget, and the file's own
// colour management.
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
// The first frame composed on the transparent canvas, the canvas reduced to fit the box
// (a box with a zero side: none) and the budget; `animated` set.
bool DecodeWebpFirstFrame(const uint8_t* data, uint64_t size, bool straight, uint32_t maxW, uint32_t maxH,
                          ImageData& out, const CancelToken* cancel);

// The decode scale of a W x H picture for the box and the budget: 1 or below.
double WebpDecodeScale(uint32_t W, uint32_t H, uint32_t maxW, uint32_t maxH, uint64_t budgetBytes);

}  // namespace vrellcore
