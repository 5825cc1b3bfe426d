// The document's annotation edits and its undo history: snapshot chains, badge numbering,
// style masks, the history's limits and budget, whole-raster and region steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/base/editor_log.h"
#include "editor/document/editor_document.h"
#include "tests/editor/editor_files.h"

namespace {

// Drives CEditorDocument directly, without a window, and checks its fields after each edit. Most
// tests count the undo steps, because a step is taken only for a real change and edits sharing a
// chain key merge into one. Others undo and redo to see that raster, annotations and badge
// counters travel together. The history limits depend on an environment variable, which the
// fixture clears and the budget test sets itself.
SBgraImage Image(int w, int h, std::uint8_t fill = 0x40) {
  SBgraImage img;
  img.width = w;
  img.height = h;
  img.stride = 4 * w;
  img.pixels.assign(static_cast<std::size_t>(img.stride) * h, fill);
  return img;
}

SAnnotation Shape(int kind, std::vector<POINT> points) {
  SAnnotation a;
  a.kind = kind;
  a.points = std::move(points);
  return a;
}

SAnnotation Badge(int number) {
  SAnnotation a = Shape(7, {{10, 10}});
  a.number = number;
  return a;
}

class EditorDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    // A budget left in the environment could trim the history and upset the step counts.
    unsetenv("PELLAVO_EDITOR_HISTORY_BUDGET_MB");
    ASSERT_TRUE(doc_.LoadFromPixels(Image(8, 6), L"pic"));
  }
  CEditorDocument doc_;
};

TEST_F(EditorDocument, LoadingResetsEverythingAndRefusesAnInvalidImage) {
  doc_.AddAnnotation(Badge(4));
  EXPECT_EQ(doc_.nextNumber, 5);
  EXPECT_TRUE(doc_.LoadFromPixels(Image(3, 2), L"next"));
  EXPECT_TRUE(doc_.annotations.empty());
  EXPECT_TRUE(doc_.undo.empty());
  EXPECT_EQ(doc_.nextNumber, 1);
  EXPECT_FALSE(doc_.modified);
  // A row of 3 pixels needs 12 bytes, so a stride of 8 cannot hold it; the document loaded before
  // must survive the refusal.
  SBgraImage bad = Image(3, 2);
  bad.stride = 8;
  EXPECT_FALSE(doc_.LoadFromPixels(bad, L"bad"));
  EXPECT_EQ(doc_.name, L"next");
  EXPECT_EQ(doc_.raster.width, 3);
}

TEST_F(EditorDocument, TextLineBreaksBecomeLfAndEmptyItemsTakeNoStep) {
  SAnnotation t = Shape(8, {{1, 1}});
  // The pair \r\n has to become one break, not two, and a lone \r counts as a break as well.
  t.text = L"a\r\nb\rc\nd";
  doc_.AddAnnotation(t);
  ASSERT_EQ(doc_.annotations.size(), 1u);
  EXPECT_EQ(doc_.annotations[0].text, L"a\nb\nc\nd");
  SAnnotation empty = Shape(10, {{1, 1}});
  doc_.AddAnnotation(empty);
  doc_.AddAnnotation(Shape(1, {}));
  EXPECT_EQ(doc_.annotations.size(), 1u);
  EXPECT_EQ(doc_.undo.size(), 1u);
}

TEST_F(EditorDocument, ADragIsOneStepAndAnotherEditEndsIt) {
  doc_.AddAnnotation(Shape(1, {{1, 1}, {2, 2}}));
  doc_.MoveAnnotation(0, 1, 0, 7);
  doc_.MoveAnnotation(0, 1, 0, 7);
  doc_.MoveAnnotation(0, 1, 0, 7);
  // One step for the add and one for all three moves, which share the key 7.
  EXPECT_EQ(doc_.undo.size(), 2u);
  EXPECT_EQ(doc_.annotations[0].points[0].x, 4);
  // Key 0 never chains here, so these two moves cost a step each and the count goes from 2 to 4.
  doc_.MoveAnnotation(0, 0, 1, 0);
  doc_.MoveAnnotation(0, 0, 1, 0);
  EXPECT_EQ(doc_.undo.size(), 4u);
  doc_.MoveAnnotation(0, 1, 0, 9);
  doc_.AddAnnotation(Shape(3, {{0, 0}, {5, 5}}));
  // The key is 9 again, but the add in between has closed the chain: move, add and move make steps
  // 5, 6 and 7.
  doc_.MoveAnnotation(0, 1, 0, 9);
  EXPECT_EQ(doc_.undo.size(), 7u);
  doc_.MoveAnnotation(0, 0, 0, 9);  // no move: nothing
  EXPECT_EQ(doc_.undo.size(), 7u);
}

TEST_F(EditorDocument, AChainedSweepOfFiveRemovalsIsOneStep) {
  for (int i = 0; i < 6; ++i) doc_.AddAnnotation(Shape(1, {{i, i}}));
  const std::size_t steps = doc_.undo.size();
  // Index 0 is removed each time because the later items shift down; the true flag joins the
  // removals into one step.
  for (int i = 0; i < 5; ++i) doc_.RemoveAnnotation(0, true);
  EXPECT_EQ(doc_.annotations.size(), 1u);
  EXPECT_EQ(doc_.undo.size(), steps + 1);
  ASSERT_TRUE(doc_.Undo());
  ASSERT_EQ(doc_.annotations.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(doc_.annotations[i].points[0].x, i);
}

TEST_F(EditorDocument, BadgesNumberOnAndNeverBelowTheBurntFloor) {
  doc_.AddAnnotation(Badge(1));
  doc_.AddAnnotation(Badge(2));
  doc_.AddAnnotation(Badge(3));
  doc_.RemoveAnnotation(2, false);
  // The counter follows the badges that remain: with 1 and 2 left the next is 3.
  EXPECT_EQ(doc_.nextNumber, 3);
  doc_.AddAnnotation(Badge(3));
  doc_.ReplaceRaster(Image(8, 6, 0x80));  // the badges are burnt in
  EXPECT_TRUE(doc_.annotations.empty());
  // Badges 1 to 3 are now part of the pixels, so the floor moves to 4 and their numbers are not
  // handed out again.
  EXPECT_EQ(doc_.numberFloor, 4);
  doc_.AddAnnotation(Badge(4));
  doc_.RemoveAnnotation(0, false);
  // No badge is left in the list, yet the counter stops at the floor of 4 instead of falling back
  // to 1.
  EXPECT_EQ(doc_.nextNumber, 4);
  EXPECT_EQ(doc_.ClearAnnotations(), 0);
  // Undo of the burn brings the badges and both counters back.
  doc_.Undo();
  doc_.Undo();
  // The three undos take back the removal, badge 4 and then the burn, which also shows that
  // clearing an empty list took no step.
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(doc_.annotations.size(), 3u);
  EXPECT_EQ(doc_.numberFloor, 1);
  EXPECT_EQ(doc_.raster.pixels[0], 0x40);
}

TEST_F(EditorDocument, StylesFollowTheKindsMask) {
  doc_.AddAnnotation(Shape(3, {{0, 0}, {4, 4}}));
  doc_.AddAnnotation(Shape(1, {{0, 0}}));
  SAnnotation style;
  style.fillColor = 0x123456;
  // The item at index 0 is of kind 3, for which mask 8 changes nothing even though the style
  // carries a new fill colour.
  EXPECT_FALSE(doc_.ApplyStyle(0, style, 8, 0));
  style.color = 0x0000FF;
  style.width = 0;
  EXPECT_TRUE(doc_.ApplyStyle(1, style, 3, 0));
  EXPECT_EQ(doc_.annotations[1].color, 0x0000FFu);
  // The width of 0 in the style is not taken over; the item ends up with 4.
  EXPECT_EQ(doc_.annotations[1].width, 4);
  // Applying the same style again changes nothing and so reports false.
  EXPECT_FALSE(doc_.ApplyStyle(1, style, 3, 0));
  // One slider drag is one step.
  const std::size_t steps = doc_.undo.size();
  // Four widths, 5 to 8, share the key 11 and leave a single step.
  for (int w = 5; w < 9; ++w) {
    style.width = w;
    doc_.ApplyStyle(0, style, 2, 11);
  }
  EXPECT_EQ(doc_.undo.size(), steps + 1);
}

TEST_F(EditorDocument, TextStyleAndBoxRules) {
  SAnnotation t = Shape(8, {{1, 1}});
  t.text = L"x";
  t.size = 20;
  doc_.AddAnnotation(t);
  SAnnotation style = doc_.annotations[0];
  // Values out of range: an alignment of 7 becomes 0, and a size of 0 keeps the old 20.
  style.align = 7;
  style.size = 0;
  style.bold = true;
  doc_.SetTextStyle(0, style);
  EXPECT_EQ(doc_.annotations[0].align, 0);
  EXPECT_EQ(doc_.annotations[0].size, 20);
  EXPECT_TRUE(doc_.annotations[0].bold);
  const std::size_t steps = doc_.undo.size();
  // Neither call changes anything once its values are corrected, so neither takes a step; the box
  // width of -5 counts as 0.
  doc_.SetTextStyle(0, style);
  doc_.SetTextBox(0, POINT{1, 1}, -5, 0, 0);
  EXPECT_EQ(doc_.undo.size(), steps);
  doc_.SetTextBox(0, POINT{2, 1}, -5, 9, 10);
  EXPECT_EQ(doc_.annotations[0].boxWidth, 0);
  EXPECT_EQ(doc_.annotations[0].boxHeight, 9);
  EXPECT_EQ(doc_.undo.size(), steps + 1);
}

TEST(EditorHistoryLimits, TheEnvironmentBudgetsRule) {
  EXPECT_EQ(ParseHistoryBudget("512"), 512ull << 20);
  // Leading blanks and trailing text are accepted around the number.
  EXPECT_EQ(ParseHistoryBudget("  80MB"), 80ull << 20);
  // Larger numbers are capped at 16384 MiB.
  EXPECT_EQ(ParseHistoryBudget("99999"), 16384ull << 20);
  EXPECT_EQ(ParseHistoryBudget("1"), 1ull << 20);
  EXPECT_FALSE(ParseHistoryBudget("0"));
  EXPECT_FALSE(ParseHistoryBudget("abc"));
  EXPECT_FALSE(ParseHistoryBudget(""));
  EXPECT_FALSE(ParseHistoryBudget(nullptr));
  // The length decides here: 32 characters are refused, while 31 are still read and then capped.
  EXPECT_FALSE(ParseHistoryBudget(std::string(32, '5').c_str()));
  EXPECT_EQ(ParseHistoryBudget(std::string(31, '5').c_str()), 16384ull << 20);
  const std::uint64_t G = 1ull << 30;
  struct Case {
    // In each row the single limit is half the available memory. The budget stays between 256 MiB
    // and 2 GiB, and unknown memory, given as 0, gets the full 2 GiB.
    std::uint64_t available, budget, single;
  } cases[] = {{8 * G, 1 * G, 4 * G}, {1 * G, 256ull << 20, 512ull << 20}, {32 * G, 2 * G, 16 * G}, {0, 2 * G, 0}};
  for (const Case& c : cases) {
    const HistoryLimits l = ComputeHistoryLimits(std::nullopt, c.available);
    EXPECT_EQ(l.budget, c.budget) << c.available;
    EXPECT_EQ(l.single, c.single) << c.available;
  }
  // A budget from the environment replaces both limits; 8 GiB of memory would otherwise give 1 GiB
  // and 4 GiB.
  const HistoryLimits env = ComputeHistoryLimits(512ull << 20, 8 * G);
  EXPECT_EQ(env.budget, 512ull << 20);
  EXPECT_EQ(env.single, 512ull << 20);
}

TEST_F(EditorDocument, SixtyFiveStepsKeepSixtyFourAndNineRastersKeepEight) {
  for (int i = 0; i < 65; ++i) doc_.AddAnnotation(Shape(1, {{i, 0}}));
  EXPECT_EQ(doc_.undo.size(), 64u);
  // A step holds the state before its edit. The first step, with no annotations, was dropped, so
  // the front is the state before the second add.
  EXPECT_EQ(doc_.undo.front().annotations.size(), 1u) << "the oldest step went";
  ASSERT_TRUE(doc_.LoadFromPixels(Image(8, 6), L"pic"));
  for (int i = 0; i < 9; ++i) doc_.ReplaceRaster(Image(8, 6, static_cast<std::uint8_t>(i)));
  // Steps that carry a whole raster have their own lower limit of 8, well under the 64 for all
  // steps.
  EXPECT_EQ(doc_.undo.size(), 8u);
}

TEST_F(EditorDocument, UndoAndRedoReturnRasterAnnotationsAndCounters) {
  doc_.AddAnnotation(Badge(1));
  doc_.ReplaceRaster(Image(4, 3, 0x99));
  doc_.AddAnnotation(Badge(7));
  ASSERT_TRUE(doc_.Undo());
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(doc_.raster.width, 8);
  EXPECT_EQ(doc_.raster.pixels[0], 0x40);
  EXPECT_EQ(doc_.annotations.size(), 1u);
  // Back before the burn only badge 1 exists, so the next number is 2.
  EXPECT_EQ(doc_.nextNumber, 2);
  ASSERT_TRUE(doc_.Redo());
  ASSERT_TRUE(doc_.Redo());
  EXPECT_EQ(doc_.raster.width, 4);
  EXPECT_EQ(doc_.raster.pixels[0], 0x99);
  EXPECT_EQ(doc_.annotations.size(), 1u);
  // Redo restores the counters as well: badge 7 gives 8, and the burnt badge 1 keeps the floor at
  // 2.
  EXPECT_EQ(doc_.nextNumber, 8);
  EXPECT_EQ(doc_.numberFloor, 2);
  EXPECT_FALSE(doc_.Redo());
  doc_.Undo();
  // A new edit after an undo starts another branch, so the redo list has to go.
  doc_.AddAnnotation(Badge(3));
  EXPECT_TRUE(doc_.redo.empty());
}

TEST_F(EditorDocument, ARegionStepRestoresExactlyItsRectangle) {
  RECT r{2, 1, 5, 4};
  // Pushed before the pixels change, because the step copies the rectangle as it is at this
  // moment.
  ASSERT_TRUE(doc_.PushHistory(CEditorDocument::kRegion, &r));
  ASSERT_TRUE(doc_.undo.back().region);
  for (auto& b : doc_.raster.pixels) b = 0xEE;
  ASSERT_TRUE(doc_.Undo());
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Right and bottom are exclusive: columns 2 to 4 and rows 1 to 3 come back, the rest stays
      // 0xEE.
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
      EXPECT_EQ(doc_.raster.pixels[static_cast<std::size_t>(y * 32 + x * 4)], inside ? 0x40 : 0xEE) << x << "," << y;
    }
  }
  ASSERT_TRUE(doc_.Redo());
  // Undo must have saved the rectangle's overwritten pixels for this to return. A row is 32 bytes,
  // so pixel (2,1) starts at 40.
  EXPECT_EQ(doc_.raster.pixels[1 * 32 + 2 * 4], 0xEE);
  // An empty rectangle is an annotations-only step.
  RECT empty{3, 3, 3, 5};
  ASSERT_TRUE(doc_.PushHistory(CEditorDocument::kRegion, &empty));
  EXPECT_FALSE(doc_.undo.back().HasPixels());
}

TEST_F(EditorDocument, ARegionThatNoLongerFitsLeavesThePixels) {
  editortest::ClearLogFolder();
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  doc_.AddAnnotation(Badge(2));
  // A 4x4 piece at (4,2), which lies inside the 8x6 raster but outside the 4x4 one assigned below.
  RECT r{4, 2, 8, 6};
  doc_.PushHistory(CEditorDocument::kRegion, &r);
  doc_.raster = Image(4, 4, 0x11);  // a smaller raster, as after a crop nobody recorded
  doc_.annotations.clear();
  // Undo still succeeds: the annotations and the counter come back, and only the pixels are left
  // as they are.
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(doc_.raster.pixels[0], 0x11);
  EXPECT_EQ(doc_.annotations.size(), 1u);
  EXPECT_EQ(doc_.nextNumber, 3);
  EXPECT_TRUE(editortest::HasMessage("[Editor] 조각 스냅샷 불일치 — (4,2 4x4) vs 래스터 4x4, 래스터는 그대로"));
  editorlog::Close();
}

TEST(EditorHistoryBudget, NineLargeTurnsWithin80MbKeepTwoAndOver16MbLoseTheHistory) {
  editortest::ClearLogFolder();
  setenv("PELLAVO_EDITOR_LOG", "1", 1);
  editorlog::Start();
  setenv("PELLAVO_EDITOR_HISTORY_BUDGET_MB", "80", 1);
  CEditorDocument doc;
  ASSERT_TRUE(doc.LoadFromPixels(Image(4000, 3000, 1), L"big"));
  // Each raster takes 4000 x 3000 x 4 = 48,000,000 bytes, about 45.8 MiB, so the budget trims the
  // history long before the limit of 8 rasters.
  for (int i = 0; i < 9; ++i) doc.ReplaceRaster(Image(4000, 3000, static_cast<std::uint8_t>(i + 2)));
  EXPECT_EQ(doc.undo.size(), 2u);
  EXPECT_FALSE(editortest::MessageStartingWith("[Editor] 이력 상한 — 오래된 ").empty());
  // The variable is changed while the document is open and has to apply to the next edit. One
  // snapshot of 45.8 MiB is now over the single limit, so none is taken and the older steps go
  // too.
  setenv("PELLAVO_EDITOR_HISTORY_BUDGET_MB", "16", 1);
  doc.ReplaceRaster(Image(4000, 3000, 20));
  EXPECT_TRUE(doc.historyLost);
  EXPECT_TRUE(doc.undo.empty());
  EXPECT_EQ(doc.raster.pixels[0], 20) << "the raster is installed all the same";
  EXPECT_TRUE(editortest::HasMessage(
      "[Editor] 이력 스냅샷 생략 — 45.8 MB 가 단일 상한 16.0 MB 초과 (4000x3000) — 이력 전부 폐기 (되돌릴 수 없음)"));
  unsetenv("PELLAVO_EDITOR_HISTORY_BUDGET_MB");
  editorlog::Close();
}

}  // namespace
