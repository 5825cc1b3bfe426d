#pragma once
// Ugoira fixtures made in the tests: a ZIP writer of its own (stored entries, or a deflate
// entry whose listed size is chosen, and the encryption flag), solid-colour JPEGs through
// libjpeg-turbo, and the shared-bytes form the routes take.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ugoirafix {

using Bytes = std::vector<uint8_t>;

struct Entry {
  std::string name;  // stored as given (UTF-8 flag set)
  Bytes data;
  uint64_t listedSize = 0;  // non-zero: a deflate entry of `data` whose uncompressed size claims this
  bool encrypted = false;
};

Bytes Zip(const std::vector<Entry>& entries);
Bytes Text(const std::string& s);
// A w x h JPEG of one RGB colour (quality 95, 4:4:4).
Bytes SolidJpeg(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b);
std::shared_ptr<const uint8_t[]> Share(const Bytes& b);
// Blue, green, red of the BGRA pixel at (x, y) within `tolerance` of the RGB colour.
bool PixelNear(const uint8_t* px, uint32_t stride, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b,
               int tolerance = 8);

}  // namespace ugoirafix
