// The Escape cascade through the real window: with several things open, which one a press
// closes first; one step per press down to the window itself; the view reset's details.
#include <gtest/gtest.h>

#include "platform/window/vkeys.h"
#include "tests/commands/window/window_shape_fixture.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/region/region_tools.h"

namespace {

using shapetest::Pump;

class Escape : public shapetest::ShapeTest {
 protected:
  void Press() {
    PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 1);
    Pump([] { return false; }, std::chrono::milliseconds(10));
  }
};

TEST_F(Escape, TheMostTransientOpenStateIsClosedFirst) {
  enum : unsigned { kSlideshow = 1, kZoomed = 2, kFitWidth = 4, kFullscreen = 8, kMinimizeSetting = 16, kPrompt = 32 };
  struct Row {
    unsigned open;
    const char* step;
  };
  const Row rows[] = {
      {kPrompt | kSlideshow | kZoomed | kFullscreen, "esc step0 arc-panel-close"},
      {kSlideshow | kZoomed | kFullscreen, "esc step0 slideshow-stop"},
      {kZoomed | kFullscreen, "esc step1 view-reset"},
      {kFitWidth | kFullscreen, "esc step1 view-reset"},  // zoom 1.0 but not fitted to the window
      {kFullscreen | kMinimizeSetting, "esc step2 fullscreen-exit"},
      {kMinimizeSetting, "esc step3 minimize (escAction=1)"},
      {0, "esc step3 destroy"},
  };
  OpenPicture(400, 300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    ShowWindow(hwnd, SW_RESTORE);
    if (ctx->window.fullscreen) commands::ToggleFullscreen(*ctx);
    ctx->notification.promptShown = (row.open & kPrompt) != 0;
    ctx->notification.promptHoverDir = (row.open & kPrompt) ? 1 : 0;
    ctx->slideshow.running = (row.open & kSlideshow) != 0;
    ctx->viewport.SetZoom((row.open & kZoomed) ? 2.0f : 1.0f);
    ctx->viewport.SetPan(0, 0);
    ctx->viewport.fitMode = (row.open & kFitWidth) ? 4 : 0;
    ctx->settings.values.EscAction = (row.open & kMinimizeSetting) ? 1 : 0;
    if (row.open & kFullscreen) commands::ToggleFullscreen(*ctx);
    enginetest::LogCapture log;
    Press();
    EXPECT_EQ(log.Count("esc step"), 1u) << log.Text();
    EXPECT_TRUE(log.Has(row.step)) << log.Text();
    // What the step did.
    if (row.open & kPrompt) {
      EXPECT_FALSE(ctx->notification.promptShown);
      EXPECT_EQ(ctx->notification.promptHoverDir, 0);
      EXPECT_TRUE(ctx->slideshow.running);
    } else if (row.open & kSlideshow) {
      ctx->slideshow.running = false;  // the slideshow is stopped by its own subsystem
      EXPECT_TRUE(ctx->window.fullscreen);
      EXPECT_EQ(ctx->viewport.zoom, 2.0f);
    } else if (row.open & (kZoomed | kFitWidth)) {
      EXPECT_TRUE(ctx->window.fullscreen);
      EXPECT_EQ(ctx->viewport.zoom, 1.0f);
      EXPECT_EQ(ctx->viewport.fitMode, 0u);
    } else if (row.open & kFullscreen) {
      EXPECT_FALSE(ctx->window.fullscreen);
      EXPECT_FALSE(IsIconic(hwnd));
    } else if (row.open & kMinimizeSetting) {
      EXPECT_TRUE(IsIconic(hwnd));
    } else {
      EXPECT_FALSE(IsWindow(hwnd));
    }
  }
}

TEST_F(Escape, ClosesTheAdjustPanelItsCommandOpened) {
  OpenPicture(400, 300);
  ASSERT_TRUE(commands::ExecuteCommand(*ctx, cmdid::kAdjustPanel));
  ASSERT_TRUE(ctx->dispatch.adjustPanel.open);
  ctx->dispatch.adjustPanel.hoveredSlider = 2;
  enginetest::LogCapture log;
  Press();
  EXPECT_TRUE(log.Has("esc step0 adjust-panel-close")) << log.Text();
  EXPECT_FALSE(ctx->dispatch.adjustPanel.open);
  EXPECT_EQ(ctx->dispatch.adjustPanel.hoveredSlider, -1);
  ASSERT_TRUE(IsWindow(hwnd));
}

TEST_F(Escape, OnePressPerLayerDownToTheWindow) {
  OpenPicture(400, 300);
  ctx->viewport.SetZoom(3.0f);
  ctx->viewport.SetPan(40, -20);
  commands::ToggleFullscreen(*ctx);
  enginetest::LogCapture log;
  Press();
  Press();
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_FALSE(ctx->window.fullscreen);
  EXPECT_EQ(ctx->viewport.panX, 0.0f);
  EXPECT_EQ(ctx->viewport.panY, 0.0f);
  Press();
  EXPECT_FALSE(IsWindow(hwnd));
  const std::string& text = log.Text();
  const size_t a = text.find("esc step1 view-reset"), b = text.find("esc step2 fullscreen-exit"),
               c = text.find("esc step3 destroy");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

TEST_F(Escape, ARegionZoomGoesBackFirstAndTheViewResetSavesFitModeOnlyWhenItChanges) {
  OpenPicture(400, 300);
  ctx->settings.savedValid = true;
  ctx->settings.saved = ctx->settings.values;
  // FitMode already 0: the reset stores nothing (an unrelated unsaved change stays unsaved).
  ctx->settings.values.AlwaysOnTop = 1;
  ctx->viewport.SetZoom(2.0f);
  commands::HandleEscape(*ctx);
  EXPECT_EQ(ctx->viewport.zoom, 1.0f);
  EXPECT_EQ(ctx->settings.saved.AlwaysOnTop, 0);
  // FitMode 4 (fit width): reset to 0 and saved.
  ctx->settings.values.FitMode = 4;
  ctx->settings.saved.FitMode = 4;
  ctx->viewport.fitMode = 4;
  commands::HandleEscape(*ctx);
  EXPECT_EQ(ctx->settings.values.FitMode, 0);
  EXPECT_EQ(ctx->settings.saved.FitMode, 0);
  EXPECT_EQ(ctx->viewport.fitMode, 0u);
  // A region zoom is taken back one step before anything else.
  region::search::ZoomStack().resize(1);
  enginetest::LogCapture log;
  commands::HandleEscape(*ctx);
  EXPECT_TRUE(log.Has("esc step1 region-zoom-pop"));
  EXPECT_TRUE(region::search::ZoomStack().empty());
}

}  // namespace
