/*
 * Checks the arithmetic that puts a picture on paper and the making of the bitmap that is printed,
 * without opening a printer or a dialog. A picture's size, options and margins become a layout in
 * millimetres, and that layout then becomes printer pixels, with rounding and paper size tested on
 * their own. The bitmap tests look at the bytes blended onto white, at who owns the pixels
 * afterwards, and at the pictures that are refused. The tests share no state and can run in any
 * order.
 */
#include "viewer/output/print_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// One row of the table: the picture in pixels, the scale in percent, the margins in whole
// millimetres, then the expected validity and the picture's place in millimetres. The name becomes
// part of the test's name, so it must be unique and made of letters, digits or underscores.
struct LayoutCase {
  const char* name;
  std::uint32_t w, h;
  bool rotate, fit;
  int scale;
  int left, top, right, bottom;
  bool valid;
  double x, y, width, height;
};

class PageLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PageLayoutTable, PlacesThePictureOnA4) {
  const LayoutCase& c = GetParam();
  const output::printmgr::PageLayout l = output::printmgr::ComputePageLayout(c.w, c.h, c.rotate, c.fit, c.scale, 210,
                                                                             297, c.left, c.top, c.right, c.bottom);
  ASSERT_EQ(l.valid, c.valid);
  // The area is compared for invalid layouts too. It is not forced to be positive: margins of 200
  // and 99 on 297 mm must give a height of -2, while the picture's four values are then 0.
  EXPECT_DOUBLE_EQ(l.areaX, c.left);
  EXPECT_DOUBLE_EQ(l.areaY, c.top);
  EXPECT_DOUBLE_EQ(l.areaWidth, 210.0 - c.left - c.right);
  EXPECT_DOUBLE_EQ(l.areaHeight, 297.0 - c.top - c.bottom);
  EXPECT_NEAR(l.imageX, c.x, 1e-9);
  EXPECT_NEAR(l.imageY, c.y, 1e-9);
  EXPECT_NEAR(l.imageWidth, c.width, 1e-9);
  EXPECT_NEAR(l.imageHeight, c.height, 1e-9);
}

// With margins of 15 the area is 180 × 267 mm. "plain" goes inside it: 180 wide, 120 high, at y =
// 15 + (267 - 120) / 2 = 88.5. "fit" covers it: 267 high, 400.5 wide, so x = 15 + (180 - 400.5) /
// 2 = -95.25 lies off the paper. A scale below 1 counts as 1 %, giving 1.8 × 1.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageLayoutTable,
    ::testing::Values(LayoutCase{"plain", 3000, 2000, false, false, 100, 15, 15, 15, 15, true, 15, 88.5, 180, 120},
                      LayoutCase{"fit", 3000, 2000, false, true, 100, 15, 15, 15, 15, true, -95.25, 15, 400.5, 267},
                      LayoutCase{"fitIgnoresScale", 3000, 2000, false, true, 37, 15, 15, 15, 15, true, -95.25, 15,
                                 400.5, 267},
                      LayoutCase{"rotate", 3000, 2000, true, false, 100, 15, 15, 15, 15, true, 16, 15, 178, 267},
                      LayoutCase{"halfOfUpright", 4000, 6000, false, false, 50, 15, 15, 15, 15, true, 60.5, 81.75, 89,
                                 133.5},
                      LayoutCase{"enlarged", 3000, 2000, false, false, 150, 15, 15, 15, 15, true, -30, 58.5, 270,
                                 180},
                      LayoutCase{"scaleZeroIsOne", 3000, 2000, false, false, 0, 15, 15, 15, 15, true, 104.1, 147.9,
                                 1.8, 1.2},
                      LayoutCase{"scaleNegativeIsOne", 3000, 2000, false, false, -5, 15, 15, 15, 15, true, 104.1,
                                 147.9, 1.8, 1.2},
                      LayoutCase{"marginsFillTheWidth", 3000, 2000, false, false, 100, 105, 15, 105, 15, false, 0, 0,
                                 0, 0},
                      LayoutCase{"marginsPastTheHeight", 3000, 2000, false, false, 100, 15, 200, 15, 99, false, 0, 0,
                                 0, 0},
                      LayoutCase{"emptyImage", 0, 2000, false, false, 100, 15, 15, 15, 15, false, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(PrintRounding, HalvesAwayFromZeroAndZeroForWhatDoesNotFit) {
  EXPECT_EQ(output::printmgr::RoundToInt(2.5), 3);
  EXPECT_EQ(output::printmgr::RoundToInt(-2.5), -3);
  EXPECT_EQ(output::printmgr::RoundToInt(2.4999), 2);
  // The limit applies after rounding: .4 still rounds down to the largest int, while .5 would
  // round up to one more than an int holds and so gives 0.
  EXPECT_EQ(output::printmgr::RoundToInt(2147483647.4), 2147483647);
  EXPECT_EQ(output::printmgr::RoundToInt(2147483647.5), 0);
  EXPECT_EQ(output::printmgr::RoundToInt(-2147483649.0), 0);
  EXPECT_EQ(output::printmgr::RoundToInt(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(output::printmgr::RoundToInt(std::numeric_limits<double>::infinity()), 0);
}

TEST(PrintPlacement, MillimetresBecomePrinterPixelsFromThePrintableOrigin) {
  const output::printmgr::PageLayout l =
      output::printmgr::ComputePageLayout(4000, 6000, false, false, 50, 210, 297, 15, 15, 15, 15);
  // At 300 dpi: 60.5 mm = 714.57 px, 149.5 mm = 1765.75 px, 81.75 mm = 965.55 px, 215.25 mm =
  // 2542.32 px, 15 mm = 177.17 px, 195 mm = 2303.15 px, 282 mm = 3330.71 px. The offsets move
  // everything.
  const output::printmgr::DevicePlacement p = output::printmgr::PlaceOnDevice(l, 300, 300, 50, 60);
  // The edges are rounded, not the size, and the size is their difference. The height shows it:
  // 133.5 mm are 1576.77 px, which would round to 1577, but the edges 966 and 2542 give 1576.
  EXPECT_EQ(p.x, 715 - 50);
  EXPECT_EQ(p.y, 966 - 60);
  EXPECT_EQ(p.width, 1766 - 715);
  EXPECT_EQ(p.height, 2542 - 966);
  // The clip is the area inside the margins, moved by the same offsets as the picture, so a
  // picture larger than the area can be cut at the margins.
  EXPECT_EQ(p.clip.left, 177 - 50);
  EXPECT_EQ(p.clip.top, 177 - 60);
  EXPECT_EQ(p.clip.right, 2303 - 50);
  EXPECT_EQ(p.clip.bottom, 3331 - 60);
}

TEST(PrintPlacement, ATinyPictureIsAtLeastOnePixel) {
  output::printmgr::PageLayout l;
  l.imageX = 100;
  l.imageY = 100;
  // At 300 dpi this is about 0.01 px, so both edges round to 1181 and their difference is 0. The
  // size must be raised to 1, or nothing would be drawn.
  l.imageWidth = 0.001;
  l.imageHeight = 0.001;
  const output::printmgr::DevicePlacement p = output::printmgr::PlaceOnDevice(l, 300, 300, 0, 0);
  EXPECT_EQ(p.width, 1);
  EXPECT_EQ(p.height, 1);
}

TEST(PrintPaper, DeviceSizeGivesMillimetresAndAMissingResolutionKeepsTheFallback) {
  double w = 1, h = 2;
  output::printmgr::PaperFromDevice(2480, 3508, 300, 300, w, h);
  EXPECT_NEAR(w, 209.97, 0.01);
  EXPECT_NEAR(h, 297.01, 0.01);
  w = 210, h = 297;
  // The two directions are handled separately. Without a horizontal resolution the width keeps the
  // 210 passed in, while the height is still worked out: 3508 × 25.4 / 600 = 148.5.
  output::printmgr::PaperFromDevice(2480, 3508, 0, 600, w, h);
  EXPECT_DOUBLE_EQ(w, 210);
  EXPECT_NEAR(h, 148.5, 0.01);
}

// The stride is given separately, so rows can be longer than w * 4 bytes; the buffer is sized by
// the stride and starts zeroed.
vrellcore::ImageData Picture(std::uint32_t w, std::uint32_t h, std::uint32_t stride) {
  vrellcore::ImageData img;
  img.width = w;
  img.height = h;
  img.stride = stride;
  img.pixels.reset(new std::uint8_t[static_cast<std::size_t>(stride) * h]());
  return img;
}

// The two ways of making the print bitmap give the same bytes; taking a picture whose packed
// pixels nothing else shares hands those very pixels to the bitmap, held until it is deleted.
TEST(PrintBitmap, ThePictureLiesOnWhitePaper) {
  enum class Way { Make, TakeAlone, TakeShared, TakePadded };
  for (const Way way : {Way::Make, Way::TakeAlone, Way::TakeShared, Way::TakePadded}) {
    // Three pixels need 12 bytes, so a stride of 16 leaves 4 bytes of padding a row. Make and
    // TakePadded thus have to copy row by row; the other two start out packed.
    const std::uint32_t stride = way == Way::TakePadded || way == Way::Make ? 16 : 12;
    vrellcore::ImageData img = Picture(3, 2, stride);
    const std::uint8_t row0[12] = {0, 0, 0, 0, 10, 20, 30, 255, 64, 0, 128, 128};
    const std::uint8_t row1[12] = {1, 2, 3, 255, 200, 200, 200, 100, 255, 255, 255, 0};
    std::memcpy(img.pixels.get(), row0, 12);
    std::memcpy(img.pixels.get() + stride, row1, 12);
    // A weak pointer does not count as an owner. A shared one would make the picture look shared
    // and spoil the TakeAlone case.
    const std::weak_ptr<std::uint8_t[]> watch = img.pixels;
    const std::uint8_t* own = img.pixels.get();
    // A second owner for TakeShared alone. Blending in place would then change the sharer's
    // picture, so the bitmap must get a copy.
    const vrellcore::ImageData sharer = way == Way::TakeShared ? img : vrellcore::ImageData{};
    std::int32_t w = 0, h = 0;
    HBITMAP bmp =
        way == Way::Make ? output::printmgr::MakePrintBitmap(img, w, h) : output::printmgr::TakePrintBitmap(img, w, h);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(img.IsValid(), way == Way::Make);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(bmp, sizeof info, &info), static_cast<int>(sizeof info));
    ASSERT_NE(info.bmBits, nullptr);
    ASSERT_EQ(info.bmWidthBytes, 12);
    EXPECT_EQ(info.bmBits == own, way == Way::TakeAlone);
    // Each colour byte becomes colour + (255 - alpha), held at 255: 64, 0, 128 with alpha 128
    // gives 191, 127, 255. For 200 with alpha 100 the sum is 355 and must stop at 255, not wrap.
    // Alpha ends at 255 throughout.
    const std::uint8_t want[24] = {255, 255, 255, 255, 10,  20,  30,  255, 191, 127, 255, 255,
                                   1,   2,   3,   255, 255, 255, 255, 255, 255, 255, 255, 255};
    const auto* got = static_cast<const std::uint8_t*>(info.bmBits);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(got[i], want[i]) << "byte " << i << " way " << static_cast<int>(way);
    if (way == Way::TakeShared) {
      EXPECT_EQ(std::memcmp(sharer.pixels.get(), row0, 12), 0);  // left as it was
    }
    // In the other three cases someone still holds the pixels: img itself after Make, the bitmap
    // after TakeAlone, sharer after TakeShared.
    EXPECT_EQ(watch.expired(), way == Way::TakePadded);  // copied, and the picture let go
    DeleteObject(bmp);
    if (way == Way::TakeAlone) {
      EXPECT_TRUE(watch.expired());
    }
  }
}

TEST(PrintBitmap, EmptyOrOversizedPicturesAreRefusedWithoutReadingThem) {
  struct Case {
    std::uint32_t w, h, stride;
  };
  // The buffers are one row of 16 bytes: a refusal must come before any pixel is read.
  for (const Case c : {Case{0, 1, 16}, Case{1, 0, 16}, Case{70000, 1, 16}, Case{20000, 20000, 16}, Case{4, 1, 8}}) {
    vrellcore::ImageData img = Picture(4, 1, 16);
    img.width = c.w;
    img.height = c.h;
    img.stride = c.stride;
    // Starts at 7 so that the zeros expected below must have been written by the refusal.
    std::int32_t w = 7, h = 7;
    EXPECT_EQ(output::printmgr::MakePrintBitmap(img, w, h), nullptr) << c.w << "x" << c.h << " stride " << c.stride;
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  }
  vrellcore::ImageData none;
  std::int32_t w = 0, h = 0;
  EXPECT_EQ(output::printmgr::MakePrintBitmap(none, w, h), nullptr);
}

}  // namespace
