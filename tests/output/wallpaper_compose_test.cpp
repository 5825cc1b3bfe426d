// The wallpaper's per-monitor picture: placement by fit, scale and offset, the "over" onto the
// background, the limits of hostile sizes, and the span that lays the monitors side by side.
#include <gtest/gtest.h>

#include "platform/imaging/imaging.h"
#include "tests/output/output_fixtures.h"
#include "viewer/output/wallpaper.h"

namespace {

struct FactoryHolder {
  plat::imaging::Factory* f = plat::imaging::CreateFactory();
  ~FactoryHolder() {
    if (f) f->Release();
  }
};

// The bounding box of the pixels that differ from the background (0xFFRRGGBB).
struct Box {
  long left = -1, top = -1, right = -1, bottom = -1;
};
Box Covered(const vrellcore::ImageData& img, uint32_t background) {
  Box b;
  for (uint32_t y = 0; y < img.height; ++y)
    for (uint32_t x = 0; x < img.width; ++x)
      if (outtest::PixelAt(img, x, y) != background) {
        if (b.left < 0 || x < b.left) b.left = x;
        if (b.top < 0) b.top = y;
        if (static_cast<long>(x) + 1 > b.right) b.right = x + 1;
        b.bottom = y + 1;
      }
  return b;
}

TEST(WallpaperCompose, PlacementOfThePicture) {
  FactoryHolder factory;
  ASSERT_NE(factory.f, nullptr);
  const struct {
    uint32_t pw, ph;
    int mw, mh;
    double scale, ox, oy;
    Box expected;  // -1: nothing of the picture shows
  } cases[] = {
      {4000, 3000, 1920, 1080, 1.0, 0, 0, {240, 0, 1680, 1080}},  // fitted: base 0.36, bands left and right
      {800, 600, 1920, 1080, 1.0, 0, 0, {560, 240, 1360, 840}},   // smaller: never enlarged
      {800, 600, 1920, 1080, 2.0, 1.5, 0, {-1, -1, -1, -1}},      // wholly right of the monitor
      {800, 600, 1920, 1080, 0.5, 0, -0.25, {760, 120, 1160, 420}},
      {1200, 900, 800, 1000, 1.0, 0, 0, {0, 200, 800, 800}},
  };
  for (const auto& c : cases) {
    const vrellcore::ImageData picture = outtest::MakeImage(c.pw, c.ph, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    vrellcore::ImageData out;
    ASSERT_TRUE(
        output::wallpaper::ComposeMonitorImage(factory.f, picture, c.mw, c.mh, 0x000000, c.scale, c.ox, c.oy, out));
    ASSERT_EQ(out.width, static_cast<uint32_t>(c.mw));
    ASSERT_EQ(out.height, static_cast<uint32_t>(c.mh));
    const Box e = c.expected;
    const Box b = Covered(out, 0xFF000000u);
    EXPECT_EQ(b.left, e.left) << c.pw << "x" << c.ph << " scale " << c.scale;
    EXPECT_EQ(b.top, e.top) << c.pw << "x" << c.ph << " scale " << c.scale;
    EXPECT_EQ(b.right, e.right) << c.pw << "x" << c.ph << " scale " << c.scale;
    EXPECT_EQ(b.bottom, e.bottom) << c.pw << "x" << c.ph << " scale " << c.scale;
  }
}

TEST(WallpaperCompose, HalfTransparentRedOverBlue) {
  FactoryHolder factory;
  // Premultiplied red 128 at alpha 128; the background is blue (COLORREF 0x00BBGGRR).
  const vrellcore::ImageData picture = outtest::MakeImage(4, 4, [](uint32_t, uint32_t) { return 0x80800000u; });
  vrellcore::ImageData out;
  ASSERT_TRUE(output::wallpaper::ComposeMonitorImage(factory.f, picture, 4, 4, 0xFF0000, 1.0, 0, 0, out));
  EXPECT_EQ(outtest::PixelAt(out, 0, 0), 0xFF80007Fu);
  EXPECT_EQ(outtest::PixelAt(out, 3, 3), 0xFF80007Fu);
}

TEST(WallpaperCompose, BadSizesFailWithoutAnImage) {
  FactoryHolder factory;
  const vrellcore::ImageData picture = outtest::MakeImage(2, 2, [](uint32_t, uint32_t) { return 0xFF102030u; });
  const vrellcore::ImageData big = outtest::MakeImage(8000, 2, [](uint32_t, uint32_t) { return 0xFF102030u; });
  const vrellcore::ImageData none;
  vrellcore::ImageData out;
  EXPECT_FALSE(output::wallpaper::ComposeMonitorImage(nullptr, picture, 10, 10, 0, 1, 0, 0, out));
  EXPECT_FALSE(output::wallpaper::ComposeMonitorImage(factory.f, none, 10, 10, 0, 1, 0, 0, out));
  EXPECT_FALSE(output::wallpaper::ComposeMonitorImage(factory.f, picture, 0, 10, 0, 1, 0, 0, out));
  EXPECT_FALSE(output::wallpaper::ComposeMonitorImage(factory.f, picture, 10, -4, 0, 1, 0, 0, out));
  EXPECT_FALSE(output::wallpaper::ComposeMonitorImage(factory.f, picture, 65537, 1, 0, 1, 0, 0, out));
  // 8000 wide at scale 10 would be an 80000-pixel row.
  EXPECT_FALSE(output::wallpaper::ComposeMonitorImage(factory.f, big, 8000, 100, 0, 10, 0, 0, out));
  // A 1 x 1 picture on a 16384-wide monitor stays one pixel, centred.
  const vrellcore::ImageData dot = outtest::MakeImage(1, 1, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
  ASSERT_TRUE(output::wallpaper::ComposeMonitorImage(factory.f, dot, 16384, 2, 0, 1, 0, 0, out));
  const Box b = Covered(out, 0xFF000000u);
  EXPECT_EQ(b.left, 8192);
  EXPECT_EQ(b.right, 8193);
}

TEST(WallpaperCompose, SpanLaysMonitorsByTheirRectangles) {
  // L at (-800, 0) red, R at (0, 0) blue; a third monitor below R gets no picture.
  const std::vector<output::wallpaper::MonitorTarget> all = {
      {L"L", {-800, 0, 0, 1000}}, {L"R", {0, 0, 800, 1000}}, {L"B", {0, 1000, 800, 1200}}};
  const std::vector<output::wallpaper::MonitorTarget> chosen = {all[0], all[1]};
  const std::vector<vrellcore::ImageData> pictures = {
      outtest::MakeImage(800, 1000, [](uint32_t, uint32_t) { return 0xFFFF0000u; }),
      outtest::MakeImage(800, 1000, [](uint32_t, uint32_t) { return 0xFF0000FFu; })};
  const RECT bounds = output::wallpaper::MonitorBounds(all);
  EXPECT_EQ(bounds.left, -800);
  EXPECT_EQ(bounds.bottom, 1200);
  vrellcore::ImageData span;
  ASSERT_TRUE(output::wallpaper::ComposeSpan(bounds, chosen, pictures, 0x00FF00, span));
  ASSERT_EQ(span.width, 1600u);
  ASSERT_EQ(span.height, 1200u);
  EXPECT_EQ(outtest::PixelAt(span, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(outtest::PixelAt(span, 799, 999), 0xFFFF0000u);
  EXPECT_EQ(outtest::PixelAt(span, 800, 0), 0xFF0000FFu);
  EXPECT_EQ(outtest::PixelAt(span, 1599, 999), 0xFF0000FFu);
  EXPECT_EQ(outtest::PixelAt(span, 1000, 1100), 0xFF00FF00u);  // the monitor without a picture
  EXPECT_EQ(outtest::PixelAt(span, 0, 1100), 0xFF00FF00u);     // outside every monitor
}

}  // namespace
