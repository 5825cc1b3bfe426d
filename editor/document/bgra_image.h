#pragma once
// One raster of the editor: top-down 32-bit BGRA pixels with straight alpha.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SBgraImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  bool hasAlpha = false;
  std::vector<std::uint8_t> pixels;

  // Positive sides, a stride of at least 4 · width and the bytes of every row.
  bool Valid() const {
    return width > 0 && height > 0 && stride / 4 >= width &&
           pixels.size() / static_cast<std::size_t>(stride) >= static_cast<std::size_t>(height);
  }
};
