#pragma once
// The panel's text halo from one coverage mask: the same pixels as the mask drawn 36 times in
// a translucent black at every offset of -3..3 px but 0 on either axis, composited over each
// other (combined alpha 1 - prod(1 - alpha * coverage)), worked out in one pass instead of 36
// text draws, with the text composed over it.
#include <cstdint>
#include <vector>

namespace plat::gfx {
struct RowSpan;
}

namespace metadata {

// Output rows [first, first + count) of the panel's pixels from a band of layers `height` rows
// tall, all `pitch` bytes a row, width pixels wide: the 36-fold halo (black of `alpha`) of
// `ink`'s coverage, `ink` over it, and `blocks` (none when null) over both, each as a
// premultiplied source-over. Row y of the band goes to out + (y - first) * outPitch. spans[i]
// gives the columns the output row i held non-transparent before (cleared first) and receives
// the columns it holds now.
void ComposeHaloRows(const std::uint8_t* ink, const std::uint8_t* blocks, std::uint32_t pitch, std::uint32_t width,
                     std::uint32_t height, float alpha, std::uint32_t first, std::uint32_t count, std::uint8_t* out,
                     std::uint32_t outPitch, plat::gfx::RowSpan* spans);

}  // namespace metadata
