#pragma once
// The clipboard's PNG of a crop, encoded on the crop worker: straight-alpha BGRA rows as an
// RGBA PNG at zlib level 1 (fast; a paste then reads bytes, it does not wait for an encode).
#include <cstdint>
#include <vector>

namespace region::search {

bool EncodeClipboardPng(const std::uint8_t* bgra, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t>& png);

}  // namespace region::search
