// The tile grid of the browser's view: columns and margins for the view's width, hits that
// miss the gaps, the visible range, and a thumbnail size step that keeps the top row's first
// tile at the top.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"

using browser::BrowserWindow;
using browser::TileLayout;

namespace {

class BrowserLayout : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    if (HasFatalFailure()) return;
    ctx->settings.values.BrowserThumbSize = 128;
    BrowserWindow::Open(*ctx);
    ASSERT_NE(ctx->browser.frameWnd, nullptr);
    ASSERT_EQ(ctx->browser.dpi, 96);
  }
  void TearDown() override {
    if (ctx && ctx->browser.frameWnd) DestroyWindow(ctx->browser.frameWnd);
    testwin::ViewerWindowTest::TearDown();
  }
  // `n` file tiles, the view `w` x `h`.
  void Tiles(int n, int w, int h) {
    BrowserWindow& b = ctx->browser;
    b.fileFilterActive = true;
    b.visibleFiles.resize(static_cast<std::size_t>(n));
    std::iota(b.visibleFiles.begin(), b.visibleFiles.end(), 0);
    SetWindowPos(b.viewWnd, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    testwin::Pump([&] {
      RECT r{};
      GetClientRect(b.viewWnd, &r);
      return r.right == w && r.bottom == h;
    });
  }
  TileLayout Layout() {
    TileLayout l;
    BrowserWindow::ComputeTileLayout(l, *ctx);
    return l;
  }
};

TEST_F(BrowserLayout, GeometryFollowsTheViewWidth) {
  struct Case {
    int width, thumb, columns;
    float leftX;
  };
  // columns = (width - 32 - 20 + 8) / (cell + 8); leftX centres the grid, at least 16.
  for (const Case& c : {Case{1000, 128, 7, (1000 - 20 - (6 * 8 + 7 * 128)) * 0.5f}, Case{1000, 160, 5, (1000 - 20 - (4 * 8 + 5 * 160)) * 0.5f},
                        Case{100, 256, 1, 16}, Case{20, 96, 1, 16}}) {
    ctx->browser.thumbSizeDip = c.thumb;
    Tiles(100, c.width, 600);
    const TileLayout l = Layout();
    EXPECT_EQ(l.columns, c.columns) << c.width << " " << c.thumb;
    EXPECT_FLOAT_EQ(l.leftX, std::max(16.0f, c.leftX)) << c.width << " " << c.thumb;
    EXPECT_EQ(l.rows, (100 + c.columns - 1) / c.columns);
    EXPECT_FLOAT_EQ(l.viewHeight, 600 - 56);
    EXPECT_FLOAT_EQ(l.rowPitch, c.thumb + 18 + 8);
    EXPECT_FLOAT_EQ(l.contentHeight, l.rows * l.rowPitch + 32);
  }
}

TEST_F(BrowserLayout, PointsInTheGapsHitNoTile) {
  Tiles(20, 1000, 600);
  const TileLayout l = Layout();
  ASSERT_EQ(l.columns, 7);
  const int x0 = static_cast<int>(l.leftX), y0 = 64;  // first thumbnail's corner
  struct Case {
    int x, y, tile;
  };
  const Case cases[] = {
      {x0 + 1, y0 + 1, 0},                     // inside the first thumbnail
      {x0 + 128 + 4, y0 + 10, -1},             // the gap between columns
      {x0 + 136 + 2, y0 + 10, 1},              // the second column
      {x0 + 10, y0 + 128 + 10, 0},             // the label band
      {x0 + 10, y0 + 146 + 4, -1},             // the gap below the label
      {x0 + 10, y0 + 154 + 2, 7},              // the second row
      {x0 - 2, y0 + 10, -1},                   // left of the grid
      {x0 + 10, y0 - 2, -1},                   // in the header band
      {x0 + 6 * 136 + 10, y0 + 2 * 154 + 10, -1},  // past the last tile (row 2 holds 14..19)
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserWindow::TileAtPoint(*ctx, l, c.x, c.y), c.tile) << c.x << "," << c.y;
  ctx->browser.scrollY = 154;  // one row down: the first row's place shows the second row
  EXPECT_EQ(BrowserWindow::TileAtPoint(*ctx, l, x0 + 1, y0 + 1), 7);
}

TEST_F(BrowserLayout, VisibleRangeAndRevealingTheSelection) {
  Tiles(1000, 1000, 600);
  const TileLayout l = Layout();
  int first = 0, last = -1;
  BrowserWindow::VisibleTileRange(*ctx, l, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, (static_cast<int>(544 / 154.0f) + 2) * 7 - 1);
  ctx->browser.selectedIndex = 700;  // row 100
  BrowserWindow::EnsureFocusVisible(*ctx, l);
  EXPECT_FLOAT_EQ(ctx->browser.scrollY, 100 * 154 + 146 - 544);
  ctx->browser.selectedIndex = 0;
  BrowserWindow::EnsureFocusVisible(*ctx, l);
  EXPECT_FLOAT_EQ(ctx->browser.scrollY, 0);
}

// 1000 tiles in 7 columns scrolled to row 10: a step from 128 to 160 DIP keeps tile 70 at the
// top in the new 5 columns; at 256 a step up changes nothing.
TEST_F(BrowserLayout, ThumbSizeStepKeepsTheTopRowAnchor) {
  Tiles(1000, 1000, 600);
  ctx->browser.scrollY = 10 * 154 + 30;
  {
    LogCapture log;
    BrowserWindow::StepThumbSize(*ctx, 1);
    EXPECT_TRUE(log.Has("thumbsize dip=160 step=2/5 cellpx=160 cols=5 anchor=70 scroll=2604")) << log.Text();
  }
  EXPECT_EQ(ctx->browser.thumbSizeDip, 160);
  EXPECT_EQ(ctx->settings.values.BrowserThumbSize, 160);
  ctx->browser.thumbSizeDip = 256;
  const float scroll = ctx->browser.scrollY;
  LogCapture log;
  BrowserWindow::StepThumbSize(*ctx, 1);
  EXPECT_TRUE(log.Has("thumbsize clamp dip=256 step=5/5")) << log.Text();
  EXPECT_EQ(ctx->browser.thumbSizeDip, 256);
  EXPECT_FLOAT_EQ(ctx->browser.scrollY, scroll);
}

TEST_F(BrowserLayout, ThumbStepPicksTheNearestAndTheSmallerOnATie) {
  struct Case {
    int dip, step;
  };
  for (const Case& c : {Case{96, 0}, Case{144, 1}, Case{145, 2}, Case{150, 2}, Case{256, 5}, Case{300, 5}, Case{10, 0}}) {
    ctx->browser.thumbSizeDip = c.dip;
    EXPECT_EQ(BrowserWindow::ThumbStep(*ctx), c.step) << c.dip;
  }
}

}  // namespace
