// Keys, targets and Escape steps that belong to another subsystem reach its entry point: the
// region tool, the colour picker, the slideshow, the continuous strip and the text layer are the
// real ones, read through their records and logs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/window/vkeys.h"
#include "tests/support/log_capture.h"
#include "tests/commands/navigation/window_fixture.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/key_handling.h"
#include "viewer/commands/window_commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/picker_state.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_state.h"
#include "viewer/region/region_tools.h"
#include "viewer/region/text_layer.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/webtoon_view.h"

using app::AppContext;
using views::GridView;
using views::WebtoonView;

namespace {

// The real text layer with `words` words on one line, bound to the shown picture (current) or to
// another one, and its selection.
void SetTextLayer(AppContext& ctx, bool current, int words, int first, int last) {
  region::ocr::DismissLayer(ctx);
  region::ocr::OcrResult result;
  result.ok = true;
  result.listIndex = current ? region::ocr::CurrentIndexNow(ctx) : -7;
  result.path = current ? region::ocr::CurrentPathNow(ctx) : L"/elsewhere/other.jpg";
  region::ocr::TextLine line;
  for (int i = 0; i < words; ++i)
    line.words.push_back(region::ocr::TextWord{L"w" + std::to_wstring(i), 10.0f * i, 0, 10.0f * i + 8, 10});
  if (words > 0) result.lines.push_back(line);
  region::ocr::InstallLayer(ctx, &result);
  region::ocr::Layer().selFirst = first, region::ocr::Layer().selLast = last;
}

// What the layer did: a changed selection (a stale layer is gone instead), a copy of a range.
std::vector<std::string> LayerSteps(int first, int last, LogCapture& log) {
  std::vector<std::string> steps;
  const region::ocr::TextLayer& L = region::ocr::Layer();
  if (L.active && (L.selFirst != first || L.selLast != last))
    steps.push_back("SetSelection " + std::to_string(L.selFirst) + "," + std::to_string(L.selLast));
  const std::string& text = log.Text();
  const std::size_t at = text.find("copy range=[");
  if (at != std::string::npos) {
    int a = -1, b = -1;
    std::sscanf(text.c_str() + at, "copy range=[%d,%d]", &a, &b);
    steps.push_back("CopyLines " + std::to_string(a) + "," + std::to_string(b));
  }
  return steps;
}

}  // namespace

namespace {

using Calls = std::vector<std::string>;
constexpr unsigned kCtrl = 1, kShift = 2;

std::string Joined(const Calls& calls) {
  std::string text;
  for (const std::string& c : calls) text += (text.empty() ? "" : " | ") + c;
  return text;
}

class OwnerRoutes : public cmdtest::WindowTest {
 protected:
  void SetUp() override {
    region::search::Region().mode = region::search::RegionMode::Idle;
    cmdtest::WindowTest::SetUp();
  }
  void TearDown() override {
    region::colorpicker::Dismiss(*ctx);
    region::search::CancelSelection(*ctx);
    region::search::Region().mode = region::search::RegionMode::Idle;
    region::search::Region().moveKeyLatch = 0;
    ctx->slideshow.running = false;
    ctx->webtoonView.active = false;
    ctx->gridView.active = false;
    if (ctx->window.fullscreen) commands::ToggleFullscreen(*ctx);
    cmdtest::WindowTest::TearDown();
  }
  // The real region tool adjusting the shown picture's top-left 20 x 20 pixels.
  void AdjustTopLeft() {
    float ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_TRUE(region::host::ImageToClient(*ctx, 0, 0, ax, ay));
    ASSERT_TRUE(region::host::ImageToClient(*ctx, 20, 20, bx, by));
    region::search::EnterAdjust(*ctx, static_cast<int>(std::lround(ax)), static_cast<int>(std::lround(ay)),
                                static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
    ASSERT_EQ(region::search::State(*ctx), region::search::RegionMode::Adjust);
  }
  bool Key(unsigned vk, unsigned mods = 0) {
    return commands::HandleKeyDown(*ctx, vk, mods);
  }
};

TEST_F(OwnerRoutes, EveryKeyIsOfferedToTheRegionToolFirst) {
  const std::string dir = cmdtest::MakeFolder("routes-move", 3);
  OpenAndSettle(dir, 1);
  AdjustTopLeft();
  const float left = region::search::Region().sel.left;
  {
    LogCapture log;
    EXPECT_TRUE(Key(VK_RIGHT, kShift));
    EXPECT_TRUE(log.Has("key move vk=39 shift=1"));
  }
  EXPECT_FLOAT_EQ(region::search::Region().sel.left, left + 10) << "the tool took the arrow";
  EXPECT_EQ(ctx->nav.currentIndex, 0);  // taken: no navigation
  region::search::CancelSelection(*ctx);
  EXPECT_TRUE(Key(VK_RIGHT));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
}

TEST_F(OwnerRoutes, EnterPressesTheFirstBarButtonOnlyInTheAdjustState) {
  const std::string dir = cmdtest::MakeFolder("routes-enter", 1);
  OpenAndSettle(dir, 1);
  struct Row {
    region::search::RegionMode state;
    bool barButton;
  } rows[] = {{region::search::RegionMode::Adjust, true},
              {region::search::RegionMode::Idle, false},
              {region::search::RegionMode::Armed, false},
              {region::search::RegionMode::Dragging, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.state));
    if (row.state == region::search::RegionMode::Adjust)
      AdjustTopLeft();
    else
      region::search::Region().mode = row.state;
    const bool wasFullscreen = ctx->window.fullscreen;
    LogCapture log;
    EXPECT_TRUE(Key(VK_RETURN));
    EXPECT_EQ(log.Has("adjust confirm img="), row.barButton) << "the search button";
    EXPECT_EQ(ctx->window.fullscreen, row.barButton ? wasFullscreen : !wasFullscreen);
    region::search::Region().mode = region::search::RegionMode::Idle;
  }
  // Ctrl+Enter is neither.
  AdjustTopLeft();
  const bool before = ctx->window.fullscreen;
  LogCapture log;
  Key(VK_RETURN, kCtrl);
  EXPECT_FALSE(log.Has("adjust confirm"));
  EXPECT_EQ(region::search::State(*ctx), region::search::RegionMode::Adjust);
  EXPECT_EQ(ctx->window.fullscreen, before);
}

TEST_F(OwnerRoutes, SpacePausesARunningSlideshowInsteadOfStepping) {
  const std::string dir = cmdtest::MakeFolder("routes-space", 4);
  OpenAndSettle(dir, 2);
  struct Row {
    bool running;
    unsigned mods;
    bool pause;
    int index;  // the current index afterwards
  } rows[] = {{true, 0, true, 1}, {true, kShift, false, 0}, {false, 0, false, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.running) + "/" + std::to_string(row.mods));
    ctx->slideshow.running = row.running;
    ctx->slideshow.paused = false;
    EXPECT_TRUE(Key(VK_SPACE, row.mods));
    EXPECT_EQ(ctx->slideshow.paused, row.pause);
    EXPECT_EQ(ctx->nav.currentIndex, row.index);
    ASSERT_TRUE(Shows(ctx->fileList.PathAt(static_cast<std::uint64_t>(ctx->nav.currentIndex)), ctx->nav.currentIndex));
  }
}

TEST_F(OwnerRoutes, ZoomKeysStepTheStripWidthWhileTheStripIsActive) {
  const std::string dir = cmdtest::MakeFolder("routes-strip", 2);
  OpenAndSettle(dir, 1);
  ctx->viewport.SetZoom(1.0f);
  struct Row {
    bool binding;  // through the binding runner, else the numpad key
    unsigned key;
    unsigned mods;
    int width;  // the strip width afterwards (from fit: narrower 800, wider fit)
  } rows[] = {{true, cmdid::kZoomIn, 0, 0},
              {true, cmdid::kZoomOut, 0, 800},
              {false, VK_ADD, 0, 0},
              {false, VK_SUBTRACT, 0, 800},
              {false, VK_ADD, kShift, 0}};
  ctx->webtoonView.active = true;
  ctx->webtoonView.width = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    // The view method is remembered after the width step: the pending restore is cleared.
    ctx->opening.restoreViewMode = true;
    const bool handled = row.binding ? commands::RunKeyCommand(*ctx, row.key, 0) : Key(row.key, row.mods);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(ctx->opening.restoreViewMode);
    EXPECT_EQ(ctx->webtoonView.width, row.width);
    EXPECT_EQ(ctx->viewport.zoom, 1.0f);
  }
  // Without the strip the same keys zoom the picture.
  ctx->webtoonView.active = false;
  EXPECT_TRUE(commands::RunKeyCommand(*ctx, cmdid::kZoomIn, 0));
  EXPECT_GT(ctx->viewport.zoom, 1.0f);
}

TEST_F(OwnerRoutes, TheStripScrollsWithItsKeys) {
  const std::string dir = cmdtest::MakeFolder("routes-scroll", 3);
  OpenAndSettle(dir, 1);
  ctx->webtoonView.active = true;
  // The strip's own keys are taken by it and do not navigate.
  for (unsigned vk : {VK_DOWN, VK_UP, VK_NEXT, VK_PRIOR, VK_HOME, VK_END}) {
    SCOPED_TRACE(vk);
    EXPECT_TRUE(WebtoonView::OnScrollKey(*ctx, vk, 0));
    EXPECT_TRUE(Key(vk));
    EXPECT_EQ(ctx->nav.currentIndex, 0);
  }
  // PageDown with a modifier and other keys are left to the key bindings.
  EXPECT_FALSE(WebtoonView::OnScrollKey(*ctx, VK_NEXT, kCtrl));
  EXPECT_FALSE(WebtoonView::OnScrollKey(*ctx, VK_RIGHT, 0));
  EXPECT_FALSE(WebtoonView::OnScrollKey(*ctx, unsigned('B'), 0));
  // Shift+G arms the region tool even over the strip.
  EXPECT_TRUE(Key('G', kShift));
  // With the strip off the keys are the viewer's again.
  ctx->webtoonView.active = false;
  EXPECT_FALSE(WebtoonView::OnScrollKey(*ctx, VK_DOWN, 0));
  EXPECT_TRUE(Key(VK_RIGHT));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
}

TEST_F(OwnerRoutes, TextLayerSelectsAllAndCopiesAValidSelection) {
  struct Row {
    bool current;
    int words, first, last;
    unsigned vk, mods;
    bool handled;
    Calls calls;
  } rows[] = {
      {true, 5, -1, -1, 'A', kCtrl, true, {"SetSelection 0,4"}},
      {true, 0, -1, -1, 'A', kCtrl, true, {}},  // no words: nothing changes
      {true, 5, 1, 3, 'C', kCtrl, true, {"CopyLines 1,3"}},
      {true, 5, 2, 2, 'C', kCtrl, true, {"CopyLines 2,2"}},
      {true, 5, -1, -1, 'C', kCtrl, false, {}},  // nothing selected: the key goes on
      {true, 5, 3, 1, 'C', kCtrl, false, {}},
      {true, 5, 2, 5, 'C', kCtrl, false, {}},
      {true, 5, -1, -1, 'A', kCtrl | kShift, false, {}},
      {false, 5, 1, 3, 'C', kCtrl, false, {}},
      {false, 5, -1, -1, 'A', kCtrl, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, char(row.vk)) + " words=" + std::to_string(row.words) + " sel=" +
                 std::to_string(row.first) + "," + std::to_string(row.last) + " current=" + std::to_string(row.current));
    SetTextLayer(*ctx, row.current, row.words, row.first, row.last);
    LogCapture log;
    const bool handled = Key(row.vk, row.mods);
    const Calls steps = LayerSteps(row.first, row.last, log);
    EXPECT_EQ(steps, row.calls) << Joined(steps);
    if (row.handled) {
      EXPECT_TRUE(handled);
    }
  }
  region::ocr::DismissLayer(*ctx);
}

TEST_F(OwnerRoutes, ColourPickerKeysChangeItsSampleAndPinIt) {
  const std::string dir = cmdtest::MakeFolder("routes-picker-keys", 3);
  OpenAndSettle(dir, 1);
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(region::colorpicker::State().active);
  // The picture is 41 x 30: a step past its edge stops on the edge.
  struct Row {
    unsigned vk, mods;
    int size;
    bool pinned;
    int x, y;  // the point before
    int sizeAfter;
    bool pinnedAfter;
    int xAfter, yAfter;
  } rows[] = {
      {VK_TAB, 0, 1, false, 10, 20, 3, false, 10, 20},
      {VK_TAB, 0, 3, false, 10, 20, 5, false, 10, 20},
      {VK_TAB, 0, 5, false, 10, 20, 1, false, 10, 20},
      {VK_SPACE, 0, 1, false, 10, 20, 1, true, 10, 20},
      {VK_SPACE, 0, 1, true, 10, 20, 1, false, 10, 20},
      {VK_LEFT, 0, 1, false, 10, 20, 1, true, 9, 20},
      {VK_RIGHT, kShift, 1, false, 10, 20, 1, true, 20, 20},
      {VK_UP, 0, 1, true, 10, 20, 1, true, 10, 19},
      {VK_DOWN, kShift, 1, false, 10, 20, 1, true, 10, 29},
      {VK_LEFT, kShift, 3, false, 4, 0, 3, true, 0, 0},
      {VK_RIGHT, kShift, 1, false, 35, 0, 1, true, 40, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.vk) + "," + std::to_string(row.mods) + " at " + std::to_string(row.x));
    region::colorpicker::PickerState& s = region::colorpicker::State();
    s.sampleSize = row.size, s.pinned = row.pinned, s.x = row.x, s.y = row.y;
    EXPECT_TRUE(Key(row.vk, row.mods));
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.sampleSize, row.sizeAfter);
    EXPECT_EQ(s.pinned, row.pinnedAfter);
    EXPECT_EQ(s.x, row.xAfter);
    EXPECT_EQ(s.y, row.yAfter);
  }
  EXPECT_EQ(ctx->nav.currentIndex, 0) << "no key reached the navigation";
  region::colorpicker::Dismiss(*ctx);
}

TEST_F(OwnerRoutes, ColourPickerLeavesOtherChordsAndAStalePickerAlone) {
  const std::string dir = cmdtest::MakeFolder("routes-picker", 3);
  OpenAndSettle(dir, 1);
  region::colorpicker::PickerState& s = region::colorpicker::State();
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(s.active);
  s.x = 10, s.y = 20;
  // Ctrl with an arrow: no picker step; the key navigates, and navigating leaves the picker.
  Key(VK_RIGHT, kCtrl);
  EXPECT_EQ(s.x, 10);
  EXPECT_FALSE(s.pinned);
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  ASSERT_TRUE(Shows(ctx->fileList.PathAt(1), 1));
  EXPECT_FALSE(s.active) << "navigating leaves the picker";
  // Shift with Tab: the picker keeps its size.
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(s.active);
  Key(VK_TAB, kShift);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.sampleSize, 1);
  // A stale layer or picker is found out by any key, not only by its own.
  s.imagePath += L"-elsewhere";
  s.x = 10, s.y = 20;
  SetTextLayer(*ctx, false, 3, -1, -1);
  {
    LogCapture log;
    EXPECT_TRUE(Key(VK_RIGHT));
    EXPECT_TRUE(log.Has("[picker] dismiss")) << log.Text();
  }
  EXPECT_FALSE(region::ocr::Layer().active) << "the stale layer is dismissed";
  EXPECT_FALSE(s.active) << "the stale picker is dismissed";
  EXPECT_FALSE(s.pinned);
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(ctx->nav.currentIndex, 2);
  // A current picker takes Space even while a slideshow runs.
  ASSERT_TRUE(Shows(ctx->fileList.PathAt(2), 2));
  region::colorpicker::Enter(*ctx);
  ASSERT_TRUE(s.active);
  ctx->slideshow.running = true;
  EXPECT_TRUE(Key(VK_SPACE));
  EXPECT_TRUE(s.pinned);
  ctx->slideshow.running = false;
  region::colorpicker::Dismiss(*ctx);
}

TEST_F(OwnerRoutes, CtrlArrowsStopWhereTheRegionToolBlocksNavigation) {
  const std::string dir = cmdtest::MakeFolder("routes-navblock", 3);
  OpenAndSettle(dir, 1);
  AdjustTopLeft();
  const region::search::SelRect sel = region::search::Region().sel;
  {
    LogCapture log;
    EXPECT_TRUE(Key(VK_RIGHT, kCtrl));
    EXPECT_TRUE(log.Has("key nav blocked vk=39"));
  }
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  EXPECT_FLOAT_EQ(region::search::Region().sel.left, sel.left) << "Ctrl+Right is no nudge either";
  // Without the tool adjusting, Ctrl+Right navigates.
  region::search::CancelSelection(*ctx);
  EXPECT_TRUE(Key(VK_RIGHT, kCtrl));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
}

TEST_F(OwnerRoutes, TheGridTakesItsKeysAndNamesTheTarget) {
  const std::string dir = cmdtest::MakeFolder("routes-grid", 6);
  OpenAndSettle(dir, 1);
  GridView::Enter(*ctx);
  ASSERT_TRUE(ctx->gridView.active);
  EXPECT_TRUE(Key(VK_RIGHT, kShift));
  EXPECT_EQ(GridView::SelectedIndex(*ctx), 1);
  EXPECT_EQ(ctx->nav.currentIndex, 0);

  // The grid's selection is the command target; the shown entry is not.
  for (int selected : {3, 0, 5}) {
    GridView::SetSelection(*ctx, selected);
    const commands::CommandTarget target = commands::ResolveCommandTarget(*ctx);
    EXPECT_EQ(target.index, selected);
    EXPECT_EQ(target.path, ctx->fileList.PathAt(static_cast<std::uint64_t>(selected)));
    EXPECT_TRUE(target.fromGrid);
  }
  GridView::SetSelection(*ctx, -1);
  const commands::CommandTarget none = commands::ResolveCommandTarget(*ctx);
  EXPECT_EQ(none.index, -1);
  EXPECT_TRUE(none.path.empty());
  EXPECT_TRUE(none.fromGrid);

  // Out of the grid the grid is neither asked for keys nor for its selection.
  GridView::SetSelection(*ctx, 4);
  GridView::Exit(*ctx);
  EXPECT_TRUE(Key(VK_RIGHT));
  EXPECT_EQ(ctx->nav.currentIndex, 1);
  EXPECT_EQ(commands::ResolveCommandTarget(*ctx).index, ctx->nav.currentIndex);
}

TEST_F(OwnerRoutes, EscapeStopsTheStripsLoadingAsItsOwnStep) {
  // More pages than the loader may run ahead of the view: without a pump it stays loading.
  const std::string dir = cmdtest::MakeFolder("routes-esc", 14);
  OpenAndSettle(dir, 1);
  ctx->viewport.SetZoom(2.0f);
  WebtoonView::Enter(*ctx, 0);
  ASSERT_TRUE(ctx->webtoonView.active);
  {
    enginetest::LogCapture log;
    commands::HandleEscape(*ctx);
    EXPECT_TRUE(log.Has("esc step0 webtoon-stop-loading")) << log.Text();
    EXPECT_TRUE(log.Has("esc stop-loading")) << log.Text();
    EXPECT_TRUE(ctx->webtoonView.stopped);
    EXPECT_EQ(ctx->viewport.zoom, 2.0f);
  }
  {
    // Loading is over: the Esc falls through to the next step.
    enginetest::LogCapture log;
    commands::HandleEscape(*ctx);
    EXPECT_FALSE(log.Has("webtoon-stop-loading"));
    EXPECT_TRUE(log.Has("esc step1 view-reset")) << log.Text();
    EXPECT_EQ(ctx->viewport.zoom, 1.0f);
  }
  WebtoonView::AbortForFolderSwap(*ctx);
}

}  // namespace
