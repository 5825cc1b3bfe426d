#include <gtest/gtest.h>

#include "viewer/explorer/pane/pane_state.h"

namespace {

class PaneGeometry : public ::testing::Test {
 protected:
  void SetUp() override { pex::Pane() = pex::PaneState{}; }
  void TearDown() override { pex::Pane() = pex::PaneState{}; }
  static void ListArea(LONG width, LONG height, int dpi = 96) {
    pex::Pane().visible = true;
    pex::Pane().dpi = dpi;
    pex::Pane().area = RECT{10, 20, 10 + width, 20 + height};
  }
};

TEST_F(PaneGeometry, TreeWidthKeepsRoomForTheContent) {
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
    pex::Pane() = pex::PaneState{};
    pex::Pane().dpi = c.dpi;
    if (c.listState)
      ListArea(c.width, 500, c.dpi);
    else
      pex::Pane().imageTreeArea = RECT{5, 0, 5 + c.width, 400};
    EXPECT_EQ(pex::EffectiveTreeWidth(), c.tree) << c.listState << " " << c.width << " " << c.dpi;
  }
}

TEST_F(PaneGeometry, TreeSplitterRunsBesideTheColumn) {
  ListArea(1000, 500, 144);
  const RECT r = pex::TreeSplitterRect();
  EXPECT_EQ(r.left, 10 + 375);
  EXPECT_EQ(r.right - r.left, 9);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 520);

  pex::Pane().treePane = false;
  EXPECT_NE(pex::TreeSplitterRect().right, 0);  // the preview alone still fills the column
  pex::Pane().previewPane = false;
  EXPECT_EQ(pex::TreeSplitterRect().right - pex::TreeSplitterRect().left, 0);

  pex::Pane() = pex::PaneState{};
  pex::Pane().imageTreeArea = RECT{0, 0, 600, 300};
  EXPECT_EQ(pex::TreeSplitterRect().right, 0);  // the image state's tree is hidden
  pex::Pane().imageTreeShown = true;
  EXPECT_EQ(pex::TreeSplitterRect().left, 250);
  EXPECT_EQ(pex::TreeSplitterRect().bottom, 300);
}

TEST_F(PaneGeometry, PreviewSplitterLeavesTheTreeItsMinimum) {
  const struct {
    LONG height;
    LONG top;
  } cases[] = {{500, 254}, {300, 74}, {80, 74}, {0, 0}};
  for (const auto& c : cases) {
    ListArea(1000, c.height);
    const RECT r = pex::PreviewSplitterRect();
    EXPECT_EQ(r.top - 20, c.top) << c.height;
    EXPECT_EQ(r.bottom - r.top, 6) << c.height;
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 10 + 250);
  }
  ListArea(1000, 500);
  pex::Pane().previewPane = false;
  EXPECT_EQ(pex::PreviewSplitterRect().bottom, 0);
  pex::Pane().previewPane = true;
  pex::Pane().visible = false;
  EXPECT_EQ(pex::PreviewSplitterRect().bottom, 0);
}

}  // namespace
