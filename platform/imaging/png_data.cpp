#include "platform/imaging/png_data.h"

#include <cstring>

namespace plat::imaging {

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The zlib header, a block header and the Adler-32 check: bytes that carry no rows.
constexpr uint64_t kSlackBytes = 65536;

}  // namespace

bool PngDataCanFillRows(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!data || size < 33 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0 ||
      Be32(data + 8) < 13)
    return true;
  const uint64_t w = Be32(data + 16), h = Be32(data + 20);
  const uint8_t depth = data[24], colorType = data[25], interlace = data[28];
  static const uint8_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t channels = colorType < 7 ? kChannels[colorType] : 0;
  if (w == 0 || h == 0 || channels == 0 || depth == 0 || depth > 16) return true;
  const uint64_t bitsPerPixel = channels * depth;
  // Filtered bytes at the least: one filter byte per row and the packed samples; an
  // interlaced file has more (its passes' rows each have their own), never fewer samples.
  const uint64_t rows = interlace ? w * h * bitsPerPixel / 8 : h * ((w * bitsPerPixel + 7) / 8 + 1);
  uint64_t compressed = 0;
  size_t pos = 8;
  while (pos + 8 <= size) {
    const uint64_t len = Be32(data + pos);
    const bool idat = std::memcmp(data + pos + 4, "IDAT", 4) == 0;
    const uint64_t left = size - pos - 8;
    if (idat) compressed += len < left ? len : left;
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0 || len + 4 >= left) break;
    pos += static_cast<size_t>(len) + 12;
  }
  return rows <= compressed * kDeflateMaxRatio + kSlackBytes;
}

}  // namespace plat::imaging
