#pragma once
// The panel's text halo from one coverage mask: the same pixels as the mask drawn 36 times in
// a translucent black at every offset of -3..3 px but 0 on either axis, composited over each
// other, worked out in one pass instead of 36 text draws.
#include <cstdint>
#include <vector>

namespace exifpanel {

// `mask` holds premultiplied BGRA rows `pitch` bytes apart whose alpha is the coverage; `out`
// receives width x height premultiplied BGRA pixels (pitch width * 4) of black with the
// combined alpha 1 - prod(1 - alpha * coverage) over the 36 shifted copies.
void HaloFromMask(const std::uint8_t* mask, std::uint32_t pitch, std::uint32_t width, std::uint32_t height, float alpha,
                  std::vector<std::uint8_t>& out);

}  // namespace exifpanel
