// The crop pipeline's rules on their inputs: names, extensions, job ids, the save format,
// straight alpha, the clipboard marks, the orientation bake and the near-gray measure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "viewer/region/crop_rules.h"

using output::kOutAvif;
using output::kOutBmp;
using output::kOutJpeg;
using output::kOutJxl;
using output::kOutPng;
using output::kOutTiff;
using output::kOutWebp;
using output::OutputFormat;
using region::BakeOrientation;
using region::IsNearGray;

using namespace region::search;

TEST(CropRules, DefaultCropNameCutsTheLeafAndItsExtension) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {
      {L"", L"crop"},
      {L"/pics/holiday.photo.jpg", L"holiday.photo_crop"},
      {L"C:\\pics\\holiday.photo.jpg", L"holiday.photo_crop"},
      {L"/pics/.hidden", L".hidden_crop"},
      {L"/pics/book.zip::ch1/page 1.png", L"page 1_crop"},
      {L"/pics/noext", L"noext_crop"},
      {L"/pics/dir/", L"crop"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultCropName(c.path), c.name) << c.path;
}

TEST(CropRules, SourceExtensionIsLowerCaseAfterTheEntrySeparator) {
  const struct {
    const wchar_t* path;
    const wchar_t* ext;
  } cases[] = {
      {L"/a/B.JPG", L"jpg"}, {L"/a.d/file", L""}, {L"/a/x.tar.GZ", L"gz"},
      {L"/a/book.zip::p/1.WebP", L"webp"}, {L"/a/book.zip::noext", L""}, {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceExtension(c.path), c.ext) << c.path;
  EXPECT_TRUE(IsRawExtension(L"cr3"));
  EXPECT_FALSE(IsRawExtension(L"CR3"));  // the tables compare the lower-cased extension exactly
  EXPECT_TRUE(IsSlowExtension(L"heic"));
  EXPECT_TRUE(IsVectorExtension(L"svgz"));
  EXPECT_FALSE(IsSlowExtension(L"jpg"));
}

TEST(CropRules, JobIdsSkipZero) {
  EXPECT_EQ(NextCropId(0), 1u);
  EXPECT_EQ(NextCropId(41), 42u);
  EXPECT_EQ(NextCropId(4294967295u), 1u);
}

TEST(CropRules, NameTailIsTwoSpacesAndTheName) {
  EXPECT_EQ(NameTail(L"a.jpg"), L"  a.jpg");
  EXPECT_EQ(NameTail(L""), L"");
}

// An extension the writer has names its format and the path stays; any other takes the
// filter's format and that extension is appended, so the bytes always match the name.
TEST(CropRules, SaveFormatFollowsTheExtensionTheWriterHas) {
  const struct {
    const wchar_t* typed;
    unsigned filter;
    const wchar_t* path;
    OutputFormat format;
  } cases[] = {
      {L"/d/x.png", 1, L"/d/x.png", kOutPng},       {L"/d/x.JPEG", 2, L"/d/x.JPEG", kOutJpeg},
      {L"/d/x.jpg", 2, L"/d/x.jpg", kOutJpeg},      {L"/d/x.bmp", 1, L"/d/x.bmp", kOutBmp},
      {L"/d/x.webp", 1, L"/d/x.webp", kOutWebp},    {L"/d/x.tif", 2, L"/d/x.tif", kOutTiff},
      {L"/d/x.avif", 1, L"/d/x.avif", kOutAvif},    {L"/d/x.jxl", 1, L"/d/x.jxl", kOutJxl},
      {L"/d/x.foo", 1, L"/d/x.foo.jpg", kOutJpeg},  {L"/d/x.foo", 2, L"/d/x.foo.png", kOutPng},
      {L"/d/x", 1, L"/d/x.jpg", kOutJpeg},          {L"/d/x", 2, L"/d/x.png", kOutPng},
      {L"/d.dir/x", 2, L"/d.dir/x.png", kOutPng},
  };
  for (const auto& c : cases) {
    std::wstring path = c.typed;
    EXPECT_EQ(SaveFormatFor(path, c.filter), c.format) << c.typed;
    EXPECT_EQ(path, c.path) << c.typed;
  }
}

TEST(CropRules, RotationOnlyDropsTheMirror) {
  const std::uint32_t expected[] = {1, 1, 1, 3, 3, 6, 6, 8, 8, 1};
  for (std::uint32_t code = 0; code <= 9; ++code) EXPECT_EQ(RotationOnlyOrientation(code), expected[code]) << code;
}

TEST(CropRules, UnpremultiplyGivesStraightAlpha) {
  std::vector<std::uint8_t> px = {128, 0, 0, 128,   // blue at half alpha → 255
                                  10, 20, 30, 0,    // transparent: unchanged
                                  1, 2, 3, 255,     // opaque: unchanged
                                  200, 64, 1, 100}; // clamped at 255
  Unpremultiply(px);
  const std::vector<std::uint8_t> want = {255, 0, 0, 128, 10, 20, 30, 0, 1, 2, 3, 255, 255, 163, 3, 100};
  EXPECT_EQ(px, want);
}

TEST(CropRules, ClipboardMarksLetOnlyTheProgramsOwnCopyThrough) {
  const struct {
    std::uint32_t press, now, before, after;
    bool deliver;
  } cases[] = {
      {5, 5, 0, 0, true},   // unchanged since the press
      {5, 6, 5, 6, true},   // the only change was our previous copy
      {5, 7, 5, 6, false},  // another program wrote after our copy
      {5, 6, 4, 6, false},  // someone else changed it
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClipboardStillOurs(c.press, c.now, c.before, c.after), c.deliver) << c.press << " " << c.now;
}

namespace {

// A 3 x 2 picture whose pixel (x, y) holds x in byte 0 and y in byte 1.
std::vector<std::uint8_t> Labelled() {
  std::vector<std::uint8_t> px(3 * 2 * 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      px[(y * 3 + x) * 4] = static_cast<std::uint8_t>(x);
      px[(y * 3 + x) * 4 + 1] = static_cast<std::uint8_t>(y);
      px[(y * 3 + x) * 4 + 3] = 255;
    }
  return px;
}

}  // namespace

// The top-left pixel of the upright picture for each EXIF code, and its size.
TEST(CropRules, BakeOrientationTurnsAndFlipsTheRows) {
  const struct {
    int code, w, h, firstX, firstY;
  } cases[] = {{1, 3, 2, 0, 0}, {2, 3, 2, 2, 0}, {3, 3, 2, 2, 1}, {4, 3, 2, 0, 1},
               {5, 2, 3, 0, 0}, {6, 2, 3, 0, 1}, {7, 2, 3, 2, 1}, {8, 2, 3, 2, 0}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> px = Labelled();
    int w = 3, h = 2;
    ASSERT_TRUE(BakeOrientation(px, w, h, c.code)) << c.code;
    EXPECT_EQ(w, c.w) << c.code;
    EXPECT_EQ(h, c.h) << c.code;
    EXPECT_EQ(px[0], c.firstX) << c.code;
    EXPECT_EQ(px[1], c.firstY) << c.code;
    EXPECT_EQ(px.size(), 24u);
  }
  std::vector<std::uint8_t> shortBuffer(8);
  int w = 3, h = 2;
  EXPECT_FALSE(BakeOrientation(shortBuffer, w, h, 6));
  EXPECT_EQ(w, 3);
}

// Every stored pixel lands where its EXIF code sends it, on pictures of several tiles and bands
// (sides not a multiple of a tile; the larger one more than one band of the copy back).
TEST(CropRules, BakeOrientationMovesEveryPixelAcrossTilesAndBands) {
  const struct {
    int w, h;
  } sizes[] = {{150, 70}, {1500, 1500}};
  for (const auto& size : sizes) {
    const std::uint32_t W = static_cast<std::uint32_t>(size.w), H = static_cast<std::uint32_t>(size.h);
    std::vector<std::uint32_t> ids(W * H);
    for (std::uint32_t i = 0; i < W * H; ++i) ids[i] = i;
    for (int code = 2; code <= 8; ++code) {
      std::vector<std::uint8_t> px(ids.size() * 4);
      std::memcpy(px.data(), ids.data(), px.size());
      int w = size.w, h = size.h;
      ASSERT_TRUE(BakeOrientation(px, w, h, code)) << code;
      const std::uint32_t nw = code >= 5 ? H : W;
      ASSERT_EQ(static_cast<std::uint32_t>(w), nw) << code;
      std::vector<std::uint32_t> out(ids.size());
      std::memcpy(out.data(), px.data(), px.size());
      std::uint64_t wrong = 0;
      for (std::uint32_t sy = 0; sy < H; ++sy)
        for (std::uint32_t sx = 0; sx < W; ++sx) {
          std::uint32_t x = sx, y = sy;
          switch (code) {
            case 2: x = W - 1 - sx; break;
            case 3: x = W - 1 - sx, y = H - 1 - sy; break;
            case 4: y = H - 1 - sy; break;
            case 5: x = sy, y = sx; break;
            case 6: x = H - 1 - sy, y = sx; break;
            case 7: x = H - 1 - sy, y = W - 1 - sx; break;
            default: x = sy, y = W - 1 - sx; break;
          }
          wrong += out[std::uint64_t{y} * nw + x] != sy * W + sx;
        }
      EXPECT_EQ(wrong, 0u) << size.w << "x" << size.h << " code " << code;
    }
  }
}

// Pixels past the first band of the buffer are made straight too, each from its own alpha.
TEST(CropRules, UnpremultiplyReachesTheLastBand) {
  const size_t n = (size_t{1} << 20) * 2 + 3;
  std::vector<std::uint8_t> px(n * 4, 0);
  for (size_t i = 0; i < n; ++i) {
    px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = 64;
    px[i * 4 + 3] = i % 2 ? 128 : 255;
  }
  Unpremultiply(px);
  size_t wrong = 0;
  for (size_t i = 0; i < n; ++i) wrong += px[i * 4 + 2] != (i % 2 ? 128 : 64);
  EXPECT_EQ(wrong, 0u);
}

// Large pictures are sampled every n / 65,536-th pixel: colour that lies only between the
// samples is not seen, colour on them is.
TEST(CropRules, NearGraySamplesLargePicturesSparsely) {
  const std::uint32_t w = 1000, h = 1000;  // step 15
  vrellcore::ImageData img;
  img.pixels = vrellcore::AllocatePixels(std::uint64_t{w} * h * 4);
  ASSERT_TRUE(img.pixels);
  img.width = w, img.height = h, img.stride = w * 4;
  std::memset(img.pixels.get(), 128, std::size_t{w} * h * 4);
  EXPECT_TRUE(IsNearGray(img));
  for (std::uint64_t i = 0; i < std::uint64_t{w} * h; ++i)
    if (i % 15 != 0) img.pixels[i * 4] = 255;  // strong colour off the samples
  EXPECT_TRUE(IsNearGray(img));
  for (std::uint64_t i = 0; i < std::uint64_t{w} * h; i += 15) img.pixels[i * 4] = 255;
  EXPECT_FALSE(IsNearGray(img));
  EXPECT_FALSE(IsNearGray(vrellcore::ImageData{}));
}
