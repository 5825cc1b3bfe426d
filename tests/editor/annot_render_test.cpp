// The annotation renderer through burning into rasters: the sizes of each kind read from the
// pixels, the text box and its font rules, and transparent pictures left straight.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/document/annot_burn.h"
#include "editor/document/annot_render.h"
#include "editor/document/editor_document.h"
#include "tests/editor/raster_image.h"
#include "tests/support/qt_app.h"

namespace {

using editortest::PixelAt;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kRed = 0xFFFF0000u;  // B, G, R, A bytes 00 00 FF FF

SAnnotation Make(int kind, std::vector<POINT> pts, int width) {
  SAnnotation a;
  a.kind = kind;
  a.color = 0x0000FF;
  a.width = width;
  a.points = std::move(pts);
  return a;
}

SBgraImage Burnt(const std::vector<SAnnotation>& list, int w = 200, int h = 150) {
  SBgraImage img = editortest::Solid(w, h, kWhite, false);
  EXPECT_TRUE(annot::BurnAnnotations(img, list));
  return img;
}

int Channel(std::uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

// Rows of column x that are not white.
int InkedRows(const SBgraImage& img, int x) {
  int n = 0;
  for (int y = 0; y < img.height; ++y) n += PixelAt(img, x, y) != kWhite ? 1 : 0;
  return n;
}

// Text needs the toolkit's font database.
class AnnotRender : public ::testing::Test {
 protected:
  void SetUp() override { testenv::EnsureQtApp(); }
};

TEST_F(AnnotRender, PenStrokesAreAsWideAsTheirWidthAndHighlightersThreeTimesAndTranslucent) {
  const SBgraImage pen = Burnt({Make(1, {{20, 75}, {180, 75}}, 6)});
  for (int y = 73; y <= 77; ++y) EXPECT_EQ(PixelAt(pen, 100, y), kRed) << y;
  EXPECT_EQ(PixelAt(pen, 100, 80), kWhite);
  EXPECT_EQ(PixelAt(pen, 100, 70), kWhite);
  EXPECT_GE(InkedRows(pen, 100), 6);
  EXPECT_LE(InkedRows(pen, 100), 7);

  const SBgraImage hl = Burnt({Make(2, {{20, 75}, {180, 75}}, 4)});
  EXPECT_GE(InkedRows(hl, 100), 12);
  EXPECT_LE(InkedRows(hl, 100), 13);
  // Red at alpha 0x6E over white: green and blue keep 255 · (1 − 110/255) = 145.
  const std::uint32_t mid = PixelAt(hl, 100, 75);
  EXPECT_EQ(Channel(mid, 2), 255);
  EXPECT_NEAR(Channel(mid, 1), 145, 2);
  EXPECT_NEAR(Channel(mid, 0), 145, 2);

  // One point: a dot as wide as the stroke.
  const SBgraImage dot = Burnt({Make(1, {{50, 50}}, 10)});
  EXPECT_EQ(PixelAt(dot, 50, 50), kRed);
  EXPECT_EQ(PixelAt(dot, 50, 46), kRed);
  EXPECT_EQ(PixelAt(dot, 50, 57), kWhite);
  const SBgraImage hdot = Burnt({Make(2, {{50, 50}}, 10)});
  EXPECT_NE(PixelAt(hdot, 50, 36), kWhite);  // diameter 30
  EXPECT_EQ(PixelAt(hdot, 50, 32), kWhite);
  EXPECT_NE(PixelAt(hdot, 50, 50), kRed);
}

TEST_F(AnnotRender, ABadgeOfWidthFourIsADiscOfRadiusSeventeenWithWhiteDigits) {
  SAnnotation badge = Make(7, {{100, 75}}, 4);
  badge.number = 8;
  const SBgraImage img = Burnt({badge});
  EXPECT_EQ(PixelAt(img, 100 + 15, 75), kRed);
  EXPECT_EQ(PixelAt(img, 100, 75 - 15), kRed);
  EXPECT_EQ(PixelAt(img, 100 + 19, 75), kWhite);
  EXPECT_EQ(PixelAt(img, 100 - 19, 75), kWhite);
  int whiteInside = 0;
  for (int y = 68; y <= 82; ++y)
    for (int x = 94; x <= 106; ++x) whiteInside += Channel(PixelAt(img, x, y), 1) > 200 ? 1 : 0;
  EXPECT_GT(whiteInside, 10);  // the digit
}

TEST_F(AnnotRender, AnArrowOfWidthFourHasASixteenPixelHead) {
  const SBgraImage img = Burnt({Make(4, {{20, 75}, {150, 75}}, 4)});
  EXPECT_NE(PixelAt(img, 148, 75), kWhite);  // near the tip
  EXPECT_EQ(PixelAt(img, 153, 75), kWhite);  // beyond it
  EXPECT_EQ(PixelAt(img, 136, 75 - 6), kRed);  // inside the head's base, wider than the shaft
  EXPECT_EQ(PixelAt(img, 130, 75 - 6), kWhite); // before the base: the shaft alone
  EXPECT_EQ(PixelAt(img, 80, 75), kRed);
  EXPECT_EQ(PixelAt(img, 80, 75 - 4), kWhite);
  // First and last point closer than half a pixel: nothing.
  EXPECT_EQ(Burnt({Make(4, {{20, 75}, {20, 75}}, 4)}).pixels, editortest::Solid(200, 150, kWhite, false).pixels);
}

TEST_F(AnnotRender, ARectOfTranslucentOutlineIsFilledInsideTheOutlinesInnerHalf) {
  SAnnotation rect = Make(5, {{80, 80}, {20, 20}}, 10);
  rect.opacity = 128;
  rect.fillColor = 0x00FF00;  // green
  rect.fillOpacity = 255;
  const SBgraImage img = Burnt({rect});
  const std::uint32_t fill = 0xFF00FF00u;
  EXPECT_EQ(PixelAt(img, 27, 50), fill);
  EXPECT_EQ(PixelAt(img, 50, 50), fill);
  // Between the box's edge and the fill: the outline over white, no green.
  const std::uint32_t outline = PixelAt(img, 22, 50);
  EXPECT_EQ(Channel(outline, 2), 255);
  EXPECT_NEAR(Channel(outline, 1), 127, 2);
  EXPECT_EQ(PixelAt(img, 12, 50), kWhite);
  // An opaque outline: the fill reaches its centre line (hidden under it).
  rect.opacity = 255;
  const SBgraImage opaque = Burnt({rect});
  EXPECT_EQ(PixelAt(opaque, 22, 50), kRed);
  EXPECT_EQ(PixelAt(opaque, 26, 50), fill);
}

TEST_F(AnnotRender, UntouchedPixelsOfATransparentPictureStayWhiteAndTransparent) {
  SBgraImage img = editortest::Solid(60, 40, 0x00000000u, true);
  ASSERT_TRUE(annot::BurnAnnotations(img, {Make(1, {{5, 20}, {30, 20}}, 4)}));
  EXPECT_EQ(PixelAt(img, 50, 5), 0x00FFFFFFu);
  EXPECT_EQ(PixelAt(img, 15, 20), kRed);
  SBgraImage invalid;
  EXPECT_FALSE(annot::BurnAnnotations(invalid, {}));
  SBgraImage same = editortest::Random(5, 5, 3, 0);
  const std::vector<std::uint8_t> before = same.pixels;
  EXPECT_TRUE(annot::BurnAnnotations(same, {}));
  EXPECT_EQ(same.pixels, before);
}

TEST_F(AnnotRender, TextBoxesFollowTheLongestLineOrTheirWidth) {
  SAnnotation t = Make(8, {{10, 12}}, 4);
  t.size = 20;
  t.text = L"short\nthe longest line here\nmid";
  const Gdiplus::RectF box = annot::MeasureTextBox(t, nullptr);
  EXPECT_EQ(box.X, 10);
  EXPECT_EQ(box.Y, 12);
  SAnnotation one = t;
  one.text = L"the longest line here";
  const Gdiplus::RectF line = annot::MeasureTextBox(one, nullptr);
  EXPECT_EQ(box.Width, line.Width);
  EXPECT_GT(line.Width, 100);
  EXPECT_NEAR(box.Height, 3 * line.Height, 3);
  EXPECT_EQ(box.Width, std::ceil(box.Width));
  // A box width wraps the text and is the box's width exactly.
  SAnnotation wrapped = one;
  wrapped.text = L"the longest line here and more words to wrap";
  wrapped.boxWidth = 120;
  const Gdiplus::RectF w = annot::MeasureTextBox(wrapped, nullptr);
  EXPECT_EQ(w.Width, 120);
  EXPECT_GT(w.Height, 2 * line.Height - 1);
  wrapped.boxHeight = 500;
  EXPECT_EQ(annot::MeasureTextBox(wrapped, nullptr).Height, 500);
  // The caller's graphics measures the same box.
  annot::MeasureContext measure;
  ASSERT_NE(measure.Graphics(), nullptr);
  const Gdiplus::RectF with = annot::MeasureTextBox(t, measure.Graphics());
  EXPECT_EQ(with.Width, box.Width);
  EXPECT_EQ(with.Height, box.Height);
  // Empty text: no width, one font height.
  SAnnotation empty = t;
  empty.text.clear();
  const Gdiplus::RectF e = annot::MeasureTextBox(empty, nullptr);
  EXPECT_EQ(e.Width, 0);
  EXPECT_NEAR(e.Height, line.Height, 1);
}

TEST_F(AnnotRender, SegoeUiAndTheEmptyFontNameDrawAlikeAndTextIsDrawnInItsBox) {
  SAnnotation t = Make(8, {{10, 20}}, 4);
  t.size = 24;
  t.text = L"Hello";
  t.fontName = L"Segoe UI";
  const SBgraImage segoe = Burnt({t});
  t.fontName.clear();
  const SBgraImage plain = Burnt({t});
  EXPECT_EQ(segoe.pixels, plain.pixels);
  const Gdiplus::RectF box = annot::MeasureTextBox(t, nullptr);
  int inked = 0, outside = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      if (PixelAt(plain, x, y) == kWhite) continue;
      const bool in = x >= box.X - 1 && x <= box.X + box.Width + 1 && y >= box.Y - 1 && y <= box.Y + box.Height + 1;
      (in ? inked : outside)++;
    }
  EXPECT_GT(inked, 20);
  EXPECT_EQ(outside, 0);
  // A background fills the box; an empty text draws nothing.
  t.background = true;
  t.fillColor = 0x00FF00;
  const SBgraImage back = Burnt({t});
  EXPECT_EQ(PixelAt(back, static_cast<int>(box.X) + 1, static_cast<int>(box.Y + box.Height) - 2), 0xFF00FF00u);
  t.text.clear();
  EXPECT_EQ(Burnt({t}).pixels, editortest::Solid(200, 150, kWhite, false).pixels);
}

TEST_F(AnnotRender, AnnotationsWithoutPointsOrOfUnknownKindsDrawNothing) {
  const std::vector<std::uint8_t> white = editortest::Solid(200, 150, kWhite, false).pixels;
  const SAnnotation cases[] = {Make(1, {}, 4), Make(9, {{10, 10}, {50, 50}}, 4), Make(42, {{10, 10}}, 4),
                               Make(10, {{10, 10}}, 4)};
  for (const SAnnotation& a : cases) EXPECT_EQ(Burnt({a}).pixels, white) << a.kind;
  // A rotated text with a NaN angle and a long stroke still draw without harm.
  SAnnotation t = Make(8, {{10, 20}}, 4);
  t.text = L"x";
  t.angle = std::nanf("");
  std::vector<POINT> many(100000);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = POINT{static_cast<LONG>(i % 190), static_cast<LONG>(i % 140)};
  Burnt({t, Make(1, many, 2)});
}

}  // namespace
