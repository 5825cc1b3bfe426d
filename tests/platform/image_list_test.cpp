// Image lists of 32-bit pictures: the bitmap's premultiplied bytes kept as they stand, a strip cut
// into pictures, and a picture drawn blended over a context.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "tests/support/qt_app.h"

namespace {

// What a context holding a transparent bitmap shows after one picture is drawn at (0, 0).
std::uint32_t DrawnPixel(HIMAGELIST list, int index, int x, int y) {
  void* bits = nullptr;
  HBITMAP target = plat::NewTopDownDib(4, 4, &bits);
  if (!target) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  EXPECT_TRUE(ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL));
  SelectObject(dc, old);
  DeleteDC(dc);
  const std::uint32_t px = static_cast<const std::uint32_t*>(bits)[y * 4 + x];
  DeleteObject(target);
  return px;
}

TEST(ImageLists, PremultipliedPixelsKeepTheirColourAndCoverage) {
  testenv::EnsureQtApp();
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR32, 2, 0);
  ASSERT_TRUE(list);
  // A strip of two 2 × 2 pictures: a half-covered grey 128 (premultiplied 64) and an opaque red.
  void* bits = nullptr;
  HBITMAP strip = plat::NewTopDownDib(4, 2, &bits);
  ASSERT_TRUE(strip);
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < 2; ++y) {
    px[y * 4 + 0] = px[y * 4 + 1] = 0x80404040u;
    px[y * 4 + 2] = px[y * 4 + 3] = 0xFFFF0000u;
  }
  EXPECT_EQ(ImageList_Add(list, strip, nullptr), 0);
  DeleteObject(strip);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);

  const std::uint32_t grey = DrawnPixel(list, 0, 1, 1);
  EXPECT_NEAR(static_cast<int>(grey >> 24), 128, 2);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((grey >> shift) & 0xFF), 128, 3) << shift;
  EXPECT_EQ(DrawnPixel(list, 1, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(DrawnPixel(list, 0, 3, 3), 0u);  // outside the picture nothing is drawn
  EXPECT_FALSE(ImageList_Draw(list, 2, nullptr, 0, 0, ILD_NORMAL));
  ImageList_Destroy(list);
}

}  // namespace
