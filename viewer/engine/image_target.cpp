/*
 * Judges by pixel size alone whether a decoded picture can serve a box; near-full resolution
 * passes before the box is looked at, so a zero-sized box refuses smaller pictures only.
 */
#include "viewer/engine/image_target.h"

namespace engine {

using vrellcore::ImageData;

namespace {

// Stored pixels are not yet rotated: orientations 5..8 turn the box instead.
bool LimitingSideReaches(const ImageData& p, std::uint32_t bw, std::uint32_t bh) {
  if (p.orientation >= 5 && p.orientation <= 8) {
    const std::uint32_t t = bw;
    bw = bh;
    bh = t;
  }
  const std::uint64_t sh = p.srcHeight != 0 ? p.srcHeight : p.height;
  // Cross-multiplied aspect ratios, in 64 bits so the products can't overflow. A 3000x4000 source
  // in a 1920x1080 box gives 3240000 < 7680000, so height limits and 1079 decoded rows are enough.
  if (static_cast<std::uint64_t>(p.srcWidth) * bh < static_cast<std::uint64_t>(bw) * sh)
    return static_cast<std::uint64_t>(p.height) + 1 >= bh;
  return static_cast<std::uint64_t>(p.width) + 1 >= bw;
}

}  // namespace

bool FillsFitBucket(const ImageData& p, std::uint32_t bw, std::uint32_t bh) {
  if (IsNearFullResolution(p)) return true;
  if (bw == 0 || bh == 0) return false;
  return LimitingSideReaches(p, bw, bh);
}

bool MeetsTarget(const ImageData& p, bool fullOnly, std::uint32_t bw, std::uint32_t bh, bool fit) {
  if (!p.IsValid()) return false;
  if (IsNearFullResolution(p)) return true;
  if (fullOnly || bw == 0 || bh == 0) return false;
  if (fit) return LimitingSideReaches(p, bw, bh);
  return p.width >= bw && p.height >= bh;
}

}  // namespace engine
