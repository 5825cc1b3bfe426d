// Mosaic and blur against references written from their formulas (plain sums, no running
// windows), their clamps, their log lines and their undo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "editor/base/editor_log.h"
#include "editor/document/editor_document.h"
#include "editor/document/region_filters.h"
#include "tests/editor/editor_files.h"

namespace {

// Runs the document's Mosaic and Blur on seeded noise images and compares the result, byte for
// byte, with slow reference versions written here. A test loads an image, keeps a copy of the
// raster, applies the filter, and hands the copy to the reference; since whole buffers are
// compared, bytes outside the rectangle must match as well. Clamped sizes and rectangles are
// checked through the log lines the filters write, which is why the fixture starts a fresh log.
// The last test checks the rectangle helpers without a document.
SBgraImage Noise(int w, int h, bool alpha, unsigned seed) {
  SBgraImage img;
  img.width = w;
  img.height = h;
  img.stride = 4 * w + 8;  // rows longer than their pixels
  img.hasAlpha = alpha;
  img.pixels.resize(static_cast<std::size_t>(img.stride) * h);
  std::mt19937 rng(seed);
  for (auto& b : img.pixels) b = static_cast<std::uint8_t>(rng());
  if (alpha) {
    // Some fully transparent and some opaque pixels among the others.
    for (int y = 0; y < h; ++y) {
      // Byte 3 is the alpha of a row's first pixel and byte 7 that of its second. The transparent
      // pixel keeps its random colour, so a filter that forgets to weight colour by alpha gives a
      // different result.
      img.pixels[static_cast<std::size_t>(y) * img.stride + 3] = 0;
      img.pixels[static_cast<std::size_t>(y) * img.stride + 7] = 255;
    }
  }
  return img;
}

std::uint8_t& At(SBgraImage& img, int x, int y, int c) {
  return img.pixels[static_cast<std::size_t>(y) * img.stride + 4 * x + c];
}

// Expects ordered corners inside the image, since At checks no bounds. Working in place is fine
// because a cell is read completely before it is written and cells do not overlap.
SBgraImage ReferenceMosaic(SBgraImage img, RECT r, int cell) {
  for (int cy = r.top; cy < r.bottom; cy += cell) {
    for (int cx = r.left; cx < r.right; cx += cell) {
      // The last column and row of cells are cut at the rectangle: 3 to 30 with cells of 6 gives
      // four full cells and one 3 wide. The mean then divides by the pixels really covered.
      const int x1 = std::min<int>(cx + cell, r.right), y1 = std::min<int>(cy + cell, r.bottom);
      const unsigned long long n = static_cast<unsigned long long>(x1 - cx) * (y1 - cy);
      unsigned long long s[3] = {}, a = 0;
      for (int y = cy; y < y1; ++y)
        for (int x = cx; x < x1; ++x) {
          const unsigned long long al = img.hasAlpha ? At(img, x, y, 3) : 1;
          for (int c = 0; c < 3; ++c) s[c] += At(img, x, y, c) * al;
          a += At(img, x, y, 3);
        }
      std::uint8_t v[4];
      for (int c = 0; c < 3; ++c) {
        // Colour is divided by the alpha sum, so transparent pixels do not tint the cell. Adding
        // half the divisor rounds to nearest: (7 + 2) / 4 is 2. An alpha sum of 0 cannot divide
        // and gives white.
        if (img.hasAlpha) v[c] = a == 0 ? 255 : static_cast<std::uint8_t>((s[c] + a / 2) / a);
        else v[c] = static_cast<std::uint8_t>((s[c] + n / 2) / n);
      }
      v[3] = img.hasAlpha ? static_cast<std::uint8_t>((a + n / 2) / n) : 255;
      for (int y = cy; y < y1; ++y)
        for (int x = cx; x < x1; ++x)
          for (int c = 0; c < 4; ++c) At(img, x, y, c) = v[c];
    }
  }
  return img;
}

// One box pass over a line of samples by its definition: the rounded mean of 2r + 1 samples,
// the edges repeating.
std::vector<int> BoxPass(const std::vector<int>& line, int r) {
  const int n = static_cast<int>(line.size());
  std::vector<int> out(n);
  for (int k = 0; k < n; ++k) {
    long sum = 0;
    for (int i = k - r; i <= k + r; ++i) sum += line[std::clamp(i, 0, n - 1)];
    out[k] = static_cast<int>((sum + r) / (2 * r + 1));
  }
  return out;
}

SBgraImage ReferenceBlur(SBgraImage img, RECT r, int radius) {
  const int W = img.width, H = img.height;
  r.left = std::max<int>(r.left, 0);
  r.top = std::max<int>(r.top, 0);
  r.right = std::min<int>(r.right, W);
  r.bottom = std::min<int>(r.bottom, H);
  // Three passes carry a pixel's influence at most 3 * radius, so this margin holds everything the
  // rectangle depends on. Where the window ends inside the image, its repeated edge falsifies only
  // the margin. For 10,8 to 30,20 and radius 2 in a 45x31 image the window is 4,2 to 36,26.
  const int l = std::max<int>(0, r.left - 3 * radius), t = std::max<int>(0, r.top - 3 * radius);
  const int rr = std::min<int>(W, r.right + 3 * radius), b = std::min<int>(H, r.bottom + 3 * radius);
  const int ww = rr - l, wh = b - t;
  std::vector<std::vector<std::vector<int>>> buf(4, std::vector<std::vector<int>>(wh, std::vector<int>(ww)));
  for (int y = 0; y < wh; ++y)
    for (int x = 0; x < ww; ++x) {
      const int a = At(img, l + x, t + y, 3);
      for (int c = 0; c < 4; ++c) {
        const int v = At(img, l + x, t + y, c);
        buf[c][y][x] = img.hasAlpha && c < 3 ? (v * a + 127) / 255 : v;
      }
    }
  // Rows go before columns in each pass, and every box pass rounds to integers, so another order
  // could change the last digit and break the exact comparison.
  for (int pass = 0; pass < 3; ++pass) {
    for (int c = 0; c < 4; ++c) {
      for (int y = 0; y < wh; ++y) buf[c][y] = BoxPass(buf[c][y], radius);
      for (int x = 0; x < ww; ++x) {
        std::vector<int> col(wh);
        for (int y = 0; y < wh; ++y) col[y] = buf[c][y][x];
        col = BoxPass(col, radius);
        for (int y = 0; y < wh; ++y) buf[c][y][x] = col[y];
      }
    }
  }
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const int a = buf[3][y - t][x - l];
      for (int c = 0; c < 3; ++c) {
        const int v = buf[c][y - t][x - l];
        At(img, x, y, c) = !img.hasAlpha ? v : a == 0 ? 255 : std::min(255, (v * 255 + a / 2) / a);
      }
      At(img, x, y, 3) = static_cast<std::uint8_t>(a);
    }
  return img;
}

class EditorRegionFilters : public ::testing::Test {
 protected:
  void SetUp() override {
    editortest::ClearLogFolder();
    setenv("PELLAVO_EDITOR_LOG", "1", 1);
    editorlog::Start();
  }
  void TearDown() override { editorlog::Close(); }
};

TEST_F(EditorRegionFilters, MosaicEqualsItsFormulas) {
  for (bool alpha : {false, true}) {
    CEditorDocument doc;
    ASSERT_TRUE(doc.LoadFromPixels(Noise(37, 29, alpha, 7), L"n"));
    const SBgraImage before = doc.raster;
    // The 27x23 area is no multiple of 6 either way, so cut cells are covered together with the
    // reordering of the corners.
    ASSERT_TRUE(doc.Mosaic(RECT{30, 25, 3, 2}, 6));  // corners swapped
    EXPECT_EQ(doc.raster.pixels, ReferenceMosaic(before, RECT{3, 2, 30, 25}, 6).pixels) << "alpha " << alpha;
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.raster.pixels, before.pixels);
  }
}

TEST_F(EditorRegionFilters, MosaicCellsAreClampedAndCutAtTheEdges) {
  CEditorDocument doc;
  ASSERT_TRUE(doc.LoadFromPixels(Noise(20, 20, false, 3), L"n"));
  SBgraImage before = doc.raster;
  ASSERT_TRUE(doc.Mosaic(RECT{1, 1, 6, 4}, 1));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 모자이크 칸 2px (1,1 5x3)"));
  EXPECT_EQ(doc.raster.pixels, ReferenceMosaic(before, RECT{1, 1, 6, 4}, 2).pixels);
  // This runs on the raster the first mosaic already changed, so only the clamped cell size and
  // rectangle in the log are checked.
  ASSERT_TRUE(doc.Mosaic(RECT{-50, -50, 500, 500}, 5000));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 모자이크 칸 1024px (0,0 20x20)"));
  EXPECT_FALSE(doc.Mosaic(RECT{30, 30, 40, 40}, 4));
  EXPECT_FALSE(doc.Mosaic(RECT{5, 5, 5, 9}, 4));
}

TEST_F(EditorRegionFilters, ATransparentCellBecomesWhiteTransparent) {
  SBgraImage img = Noise(4, 4, true, 1);
  for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 0;
  CEditorDocument doc;
  ASSERT_TRUE(doc.LoadFromPixels(img, L"t"));
  ASSERT_TRUE(doc.Mosaic(RECT{0, 0, 2, 2}, 2));
  EXPECT_EQ(At(doc.raster, 1, 1, 0), 255);
  EXPECT_EQ(At(doc.raster, 1, 1, 3), 0);
}

TEST_F(EditorRegionFilters, BlurEqualsItsFormulasAndWritesOnlyTheRectangle) {
  // The rectangles lie inside the image, run past its bottom (40 against a height of 31), and
  // touch its right and bottom edges. Radius 40 makes a box of 81 samples, wider than the 45 pixel
  // image, so edge repetition dominates.
  struct Case {
    bool alpha;
    RECT rect;
    int radius;
  } cases[] = {{false, {10, 8, 30, 20}, 2}, {true, {10, 8, 30, 20}, 3}, {true, {0, 0, 12, 40}, 5},
               {false, {35, 25, 45, 31}, 4}, {true, {2, 2, 9, 9}, 40}};
  for (const Case& c : cases) {
    CEditorDocument doc;
    ASSERT_TRUE(doc.LoadFromPixels(Noise(45, 31, c.alpha, 11), L"n"));
    const SBgraImage before = doc.raster;
    ASSERT_TRUE(doc.Blur(c.rect, c.radius));
    EXPECT_EQ(doc.raster.pixels, ReferenceBlur(before, c.rect, c.radius).pixels)
        << "alpha " << c.alpha << " radius " << c.radius << " at " << c.rect.left << "," << c.rect.top;
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.raster.pixels, before.pixels);
  }
}

TEST_F(EditorRegionFilters, BlurRadiusZeroActsAsOne) {
  CEditorDocument doc;
  ASSERT_TRUE(doc.LoadFromPixels(Noise(16, 16, false, 5), L"n"));
  const SBgraImage before = doc.raster;
  ASSERT_TRUE(doc.Blur(RECT{4, 4, 12, 12}, 0));
  EXPECT_TRUE(editortest::HasMessage("[Editor] 흐림 반지름 1px (4,4 8x8)"));
  EXPECT_EQ(doc.raster.pixels, ReferenceBlur(before, RECT{4, 4, 12, 12}, 1).pixels);
  EXPECT_FALSE(doc.Blur(RECT{-9, -9, -1, -1}, 3));
}

TEST_F(EditorRegionFilters, FiltersKeepTheAnnotationsEditable) {
  CEditorDocument doc;
  ASSERT_TRUE(doc.LoadFromPixels(Noise(16, 16, false, 5), L"n"));
  SAnnotation a;
  a.points = {{1, 1}};
  doc.AddAnnotation(a);
  ASSERT_TRUE(doc.Blur(RECT{0, 0, 8, 8}, 2));
  ASSERT_TRUE(doc.Mosaic(RECT{0, 0, 8, 8}, 4));
  EXPECT_EQ(doc.annotations.size(), 1u);
  ASSERT_TRUE(doc.undo.back().region);
  // The undo entry holds just the 8x8 rectangle with packed rows, 256 bytes, and not the 16x16
  // raster.
  EXPECT_EQ(doc.undo.back().region->pixels.size(), 8u * 8u * 4u);
}

TEST(EditorRects, ClampAndMeanSide) {
  RECT r{50, 40, -10, 5};
  EXPECT_TRUE(uikit::ClampRect(r, 30, 20));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 20);
  // The mean is geometric: the root of 100 * 400 is 200, where an arithmetic mean would give 250.
  // A side of 0 therefore gives 0, and swapped corners still count as positive lengths.
  EXPECT_EQ(uikit::RectMeanSide(RECT{0, 0, 100, 400}), 200);
  EXPECT_EQ(uikit::RectMeanSide(RECT{0, 0, 0, 50}), 0);
  EXPECT_EQ(uikit::RectMeanSide(RECT{10, 10, 0, 0}), 10);
}

}  // namespace
