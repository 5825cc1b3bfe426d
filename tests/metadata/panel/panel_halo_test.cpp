// The halo worked out in one pass against the 36 translucent copies composited one after
// another, with the ink over it; rows composed in bands against rows composed at once; and
// what a row held before cleared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/gfx/span_blend.h"
#include "viewer/metadata/panel/panel_halo.h"

namespace {

constexpr int w = 40, h = 30;

std::vector<std::uint32_t> Mask() {
  std::vector<std::uint32_t> mask(static_cast<std::size_t>(w) * h, 0);
  std::srand(7);
  for (int y = 8; y < 20; ++y)
    for (int x = 5; x < 33; ++x) mask[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint32_t>(std::rand() % 256) << 24;
  mask[2u * w + 1u] = 255u << 24;  // a lone pixel by the edge
  return mask;
}

std::vector<std::uint32_t> Compose(const std::vector<std::uint32_t>& mask, int first, int count,
                                   std::vector<plat::gfx::RowSpan>& spans, std::vector<std::uint32_t> out) {
  metadata::ComposeHaloRows(reinterpret_cast<const std::uint8_t*>(mask.data()), nullptr, w * 4, w, h, 0.12f,
                            static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count),
                            reinterpret_cast<std::uint8_t*>(out.data() + static_cast<std::size_t>(first) * w), w * 4,
                            spans.data() + first);
  return out;
}

TEST(PanelHalo, MatchesThirtySixCompositedCopiesUnderTheInkWithinOneStep) {
  const std::vector<std::uint32_t> mask = Mask();
  std::vector<plat::gfx::RowSpan> spans(h);
  const std::vector<std::uint32_t> out = Compose(mask, 0, h, spans, std::vector<std::uint32_t>(mask.size(), 0));
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float a = 0;  // source-over of each copy, in 8-bit steps as a drawing would store it
      for (int dx = -3; dx <= 3; ++dx) {
        for (int dy = -3; dy <= 3; ++dy) {
          if (dx == 0 || dy == 0) continue;
          const int sx = x - dx, sy = y - dy;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          const float s = 0.12f * static_cast<float>(mask[static_cast<std::size_t>(sy) * w + sx] >> 24) / 255.0f;
          a = s + a * (1 - s);
        }
      }
      const float ink = static_cast<float>(mask[static_cast<std::size_t>(y) * w + x] >> 24) / 255.0f;
      const int expected = static_cast<int>(std::lround((ink + a * (1 - ink)) * 255));
      const std::uint32_t px = out[static_cast<std::size_t>(y) * w + x];
      worst = std::max(worst, std::abs(expected - static_cast<int>(px >> 24)));
      EXPECT_EQ(px & 0xffffffu, 0u) << "black";
      if (px != 0) {
        EXPECT_TRUE(spans[y].left <= static_cast<std::uint32_t>(x) && static_cast<std::uint32_t>(x) < spans[y].right);
      }
    }
  }
  EXPECT_LE(worst, 1);
  // The lone pixel reaches (1 + 3, 2 + 3) but not its own row or column.
  EXPECT_GT(out[5u * w + 4u] >> 24, 0u);
  EXPECT_EQ(out[2u * w + 4u] >> 24, 0u);
  EXPECT_EQ(spans[25].left, spans[25].right) << "an empty row has no span";
}

TEST(PanelHalo, RowsComposedInBandsOverOldPixelsEqualRowsComposedAtOnce) {
  const std::vector<std::uint32_t> mask = Mask();
  std::vector<plat::gfx::RowSpan> whole(h);
  const std::vector<std::uint32_t> once = Compose(mask, 0, h, whole, std::vector<std::uint32_t>(mask.size(), 0));
  // Old pixels, described by their spans, in every row.
  std::vector<std::uint32_t> out(mask.size(), 0);
  std::vector<plat::gfx::RowSpan> spans(h);
  for (int y = 0; y < h; ++y) {
    spans[y] = {static_cast<std::uint32_t>(y % 7), static_cast<std::uint32_t>(w - y % 5)};
    for (std::uint32_t x = spans[y].left; x < spans[y].right; ++x) out[static_cast<std::size_t>(y) * w + x] = 0x80402010u;
  }
  for (const int first : {0, 9, 14, 22}) {
    const int next = first == 0 ? 9 : first == 9 ? 14 : first == 14 ? 22 : h;
    out = Compose(mask, first, next - first, spans, out);
  }
  EXPECT_EQ(out, once);
  for (int y = 0; y < h; ++y) EXPECT_TRUE(spans[y].left == whole[y].left && spans[y].right == whole[y].right) << y;
}

// Coloured ink with a lone pixel far to its left in every row: where that pixel sits moves
// where each row's work starts, and so which of the ink's columns are worked out eight at a
// time and which one by one; the ink's composed pixels are the same wherever it sits.
TEST(PanelHalo, TheInksPixelsDoNotDependOnWhereTheRowsWorkStarts) {
  constexpr int cw = 90, ch = 24, inkLeft = 30;
  std::srand(11);
  const auto compose = [&](const std::vector<std::uint32_t>& mask) {
    std::vector<std::uint32_t> out(mask.size(), 0);
    std::vector<plat::gfx::RowSpan> spans(ch);
    metadata::ComposeHaloRows(reinterpret_cast<const std::uint8_t*>(mask.data()), nullptr, cw * 4, cw, ch, 0.12f, 0, ch,
                              reinterpret_cast<std::uint8_t*>(out.data()), cw * 4, spans.data());
    return out;
  };
  // Ink over every pixel first, so that what the composition keeps from one call to the next
  // holds sums everywhere: only a row's own columns may be read of them.
  compose(std::vector<std::uint32_t>(static_cast<std::size_t>(cw) * ch, 0x80808080u));
  std::vector<std::uint32_t> ink(static_cast<std::size_t>(cw) * ch, 0);
  for (int y = 6; y < 18; ++y)
    for (int x = inkLeft + y % 5 * 3; x < 77 - y % 4 * 5; ++x) {
      const std::uint32_t a = static_cast<std::uint32_t>(std::rand() % 4 == 0 ? 255 : std::rand() % 256);
      const std::uint32_t c = a * static_cast<std::uint32_t>(std::rand() % 256) / 255;  // premultiplied
      ink[static_cast<std::size_t>(y) * cw + x] = a << 24 | c << 16 | (a * 140 / 255) << 8 | c;
    }
  std::vector<std::uint32_t> first;
  for (int lone = 0; lone < 12; ++lone) {
    SCOPED_TRACE(lone);
    std::vector<std::uint32_t> mask = ink;
    for (int y = 0; y < ch; ++y) mask[static_cast<std::size_t>(y) * cw + lone] = 200u << 24;
    const std::vector<std::uint32_t> out = compose(mask);
    // The columns the lone pixel's halo cannot reach.
    std::vector<std::uint32_t> kept;
    for (int y = 0; y < ch; ++y)
      for (int x = inkLeft - 6; x < cw; ++x) kept.push_back(out[static_cast<std::size_t>(y) * cw + x]);
    if (first.empty()) {
      first = kept;
      EXPECT_NE(out[10u * cw + 50u] >> 24, 0u);
      EXPECT_NE(out[3u * cw + 50u] >> 24, 0u) << "the halo above the ink";
    } else {
      EXPECT_EQ(kept, first);
    }
  }
}

}  // namespace
