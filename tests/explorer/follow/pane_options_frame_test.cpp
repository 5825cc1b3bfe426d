// The pane's options in the real frame over a real folder: the tree beside the picture by the
// folder-tree command in the image state, the option chosen in the list state shown at the next
// entry to the image, a cell-size step taken by the grid on screen, and the
// slider's plus clicked in the frame.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/text/text.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"

using views::UiState;

namespace {

// Reads the window's own style bit, so a hidden parent does not make it false as IsWindowVisible
// would. A null handle counts as not visible.
bool Visible(HWND w) { return w && (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0; }

// A failed read gives 0xFFFFFFFF, which keeps a missing value apart from a stored 0. The slider
// test relies on this to prove that nothing was written.
DWORD Stored(const wchar_t* name) {
  DWORD v = 0;
  return explorer::ReadExplorerDword(name, v) ? v : 0xFFFFFFFFu;
}

// Converts both corners from screen to the frame's client coordinates, so that the edges of the
// tree and the viewer can be compared whatever their parents are.
RECT InFrame(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(explorer::Frame().frameWindow, &a);
  ScreenToClient(explorer::Frame().frameWindow, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// Runs the viewer's engine over a temporary folder of three pictures and one subfolder. The pane
// state and the explorer settings outlive a single test, so both are reset before and after each
// one.
class PaneOptionsFrame : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    ViewerWindowTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    explorer::Pane() = explorer::PaneState{};
    dir_ = testenv::MakeTempDir("opts");
    for (int i = 1; i <= 3; ++i)
      enginetest::WriteFile(dir_, "p" + std::to_string(i) + ".jpg", enginetest::MakeJpeg(320, 240));
    mkdir((dir_ + "/sub").c_str(), 0755);
    explorer::WriteExplorerDword(L"StartMode", 1);
    explorer::WriteExplorerString(L"StartFolder", plat::Utf8ToWide(dir_));
    // Values left by an earlier run would change the starting point: the tests expect no tree in
    // the image state at first, and a plus click that lands on step 3.
    for (const wchar_t* v : {L"TreeInImage", L"GridCellSize"}) panetest::ClearExplorerValue(v);
    StartEngine();
  }
  void TearDown() override {
    // SetUp may have stopped early, so ctx is checked first. The viewer is detached while the
    // frame still exists, and the frame is destroyed only if its window is still there.
    if (ctx && ctx->attach.framed) explorer::Detach(*ctx, -1);
    HWND frame = explorer::Frame().frameWindow;
    if (frame && IsWindow(frame)) DestroyWindow(frame);
    for (const wchar_t* v : {L"StartMode", L"StartFolder", L"LastFolder", L"TreeInImage", L"GridCellSize"})
      panetest::ClearExplorerValue(v);
    explorer::Pane() = explorer::PaneState{};
    ViewerWindowTest::TearDown();
  }
  // The frame in the list state with the folder listed.
  void AttachListed() {
    explorer::PaneState& p = explorer::Pane();
    ASSERT_TRUE(explorer::Attach(*ctx, 0, true, UiState::List));
    // Listing finishes through messages, so they are pumped until loading ends. The three rows are
    // the pictures; the subfolder is not counted as a row.
    ASSERT_TRUE(testwin::Pump([&] { return p.created && !p.loading && p.model.RowCount() == 3; }));
  }
  std::string dir_;
};

}  // namespace

TEST_F(PaneOptionsFrame, TheFolderTreeCommandPutsTheTreeBesideThePicture) {
  explorer::PaneState& p = explorer::Pane();
  AttachListed();
  explorer::SetState(*ctx, UiState::Image, "test");
  ASSERT_EQ(explorer::CurrentState(*ctx), UiState::Image);
  EXPECT_FALSE(p.imageTreeShown);
  {
    // Each command gets its own capture in its own block, so a line logged by the first toggle
    // cannot satisfy the checks on the second.
    LogCapture log;
    explorer::HandleMenuCommand(*ctx, cmdid::kExplorerTreePane);
    EXPECT_TRUE(log.Has("list tree-in-image=1")) << log.Text();
    // The newline in the expected text pins the end of the path, so a longer path such as the
    // subfolder's would not match.
    EXPECT_TRUE(log.Has("list image-tree shown=1 loc=" + dir_ + "\n")) << log.Text();
  }
  EXPECT_EQ(Stored(L"TreeInImage"), 1u);
  EXPECT_TRUE(p.imageTreeShown);
  ASSERT_TRUE(Visible(p.treeWindow));
  // The picture starts right of the tree and its splitter.
  const RECT tree = InFrame(p.treeWindow), viewer = InFrame(ctx->hwnd);
  // Without a real width the tree could pass the next comparison while covering nothing.
  EXPECT_GT(tree.right, tree.left);
  EXPECT_GE(viewer.left, tree.right);
  // Off again: the tree goes and the picture takes the width.
  {
    LogCapture log;
    explorer::HandleMenuCommand(*ctx, cmdid::kExplorerTreePane);
    EXPECT_TRUE(log.Has("list image-tree shown=0 loc=" + dir_ + "\n")) << log.Text();
  }
  EXPECT_FALSE(Visible(p.treeWindow));
  // The rectangle taken while the tree was shown serves as the reference, so the viewer must have
  // moved left since.
  EXPECT_LT(InFrame(ctx->hwnd).left, viewer.left);
}

TEST_F(PaneOptionsFrame, TheOptionChosenInTheListShowsTheTreeAtTheNextImage) {
  explorer::PaneState& p = explorer::Pane();
  AttachListed();
  // The option goes straight into the settings, and ApplyOptions must pick it up from there. In
  // the list state it is only read: no image-tree line is logged until the state changes.
  explorer::WriteExplorerDword(L"TreeInImage", 1);
  {
    LogCapture log;
    explorer::ApplyOptions(*ctx);
    EXPECT_TRUE(log.Has("treeInImage=1 ")) << log.Text();
    EXPECT_EQ(log.Count("list image-tree shown="), 0u) << log.Text();
  }
  EXPECT_FALSE(p.imageTreeShown);
  LogCapture log;
  explorer::SetState(*ctx, UiState::Image, "test");
  EXPECT_TRUE(p.imageTreeShown);
  EXPECT_TRUE(Visible(p.treeWindow));
  EXPECT_TRUE(log.Has("list image-tree shown=1 loc=" + dir_ + "\n")) << log.Text();
}

TEST_F(PaneOptionsFrame, ACellSizeStepLaysTheGridOutAgainAndAsksOnlyForTheCellsInView) {
  explorer::PaneState& p = explorer::Pane();
  AttachListed();
  explorer::ExpGridView& grid = explorer::Grid();
  ASSERT_TRUE(Visible(grid.window));
  // The counter keeps running from the first listing, so only the difference from here on belongs
  // to the size step.
  const int before = grid.thumbRequests;
  LogCapture log;
  ASSERT_TRUE(explorer::SetCellSizeStep(*ctx, 5, "menu"));
  EXPECT_TRUE(log.Has("list cellsize dip=256 step=5 why=menu")) << log.Text();
  EXPECT_EQ(grid.cellSize, 256.0f);
  EXPECT_EQ(Stored(L"GridCellSize"), 256u);
  explorer::GridLayout layout;
  grid.ComputeLayout(layout);
  // This starts as an empty range, so if no range were filled in, the loop would count nothing and
  // the assertion below it would stop the test.
  int first = 0, last = -1;
  grid.VisibleRange(layout, first, last);
  int filesInView = 0;
  // Cells with a negative index stand for no file and are left out of the count.
  for (int c = first; c <= last; ++c)
    if (grid.IndexOfCell(c) >= 0) ++filesInView;
  ASSERT_GT(filesInView, 0);
  // Equality catches both errors: a higher number means cells out of view were asked for or some
  // were asked twice, a lower one means a visible file was missed.
  EXPECT_EQ(grid.thumbRequests - before, filesInView);
  // The same step again changes nothing and asks for nothing.
  EXPECT_FALSE(explorer::SetCellSizeStep(*ctx, 5, "menu"));
  EXPECT_EQ(grid.thumbRequests - before, filesInView);
  EXPECT_EQ(p.gridCellDip, 256.0f);
}

TEST_F(PaneOptionsFrame, TheSlidersPlusStepsTheGridThroughThePaneAndStopsAtTheLargest) {
  explorer::PaneState& p = explorer::Pane();
  AttachListed();
  const explorer::ChromeState& c = explorer::Chrome();
  ASSERT_TRUE(c.sliderVisible);
  HWND frame = explorer::Frame().frameWindow;
  // The rectangle is read through the reference at each click, so it follows any new layout.
  // SendMessageW returns after the frame has handled the message, so the results can be checked at
  // once.
  const auto clickPlus = [&] {
    const LPARAM at = MAKELPARAM((c.plusRect.left + c.plusRect.right) / 2, (c.plusRect.top + c.plusRect.bottom) / 2);
    SendMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(frame, WM_LBUTTONUP, 0, at);
  };
  explorer::ExpGridView& grid = explorer::Grid();
  {
    LogCapture log;
    clickPlus();
    EXPECT_TRUE(log.Has("list cellsize dip=192 step=3 why=slider-plus")) << log.Text();
  }
  EXPECT_EQ(Stored(L"GridCellSize"), 192u);
  EXPECT_EQ(p.gridCellDip, 192.0f);
  EXPECT_EQ(grid.cellSize, 192.0f);
  EXPECT_EQ(explorer::SliderStep(), 3);
  explorer::GridLayout layout;
  grid.ComputeLayout(layout);
  EXPECT_FLOAT_EQ(layout.cellWidth, 192.0f);

  // At the largest size the plus changes nothing: no line, no stored value.
  ASSERT_TRUE(explorer::SetCellSizeStep(*ctx, 5, "menu"));
  // With the value removed, any write by the click would show up as something other than
  // 0xFFFFFFFF.
  panetest::ClearExplorerValue(L"GridCellSize");
  LogCapture log;
  clickPlus();
  EXPECT_EQ(log.Count("list cellsize"), 0u) << log.Text();
  EXPECT_EQ(Stored(L"GridCellSize"), 0xFFFFFFFFu);
  EXPECT_EQ(grid.cellSize, 256.0f);
}
