/*
 * Turns premultiplied BGRA pictures into tightly packed bytes, either RGBA with straight alpha or
 * BGR laid over white. Both conversions go through the same check first and return an empty vector
 * when it fails.
 */
#include <algorithm>

#include "viewer/output/image_convert.h"

namespace output {

namespace {
// Buffers are only read within the picture limits and a stride that holds a whole row.
bool Readable(const vrellcore::ImageData& image) {
  // The row size is computed in 64 bits, so a large width cannot wrap and pass.
  return image.IsValid() && vrellcore::ImageSizeAllowed(image.width, image.height) &&
         image.stride >= std::uint64_t(image.width) * 4;
}
}  // namespace

std::vector<std::uint8_t> ToStraightRgba(const vrellcore::ImageData& image) {
  if (!Readable(image)) return {};
  const size_t w = image.width, h = image.height;
  std::vector<std::uint8_t> out(w * h * 4);
  for (size_t y = 0; y < h; ++y) {
    const std::uint8_t* s = image.pixels.get() + y * image.stride;
    std::uint8_t* d = out.data() + y * w * 4;
    for (size_t x = 0; x < w; ++x, s += 4, d += 4) {
      const unsigned a = s[3];
      if (a == 255) {
        d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
      } else if (a == 0) {
        // Handled apart because the division below needs a nonzero alpha.
        d[0] = d[1] = d[2] = d[3] = 0;
      } else {
        // Undoes the premultiplication, rounding to nearest: 64 at alpha 128 becomes 128. The cap
        // catches colours larger than their alpha.
        d[0] = std::uint8_t(std::min((s[2] * 255u + a / 2) / a, 255u));
        d[1] = std::uint8_t(std::min((s[1] * 255u + a / 2) / a, 255u));
        d[2] = std::uint8_t(std::min((s[0] * 255u + a / 2) / a, 255u));
        d[3] = std::uint8_t(a);
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> ToFlattenedBgr(const vrellcore::ImageData& image) {
  if (!Readable(image)) return {};
  const size_t w = image.width, h = image.height;
  std::vector<std::uint8_t> out(w * h * 3);
  for (size_t y = 0; y < h; ++y) {
    const std::uint8_t* s = image.pixels.get() + y * image.stride;
    std::uint8_t* d = out.data() + y * w * 3;
    for (size_t x = 0; x < w; ++x, s += 4, d += 3) {
      // The white that shows through: 64 at alpha 128 becomes 64 + 127 = 191.
      const unsigned cover = 255u - s[3];
      d[0] = std::uint8_t(std::min(s[0] + cover, 255u));
      d[1] = std::uint8_t(std::min(s[1] + cover, 255u));
      d[2] = std::uint8_t(std::min(s[2] + cover, 255u));
    }
  }
  return out;
}

}  // namespace output
