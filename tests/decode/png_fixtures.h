#pragma once
// PNG fixtures written with libspng's encoder, with chunks spliced in by hand.
#include <cstdint>
#include <string>
#include <vector>

namespace pngfix {

using Bytes = std::vector<uint8_t>;

struct PngSpec {
  uint32_t width = 0, height = 0;
  uint8_t colorType = 6;  // 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
  uint8_t bitDepth = 8;
  bool interlaced = false;
  Bytes samples;            // raw PNG samples, rows packed (16-bit in host order)
  std::vector<uint8_t> palette;  // RGB triples
  std::vector<uint8_t> trns;     // palette alphas
  Bytes icc;                // iCCP profile (compressed by the encoder)
};

Bytes EncodePng(const PngSpec& spec);
// A chunk (length, type, data, CRC).
Bytes Chunk(const char type[4], const Bytes& data);
// Inserts a chunk right after IHDR.
Bytes InsertAfterIhdr(const Bytes& png, const Bytes& chunk);
// An 8-bit RGBA PNG from straight RGBA bytes.
Bytes Rgba8(uint32_t w, uint32_t h, const Bytes& rgba, bool interlaced = false);
// A 16-bit RGBA PNG whose every pixel holds the same 16-bit samples.
Bytes Rgba16Solid(uint32_t w, uint32_t h, uint16_t r, uint16_t g, uint16_t b, uint16_t a);
// The zlib stream of bytes (for hand-made iCCP/zTXt chunks).
Bytes Zlib(const Bytes& raw);

}  // namespace pngfix
