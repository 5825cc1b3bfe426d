// The guide's canvas: icons from the program's icons folder, tinted or in their own colours,
// blended over the canvas by their alpha and clipped to it; a missing icon draws nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "tests/support/qt_app.h"
#include "viewer/window/guide/mode_guide.h"

namespace {

struct Pixel {
  int b, g, r, a;
};
Pixel At(const window::GuideCanvas& c, int x, int y) {
  const unsigned char* p = c.Bits() + (static_cast<size_t>(y) * c.Width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(GuideCanvas, TintedIconsBlendByAlphaAndMissingOnesLeaveTheCell) {
  testenv::EnsureQtApp();
  window::GuideCanvas c(nullptr, 40, 30, 96);
  ASSERT_TRUE(c.Ok());
  c.Fill(RECT{0, 0, 40, 30}, RGB(20, 40, 60));
  c.DrawIcon(L"no_such_icon.svg", 24, 4, 3, RGB(255, 0, 0), false);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(At(c, x, y).r, 20);
  // Half outside the canvas on the right: clipped, nothing written past it.
  c.DrawIcon(L"window.svg", 24, 28, 3, RGB(200, 100, 0), false);
  int full = 0, blended = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const Pixel p = At(c, x, y);
      if (p.r == 200 && p.g == 100 && p.b == 0) ++full;
      else if (p.r != 20) ++blended;
      // Every pixel lies between the canvas colour and the tint.
      EXPECT_GE(p.r, 20);
      EXPECT_LE(p.r, 200);
      if (x < 28) EXPECT_EQ(p.r, 20) << x << "," << y;  // left of the cell: untouched
    }
  }
  EXPECT_GT(full, 10);
  EXPECT_GT(blended, 0);
}

TEST(GuideCanvas, OwnColoursKeepTheIconsColours) {
  testenv::EnsureQtApp();
  window::GuideCanvas c(nullptr, 24, 24, 96);
  ASSERT_TRUE(c.Ok());
  c.Fill(RECT{0, 0, 24, 24}, RGB(0, 0, 0));
  c.DrawIcon(L"pellavo.png", 18, 3, 3, RGB(255, 255, 255), true);
  std::set<uint32_t> colours;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const Pixel p = At(c, x, y);
      colours.insert(static_cast<uint32_t>(p.r << 16 | p.g << 8 | p.b));
      // Fitted into its 18 x 18 cell at (3, 3), whatever the file's own size.
      if (x < 3 || y < 3 || x >= 21 || y >= 21) EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
    }
  EXPECT_GT(colours.size(), 8u);  // the program icon's own colours, not one tint
}

}  // namespace
