// The text layer's rules on their inputs: tiles and their cores, points back from an
// orientation, word joining, the reading order, a selection's text, the word hit test and
// the chip bar's place.
#include <gtest/gtest.h>

#include <vector>

#include "viewer/region/ocr_text.h"
#include "viewer/region/text_layer.h"

namespace {

using region::ocr::TextLine;
using region::ocr::TextWord;

TEST(OcrSplitAxis, TilesOverlapAndCoresMeetInTheMiddle) {
  struct Case {
    unsigned extent, tile, overlap;
    std::vector<unsigned> starts, lengths;
    std::vector<float> coreStarts, coreEnds;
  };
  const Case cases[] = {
      {25000, 10000, 384, {0, 9616, 19232}, {10000, 10000, 5768}, {0, 9808, 19424}, {9808, 19424, 25000}},
      {2600, 1024, 256, {0, 768, 1536, 2304}, {1024, 1024, 1024, 296}, {0, 896, 1664, 2432}, {896, 1664, 2432, 2600}},
      {800, 1024, 256, {0}, {800}, {0}, {800}},
      {1024, 1024, 256, {0}, {1024}, {0}, {1024}},
      {1025, 1024, 256, {0, 768}, {1024, 257}, {0, 896}, {896, 1025}},
  };
  for (const Case& c : cases) {
    const region::ocr::TileAxis a = region::ocr::SplitAxis(c.extent, c.tile, c.overlap);
    EXPECT_EQ(std::vector<unsigned>(a.start.begin(), a.start.end()), c.starts) << c.extent;
    EXPECT_EQ(std::vector<unsigned>(a.length.begin(), a.length.end()), c.lengths) << c.extent;
    EXPECT_EQ(a.coreStart, c.coreStarts) << c.extent;
    EXPECT_EQ(a.coreEnd, c.coreEnds) << c.extent;
  }
}

TEST(OcrUnorientPoint, EachOrientationGoesBackToTheStoredLayout) {
  // A 100 x 60 stored image; the point is given in the oriented bitmap.
  struct Case {
    int o;
    float x, y, ex, ey;
  };
  const Case cases[] = {
      {1, 10, 20, 10, 20}, {2, 10, 20, 90, 20}, {3, 10, 20, 90, 40}, {4, 10, 20, 10, 40},
      {5, 10, 20, 20, 10}, {6, 10, 20, 20, 50}, {7, 10, 20, 80, 50}, {8, 10, 20, 80, 10},
      {9, 10, 20, 10, 20},
  };
  for (const Case& c : cases) {
    float x = 0, y = 0;
    region::ocr::UnorientPoint(c.o, c.x, c.y, 100, 60, x, y);
    EXPECT_FLOAT_EQ(x, c.ex) << "o=" << c.o;
    EXPECT_FLOAT_EQ(y, c.ey) << "o=" << c.o;
  }
}

TEST(OcrAppendWord, SpacesExceptBetweenCjk) {
  struct Case {
    const wchar_t* line;
    const wchar_t* word;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"", L"Hello", L"Hello"},
      {L"Hello", L"world", L"Hello world"},
      {L"Hello", L"", L"Hello"},
      {L"\u65E5\u672C", L"\u8A9E", L"\u65E5\u672C\u8A9E"},          // Japanese kanji run together
      {L"\u3053\u308C", L"\u306F", L"\u3053\u308C\u306F"},          // hiragana
      {L"\uD55C\uAD6D\uC5B4", L"\uBB38\uC7A5", L"\uD55C\uAD6D\uC5B4 \uBB38\uC7A5"},  // Hangul takes spaces
      {L"\u65E5\u672C", L"ABC", L"\u65E5\u672C ABC"},
      {L"ABC", L"\uFF21", L"ABC \uFF21"},
      {L"\uFF21", L"\uFF22", L"\uFF21\uFF22"},  // full-width forms
  };
  for (const Case& c : cases) {
    std::wstring line = c.line;
    region::ocr::AppendWord(line, c.word);
    EXPECT_EQ(line, c.expected);
  }
}

TextLine Line(std::vector<TextWord> words) {
  TextLine l;
  l.words = std::move(words);
  for (const TextWord& w : l.words) region::ocr::AppendWord(l.text, w.text);
  return l;
}

TEST(OcrSortReadingOrder, TwoColumnsReadRowByRow) {
  // The recogniser gave the left column first; the reading order is by row.
  std::vector<TextLine> lines = {Line({{L"L1"}}), Line({{L"L2"}}), Line({{L"R1"}}), Line({{L"R2"}})};
  std::vector<region::ocr::SortBox> boxes = {
      {10, 10, 200, 30}, {10, 50, 200, 70}, {300, 12, 500, 31}, {300, 52, 500, 72}};
  region::ocr::SortReadingOrder(lines, boxes);
  std::vector<std::wstring> order;
  for (const TextLine& l : lines) order.push_back(l.text);
  EXPECT_EQ(order, (std::vector<std::wstring>{L"L1", L"R1", L"L2", L"R2"}));
}

TEST(OcrSortReadingOrder, SmallOverlapIsAnotherRowAndTiesKeepTheirOrder) {
  std::vector<TextLine> lines = {Line({{L"low"}}), Line({{L"high"}}), Line({{L"same"}})};
  // "low" overlaps "high" by 4 of 20 px (not over half): another row, below.
  std::vector<region::ocr::SortBox> boxes = {{0, 16, 100, 36}, {200, 0, 300, 20}, {200, 0, 300, 20}};
  region::ocr::SortReadingOrder(lines, boxes);
  EXPECT_EQ(lines[0].text, L"high");
  EXPECT_EQ(lines[1].text, L"same");
  EXPECT_EQ(lines[2].text, L"low");
}

std::vector<TextLine> Page() {
  return {Line({{L"alpha", 10, 10, 60, 30}, {L"beta", 70, 10, 120, 30}, {L"gamma", 130, 10, 190, 30}}),
          Line({{L"delta", 10, 50, 60, 70}, {L"epsilon", 70, 50, 150, 70}}),
          Line({{L"\u65E5\u672C", 10, 90, 40, 110}, {L"\u8A9E", 45, 90, 60, 110}})};
}

TEST(OcrSelectionText, LinesJoinedByCrLfAndCounted) {
  const std::vector<TextLine> lines = Page();
  const region::ocr::FlatWords flat = region::ocr::Flatten(lines);
  ASSERT_EQ(flat.size(), 7u);
  struct Case {
    int first, last;
    const wchar_t* text;
    unsigned lines;
  };
  const Case cases[] = {
      {0, 6, L"alpha beta gamma\r\ndelta epsilon\r\n\u65E5\u672C\u8A9E", 3},
      {1, 3, L"beta gamma\r\ndelta", 2},  // the tail of one line and the head of the next
      {4, 4, L"epsilon", 1},
      {5, 6, L"\u65E5\u672C\u8A9E", 1},  // Japanese without spaces
      {3, 2, L"", 0},
      {0, 7, L"", 0},
  };
  for (const Case& c : cases) {
    unsigned n = 99;
    EXPECT_EQ(region::ocr::SelectionText(lines, flat, c.first, c.last, n), c.text) << c.first << ".." << c.last;
    EXPECT_EQ(n, c.lines) << c.first << ".." << c.last;
  }
}

TEST(OcrHitWord, ToleranceAndTheNearestWord) {
  const std::vector<TextLine> lines = Page();
  const region::ocr::FlatWords flat = region::ocr::Flatten(lines);
  struct Case {
    float x, y, t;
    bool nearest;
    int expected;
  };
  const Case cases[] = {
      {20, 20, 0, false, 0},     // inside alpha
      {7.5f, 20, 4, false, 0},   // 2.5 left of alpha, within the tolerance (5 client px at 200 %)
      {5, 20, 4, false, -1},     // 5 left: outside
      {65, 20, 0, false, -1},    // between alpha and beta
      {65, 20, 0, true, 0},      // equal distance: the first wins
      {100, 200, 4, true, 6},    // below the last line: the nearest word of the last line
      {160, 40, 0, true, 2},     // 10 below gamma (score 40) beats 10 above epsilon (score 40 + 10)
      {200, 20, 0, true, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(region::ocr::HitWord(lines, flat, c.x, c.y, c.t, c.nearest), c.expected) << c.x << "," << c.y;
}

TEST(OcrChipBar, BelowTheSelectionAboveItAtTheBottomEdgeAndScaledByDpi) {
  struct Case {
    plat::gfx::RectF box;
    float clientW, clientH;
    int dpi;
    float barX, barY, barW, barH;
  };
  // At 96 dpi with a 30 x 16 px copy label: p 8, chip h 24, copy 50 wide, separator block 13,
  // close 24: bar 8 + 50 + 13 + 24 + 8 = 103 by 40.
  const Case cases[] = {
      {{100, 100, 300, 120}, 800, 600, 96, 148.5f, 128, 103, 40},
      {{100, 560, 300, 590}, 800, 600, 96, 148.5f, 512, 103, 40},   // at the bottom edge: above
      {{0, 0, 800, 600}, 800, 600, 96, 348.5f, 552, 103, 40},       // fills the window: 8 px above its bottom
      {{-100, 100, 0, 120}, 800, 600, 96, 0, 128, 103, 40},         // clamped to the left edge
  };
  for (const Case& c : cases) {
    region::ocr::ChipLayout out;
    region::ocr::LayoutChipBar(c.box, c.clientW, c.clientH, c.dpi, 30, 16, out);
    EXPECT_FLOAT_EQ(out.bar.left, c.barX);
    EXPECT_FLOAT_EQ(out.bar.top, c.barY);
    EXPECT_FLOAT_EQ(out.bar.Width(), c.barW);
    EXPECT_FLOAT_EQ(out.bar.Height(), c.barH);
    EXPECT_FALSE(out.translateVisible);
    EXPECT_FALSE(out.translate.right > out.translate.left);
    EXPECT_FLOAT_EQ(out.copy.left, c.barX + 8);
    EXPECT_FLOAT_EQ(out.copy.right, c.barX + 58);
    EXPECT_FLOAT_EQ(out.separatorX, c.barX + 58 + 6.5f);
    EXPECT_FLOAT_EQ(out.close.left, c.barX + 58 + 13);
    EXPECT_FLOAT_EQ(out.close.Width(), 24);
  }
  // 144 dpi: the DIP sizes grow by 1.5, the px gaps do not.
  region::ocr::ChipLayout out;
  region::ocr::LayoutChipBar({100, 100, 300, 120}, 800, 600, 144, 45, 24, out);
  EXPECT_FLOAT_EQ(out.bar.top, 128);
  EXPECT_FLOAT_EQ(out.bar.Height(), 24 + 12 + 24);
  EXPECT_FLOAT_EQ(out.copy.Width(), 45 + 30);
  EXPECT_FLOAT_EQ(out.close.left, out.copy.right + 18 + 1);
}

}  // namespace
