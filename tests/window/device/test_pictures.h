#pragma once
// Pictures and frame reading for the window tests.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/decode/image_data.h"
#include "platform/gfx/png_writer.h"

namespace testpic {

// A w x h picture filled with one premultiplied BGRA value.
inline vrellcore::ImageData Solid(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
  vrellcore::ImageData img;
  img.width = w;
  img.height = h;
  img.stride = w * 4;
  img.pixels = vrellcore::AllocatePixels(static_cast<uint64_t>(w) * h * 4);
  uint8_t* p = img.pixels.get();
  for (uint64_t i = 0; i < static_cast<uint64_t>(w) * h; ++i, p += 4) p[0] = b, p[1] = g, p[2] = r, p[3] = a;
  img.srcWidth = w;
  img.srcHeight = h;
  return img;
}

// Smooth waves of a period per picture, so that two pictures differ everywhere.
inline vrellcore::ImageData Waves(uint32_t w, uint32_t h, double period) {
  vrellcore::ImageData img = Solid(w, h, 0, 0, 0);
  constexpr double kTau = 6.283185307179586;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.pixels.get() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * x / period)));
      p[1] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * y / (period * 0.7))));
      p[2] = static_cast<uint8_t>(std::lround(140 + 80 * std::sin(kTau * (x + y) / (period * 1.3))));
    }
  return img;
}

// A horizontal ramp: red = x % 256, green = y % 256, blue 128.
inline vrellcore::ImageData Ramp(uint32_t w, uint32_t h) {
  vrellcore::ImageData img = Solid(w, h, 128, 0, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.pixels.get() + (static_cast<size_t>(y) * w + x) * 4;
      p[2] = static_cast<uint8_t>(x & 0xFF);
      p[1] = static_cast<uint8_t>(y & 0xFF);
    }
  return img;
}

struct Frame {
  std::string px;
  uint32_t w = 0, h = 0;
  bool ok = false;
  // B, G, R, A at (x, y).
  const uint8_t* At(uint32_t x, uint32_t y) const {
    return reinterpret_cast<const uint8_t*>(px.data()) + (static_cast<size_t>(y) * w + x) * 4;
  }
};

inline Frame Read(const std::wstring& path) {
  Frame f;
  f.ok = plat::gfx::ReadPngBgra(path, f.px, f.w, f.h);
  return f;
}

}  // namespace testpic
