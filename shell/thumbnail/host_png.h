#pragma once
// The host's PNG of a thumbnail: 8-bit RGBA of straight alpha from the library's top-down
// premultiplied BGRA, written to memory with libpng at a fast deflate level (a thumbnail is
// small and the consumer keeps it as it comes).
#include <cstdint>
#include <string>

namespace vrellshell {

// Appends the PNG of the width x height pixels (rows `stride` bytes apart) to `png`; false
// when the sides are 0 or libpng fails.
bool EncodeThumbnailPng(const uint8_t* bgra, uint32_t width, uint32_t height, uint32_t stride, std::string& png);

// One premultiplied BGRA row as straight RGBA.
void StraightRgbaRow(const uint8_t* bgra, uint32_t width, uint8_t* rgba);

}  // namespace vrellshell
