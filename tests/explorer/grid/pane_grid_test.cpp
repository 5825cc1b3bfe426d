// The pane's grid: made with the pane's children from the saved cell size and info line, wired
// to the pane, placed by its layout, handed the location's tiles and rows, handed back by the
// viewer's own grid, and ended with the pane.
#include <gtest/gtest.h>

#include <string>

#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"

namespace {

class PaneGridWiring : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* v : kValues) panetest::ClearExplorerValue(v);
  }
  void TearDown() override {
    explorer::DestroyPane();
    explorer::Pane() = explorer::PaneState{};
    for (const wchar_t* v : kValues) panetest::ClearExplorerValue(v);
    ViewerWindowTest::TearDown();
  }
  static constexpr const wchar_t* kValues[] = {L"GridCellSize", L"GridInfoLine", L"TreePane", L"PreviewPane"};
};

TEST_F(PaneGridWiring, TheChildrenMakeTheGridAndTheTeardownEndsIt) {
  explorer::WriteExplorerDword(L"GridCellSize", 200);
  explorer::WriteExplorerDword(L"GridInfoLine", 0);
  explorer::WriteExplorerDword(L"PreviewPane", 0);
  ASSERT_TRUE(explorer::InitPane(hwnd, *ctx));
  ASSERT_TRUE(explorer::EnsureChildren(*ctx));
  explorer::ExpGridView& grid = explorer::Grid();
  ASSERT_NE(grid.window, nullptr);
  EXPECT_EQ(explorer::Pane().gridWindow, grid.window);
  EXPECT_EQ(GetParent(grid.window), hwnd);
  EXPECT_EQ(grid.model, &explorer::Pane().model);
  EXPECT_EQ(grid.engine, ctx->engine.get());
  EXPECT_FLOAT_EQ(grid.cellSize, 192.0f);
  EXPECT_FALSE(grid.infoLine);
  EXPECT_FALSE(grid.IsVisible());
  EXPECT_TRUE(grid.onSelectionChanged && grid.onActivate && grid.onOpenTile && grid.onUpTile && grid.onKey &&
              grid.onSysKey && grid.onCellSizeChanged);
  EXPECT_TRUE(explorer::EnsureChildren(*ctx));  // made once
  EXPECT_EQ(explorer::Pane().gridWindow, grid.window);

  // Shown in the grid mode, the grid takes the list's place right of the tree.
  explorer::Pane().visible = true;
  explorer::UpdatePaneVisibility();
  const RECT area{0, 0, 900, 600};
  explorer::LayoutPane(area);
  EXPECT_TRUE(grid.IsVisible());
  const RECT list = explorer::ComputePaneLayout(area).list;
  RECT client{};
  GetClientRect(grid.window, &client);
  EXPECT_EQ(client.right, list.right - list.left);
  EXPECT_EQ(client.bottom, list.bottom - list.top);
  EXPECT_GT(list.left, 0);

  // The frame's theme and DPI reach the grid.
  explorer::Pane().dark = true;
  explorer::ApplyPaneTheme();
  EXPECT_TRUE(grid.dark);
  EXPECT_EQ(grid.palette, &explorer::kGridPaletteDark);
  explorer::SetPaneDpi(144);
  EXPECT_EQ(grid.dpi, 144u);
  explorer::SetPaneDpi(96);

  // A cell-size step of the grid is saved.
  LogCapture log;
  ASSERT_TRUE(grid.SetCellSize(128.0f));
  grid.onCellSizeChanged();
  DWORD saved = 0;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"GridCellSize", saved));
  EXPECT_EQ(saved, 128u);
  EXPECT_TRUE(log.Has("list cellsize dip=128 step=1 why=wheel"));

  const HWND window = grid.window;
  explorer::DestroyPane();
  EXPECT_EQ(grid.window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(explorer::Pane().gridWindow, nullptr);
}

TEST_F(PaneGridWiring, AListingReachesTheGridsCells) {
  StartEngine();
  const std::string dir = testwin::MakeJpegFolder("pane-grid", 6);
  OpenAndSettle(dir, 1);
  ASSERT_EQ(ctx->fileList.Count(), 6u);
  ASSERT_TRUE(explorer::InitPane(hwnd, *ctx));
  ASSERT_TRUE(explorer::EnsureChildren(*ctx));
  explorer::PaneState& pane = explorer::Pane();
  explorer::ExpGridView& grid = explorer::Grid();
  pane.model.Rebuild();
  pane.tiles = {{L"/pics/sub", L"sub"}, {L"/pics/more.zip", L"more.zip"}};
  pane.tileIsArchive = {false, true};
  explorer::UpdateUpItemAndTiles();
  explorer::ResetViewsToTop();
  EXPECT_EQ(grid.LeadingCount(), 2);
  EXPECT_EQ(grid.ItemCount(), 8);
  ASSERT_EQ(grid.tileIsArchive.size(), 2u);
  EXPECT_TRUE(grid.tileIsArchive[1]);
  EXPECT_EQ(grid.IndexOfCell(1), -1);
  EXPECT_EQ(grid.IndexOfCell(2), 0);
  EXPECT_EQ(grid.CellOfIndex(5), 7);
  EXPECT_EQ(grid.PathOf(0), ctx->fileList.PathAt(0));

  // A reload of the rows keeps the selection; a new list starts with none at the top.
  grid.SelectOnly(3);
  explorer::ReloadViewRows();
  EXPECT_EQ(grid.SelectedIndices(), std::vector<int>{3});
  explorer::ResetViewsToTop();
  EXPECT_TRUE(grid.SelectedIndices().empty());
  EXPECT_EQ(grid.scrollY, 0.0f);

  // A filtered list and one still loading show no tiles.
  pane.model.filterText = L"zz";
  explorer::UpdateUpItemAndTiles();
  EXPECT_EQ(grid.LeadingCount(), 0);
  pane.model.filterText.clear();
  explorer::UpdateUpItemAndTiles();
  EXPECT_EQ(grid.LeadingCount(), 2);
  pane.loading = true;
  explorer::UpdateUpItemAndTiles();
  EXPECT_EQ(grid.LeadingCount(), 0);
}

TEST_F(PaneGridWiring, TheViewersOwnGridHandsTheListBackClearedAtTheTop) {
  StartEngine();
  const std::string dir = testwin::MakeJpegFolder("pane-grid-back", 6);
  OpenAndSettle(dir, 1);
  ASSERT_TRUE(explorer::InitPane(hwnd, *ctx));
  ASSERT_TRUE(explorer::EnsureChildren(*ctx));
  explorer::PaneState& pane = explorer::Pane();
  explorer::ExpGridView& grid = explorer::Grid();
  pane.model.Rebuild();
  explorer::ResetViewsToTop();
  const auto dirty = [&] {
    grid.SelectOnly(2);
    grid.focus = 2;
    grid.scrollY = 40.0f;
  };

  // The pane does not show its list: the grid is left as it is.
  dirty();
  pane.visible = false;
  explorer::HandBackGridFromViewer();
  EXPECT_EQ(grid.SelectedIndices(), std::vector<int>{2});
  EXPECT_EQ(grid.scrollY, 40.0f);

  // Shown: no selection, no anchor or focus, back at the top.
  dirty();
  pane.visible = true;
  explorer::HandBackGridFromViewer();
  EXPECT_TRUE(grid.SelectedIndices().empty());
  EXPECT_EQ(grid.anchor, -1);
  EXPECT_EQ(grid.focus, -1);
  EXPECT_EQ(grid.scrollY, 0.0f);
}

}  // namespace
