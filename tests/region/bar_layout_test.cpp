// The action bar's layout on its inputs (one row, the compact spacing, several rows, the three
// slots, the edit button hidden) and over the program's own window: the measured labels, the
// logged layout and the hover of a button and of a size box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/region/bar_layout.h"
#include "viewer/region/region_state.h"
#include "viewer/region/size_edit.h"

using namespace region::search;

namespace {

// Every label 40 px wide and 16 px high at 96 dpi: a normal button is 60 px, a compact one 52.
const float kWidths[kBarButtons] = {40, 40, 40, 40, 40, 40, 0, 40, 40};

// Builds the layout's inputs from a window size and a selection given as left, top, right and
// bottom. The label widths come from a table with static storage, so they stay valid for as long
// as the inputs are used.
BarInputs Inputs(float w, float h, float l, float t, float r, float b, bool showEdit = true) {
  BarInputs in;
  in.clientW = w, in.clientH = h;
  in.sel[0] = l, in.sel[1] = t, in.sel[2] = r, in.sel[3] = b;
  in.labelWidth = kWidths;
  in.labelHeight = 16;
  in.showEdit = showEdit;
  in.showAi = true;  // the layout never gives the AI button a place
  return in;
}

TEST(BarLayoutRules, RowsSpacingAndTheCloseButtonFollowTheWidth) {
  const struct {
    const char* name;
    // The panel adds 8 px on either side, so one normal row is 417 + 16 = 433. At 420 that no
    // longer fits; compact needs 6 * 52 + 5 * 2 + 37 + 16 = 375. At 200 neither fits, so normal
    // buttons wrap in pairs: 2 * 60 + 4 + 37 + 16 = 177. Without the edit button one gap goes too:
    // 5 * 60 + 4 * 4 + 37 + 16 = 369.
    float clientW;
    bool showEdit;
    int rows;
    bool compact;
    float panelWidth;
    float closeLeft;
  } cases[] = {
      // 6 buttons of 60 with 5 gaps of 4 and the close button's 13 + 24: 417 wide.
      {"a wide window: one row", 1920, true, 1, false, 433, 0},
      {"just narrower: compact keeps one row", 420, true, 1, true, 375, 0},
      {"very narrow: three rows, close at the first row's end", 200, true, 3, false, 177, 0},
      {"edit hidden closes its gap", 1920, false, 1, false, 369, 0},
  };
  for (const auto& c : cases) {
    const BarLayout bar = LayoutBarOn(Inputs(c.clientW, 1000, 40, 100, 160, 300, c.showEdit));
    EXPECT_EQ(bar.rows, c.rows) << c.name;
    EXPECT_EQ(bar.compact, c.compact) << c.name;
    EXPECT_FLOAT_EQ(bar.panel.right - bar.panel.left, c.panelWidth) << c.name;
    EXPECT_GE(bar.panel.left, 0) << c.name;
    EXPECT_LE(bar.panel.right, c.clientW) << c.name;
    EXPECT_FALSE(bar.showAi) << c.name;
    // A button that is not shown has a rectangle without width, and this is how callers can tell.
    EXPECT_EQ(bar.buttons[kBtnAi].right, bar.buttons[kBtnAi].left) << c.name;
    EXPECT_EQ(bar.buttons[kBtnCropSave].right, bar.buttons[kBtnCropSave].left) << c.name;
    EXPECT_EQ(bar.buttons[kBtnEdit].right > bar.buttons[kBtnEdit].left, c.showEdit) << c.name;
    const plat::gfx::RectF& close = bar.buttons[kBtnClose];
    EXPECT_FLOAT_EQ(close.right - close.left, 24) << c.name;
    // The close button shares the first row with zoom, however many rows there are.
    EXPECT_FLOAT_EQ(close.top, bar.buttons[kBtnZoom].top) << c.name;
    if (c.rows == 1) {
      // The separator stands in the middle of the 13 px between the last button and the close
      // button, hence 6.5.
      const float last = bar.buttons[kBtnSearch].right;  // search ends the row
      EXPECT_FLOAT_EQ(close.left, last + 13) << c.name;
      EXPECT_FLOAT_EQ(bar.separatorX, last + 6.5f) << c.name;
    } else {
      // With several rows the close button is aligned to the panel's right padding, and the
      // separator is placed from it instead of from the last button.
      EXPECT_FLOAT_EQ(close.right, bar.panel.right - 8) << c.name;
      EXPECT_FLOAT_EQ(bar.separatorX, close.left - 6.5f) << c.name;
      EXPECT_GT(bar.buttons[kBtnSearch].top, bar.buttons[kBtnZoom].top) << c.name;
    }
  }
  // The bar order: zoom, copy, edit, save, text, search.
  const BarLayout bar = LayoutBarOn(Inputs(1920, 1000, 40, 100, 160, 300));
  // The order on screen is not the order of the constants, so the neighbours are listed by hand;
  // each starts 4 px after the one before.
  const int order[] = {kBtnZoom, kBtnCopy, kBtnEdit, kBtnSave, kBtnOcr, kBtnSearch};
  for (int i = 1; i < 6; ++i) EXPECT_FLOAT_EQ(bar.buttons[order[i]].left, bar.buttons[order[i - 1]].right + 4);
}

TEST(BarLayoutRules, TheBarGoesBelowAboveOrInsideAndStaysInTheWindow) {
  const struct {
    const char* name;
    float l, t, r, b;
    // Slot 1 is below the selection, 2 above and 3 inside. The bar is 61 px high and keeps 8 px
    // away: below gives 300 + 8 = 308, above gives 900 - 8 - 61 = 831, and inside gives 1000 - 8 -
    // 61 = 931. Below is given up in the second row because 990 + 8 + 61 passes 1000.
    int slot;
    float top;
  } cases[] = {
      {"room below", 800, 100, 1100, 300, 1, 308},
      {"near the bottom: above", 800, 900, 1100, 990, 2, 831},
      {"filling the window: inside, 8 px above its bottom", 0, 0, 1920, 1000, 3, 931},
      {"reaching past the window", -50, -40, 2000, 1200, 3, 931},
  };
  for (const auto& c : cases) {
    const BarLayout bar = LayoutBarOn(Inputs(1920, 1000, c.l, c.t, c.r, c.b));
    EXPECT_EQ(bar.slot, c.slot) << c.name;
    EXPECT_FLOAT_EQ(bar.panel.top, c.top) << c.name;
    EXPECT_FLOAT_EQ(bar.panel.bottom - bar.panel.top, 61) << c.name;
    EXPECT_GE(bar.panel.left, 0) << c.name;
  }
  // A window lower than the bar: the inside slot at the top, never outside.
  const BarLayout low = LayoutBarOn(Inputs(300, 40, 0, 0, 300, 40));
  EXPECT_EQ(low.slot, 3);
  EXPECT_EQ(low.panel.top, 0);
}

// Opens a generated 800 by 600 picture in a real viewer window, so that labels are measured with
// real text and the layout is logged.
class BarWindow : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    // Without a usable window from the base class, the steps below have nothing to work on.
    if (HasFatalFailure()) return;
    StartEngine();
    const std::string dir = testenv::MakeTempDir("bar");
    // Looking for the tool first gives a clear message about the missing package instead of a
    // failed picture command.
    ASSERT_EQ(std::system("command -v convert >/dev/null 2>&1"), 0)
        << "convert is missing: install the Debian package imagemagick";
    ASSERT_EQ(std::system(("convert -size 800x600 xc:teal " + dir + "/a.png").c_str()), 0);
    const std::wstring path = testfiles::W(dir + "/a.png");
    window::OpenFile(*ctx, path, window::OpenIntent::User);
    ASSERT_TRUE(Shows(path, 0));
  }
  void TearDown() override {
    // The selection is ended while the window and its context still exist, before the base class
    // takes them down.
    CancelSelection(*ctx);
    testwin::ViewerWindowTest::TearDown();
  }
};

TEST_F(BarWindow, TheMeasuredBarIsLaidOutLoggedAndHovered) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // A 200 by 100 selection around the middle that ends 20 px below the centre, which leaves room
  // under it and makes slot 1 the expected answer.
  EnterAdjust(*ctx, rc.right / 2 - 100, rc.bottom / 2 - 80, rc.right / 2 + 100, rc.bottom / 2 + 20);
  ASSERT_EQ(State(*ctx), RegionMode::Adjust);
  BarLayout bar;
  {
    LogCapture log;
    // The first call logs the layout; the second one further down gives the same result and must
    // add no line, as the count of one shows.
    ASSERT_TRUE(LayoutBar(*ctx, &bar));
    EXPECT_TRUE(log.Has("bar layout slot=1 panel=(")) << log.Text();
    EXPECT_TRUE(log.Has("bar layout cropsave=(0,0,0,0)"));
    EXPECT_TRUE(log.Has("bar layout edit=("));
    EXPECT_FALSE(log.Has("bar layout ai="));
    ASSERT_TRUE(LayoutBar(*ctx, &bar));
    EXPECT_EQ(log.Count("bar layout slot="), 1u) << "an unchanged layout is logged once";
  }
  // Measuring leaves the label sizes in the shared region state, where they can be checked after
  // the layout call.
  EXPECT_GT(Region().labelHeight, 0);
  EXPECT_GT(Region().timesWidth, 0);
  for (int b : {kBtnZoom, kBtnCopy, kBtnSave, kBtnOcr, kBtnSearch})
    EXPECT_GT(Region().labelWidth[b], 0) << b;

  const plat::gfx::RectF& copy = bar.buttons[kBtnCopy];
  // The hover position is the middle of the button, taken from the layout just computed, so the
  // test does not depend on the font.
  UpdateBarHover(*ctx, (copy.left + copy.right) / 2, (copy.top + copy.bottom) / 2);
  EXPECT_EQ(Region().hoverButton, kBtnCopy);
  SizeRowLayout row;
  ASSERT_TRUE(LayoutSizeBoxes(*ctx, bar, &row));
  EXPECT_EQ(row.firstText, std::to_wstring(row.shownFirst));
  // The two size boxes lie on either side of the multiplication sign.
  EXPECT_LT(row.firstBox.right, row.timesX);
  EXPECT_GT(row.secondBox.left, row.timesX);
  {
    LogCapture log;
    UpdateBarHover(*ctx, (row.firstBox.left + row.firstBox.right) / 2, (row.firstBox.top + row.firstBox.bottom) / 2);
    EXPECT_EQ(Region().hoverBox, 0);
    // Button and box exclude each other: moving onto the width box clears the hover of the copy
    // button.
    EXPECT_EQ(Region().hoverButton, -1);
    // A point 5 px outside the panel's corner hits nothing, so the box hover ends and that change
    // is logged too.
    UpdateBarHover(*ctx, bar.panel.left - 5, bar.panel.top - 5);
    EXPECT_TRUE(log.Has("size-edit hover box=w"));
    EXPECT_TRUE(log.Has("size-edit hover box=none"));
  }
  EXPECT_EQ(Region().hoverBox, -1);

  // EditorMode 1 (the external editor) hides the edit button.
  ctx->settings.values.EditorMode = 1;
  ASSERT_TRUE(LayoutBar(*ctx, &bar));
  EXPECT_FALSE(bar.showEdit);
  EXPECT_EQ(bar.buttons[kBtnEdit].right, bar.buttons[kBtnEdit].left);
  ctx->settings.values.EditorMode = 0;
}

}  // namespace
