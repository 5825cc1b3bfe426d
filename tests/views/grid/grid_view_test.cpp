// The thumbnail grid of the real main window: its geometry, the key table, clicks, double
// clicks, the wheel and the scroll bar, the right-click rules, renames reported by the folder
// watcher and re-sorts that keep the selection and the cells by exact path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/window/vkeys.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/grid_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using views::GridView;
using views::GridViewLayout;

namespace {

class GridViewTest : public testwin::ViewerWindowTest {
 protected:
  GridView& G() { return ctx->gridView; }

  // n JPEGs listed, the first shown, the grid entered.
  void Open(int n, int w = 1000, int h = 560) {
    Resize(w, h);
    dir = testwin::MakeJpegFolder("grid", n);
    StartEngine();
    window::OpenFile(*ctx, Path(1), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Path(1), 0));
    ASSERT_TRUE(testwin::Pump([&] { return static_cast<int>(ctx->fileList.Count()) == n; }));
    SendMessageW(hwnd, WM_COMMAND, cmdid::kGridView, 0);
    ASSERT_TRUE(G().active);
  }
  std::wstring Path(int i) { return enginetest::Wide(dir + "/" + testwin::JpegName(i)); }

  // The centre of cell i on screen.
  POINT Centre(int i) {
    const GridViewLayout l = GridView::ComputeLayout(*ctx);
    const float x = l.leftMargin + static_cast<float>(i % l.columns) * 200 + 96;
    const float y = l.header + 16 + static_cast<float>(i / l.columns) * 218 + 96 - G().scrollY;
    return {static_cast<LONG>(x), static_cast<LONG>(y)};
  }

  // Frames until every visible cell holds its thumbnail.
  bool RenderUntilCached(size_t n) {
    return testwin::Pump([&] {
      window::Render(*ctx);
      return G().cells.size() >= n;
    });
  }

  std::string dir;
};

TEST_F(GridViewTest, CellsSitOnTheirPitches) {
  Open(9);
  const GridViewLayout l = GridView::ComputeLayout(*ctx);
  EXPECT_EQ(l.columns, 4);  // (1000 - 52) / 200 = 4.74
  EXPECT_FLOAT_EQ(l.leftMargin, 90);
  EXPECT_EQ(l.rows, 3);
  EXPECT_FLOAT_EQ(l.contentHeight, 686);
  EXPECT_FLOAT_EQ(l.header, ctx->dpi * 58.0f / 144.0f);
  EXPECT_FLOAT_EQ(l.visibleHeight, 560 - 2 * l.header);
  // A point hits a cell inside its 192 px width and the first 210 px of the row pitch only.
  const int top = static_cast<int>(std::ceil(l.header)) + 16;
  struct Case {
    int x, y, index;
  } cases[] = {{95, top + 5, 0}, {90 + 200 + 5, top + 5, 1}, {90 + 195, top + 5, -1}, {90 + 205, top + 218 + 5, 5},
               {95, top + 212, -1}, {90 + 4 * 200 + 5, top + 5, -1}, {90 + 1 * 200 + 5, top + 2 * 218 + 5, -1}};
  for (const Case& k : cases)
    EXPECT_EQ(GridView::CellAt(l, 0, k.x, k.y), k.index) << k.x << "," << k.y;
}

TEST_F(GridViewTest, TheKeyTable) {
  Open(12);
  EXPECT_EQ(GridView::SelectedIndex(*ctx), 0);
  struct Step {
    unsigned vk, mods;
    int selected;
  } steps[] = {
      {VK_RIGHT, 0, 1}, {VK_DOWN, 0, 5},  {VK_END, 0, 11},  {VK_DOWN, 0, 11},  {VK_RIGHT, 0, 11},
      {VK_HOME, 0, 0},  {VK_NEXT, 0, 8},  {VK_PRIOR, 0, 0}, {VK_SPACE, 2, 0},  {VK_SPACE, 0, 1},
      {VK_LEFT, 0, 0},  {VK_UP, 0, 0},    {VK_NEXT, 0, 8},  {VK_UP, 0, 4},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(GridView::OnKeyDown(*ctx, s.vk, s.mods)) << s.vk;
    EXPECT_EQ(GridView::SelectedIndex(*ctx), s.selected) << s.vk;
  }
  EXPECT_FALSE(GridView::OnKeyDown(*ctx, 'B', 1));
  EXPECT_FALSE(GridView::OnKeyDown(*ctx, VK_SPACE, 1));
  EXPECT_FALSE(GridView::OnKeyDown(*ctx, 'Q', 0));
  // Enter opens the selection and leaves the grid.
  {
    LogCapture log;
    EXPECT_TRUE(GridView::OnKeyDown(*ctx, VK_RETURN, 0));
    EXPECT_TRUE(log.Has("open idx=4 via=enter"));
    EXPECT_TRUE(log.Has("[mode] grid exit"));
  }
  EXPECT_FALSE(G().active);
  ASSERT_TRUE(Shows(Path(5), 4));
  // B and Esc leave; outside the grid the keys are not handled.
  for (unsigned vk : {unsigned('B'), VK_ESCAPE}) {
    GridView::Enter(*ctx);
    EXPECT_EQ(GridView::SelectedIndex(*ctx), 4);
    EXPECT_TRUE(GridView::OnKeyDown(*ctx, vk, 0));
    EXPECT_FALSE(G().active);
    EXPECT_FALSE(GridView::OnKeyDown(*ctx, VK_RIGHT, 0));
  }
  // Without a selection a navigation key picks the first cell of the first row that starts
  // below the header: the grid kept its scroll (about 163 px), so row 0 is cut and row 1 is taken.
  GridView::Enter(*ctx);
  EXPECT_FLOAT_EQ(G().scrollY, 436 + 210 - GridView::ComputeLayout(*ctx).visibleHeight);
  GridView::SetSelection(*ctx, -1);
  LogCapture log;
  EXPECT_TRUE(GridView::OnKeyDown(*ctx, VK_DOWN, 0));
  EXPECT_EQ(GridView::SelectedIndex(*ctx), 4);
  EXPECT_TRUE(log.Has("select idx=4 via=key"));
}

TEST_F(GridViewTest, ClicksWheelAndScrollBar) {
  Open(40);
  {
    LogCapture log;
    const POINT p = Centre(2);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(GridView::SelectedIndex(*ctx), 2);
    EXPECT_TRUE(log.Has("select idx=2 via=click"));
    EXPECT_TRUE(G().active);
  }
  // The wheel: 327 px a notch, within the content (10 rows: 2212 px).
  const GridViewLayout l = GridView::ComputeLayout(*ctx);
  POINT screen = Centre(1);
  ClientToScreen(hwnd, &screen);
  SendMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16, MAKELPARAM(screen.x, screen.y));
  EXPECT_FLOAT_EQ(G().scrollY, 327);
  for (int i = 0; i < 10; ++i)
    SendMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16,
                 MAKELPARAM(screen.x, screen.y));
  EXPECT_FLOAT_EQ(G().scrollY, l.contentHeight - l.visibleHeight);
  // The track above the thumb pages up by 0.9 of the view; the thumb drags.
  const int barX = static_cast<int>(l.clientWidth) - 22;
  const int trackTop = static_cast<int>(l.header) + 10;
  EXPECT_EQ(GridView::ScrollbarHitTest(*ctx, l, barX, trackTop), 2);
  const float before = G().scrollY;
  EXPECT_TRUE(GridView::OnLButtonDown(*ctx, barX, trackTop));
  EXPECT_NEAR(G().scrollY, before - 0.9f * l.visibleHeight, 0.01f);
  G().scrollY = 0;
  const int thumbY = static_cast<int>(l.header) + 8 + 5;
  ASSERT_EQ(GridView::ScrollbarHitTest(*ctx, l, barX, thumbY), 1);
  EXPECT_TRUE(GridView::OnLButtonDown(*ctx, barX, thumbY));
  EXPECT_TRUE(G().thumbDragging);
  const float H = l.visibleHeight - 16, T = std::max(24.0f, H * l.visibleHeight / l.contentHeight);
  EXPECT_TRUE(GridView::OnMouseMove(*ctx, barX, thumbY + 50));
  EXPECT_NEAR(G().scrollY, 50 * (l.contentHeight - l.visibleHeight) / (H - T), 0.01f);
  GridView::Relayout(*ctx);
  EXPECT_FALSE(G().thumbDragging);
  // Right clicks select a cell only.
  G().scrollY = 0;
  {
    LogCapture log;
    EXPECT_FALSE(GridView::SelectOnRightClick(*ctx, 300, 5));
    EXPECT_FALSE(GridView::SelectOnRightClick(*ctx, barX, thumbY));
    EXPECT_FALSE(GridView::SelectOnRightClick(*ctx, 20, 200));
    const POINT p = Centre(6);
    EXPECT_TRUE(GridView::SelectOnRightClick(*ctx, p.x, p.y));
    EXPECT_EQ(GridView::SelectedIndex(*ctx), 6);
    EXPECT_TRUE(log.Has("select skip (titlebar)"));
    EXPECT_TRUE(log.Has("select skip (scrollbar)"));
    EXPECT_TRUE(log.Has("select skip (empty)"));
    EXPECT_TRUE(log.Has("select idx=6 via=rclick"));
  }
  // A double click opens its cell.
  const POINT p = Centre(5);
  LogCapture log;
  SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  EXPECT_TRUE(log.Has("open idx=5 via=dblclk"));
  EXPECT_FALSE(G().active);
  ASSERT_TRUE(Shows(Path(6), 5));
}

TEST_F(GridViewTest, RenameChainsFollowExistingFilesOnly) {
  Open(3);
  const std::wstring a = Path(1), b = enginetest::Wide(dir + "/b.jpg"), c = Path(3);
  GridView::SetSelection(*ctx, 0);
  // a -> b -> c with c on disk: the selection moves to c.
  {
    LogCapture log;
    GridView::OnPathsChanged(*ctx, {{a, b}, {b, c}});
    EXPECT_EQ(G().selectedPath, c);
    EXPECT_TRUE(log.Has("selection renamed -> "));
  }
  // c -> x -> y with y missing while c is still there: replaced in place, kept.
  const std::wstring x = enginetest::Wide(dir + "/x.jpg"), y = enginetest::Wide(dir + "/y.jpg");
  LogCapture log;
  GridView::OnPathsChanged(*ctx, {{c, x}, {x, y}});
  EXPECT_EQ(G().selectedPath, c);
  EXPECT_TRUE(log.Has("selection kept (replaced in place)"));
  EXPECT_EQ(G().renames.size(), 4u);
  // The program's own rename moves the selection and the cell bound to it.
  GridView::OnPathRenamed(*ctx, c, a);
  EXPECT_EQ(G().selectedPath, a);
}

// Two files whose names differ only in case are two entries: a re-sort keeps the selection
// and each cell's thumbnail with its own file.
TEST_F(GridViewTest, ReSortKeepsSelectionAndCellsByExactPath) {
  Resize(1000, 560);
  dir = testenv::MakeTempDir("grid-case");
  enginetest::WriteFile(dir, "a.jpg", enginetest::MakeJpeg(60, 30));
  enginetest::WriteFile(dir, "A.jpg", enginetest::MakeJpeg(30, 60));
  StartEngine();
  window::OpenFile(*ctx, enginetest::Wide(dir + "/a.jpg"), window::OpenIntent::User);
  ASSERT_TRUE(
      testwin::Pump([&] { return ctx->fileList.Count() == 2 && ctx->nav.currentIndex >= 0 && !ctx->opening.anchorWait; }));
  GridView::Enter(*ctx);
  ASSERT_TRUE(RenderUntilCached(2));
  const std::wstring lower = enginetest::Wide(dir + "/a.jpg");
  const int was = ctx->fileList.IndexOf(lower);
  GridView::SetSelection(*ctx, was);
  const plat::gfx::BitmapPtr lowerBitmap = G().cells[was].bitmap, upperBitmap = G().cells[1 - was].bitmap;
  ASSERT_TRUE(lowerBitmap && upperBitmap);
  ctx->fileList.Resort(0, !ctx->fileList.ReadOrderSettings().sortReverse, lower);
  ASSERT_EQ(ctx->fileList.IndexOf(lower), 1 - was);
  LogCapture log;
  GridView::RemapSelection(*ctx, true);
  EXPECT_EQ(GridView::SelectedIndex(*ctx), 1 - was);
  EXPECT_EQ(G().selectedIndex, 1 - was);
  EXPECT_EQ(G().cells[1 - was].bitmap, lowerBitmap);
  EXPECT_EQ(G().cells[was].bitmap, upperBitmap);
  EXPECT_TRUE(log.Has("(path) kept=2/2")) << log.Text();
}

}  // namespace
