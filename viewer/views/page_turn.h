#pragma once
// What the two- and four-page views ask of a decoded page: whether it holds pixels, and the
// quarter turn it is drawn at.
#include <cstdint>

#include "core/decode/image_data.h"

namespace views {

inline bool HasPixels(const vrellcore::ImageData& p) { return p.pixels && p.width && p.height; }

// EXIF orientations 3, 4: 180; 5, 6: 90; 7, 8: 270. The mirrored ones are drawn turned only.
inline int ExifRotation(uint32_t o) {
  if (o == 3 || o == 4) return 180;
  if (o == 5 || o == 6) return 90;
  if (o == 7 || o == 8) return 270;
  return 0;
}

// The page's EXIF turn plus the viewport's rotation, in 0..359.
inline int PageRotation(uint32_t orientation, int viewportRotation) {
  return ((ExifRotation(orientation) + viewportRotation % 360) % 360 + 360) % 360;
}

}  // namespace views
