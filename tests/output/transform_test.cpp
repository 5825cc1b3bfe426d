// Rotation and the six resize modes of a conversion, by the cases the batch options name.
#include <gtest/gtest.h>

#include "tests/output/output_fixtures.h"
#include "viewer/output/convert_transform.h"

using output::ConvertOptions;
using output::ConvertResize;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutPng;
using output::kResizeAbsolute;
using output::kResizeCropCanvas;
using output::kResizeFitBoth;
using output::kResizeFitHeight;
using output::kResizeFitWidth;
using output::kResizePadCanvas;
using output::OutputFormat;

namespace {

using outtest::MakeImage;
using outtest::PixelAt;

// Owns the imaging factory for one test. Because the destructor releases it, a failed ASSERT that
// returns early from the test body still gives it back.
struct Factory {
  plat::imaging::Factory* f = plat::imaging::CreateFactory();
  ~Factory() {
    if (f) f->Release();
  }
};

// Each pixel carries its own source position, so a test can tell where it came from: (2, 1) holds
// 0xFF000102. From x = 256 on, the column runs into the row's byte, so values identify a position
// only in small images.
vrellcore::ImageData Opaque(uint32_t w, uint32_t h) {
  return MakeImage(w, h, [](uint32_t x, uint32_t y) { return 0xFF000000u | (y << 8) | x; });
}

TEST(Rotation, QuarterTurnsMovePixelsAndKeepTheOldBuffer) {
  // 3 × 2: (x, y) holds y*256 + x.
  const struct {
    // Each quarter turn is listed with both signs, since 90 and -270 must give the same picture.
    int degrees;
    uint32_t w, h;
    // Only the first w entries are compared. A quarter turn of the 3 × 2 image is two pixels wide,
    // so its third entry stays an unused zero.
    uint32_t topRow[3];
  } cases[] = {
      {90, 2, 3, {0x100, 0x000}},           // the left column read bottom to top
      {-270, 2, 3, {0x100, 0x000}},
      {270, 2, 3, {0x002, 0x102}},          // the right column read top to bottom
      {-90, 2, 3, {0x002, 0x102}},
      {180, 3, 2, {0x102, 0x101, 0x100}},
  };
  for (const auto& c : cases) {
    vrellcore::ImageData image = Opaque(3, 2);
    // Starts from a value other than 1, so that the check below proves the turn resets the
    // orientation.
    image.orientation = 6;
    const vrellcore::ImageData before = image;
    ASSERT_TRUE(output::RotateImage(image, c.degrees)) << c.degrees;
    ASSERT_EQ(image.width, c.w) << c.degrees;
    ASSERT_EQ(image.height, c.h) << c.degrees;
    EXPECT_EQ(image.stride, c.w * 4);
    EXPECT_EQ(image.orientation, 1u);
    // The mask drops the alpha byte, because the table holds positions only.
    for (uint32_t x = 0; x < c.w; ++x) EXPECT_EQ(PixelAt(image, x, 0) & 0xFFFFFF, c.topRow[x]) << c.degrees << " x=" << x;
    EXPECT_EQ(PixelAt(before, 2, 1) & 0xFFFFFF, 0x102u);  // another holder keeps its pixels
  }
  // A whole turn in either direction counts as success and leaves the pixels equal to those
  // before.
  for (int degrees : {0, 360, -360}) {
    vrellcore::ImageData image = Opaque(3, 2);
    const auto pixels = image.pixels;
    EXPECT_TRUE(output::RotateImage(image, degrees));
    EXPECT_EQ(image.pixels, pixels);
  }
}

// A quarter turn would make the width of 70000 the new height. The refusal must come before
// anything in the image is changed, so both width and pixels are compared afterwards.
TEST(Rotation, ASideOverTheLimitIsRefused) {
  vrellcore::ImageData image = Opaque(70000, 10);
  const auto pixels = image.pixels;
  EXPECT_FALSE(output::RotateImage(image, 90));
  EXPECT_EQ(image.width, 70000u);
  EXPECT_EQ(image.pixels, pixels);
}

TEST(Resize, ModesGiveTheirSizes) {
  Factory factory;
  ASSERT_TRUE(factory.f);
  // W and H are the requested box, w and h the source, outW and outH the result. Fitting keeps the
  // aspect, cuts fractions off and never enlarges: 3000 × 2000 at width 1000 gives 2000 × 1000 /
  // 3000 = 666. Fitting 4000 × 3000 into 1920 × 1080 takes the smaller factor, 0.36, hence 1440 ×
  // 1080. The absolute mode ignores the aspect and may enlarge.
  const struct {
    ConvertResize mode;
    int W, H;
    uint32_t w, h;
    uint32_t outW, outH;
  } cases[] = {
      {kResizeFitWidth, 1000, 1080, 800, 600, 800, 600},
      {kResizeFitWidth, 1000, 1080, 3000, 2000, 1000, 666},
      {kResizeFitHeight, 1920, 100, 300, 200, 150, 100},
      {kResizeFitBoth, 1920, 1080, 4000, 3000, 1440, 1080},
      {kResizeFitBoth, 1920, 1080, 1000, 500, 1000, 500},
      {kResizeAbsolute, 50, 70, 100, 100, 50, 70},
      {kResizeAbsolute, 300, 200, 100, 100, 300, 200},
      {kResizePadCanvas, 1920, 1080, 1000, 500, 1920, 1080},
      {kResizePadCanvas, 1920, 1080, 4000, 1000, 1920, 1080},
      {kResizeCropCanvas, 1000, 1000, 4000, 2000, 1000, 1000},
      {kResizeCropCanvas, 1000, 1000, 200, 100, 1000, 1000},
      {kResizeFitBoth, 0, 1080, 4000, 3000, 4000, 3000},  // a zero side: no resize at all
      {kResizeAbsolute, 50, -1, 100, 100, 100, 100},
      {ConvertResize(9), 50, 50, 100, 100, 100, 100},
  };
  for (const auto& c : cases) {
    vrellcore::ImageData image = Opaque(c.w, c.h);
    ConvertOptions o;
    o.resizeMode = c.mode;
    o.width = c.W;
    o.height = c.H;
    output::ApplyResize(factory.f, image, o);
    EXPECT_EQ(image.width, c.outW) << c.mode << " " << c.w << "x" << c.h;
    EXPECT_EQ(image.height, c.outH) << c.mode << " " << c.w << "x" << c.h;
    // Rows are tightly packed at four bytes a pixel, also when the image was left as it was.
    EXPECT_EQ(image.stride, image.width * 4);
  }
}

TEST(Resize, PadCanvasCentresAndBlends) {
  Factory factory;
  // 1000 × 500 at (460, 290) unscaled; 4000 × 1000 scaled to 1920 × 480 at (0, 300).
  const struct {
    // x0 and y0 are the picture's top left corner on the canvas, iw and ih its size there. For the
    // first case (1920 - 1000) / 2 = 460 and (1080 - 500) / 2 = 290.
    uint32_t w, h, x0, y0, iw, ih;
  } places[] = {{1000, 500, 460, 290, 1000, 500}, {4000, 1000, 0, 300, 1920, 480}};
  for (const auto& p : places) {
    vrellcore::ImageData image = MakeImage(p.w, p.h, [](uint32_t, uint32_t) { return 0xFF00FF00u; });
    ASSERT_TRUE(output::FitAndPad(factory.f, image, 1920, 1080, 0x0000FF, false));
    EXPECT_EQ(PixelAt(image, p.x0, p.y0), 0xFF00FF00u) << p.w;
    EXPECT_EQ(PixelAt(image, p.x0 + p.iw - 1, p.y0 + p.ih - 1), 0xFF00FF00u) << p.w;
    // Without this guard the unsigned y0 - 1 would wrap at zero. The same holds for x0 in the
    // second case, where the picture spans the full width and has no side margin.
    if (p.y0) EXPECT_EQ(PixelAt(image, p.x0, p.y0 - 1), 0xFFFF0000u) << p.w;  // red margin: B 0, G 0, R 255
    if (p.x0) EXPECT_EQ(PixelAt(image, p.x0 - 1, p.y0), 0xFFFF0000u) << p.w;
  }
  // A half-transparent premultiplied pixel over red; the canvas is opaque everywhere.
  vrellcore::ImageData half = MakeImage(2, 2, [](uint32_t, uint32_t) { return 0x80000040u; });
  // A 2 × 2 picture on a 4 × 4 canvas starts at (1, 1), so (0, 0) is margin.
  ASSERT_TRUE(output::FitAndPad(factory.f, half, 4, 4, 0x0000FF, false));
  EXPECT_EQ(PixelAt(half, 1, 1), 0xFF7F0040u);  // R = 0 + (255 × 127 + 127) / 255, B = 64
  EXPECT_EQ(PixelAt(half, 0, 0), 0xFFFF0000u);
  vrellcore::ImageData clear = MakeImage(2, 2, [](uint32_t, uint32_t) { return 0x80000040u; });
  ASSERT_TRUE(output::FitAndPad(factory.f, clear, 4, 4, 0x0000FF, true));
  // On a transparent canvas nothing is mixed in: the premultiplied pixel keeps its value and the
  // margin is zero in all four channels.
  EXPECT_EQ(PixelAt(clear, 1, 1), 0x80000040u);
  EXPECT_EQ(PixelAt(clear, 0, 0), 0u);
}

TEST(Resize, TransparentPadOnlyWhereAlphaIsKept) {
  Factory factory;
  const struct {
    OutputFormat format;
    bool keepAlpha, transparentPad;
    // The margin is clear only when the format is PNG and both flags are set; each other row
    // breaks one of these conditions. The test sets no background colour, and the opaque margin is
    // then white.
    uint32_t margin;
  } cases[] = {{kOutPng, true, true, 0u},
               {kOutJpeg, true, true, 0xFFFFFFFFu},
               {kOutPng, false, true, 0xFFFFFFFFu},
               {kOutPng, true, false, 0xFFFFFFFFu},
               {kOutBmp, true, true, 0xFFFFFFFFu}};
  for (const auto& c : cases) {
    vrellcore::ImageData image = Opaque(2, 2);
    ConvertOptions o;
    o.format = c.format;
    o.keepAlpha = c.keepAlpha;
    o.transparentPad = c.transparentPad;
    o.resizeMode = kResizePadCanvas;
    o.width = 4;
    o.height = 4;
    output::ApplyResize(factory.f, image, o);
    EXPECT_EQ(PixelAt(image, 0, 0), c.margin) << c.format << c.keepAlpha << c.transparentPad;
  }
}

TEST(Resize, CropCanvasKeepsTheCentre) {
  Factory factory;
  // 4000 × 2000 → 2000 × 1000, columns 500 … 1499: a picture whose left and right quarters
  // are red and whose middle is green comes out green at both edges.
  vrellcore::ImageData image =
      MakeImage(4000, 2000, [](uint32_t x, uint32_t) { return x >= 1000 && x < 3000 ? 0xFF00FF00u : 0xFFFF0000u; });
  ASSERT_TRUE(output::FillAndCrop(factory.f, image, 1000, 1000));
  ASSERT_EQ(image.width, 1000u);
  ASSERT_EQ(image.height, 1000u);
  // Read two pixels in from each edge, so that blending at the red and green borders during
  // scaling cannot reach the samples.
  EXPECT_EQ(PixelAt(image, 2, 500), 0xFF00FF00u);
  EXPECT_EQ(PixelAt(image, 997, 500), 0xFF00FF00u);
}

}  // namespace
