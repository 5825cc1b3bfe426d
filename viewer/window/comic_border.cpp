// The plain border of a scanned comic page, found on the decoded pixels: the border colour
// is the corner colour most corners share, and rows and columns of that colour are counted
// inwards from each side.
#include <cmath>
#include <cstdlib>

#include "viewer/window/comic_layout.h"

namespace window {

namespace {

// Finds a plain border around a page and returns the remaining area as fractions of the picture.
// DetectPageBorder picks a reference colour from the corners, then walks inwards from each side
// for as long as the row or column test succeeds. Both tests go through LineMatches, which samples
// a line and tolerates a few pixels that differ, such as specks in a scan.
constexpr int kTolerance = 34;
// Lines of up to 192 pixels are tested in full, and longer ones at 192 evenly spread positions.
constexpr std::uint32_t kMaxSamples = 192;

// Each of the first three channels may differ by up to 34; the fourth is ignored.
bool Matches(const std::uint8_t* p, const std::uint8_t c[4]) {
  return std::abs(p[0] - c[0]) <= kTolerance && std::abs(p[1] - c[1]) <= kTolerance &&
         std::abs(p[2] - c[2]) <= kTolerance;
}

// n samples along a line of `length` pixels, `step` bytes apart from `first`.
bool LineMatches(const std::uint8_t* first, std::size_t step, std::uint32_t length, const std::uint8_t c[4]) {
  if (length == 0) return false;
  const std::uint32_t n = length < kMaxSamples ? length : kMaxSamples;
  std::uint32_t hits = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Spreads the samples from the first pixel to the last: for length 1000 the positions are 0,
    // 5, 10 and so on up to 999. A single sample is handled apart to avoid dividing by zero.
    const std::uint32_t pos = n == 1 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(length - 1) * i / (n - 1));
    if (Matches(first + static_cast<std::size_t>(pos) * step, c)) ++hits;
  }
  // Of 192 samples 185 must match, so 7 may differ. With 16 samples all must.
  return hits >= n * 0.96;
}

}  // namespace

bool RowMatchesColour(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t width, std::uint32_t row,
                      const std::uint8_t colour[4]) {
  return LineMatches(pixels + static_cast<std::size_t>(row) * stride, 4, width, colour);
}

bool ColumnMatchesColour(const std::uint8_t* pixels, std::uint32_t stride, std::uint32_t height,
                         std::uint32_t column, const std::uint8_t colour[4]) {
  return LineMatches(pixels + static_cast<std::size_t>(column) * 4, stride, height, colour);
}

bool DetectPageBorder(const vrellcore::ImageData& p, float& left, float& top, float& right, float& bottom) {
  if (!p.pixels || p.width < 16 || p.height < 16) return false;
  // A stride of 0 stands for tightly packed rows of 4 bytes per pixel.
  const std::uint32_t w = p.width, h = p.height, stride = p.stride ? p.stride : p.width * 4;
  const std::uint8_t* px = p.pixels.get();
  const std::uint8_t* corners[4] = {px, px + static_cast<std::size_t>(w - 1) * 4,
                                    px + static_cast<std::size_t>(h - 1) * stride,
                                    px + static_cast<std::size_t>(h - 1) * stride + static_cast<std::size_t>(w - 1) * 4};
  int best = 0, bestCount = -1;
  for (int i = 0; i < 4; ++i) {
    int count = 0;
    for (int j = 0; j < 4; ++j)
      if (Matches(corners[j], corners[i])) ++count;
    // Strictly greater, so on a tie the earlier corner wins. Each corner matches itself, so a
    // colour is found even when all four differ.
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  std::uint8_t colour[4];
  for (int k = 0; k < 4; ++k) colour[k] = corners[best][k];

  // Each side stops at 35 percent, so even an entirely blank page keeps its middle.
  const std::uint32_t rowLimit = static_cast<std::uint32_t>(std::floor(h * 0.35));
  const std::uint32_t colLimit = static_cast<std::uint32_t>(std::floor(w * 0.35));
  std::uint32_t t = 0, b = 0, l = 0, r = 0;
  while (t < rowLimit && RowMatchesColour(px, stride, w, t, colour)) ++t;
  while (b < rowLimit && RowMatchesColour(px, stride, w, h - 1 - b, colour)) ++b;
  while (l < colLimit && ColumnMatchesColour(px, stride, h, l, colour)) ++l;
  while (r < colLimit && ColumnMatchesColour(px, stride, h, w - 1 - r, colour)) ++r;
  const double fw = w, fh = h;
  // Borders under 1 percent on all four sides count as none. In 1000 rows, 9 are too few but 10
  // are enough, and then the thinner sides are trimmed too.
  if (t / fh < 0.01 && b / fh < 0.01 && l / fw < 0.01 && r / fw < 0.01) return false;
  // Two pixels of every border stay.
  auto keep = [](std::uint32_t c) { return c <= 2 ? 0u : c - 2; };
  t = keep(t), b = keep(b), l = keep(l), r = keep(r);
  left = static_cast<float>(l / fw);
  top = static_cast<float>(t / fh);
  // r and b are counted from the far sides. With 50 matching columns of 1000, r is 48 after keep
  // and right becomes 0.952.
  right = static_cast<float>(1.0 - r / fw);
  bottom = static_cast<float>(1.0 - b / fh);
  return right - left > 0.05f && bottom - top > 0.05f;
}

}  // namespace window
