#pragma once
// Whether a decoded picture can stand in for a decode at a size bucket.
#include <cstdint>

#include "core/decode/image_data.h"

namespace engine {

// At least 90 % of the source width, or the source width unknown.
inline bool IsNearFullResolution(const vrellcore::ImageData& p) {
  return p.srcWidth == 0 || static_cast<std::uint64_t>(p.width) * 10 >= static_cast<std::uint64_t>(p.srcWidth) * 9;
}

// The fit-box test: the picture's limiting side reaches the box (one pixel of tolerance).
bool FillsFitBucket(const vrellcore::ImageData& p, std::uint32_t bucketWidth, std::uint32_t bucketHeight);

// The cached-picture rule: near full resolution, or (unless full-only) covering the
// bucket (cover) or reaching it along the limiting side (fit).
bool MeetsTarget(const vrellcore::ImageData& p, bool fullOnly, std::uint32_t bucketWidth, std::uint32_t bucketHeight, bool fit);

}  // namespace engine
