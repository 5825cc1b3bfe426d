// The comic layout: the page border found on the pixels, spread halves in reading order, the
// crop rectangle normalised and in source pixels, and a scan opened through the real window.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <string>
#include <vector>

#include "tests/engine/engine_fixtures.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/window/app_window.h"
#include "viewer/window/comic_layout.h"
#include "viewer/window/opening/opening.h"

using views::ComicLayout;
using vrellcore::ImageData;
using window::ComicPixelRect;

namespace {

struct Border {
  int top, bottom, left, right;
};

// A w x h BGRA page: white border of the given widths around a dark grey page.
ImageData Page(std::uint32_t w, std::uint32_t h, Border b) {
  ImageData p;
  p.width = w, p.height = h, p.stride = w * 4;
  p.pixels = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(p.stride) * h]);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool border = static_cast<int>(y) < b.top || static_cast<int>(y) >= static_cast<int>(h) - b.bottom ||
                          static_cast<int>(x) < b.left || static_cast<int>(x) >= static_cast<int>(w) - b.right;
      std::uint8_t* q = &p.pixels[static_cast<std::size_t>(y) * p.stride + x * 4];
      const std::uint8_t v = border ? 255 : 90;
      q[0] = q[1] = q[2] = v;
      q[3] = 255;
    }
  return p;
}

enginetest::Bytes EncodeJpeg(const ImageData& p) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, p.pixels.get(), static_cast<int>(p.width), static_cast<int>(p.stride), static_cast<int>(p.height),
              TJPF_BGRA, &out, &size, TJSAMP_444, 100, 0);
  enginetest::Bytes r(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return r;
}

class ComicLayoutTest : public testwin::ViewerWindowTest {
 protected:
  void Show(const ImageData& p, const std::wstring& path) {
    ctx->shown.shownImage = p;
    ctx->shownPath = path;
    window::UpdateComicLayout(*ctx);
  }
  std::vector<float> Crop() {
    float c[4];
    if (!window::ComicCropRect(*ctx, c)) return {};
    return {c[0], c[1], c[2], c[3]};
  }
};

}  // namespace

TEST(ComicBorder, FindsThePageInsideItsBorderKeepingTwoPixels) {
  struct Case {
    std::uint32_t w, h;
    Border b;
    bool found;
    float l, t, r, bo;
  };
  const Case cases[] = {
      {1000, 1500, {40, 38, 25, 30}, true, 23 / 1000.f, 38 / 1500.f, 1 - 28 / 1000.f, 1 - 36 / 1500.f},
      // More than 35 % of a side: counting stops there.
      {1000, 1000, {600, 0, 0, 0}, true, 0, 348 / 1000.f, 1, 1},
      // Thinner than 1 % on every side: no trim.
      {1000, 1000, {9, 9, 9, 9}, false, 0, 0, 1, 1},
      // Two rows keep no margin; the 30 columns on the left make it a border.
      {1000, 1000, {2, 0, 30, 0}, true, 28 / 1000.f, 0, 1, 1},
      {15, 100, {10, 10, 3, 3}, false, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    float l = 0, t = 0, r = 1, b = 1;
    EXPECT_EQ(window::DetectPageBorder(Page(c.w, c.h, c.b), l, t, r, b), c.found) << c.w << "x" << c.h;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(l, c.l);
    EXPECT_FLOAT_EQ(t, c.t);
    EXPECT_FLOAT_EQ(r, c.r);
    EXPECT_FLOAT_EQ(b, c.bo);
  }
  // A page that is all border: every side stops at 35 %.
  float l, t, r, b;
  EXPECT_TRUE(window::DetectPageBorder(Page(100, 100, {100, 0, 0, 0}), l, t, r, b));
  EXPECT_FLOAT_EQ(l, 0.33f);
  EXPECT_FLOAT_EQ(b, 0.67f);
}

TEST(ComicBorder, ALineMatchesWithAtMostFourPercentOfItsSamplesOff) {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  for (int off : {7, 8}) {
    ImageData p = Page(192, 2, {0, 0, 0, 0});
    // Row 0 white, with `off` dark samples; 185 of 192 must match.
    for (int x = 0; x < 192; ++x) {
      std::uint8_t* q = &p.pixels[x * 4];
      q[0] = q[1] = q[2] = x < off ? 0 : 255 - 34;
    }
    EXPECT_EQ(window::RowMatchesColour(p.pixels.get(), p.stride, 192, 0, white), off == 7) << off;
  }
  ImageData col = Page(1, 400, {400, 0, 0, 0});
  EXPECT_TRUE(window::ColumnMatchesColour(col.pixels.get(), col.stride, 400, 0, white));
  col.pixels[0] = 0;
  col.pixels[4 * 399] = 0;
  EXPECT_TRUE(window::ColumnMatchesColour(col.pixels.get(), col.stride, 400, 0, white));
}

TEST_F(ComicLayoutTest, SpreadsShowTheirHalvesInReadingOrder) {
  auto& v = ctx->settings.values;
  v.ComicSpread = true;
  // 2200 x 2000 is no spread (1.1).
  Show(Page(2200, 2000, {0, 0, 0, 0}), L"/c/narrow.jpg");
  EXPECT_FALSE(ctx->comicLayout.spread);
  EXPECT_TRUE(Crop().empty());
  Show(Page(3000, 2000, {0, 0, 0, 0}), L"/c/wide.jpg");
  ASSERT_TRUE(ctx->comicLayout.spread);
  EXPECT_EQ(ctx->comicLayout.half, 0);
  EXPECT_EQ(Crop(), (std::vector<float>{0, 0, 0.5f, 1}));
  v.DualReadingDirection = true;
  EXPECT_EQ(Crop(), (std::vector<float>{0.5f, 0, 1, 1}));
  v.DualReadingDirection = false;
  // The same path again keeps the half shown before.
  ctx->comicLayout.half = 1;
  Show(ctx->shown.shownImage, L"/c/wide.jpg");
  EXPECT_EQ(ctx->comicLayout.half, 1);
  EXPECT_EQ(Crop(), (std::vector<float>{0.5f, 0, 1, 1}));
  // Paging backwards into another spread shows its second half first.
  ctx->comicLayout.navDirection = -1;
  Show(ctx->shown.shownImage, L"/c/other.jpg");
  EXPECT_EQ(ctx->comicLayout.half, 1);
  EXPECT_EQ(ctx->comicLayout.navDirection, -1);
  // With trim on, the ratio is the trimmed page's: 3000 x 2000 with 600 columns each side.
  v.ComicTrim = true;
  ctx->comicLayout.navDirection = 1;
  Show(Page(3000, 2000, {0, 0, 600, 600}), L"/c/trimmed.jpg");
  EXPECT_TRUE(ctx->comicLayout.trimValid);
  EXPECT_FALSE(ctx->comicLayout.spread);
  // The two-page view blocks the layout.
  ctx->dualView.active = true;
  EXPECT_TRUE(Crop().empty());
  Show(Page(3000, 2000, {0, 0, 0, 0}), L"/c/wide.jpg");
  EXPECT_FALSE(ctx->comicLayout.spread);
  ctx->dualView.active = false;
}

TEST_F(ComicLayoutTest, TheCropInSourcePixelsSnapsNearIntegersAndGivesTheWholePixelsInside) {
  ctx->settings.values.ComicTrim = true;
  ctx->shown.shownImage = Page(1001, 1001, {0, 0, 0, 0});
  ctx->shownPath = L"/c/p.jpg";
  ComicLayout& c = ctx->comicLayout;
  c.trimValid = true;
  c.left = 0.1f, c.top = 0.1f, c.right = 0.9f, c.bottom = 0.9f;
  ComicPixelRect crop, inner;
  ASSERT_TRUE(window::ComicCropPixelRect(*ctx, crop, &inner));
  EXPECT_NEAR(crop.left, 100.1, 1e-4);
  EXPECT_NEAR(crop.right, 900.9, 1e-4);
  EXPECT_EQ(inner.left, 101);
  EXPECT_EQ(inner.top, 101);
  EXPECT_EQ(inner.right, 900);
  EXPECT_EQ(inner.bottom, 900);
  // Of a reduced decode, the full size counts; 0.25 of 2000 is exactly 500.
  ctx->shown.shownImage.srcWidth = 2000;
  ctx->shown.shownImage.srcHeight = 2000;
  c.left = 0.25f;
  ASSERT_TRUE(window::ComicCropPixelRect(*ctx, crop, nullptr));
  EXPECT_EQ(crop.left, 500);
  // Within 0.001 of the whole picture counts as the whole picture.
  c.left = 0.0005f, c.top = 0, c.right = 1, c.bottom = 0.9995f;
  EXPECT_TRUE(Crop().empty());
  EXPECT_FALSE(window::ComicCropPixelRect(*ctx, crop, &inner));
  EXPECT_EQ(crop.right, 2000);
}

TEST_F(ComicLayoutTest, AScanOpenedWithTrimOnShowsThePageWithoutItsBorder) {
  const std::string dir = testenv::MakeTempDir("comic-scan");
  const std::string path = enginetest::WriteFile(dir, "scan.jpg", EncodeJpeg(Page(1000, 1500, {40, 38, 25, 30})));
  ctx->settings.values.ComicTrim = true;
  ctx->engine->jpegFullDecode = 1;
  StartEngine();
  enginetest::LogCapture log;
  window::OpenFile(*ctx, enginetest::Wide(path), window::OpenIntent::User);
  ASSERT_TRUE(testwin::Pump([&] {
    return ctx->shownPath == enginetest::Wide(path) && ctx->shown.shownImage.width == 1000u;
  }));
  const std::vector<float> crop = Crop();
  ASSERT_EQ(crop.size(), 4u);
  EXPECT_FLOAT_EQ(crop[0], 23 / 1000.f);
  EXPECT_FLOAT_EQ(crop[1], 38 / 1500.f);
  EXPECT_FLOAT_EQ(crop[2], 1 - 28 / 1000.f);
  EXPECT_FLOAT_EQ(crop[3], 1 - 36 / 1500.f);
  EXPECT_TRUE(log.Has("comic trim=1 [0.023 0.025 0.972 0.976] spread=0 half=-1"));
}
