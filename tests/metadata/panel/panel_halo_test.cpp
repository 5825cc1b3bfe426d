// The one-pass halo against the 36 translucent copies composited one after another.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "viewer/metadata/panel/panel_halo.h"

namespace {

TEST(PanelHalo, MatchesThirtySixCompositedCopiesWithinOneStep) {
  constexpr int w = 40, h = 30;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h * 4, 0);
  std::srand(7);
  for (int y = 8; y < 20; ++y)
    for (int x = 5; x < 33; ++x) mask[(static_cast<std::size_t>(y) * w + x) * 4 + 3] = static_cast<std::uint8_t>(std::rand() % 256);
  mask[(2u * w + 1u) * 4 + 3] = 255;  // a lone pixel by the edge
  std::vector<std::uint8_t> halo;
  exifpanel::HaloFromMask(mask.data(), w * 4, w, h, 0.12f, halo);
  ASSERT_EQ(halo.size(), mask.size());
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float a = 0;  // source-over of each copy, in 8-bit steps as a drawing would store it
      for (int dx = -3; dx <= 3; ++dx) {
        for (int dy = -3; dy <= 3; ++dy) {
          if (dx == 0 || dy == 0) continue;
          const int sx = x - dx, sy = y - dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          const float s = 0.12f * mask[(static_cast<std::size_t>(sy) * w + sx) * 4 + 3] / 255.0f;
          a = s + a * (1 - s);
        }
      }
      const int expected = static_cast<int>(std::lround(a * 255));
      const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
      worst = std::max(worst, std::abs(expected - halo[i + 3]));
      EXPECT_EQ(halo[i] | halo[i + 1] | halo[i + 2], 0) << "black";
    }
  }
  EXPECT_LE(worst, 1);
  // The lone pixel reaches (1 + 3, 2 + 3) but not its own row or column.
  EXPECT_GT(halo[(5u * w + 4u) * 4 + 3], 0);
  EXPECT_EQ(halo[(2u * w + 4u) * 4 + 3], 0);
}

}  // namespace
