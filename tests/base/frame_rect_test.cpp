/*
 * Draws, blends and clears rectangles on small pixel arrays whose results can be worked out by
 * hand. Pixels are 32-bit values with alpha in the top byte, put together by Px. The cases cover
 * clipping at the canvas edge, the three blit modes, and calls that must leave the canvas as it
 * was.
 */
#include "core/base/frame_rect.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vrellcore;

namespace {
uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
}  // namespace

TEST(BlitFrameRect, ClipsAtTheRightEdgeAndKeepsTheSourceRowLength) {
  std::vector<uint32_t> canvas(100 * 100, 0);
  std::vector<uint32_t> src(10 * 10);
  for (unsigned i = 0; i < src.size(); ++i) src[i] = i + 1;
  // At x 95 only five of the ten columns fit. The source must still advance by ten pixels a row,
  // so row 1 starts with 11 and not with 6.
  BlitFrameRect(canvas.data(), 100, 100, src.data(), 95, 0, 10, 10, kBlitCopy);
  for (unsigned row = 0; row < 10; ++row)
    for (unsigned col = 0; col < 5; ++col) EXPECT_EQ(canvas[row * 100 + 95 + col], row * 10 + col + 1);
  EXPECT_EQ(canvas[10 * 100 + 95], 0u);  // nothing below the frame
}

TEST(BlitFrameRect, OverBlendsPremultipliedWithRounding) {
  uint32_t canvas = Px(255, 200, 200, 200);
  const uint32_t src = Px(128, 64, 64, 64);
  BlitFrameRect(&canvas, 1, 1, &src, 0, 0, 1, 1, kBlitOver);
  EXPECT_EQ((canvas >> 16) & 0xFF, 164u);  // floor((200*127+127)/255) + 64
  EXPECT_EQ(canvas >> 24, 128u + (255u * 127 + 127) / 255);
  uint32_t keep = Px(10, 1, 2, 3);
  // A premultiplied blend simply adds the source colour, so without a check for zero alpha the 99s
  // would reach the canvas.
  const uint32_t clear = Px(0, 99, 99, 99);
  BlitFrameRect(&keep, 1, 1, &clear, 0, 0, 1, 1, kBlitOver);
  EXPECT_EQ(keep, Px(10, 1, 2, 3));
}

TEST(BlitFrameRect, CopyOpaqueLeavesPixelsWhoseSourceAlphaIsZero) {
  std::vector<uint32_t> canvas = {Px(255, 1, 1, 1), Px(255, 2, 2, 2)};
  const std::vector<uint32_t> src = {Px(0, 200, 200, 200), Px(7, 3, 3, 3)};
  // Any alpha above zero replaces the pixel outright: 7 is copied, not blended.
  BlitFrameRect(canvas.data(), 2, 1, src.data(), 0, 0, 2, 1, kBlitCopyOpaque);
  EXPECT_EQ(canvas[0], Px(255, 1, 1, 1));
  EXPECT_EQ(canvas[1], Px(7, 3, 3, 3));
}

TEST(BlitFrameRect, OutOfRangeOrEmptyRectanglesChangeNothing) {
  std::vector<uint32_t> canvas(16, 5);
  const std::vector<uint32_t> src(16, 9);
  // Each call has one reason to do nothing: a start at the canvas width, a zero width, an unknown
  // mode, a null canvas, a start at the canvas height.
  BlitFrameRect(canvas.data(), 4, 4, src.data(), 4, 0, 2, 2, kBlitCopy);
  BlitFrameRect(canvas.data(), 4, 4, src.data(), 0, 0, 0, 2, kBlitCopy);
  BlitFrameRect(canvas.data(), 4, 4, src.data(), 0, 0, 2, 2, static_cast<BlitMode>(7));
  BlitFrameRect(nullptr, 4, 4, src.data(), 0, 0, 2, 2, kBlitCopy);
  ClearFrameRect(canvas.data(), 4, 4, 0, 4, 2, 2);
  ClearFrameRect(canvas.data(), 4, 4, 1, 1, 0, 2);
  for (uint32_t v : canvas) EXPECT_EQ(v, 5u);
}

TEST(ClearFrameRect, ZeroesTheClippedRectangle) {
  std::vector<uint32_t> canvas(4 * 3, 0xFFFFFFFF);
  // From (2, 1) the 5 by 5 request is cut to 2 by 2.
  ClearFrameRect(canvas.data(), 4, 3, 2, 1, 5, 5);
  for (unsigned y = 0; y < 3; ++y)
    for (unsigned x = 0; x < 4; ++x) EXPECT_EQ(canvas[y * 4 + x], (y >= 1 && x >= 2) ? 0u : 0xFFFFFFFFu) << x << "," << y;
}
