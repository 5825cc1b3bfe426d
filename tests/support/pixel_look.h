#pragma once
// How a control reads on a captured picture: the colour most of an area has (its background)
// and the strongest contrast any pixel there makes with it (its text's), by the relative
// luminance of sRGB colours.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace testenv {

// Relative luminance of 0xRRGGBB, 0 (black) to 1 (white).
inline double Luminance(std::uint32_t rgb) {
  auto lin = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin((rgb >> 16) & 0xFF) + 0.7152 * lin((rgb >> 8) & 0xFF) + 0.0722 * lin(rgb & 0xFF);
}

// The contrast ratio of two colours, 1 to 21.
inline double Contrast(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Look {
  std::uint32_t back = 0;   // 0xRRGGBB
  double textContrast = 0;  // 1 when nothing stands out of the background
};

// The look of the pixels (0xRRGGBB, higher bits ignored) of x in [left, right), y in [top, bottom).
inline Look LookOf(const std::function<std::uint32_t(int, int)>& pixel, int left, int top, int right, int bottom) {
  std::map<std::uint32_t, int> counts;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) ++counts[pixel(x, y) & 0xFFFFFF];
  Look look;
  int best = 0;
  for (const auto& [colour, n] : counts)
    if (n > best) best = n, look.back = colour;
  look.textContrast = 1;
  for (const auto& entry : counts) look.textContrast = std::max(look.textContrast, Contrast(entry.first, look.back));
  return look;
}

}  // namespace testenv
