// The pane's options without its windows: the cell size's steps and when it is stored, the
// options read again after the options dialog, and the tree beside the image shown and hidden.
#include <string>

#include "tests/explorer/commands/commands_fixture.h"
#include "tests/explorer/pane_fixtures.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"

namespace {

constexpr const wchar_t* kOptionValues[] = {L"GridCellSize", L"GridInfoLine", L"TreePane", L"PreviewPane",
                                           L"TreeInImage"};

DWORD Stored(const wchar_t* name) {
  DWORD v = 0;
  return explorer::ReadExplorerDword(name, v) ? v : 0xFFFFFFFFu;
}

// The window's own visible style (its hidden test frame hides it from the screen either way).
bool Shows(HWND w) { return (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0; }

class PaneOptions : public cmdtest::PaneCommands {
 protected:
  void SetUp() override {
    PaneCommands::SetUp();
    for (const wchar_t* v : kOptionValues) panetest::ClearExplorerValue(v);
    explorer::Pane().gridCellDip = 160;
    explorer::Grid().cellSize = 160;
    explorer::Grid().infoLine = true;
  }
  void TearDown() override {
    explorer::Grid().cellSize = 160;
    explorer::Grid().infoLine = true;
    for (const wchar_t* v : kOptionValues) panetest::ClearExplorerValue(v);
    PaneCommands::TearDown();
  }
};

TEST_F(PaneOptions, CellSizeStepsAreClampedAndOnlyAChangeIsStored) {
  explorer::PaneState& p = explorer::Pane();
  struct Step {
    int step;
    const char* why;
    bool changed;
    float dip;
    const char* line;  // nullptr: nothing logged
  } const steps[] = {
      {-3, "menu", true, 96, "list cellsize dip=96 step=0 why=menu"},
      {0, "menu", false, 96, nullptr},
      {9, "slider-plus", true, 256, "list cellsize dip=256 step=5 why=slider-plus"},
      {5, "menu", false, 256, nullptr},
      {3, nullptr, true, 192, "list cellsize dip=192 step=3 why=\n"},
  };
  for (const Step& s : steps) {
    panetest::ClearExplorerValue(L"GridCellSize");
    LogCapture log;
    EXPECT_EQ(explorer::SetCellSizeStep(*ctx, s.step, s.why), s.changed) << s.step;
    EXPECT_EQ(p.gridCellDip, s.dip) << s.step;
    EXPECT_EQ(explorer::Grid().cellSize, s.dip) << s.step;
    if (s.line) {
      EXPECT_TRUE(log.Has(s.line)) << log.Text();
      EXPECT_EQ(Stored(L"GridCellSize"), static_cast<DWORD>(s.dip));
    } else {
      EXPECT_EQ(log.Count("list cellsize"), 0u) << log.Text();
      EXPECT_EQ(Stored(L"GridCellSize"), 0xFFFFFFFFu) << "written without a change";
    }
  }
  // Before the pane is set up nothing happens.
  p.inited = false;
  EXPECT_FALSE(explorer::SetCellSizeStep(*ctx, 0, "menu"));
  EXPECT_EQ(p.gridCellDip, 192.0f);
}

TEST_F(PaneOptions, AppliedOptionsSnapTheCellSizeAndSayWhatChanged) {
  explorer::PaneState& p = explorer::Pane();
  struct Case {
    DWORD stored;
    float dip;
    const char* line;
  } const cases[] = {
      {150, 160, "cell=160 info=1 changed=0"},  // nearest step, the size it had
      {112, 96, "cell=96 info=1 changed=1"},    // a tie goes to the smaller step
      {112, 96, "cell=96 info=1 changed=0"},
      {4000000000u, 256, "cell=256 info=1 changed=1"},
  };
  for (const Case& c : cases) {
    explorer::WriteExplorerDword(L"GridCellSize", static_cast<int>(c.stored));
    LogCapture log;
    explorer::ApplyOptions(*ctx);
    EXPECT_EQ(p.gridCellDip, c.dip) << c.stored;
    EXPECT_TRUE(log.Has("list options applied tree=1 preview=1 treeInImage=0 " + std::string(c.line))) << log.Text();
  }
  // The information line follows without counting as a change of layout.
  explorer::WriteExplorerDword(L"GridInfoLine", 0);
  {
    LogCapture log;
    explorer::ApplyOptions(*ctx);
    EXPECT_TRUE(log.Has("cell=256 info=0 changed=0")) << log.Text();
  }
  EXPECT_FALSE(explorer::Grid().infoLine);
  EXPECT_FALSE(p.gridInfoLine);
  // The panes: stored, and a change.
  explorer::WriteExplorerDword(L"PreviewPane", 0);
  {
    LogCapture log;
    explorer::ApplyOptions(*ctx);
    EXPECT_TRUE(log.Has("list options applied tree=1 preview=0 treeInImage=0 cell=256 info=0 changed=1"))
        << log.Text();
  }
  EXPECT_TRUE(p.treePane);
  EXPECT_FALSE(p.previewPane);
  // The tree beside the image, chosen while the frame shows no image, waits for the image.
  explorer::WriteExplorerDword(L"TreeInImage", 1);
  {
    LogCapture log;
    explorer::ApplyOptions(*ctx);
    EXPECT_TRUE(log.Has("treeInImage=1 cell=256 info=0 changed=1")) << log.Text();
    EXPECT_EQ(log.Count("list image-tree"), 0u);
  }
  EXPECT_TRUE(p.treeInImage);
  EXPECT_FALSE(p.imageTreeShown);
  // Nothing changed: only the line.
  LogCapture log;
  explorer::ApplyOptions(*ctx);
  EXPECT_TRUE(log.Has("changed=0")) << log.Text();
}

TEST_F(PaneOptions, TheImageTreeShowsOnceHidesAndNeedsTheChildren) {
  explorer::PaneState& p = explorer::Pane();
  explorer::ExpFolderTree& tree = *p.tree;
  ASSERT_TRUE(tree.Create(frame, 96));
  p.treeWindow = tree.window;
  p.visible = false;
  {
    LogCapture log;
    explorer::ShowImageTree(*ctx, true);
    explorer::ShowImageTree(*ctx, true);  // shown already: nothing
    EXPECT_EQ(log.Count("list image-tree shown=1 loc=/photos/d\n"), 1u) << log.Text();
  }
  EXPECT_TRUE(p.imageTreeShown);
  EXPECT_TRUE(p.treeRootsFilled);
  EXPECT_TRUE(Shows(tree.window));
  {
    LogCapture log;
    explorer::ShowImageTree(*ctx, false);
    EXPECT_TRUE(log.Has("list image-tree shown=0 loc=/photos/d\n")) << log.Text();
  }
  EXPECT_FALSE(p.imageTreeShown);
  EXPECT_FALSE(Shows(tree.window));
  tree.Destroy();
  p.treeWindow = nullptr;
  // Without child windows (and no engine to make them) the tree is not shown.
  p.created = false;
  p.imageTreeShown = true;
  LogCapture log;
  explorer::ShowImageTree(*ctx, true);
  EXPECT_FALSE(p.imageTreeShown);
  EXPECT_EQ(log.Count("list image-tree"), 0u);
}

}  // namespace
