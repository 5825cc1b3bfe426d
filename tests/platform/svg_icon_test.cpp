// The program's own SVG icons drawn in-process: fitted into a square keeping their proportions.
#include "platform/imaging/svg_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The coverage of pixel (x, y) of a picture `width` pixels wide.
int Alpha(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
  // Pixels are four bytes with alpha last, and rows follow each other without padding. Widening y
  // first keeps the whole index in size_t.
  return pixels[(static_cast<size_t>(y) * width + x) * 4 + 3];
}

// The longer side takes the full square and the other follows: 24 x 12 in 32 gives 32 x 16, and 6
// x 24 in 24 stays 6 x 24.
TEST(SvgIcon, AFittedIconKeepsItsProportions) {
  struct Case {
    const char* name;
    std::string document;
    int side, width, height;
  };
  const std::string rect = "<rect width='24' height='12' fill='#fff'/></svg>";
  const Case cases[] = {
      {"sized", "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='12'>" + rect, 32, 32, 16},
      {"viewBox only", "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 12'>" + rect, 16, 16, 8},
      {"square", "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>" + rect, 20, 20, 20},
      {"tall", "<svg xmlns='http://www.w3.org/2000/svg' width='6' height='24'><rect width='6' height='24'/></svg>", 24,
       6, 24},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::imaging::RenderSvgIconFitted(k.document, k.side, pixels, w, h)) << k.name;
    EXPECT_EQ(w, k.width) << k.name;
    EXPECT_EQ(h, k.height) << k.name;
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4) << k.name;
    // Sampled a quarter of the way down because the "square" case's shape fills only the top half:
    // of 20 rows it covers 0 to 9, and the sample is at (10, 5).
    EXPECT_EQ(Alpha(pixels, w, w / 2, h / 4), 255) << k.name;
  }
}

TEST(SvgIcon, ABrokenDocumentOrSizeDrawsNothing) {
  const std::string good = "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><rect width='24' "
                           "height='24'/></svg>";
  const struct {
    std::string document;
    int side;
  } cases[] = {{"<svg xmlns='http://www.w3.org/2000/svg' width='24' heig", 16}, {"", 16}, {good, 0}, {good, 5000}};
  for (const auto& k : cases) {
    // The outputs start with values other than empty and 0, so the checks show that a failing call
    // clears them and does not merely leave them alone.
    std::vector<std::uint8_t> pixels(4, 1);
    int w = 7, h = 7;
    EXPECT_FALSE(plat::imaging::RenderSvgIconFitted(k.document, k.side, pixels, w, h)) << k.side;
    EXPECT_TRUE(pixels.empty());
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
}

}  // namespace
