#pragma once
// The Lanczos-3 kernel of ImageData::DownscaleLanczos, and the reduction with a choice of
// path, so that the vector passes can be held against the scalar ones.
#include <cstdint>
#include <vector>

#include "core/decode/image_data.h"

namespace vrellcore {

// One axis of the reduction S -> T: `taps` weights per output position in Q14, each
// position's weights adding up to exactly 16384, over source indices starts[i]...
struct LanczosKernel {
  uint32_t taps = 0;
  std::vector<uint32_t> starts;
  std::vector<int16_t> weights;  // T x taps
};

// False when the kernel cannot be held in memory. T must be 1..S.
bool BuildLanczosKernel(uint32_t sourceLength, uint32_t targetLength, LanczosKernel& out);

// ImageData::DownscaleLanczos with the vector passes (vector = true, where the processor has
// them) or the scalar passes alone.
bool DownscaleLanczosWith(ImageData& image, unsigned width, unsigned height, bool vector);

}  // namespace vrellcore
