#pragma once
// Whether the buffers a full-size decode route holds at once fit the image budget, asked
// from the declared size before the codec library allocates anything.
#include <cstdint>

namespace vrellcore {

// Bytes of a codec's sample planes: luma and chroma (chromaQuarters: 0 for 4:0:0, 2 for
// 4:2:0, 4 for 4:2:2, 8 for 4:4:4), an alpha plane when asked, two bytes a sample above
// 8 bits.
uint64_t CodecPlaneBytes(uint64_t width, uint64_t height, uint32_t chromaQuarters, bool alpha, uint32_t bitDepth);

// The block side of a route that reduces while it decodes, for a w x h picture and the box
// (a zero side: none): the thumbnail build's or the viewer's factor (png_reduce.h). Where that
// is 1 while the box is smaller than the picture and the full-size decode (fullBytes) does not
// fit the image budget, the smallest factor whose reduced decode (blockBytes a block) fits:
// the picture then falls short of the box instead of being refused.
uint32_t BoxReduction(uint64_t width, uint64_t height, uint32_t boxW, uint32_t boxH, bool thumb, uint64_t fullBytes,
                      uint64_t blockBytes);

// True when `bytes` fit the image budget; otherwise logs "<tag> budget-refuse" with the
// size and both amounts and returns false.
bool RouteFitsBudget(const char* tag, uint64_t width, uint64_t height, uint64_t bytes);

}  // namespace vrellcore
