#pragma once
// The process-wide cache of rendered emoji, freed by the host at shutdown.
#include <cstdint>
#include <string>

#include "platform/gdiplus/gdiplus.h"

class EmojiCache {
 public:
  // Draws the glyphs of the emoji into the square (x, y, size, size) of g with the alpha;
  // false when its bitmap cannot be rendered.
  static bool Draw(Gdiplus::Graphics& g, const std::wstring& glyph, int x, int y, int size, std::uint8_t alpha);
  // Releases every bitmap and the cache.
  static void Free();
};
