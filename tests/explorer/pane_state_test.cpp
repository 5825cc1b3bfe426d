/*
 * Checks the layout arithmetic of the pane's left column: the tree's width and the two splitter
 * bars. The tests write areas, dpi and visibility flags into the shared pane state and read the
 * results back from functions that take no arguments. No window is needed, but the state has to be
 * reset around each test, because a flag left over would change the next result.
 */
#include <gtest/gtest.h>

#include "viewer/explorer/pane/pane_state.h"

namespace {

class PaneGeometry : public ::testing::Test {
 protected:
  void SetUp() override { explorer::Pane() = explorer::PaneState{}; }
  void TearDown() override { explorer::Pane() = explorer::PaneState{}; }
  // The area starts at 10, 20 and not at zero, so a result that ignores the origin is noticed.
  static void ListArea(LONG width, LONG height, int dpi = 96) {
    explorer::Pane().visible = true;
    explorer::Pane().dpi = dpi;
    explorer::Pane().area = RECT{10, 20, 10 + width, 20 + height};
  }
};

TEST_F(PaneGeometry, TreeWidthKeepsRoomForTheContent) {
  // The normal width of 250 grows with the dpi: 250 * 144 / 96 = 375. In an area 300 wide the list
  // state still gives the tree 180, the image state only 100. Below a certain width the tree gets
  // nothing at all.
  const struct {
    bool listState;
    LONG width;
    int dpi;
    int tree;
  } cases[] = {
      {true, 1000, 96, 250}, {true, 300, 96, 180}, {true, 100, 96, 0},  {true, 0, 96, 0},
      {true, 1000, 144, 375}, {false, 300, 96, 100}, {false, 1000, 96, 250}, {false, 150, 96, 0},
  };
  for (const auto& c : cases) {
    explorer::Pane() = explorer::PaneState{};
    explorer::Pane().dpi = c.dpi;
    if (c.listState)
      ListArea(c.width, 500, c.dpi);
    else
      explorer::Pane().imageTreeArea = RECT{5, 0, 5 + c.width, 400};
    EXPECT_EQ(explorer::EffectiveTreeWidth(), c.tree) << c.listState << " " << c.width << " " << c.dpi;
  }
}

TEST_F(PaneGeometry, TreeSplitterRunsBesideTheColumn) {
  ListArea(1000, 500, 144);
  const RECT r = explorer::TreeSplitterRect();
  // Column and bar are both scaled by 144 / 96: 250 becomes 375, and the bar's 6 becomes 9.
  EXPECT_EQ(r.left, 10 + 375);
  EXPECT_EQ(r.right - r.left, 9);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 520);

  explorer::Pane().treePane = false;
  EXPECT_NE(explorer::TreeSplitterRect().right, 0);  // the preview alone still fills the column
  explorer::Pane().previewPane = false;
  EXPECT_EQ(explorer::TreeSplitterRect().right - explorer::TreeSplitterRect().left, 0);

  explorer::Pane() = explorer::PaneState{};
  explorer::Pane().imageTreeArea = RECT{0, 0, 600, 300};
  EXPECT_EQ(explorer::TreeSplitterRect().right, 0);  // the image state's tree is hidden
  explorer::Pane().imageTreeShown = true;
  EXPECT_EQ(explorer::TreeSplitterRect().left, 250);
  EXPECT_EQ(explorer::TreeSplitterRect().bottom, 300);
}

TEST_F(PaneGeometry, PreviewSplitterLeavesTheTreeItsMinimum) {
  // At height 500 the bar lies at 254 and is 6 thick, which leaves 240 for the preview. The same
  // 240 at height 300 would leave the tree only 54, so the bar stays at 74. At height 80 that is
  // just where the bar still fits, and at 0 the position does not become negative.
  const struct {
    LONG height;
    LONG top;
  } cases[] = {{500, 254}, {300, 74}, {80, 74}, {0, 0}};
  for (const auto& c : cases) {
    ListArea(1000, c.height);
    const RECT r = explorer::PreviewSplitterRect();
    EXPECT_EQ(r.top - 20, c.top) << c.height;
    EXPECT_EQ(r.bottom - r.top, 6) << c.height;
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 10 + 250);
  }
  ListArea(1000, 500);
  explorer::Pane().previewPane = false;
  EXPECT_EQ(explorer::PreviewSplitterRect().bottom, 0);
  explorer::Pane().previewPane = true;
  explorer::Pane().visible = false;
  EXPECT_EQ(explorer::PreviewSplitterRect().bottom, 0);
}

}  // namespace
