#pragma once
// A 200 KB camera JPEG for the metadata-edit benchmarks: a camera block with maker note, GPS
// and thumbnail in APP1 before a decodable noisy picture, optionally with its scan padded by
// marker-free bytes to a larger size. The including target links turbojpeg and
// tests/metadata/tiff_builder.cpp.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/support/noisy_jpeg.h"
#include "tests/metadata/tiff_builder.h"

namespace benchsupport {

inline std::vector<std::uint8_t> CameraJpeg(std::size_t padTo = 0) {
  constexpr std::size_t kCameraSize = 200 * 1024;
  const std::vector<std::uint8_t> block = metafix::CameraBlock(true);
  for (int h = 240;; h += 8) {
    const std::vector<unsigned char> picture = MakeNoisyJpeg(640, h, 7);
    if (picture.size() + block.size() + 10 < kCameraSize && h < 4000) continue;
    std::vector<std::uint8_t> out{0xFF, 0xD8, 0xFF, 0xE1};
    const std::size_t length = block.size() + 8;
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    for (char c : {'E', 'x', 'i', 'f', '\0', '\0'}) out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), picture.begin() + 2, picture.end() - 2);
    std::uint32_t x = 0x9E3779B9u;
    while (out.size() + 2 < padTo) {
      x = x * 1664525u + 1013904223u;
      out.push_back(static_cast<std::uint8_t>((x >> 24) % 0xFF));
    }
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
  }
}

}  // namespace benchsupport
