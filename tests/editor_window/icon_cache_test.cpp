// The toolbar icon cache: the 27 embedded documents rendered at each size in the asked
// colour, the cache's reuse and its 512-entry limit, and documents that give no icon.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "editor/ui/kit/icon_cache.h"
#include "platform/window/resources.h"
#include "tests/support/qt_app.h"

namespace {

// These tests ask an icon cache for bitmaps by icon number, pixel size and colour, then look at
// the returned handles, the pixels and the cache's own counters. The fixture gives each test an
// empty cache, so the render count starts at zero and nothing rendered by one test can answer
// another. The icon documents live outside the cache in registered resources, and they must be
// registered before the first request. One test replaces two of them, which is why they are
// registered again after each test.
class IconCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testenv::EnsureQtApp();
    uikit::RegisterIconResources();
  }
  void TearDown() override { uikit::RegisterIconResources(); }
  // The pixel's bytes B, G, R, A.
  static std::array<std::uint8_t, 4> Pixel(HBITMAP bitmap, int x, int y) {
    // GetObjectW fills bmBits only for a DIB section; for a device-dependent bitmap it stays null.
    // x and y are not checked, so they must lie inside the bitmap.
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    const auto* bits = static_cast<const std::uint8_t*>(info.bmBits) + y * info.bmWidthBytes + x * 4;
    return {bits[0], bits[1], bits[2], bits[3]};
  }
  uikit::IconCache cache;
};

TEST_F(IconCacheTest, EveryIconRendersAtEachSizeInTheAskedColour) {
  for (int dpi : {96, 144}) {
    for (int base : {18, 22, 26}) {
      // At 144 dpi the bases become 27, 33 and 39 pixels; at 96 they stay 18, 22 and 26.
      const int size = base * dpi / 96;
      for (int icon = 0; icon < uikit::IconCache::kIconCount; ++icon) {
        HBITMAP bitmap = cache.GetIcon(icon, size, RGB(0, 95, 184));
        ASSERT_NE(bitmap, nullptr) << icon << " at " << size;
        BITMAP info{};
        ASSERT_GT(GetObjectW(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, size);
        EXPECT_EQ(info.bmHeight, size);
        EXPECT_EQ(info.bmBitsPixel, 32);
        // The most covered pixel is near opaque and, unpremultiplied, of the asked colour.
        std::array<std::uint8_t, 4> best{0, 0, 0, 0};
        for (int y = 0; y < size; ++y) {
          for (int x = 0; x < size; ++x) {
            const auto p = Pixel(bitmap, x, y);
            // A fully transparent bitmap leaves best at zero, so the division further down needs
            // its guard.
            if (p[3] > best[3]) best = p;
          }
        }
        const int opaque = best[3];
        EXPECT_GE(best[3], 200) << icon << " at " << size;
        if (best[3] > 0) {
          // The stored bytes are premultiplied by alpha. Blue 184 at alpha 200 is stored as 144,
          // and 144 * 255 / 200 gives 183, so rounding needs the tolerance of 3.
          EXPECT_NEAR(best[0] * 255 / best[3], 184, 3);
          EXPECT_NEAR(best[1] * 255 / best[3], 95, 3);
          EXPECT_NEAR(best[2] * 255 / best[3], 0, 3);
        }
        EXPECT_GT(opaque, 0) << icon << " at " << size;
      }
    }
  }
}

TEST_F(IconCacheTest, TwoColoursAreTwoBitmapsAndTheFirstComesBackWithoutRendering) {
  HBITMAP red = cache.GetIcon(3, 22, RGB(255, 0, 0));
  HBITMAP blue = cache.GetIcon(3, 22, RGB(0, 0, 255));
  ASSERT_NE(red, nullptr);
  ASSERT_NE(blue, nullptr);
  EXPECT_NE(red, blue);
  const std::size_t renders = cache.RenderCount();
  EXPECT_EQ(cache.GetIcon(3, 22, RGB(255, 0, 0)), red);
  EXPECT_EQ(cache.RenderCount(), renders);
}

TEST_F(IconCacheTest, NumbersAndSizesOutsideTheTableGiveNoIcon) {
  EXPECT_EQ(cache.GetIcon(27, 22, 0), nullptr);
  EXPECT_EQ(cache.GetIcon(-1, 22, 0), nullptr);
  EXPECT_EQ(cache.GetIcon(0, 0, 0), nullptr);
  EXPECT_EQ(cache.RenderCount(), 0u);
}

TEST_F(IconCacheTest, The513thRequestDropsTheLeastRecentlyUsed) {
  // 513 is 19 * 27, so the loop asks for 27 icons at sizes 8 to 26 and no pair repeats. A repeated
  // pair would be a hit and the limit would not be passed.
  for (int i = 0; i < 513; ++i) ASSERT_NE(cache.GetIcon(i % 27, 8 + i / 27, RGB(1, 2, 3)), nullptr) << i;
  EXPECT_EQ(cache.Count(), 512u);
  const std::size_t renders = cache.RenderCount();
  // The first request was the oldest: it is rendered again; the second is still there.
  cache.GetIcon(1, 8, RGB(1, 2, 3));
  EXPECT_EQ(cache.RenderCount(), renders);
  // This must follow the request for icon 1. Rendering icon 0 again drops the entry unused for
  // longest, which would be icon 1 had it not just been asked for.
  cache.GetIcon(0, 8, RGB(1, 2, 3));
  EXPECT_EQ(cache.RenderCount(), renders + 1);
  EXPECT_EQ(cache.Count(), 512u);
}

TEST_F(IconCacheTest, ABrokenOrMissingDocumentGivesNoIcon) {
  plat::RegisterDataResource(305, "<svg width=\"24\" height=\"24\"><path d=");
  EXPECT_EQ(cache.GetIcon(5, 22, 0), nullptr);
  plat::RegisterDataResource(306, "");
  EXPECT_EQ(cache.GetIcon(6, 22, 0), nullptr);
}

TEST_F(IconCacheTest, DrawCenteredBlendsTheIconOverTheContext) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 40;
  // A negative height makes the rows run top down, so p[20 * 40 + x] is row 20 from the top.
  bi.bmiHeader.biHeight = -40;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(target, nullptr);
  auto* p = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < 40 * 40; ++i) p[i] = 0xFFFFFFFFu;
  HGDIOBJ old = SelectObject(dc, target);
  cache.DrawCentered(dc, 7, 20, 20, 22, RGB(255, 0, 0));  // the rectangle icon
  SelectObject(dc, old);
  DeleteDC(dc);
  // The rectangle's outline crosses the centre row left of the centre; corners stay white.
  bool red = false;
  for (int x = 0; x < 40; ++x) {
    const std::uint32_t v = p[20 * 40 + x];
    // Blue must be gone entirely: a half-covered pixel would keep about 127 of the white's blue.
    if ((v & 0xFF) == 0 && ((v >> 16) & 0xFF) == 0xFF) red = true;
  }
  EXPECT_TRUE(red);
  EXPECT_EQ(p[0], 0xFFFFFFFFu);
  // The pixels belong to the bitmap, so it is deleted only after the last read through p.
  DeleteObject(target);
}

}  // namespace
