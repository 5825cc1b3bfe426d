// The custom-drawn chrome controls over a real frame: the cell-size slider's geometry, steps,
// hit tests and input at its ends, and the toolbars' custom-draw answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/common_controls.h"
#include "platform/window/toolbar.h"
#include "tests/support/log_capture.h"
#include "tests/window/explorer_chrome/chrome_fixture.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/foundation/command_ids.h"

using views::UiState;

namespace {

using chrometest::ChromeTest;
using explorer::Chrome;

// Packs a point the way mouse messages carry it, x in the low word and y in the high word. Button
// and move messages take client coordinates, wheel messages screen coordinates, so the caller
// converts first where needed.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

TEST_F(ChromeTest, TheSliderSitsAtTheRightOfTheNavigationRow) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  const auto& c = Chrome();
  ASSERT_TRUE(c.sliderVisible);
  // The widths add up from the left edge: 22 for minus, a gap of 4 and 100 of track make 126,
  // which leaves 26 of the 152 for the second gap and the plus button.
  EXPECT_EQ(c.sliderZone.right - c.sliderZone.left, 152);
  EXPECT_EQ(c.sliderZone.bottom - c.sliderZone.top, 28);
  EXPECT_EQ(c.minusRect.right - c.minusRect.left, 22);
  EXPECT_EQ(c.plusRect.right, c.sliderZone.right);
  EXPECT_EQ(c.trackLeft, c.minusRect.right + 4);
  EXPECT_EQ(c.trackRight - c.trackLeft, 100);
  EXPECT_EQ(c.trackBottom - c.trackTop, 2);
  // Six steps, 0 to 5, share the 100 pixel track, so they lie 20 apart and a point goes to the
  // nearest one. 9 is still step 0, while 10 is halfway and rounds up to 1, as 50 rounds up to 3.
  // Points off either end are held to 0 or 5.
  struct Row {
    int dx, step;
  } const rows[] = {{-30, 0}, {0, 0}, {9, 0}, {10, 1}, {50, 3}, {89, 4}, {90, 5}, {100, 5}, {140, 5}};
  for (const Row& r : rows) EXPECT_EQ(explorer::SliderStepAt(c.trackLeft + r.dx), r.step) << r.dx;
  // Sizes start at 96 and grow by 32 a step, so 160 is step 2 and the thumb stands 2 * 20 = 40
  // pixels along the track.
  explorer::Pane().gridCellDip = 160;
  const int cy = (c.sliderZone.top + c.sliderZone.bottom) / 2;
  const int knob = explorer::SliderThumbX();
  EXPECT_EQ(knob, c.trackLeft + 40);
  // Parts are 1 minus, 2 plus, 3 thumb, 4 track and 0 for a miss. The thumb lies on the track and
  // must win there, so 10 pixels beside its centre still answers 3. The track also answers a few
  // pixels past its right end.
  struct Hit {
    int x, part;
  } const hits[] = {{c.minusRect.left + 3, 1}, {c.plusRect.left + 3, 2}, {knob + 9, 3}, {knob - 10, 3},
                    {c.trackLeft + 5, 4},      {c.trackRight + 3, 4},    {c.sliderZone.left - 1, 0}};
  for (const Hit& h : hits) EXPECT_EQ(explorer::SliderHitTest(POINT{h.x, cy}), h.part) << h.x;
}

TEST_F(ChromeTest, TheSliderStaysWithinItsEndsAndEndsItsDrag) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  auto& c = Chrome();
  HWND frame = c.frame;
  const int cy = (c.sliderZone.top + c.sliderZone.bottom) / 2;
  explorer::Pane().gridCellDip = 96;
  LogCapture log;
  // At the smallest size minus still asks for the step below, which changes nothing.
  SendMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, At(c.minusRect.left + 5, cy));
  // The pressed part is held from button down to button up, even when the press changes no size.
  EXPECT_EQ(c.pressedPart, 1);
  SendMessageW(frame, WM_LBUTTONUP, 0, At(c.minusRect.left + 5, cy));
  EXPECT_EQ(c.pressedPart, 0);
  // The track jumps to its nearest step; a drag past the end stays at 5.
  SendMessageW(frame, WM_LBUTTONDOWN, MK_LBUTTON, At(c.trackLeft + 61, cy));
  EXPECT_TRUE(c.dragging);
  // 61 pixels along is nearest to step 3 at 60, which gives 96 + 3 * 32 = 192. A press on the
  // track also starts a drag, which the following move relies on.
  EXPECT_EQ(explorer::Pane().gridCellDip, 192.0f);
  // This point lies outside the slider, so the move counts only because a drag is running.
  SendMessageW(frame, WM_MOUSEMOVE, MK_LBUTTON, At(c.trackRight + 80, cy));
  EXPECT_EQ(explorer::Pane().gridCellDip, 256.0f);
  // Losing the capture ends the drag.
  SendMessageW(frame, WM_CAPTURECHANGED, 0, 0);
  EXPECT_FALSE(c.dragging);
  // A wheel notch over the slider is one step; elsewhere it is not the slider's.
  POINT over{c.sliderZone.left + 30, cy};
  ClientToScreen(frame, &over);
  LRESULT out = 0;
  // The wheel delta sits in the high word of wParam. Going through WORD keeps the sign bits of
  // -120 out of the bits above it. One notch down takes step 5 to step 4, 96 + 4 * 32 = 224.
  EXPECT_TRUE(explorer::HandleChromeMessage(frame, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16,
                                            At(over.x, over.y), &out));
  EXPECT_EQ(explorer::Pane().gridCellDip, 224.0f);
  // Same row as the slider but far to its left, so only x decides that the wheel is left
  // unhandled.
  POINT away{10, cy};
  ClientToScreen(frame, &away);
  EXPECT_FALSE(
      explorer::HandleChromeMessage(frame, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, At(away.x, away.y), &out));
  // The press at the smallest size changed nothing, so the pane logged only the later steps.
  EXPECT_EQ(log.Count("list cellsize dip="), 3u) << log.Text();
  EXPECT_TRUE(log.Has("list cellsize dip=192 step=3 why=slider-track"));
  EXPECT_TRUE(log.Has("chrome slider down part=1 step=0"));
  EXPECT_TRUE(log.Has("chrome slider up step=0"));
  // The tooltip names the current size.
  EXPECT_NE(explorer::CellSizeTipText().find(explorer::CellSizeLabel(4)), std::wstring::npos);
}

TEST_F(ChromeTest, TheSliderTooltipFollowsThePointerAndTheStep) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  const auto& c = Chrome();
  ASSERT_TRUE(c.sliderVisible);
  ASSERT_TRUE(c.sliderTooltip);
  EXPECT_EQ(SendMessageW(c.sliderTooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  explorer::Pane().gridCellDip = 160;
  HWND frame = c.frame;
  const int cy = (c.sliderZone.top + c.sliderZone.bottom) / 2;
  LRESULT out = 0;
  explorer::HandleChromeMessage(frame, WM_MOUSEMOVE, 0, At(c.sliderZone.left - 20, cy), &out);
  EXPECT_EQ(plat::TooltipShownText(c.sliderTooltip), L"");
  explorer::HandleChromeMessage(frame, WM_MOUSEMOVE, 0, At(c.trackLeft + 5, cy), &out);
  EXPECT_EQ(plat::TooltipShownText(c.sliderTooltip), explorer::CellSizeTipText());
  // The tip names the size in force, not the one under the pointer: 5 pixels along the track would
  // be step 0, yet the label is that of step 2.
  EXPECT_NE(plat::TooltipShownText(c.sliderTooltip).find(explorer::CellSizeLabel(2)), std::wstring::npos);
  // A step taken shows the new size at once.
  explorer::HandleChromeMessage(frame, WM_LBUTTONDOWN, MK_LBUTTON, At(c.plusRect.left + 3, cy), &out);
  explorer::HandleChromeMessage(frame, WM_LBUTTONUP, 0, At(c.plusRect.left + 3, cy), &out);
  EXPECT_NE(plat::TooltipShownText(c.sliderTooltip).find(explorer::CellSizeLabel(3)), std::wstring::npos);
  explorer::HandleChromeMessage(frame, WM_MOUSEMOVE, 0, At(c.sliderZone.left - 20, cy), &out);
  EXPECT_EQ(plat::TooltipShownText(c.sliderTooltip), L"");
  // Leaving the frame from over the slider takes the tip away.
  explorer::HandleChromeMessage(frame, WM_MOUSEMOVE, 0, At(c.trackLeft + 5, cy), &out);
  // Without a tip showing first, the empty text after the leave message would prove nothing.
  ASSERT_NE(plat::TooltipShownText(c.sliderTooltip), L"");
  explorer::HandleChromeMessage(frame, WM_MOUSELEAVE, 0, 0, &out);
  EXPECT_EQ(plat::TooltipShownText(c.sliderTooltip), L"");
  // The details view has no slider: its tooltip goes with it and stays away.
  const int x = c.trackLeft + 5;
  explorer::HandleChromeMessage(frame, WM_MOUSEMOVE, 0, At(x, cy), &out);
  ASSERT_NE(plat::TooltipShownText(c.sliderTooltip), L"");
  explorer::Pane().viewMode = 1;
  RECT client{};
  GetClientRect(frame, &client);
  // The view mode was set directly in the pane state, so the layout has to run for the slider to
  // go.
  explorer::LayoutChromeBands(client);
  ASSERT_FALSE(c.sliderVisible);
  EXPECT_EQ(plat::TooltipShownText(c.sliderTooltip), L"");
  // The move is handed straight to the tooltip control, past the chrome's own handler. It shows
  // that the control no longer answers at the old place, with x taken before the layout because c
  // refers to live state.
  MSG m{frame, WM_MOUSEMOVE, 0, At(x, cy), 0, {}, 0};
  SendMessageW(c.sliderTooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
  EXPECT_EQ(plat::TooltipShownText(c.sliderTooltip), L"");
  explorer::Pane().viewMode = 0;
}

TEST_F(ChromeTest, ToolbarItemsTakeThePaletteColours) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  const auto& c = Chrome();
  HDC dc = GetDC(c.frame);
  // text is an index into the palette. Hot alone keeps the normal text colour, and disabled wins
  // even when the button is also checked.
  struct Row {
    UINT state;
    int text;
  } const rows[] = {{0, explorer::kText},
                    {CDIS_HOT, explorer::kText},
                    {CDIS_DISABLED, explorer::kDisabled},
                    {CDIS_DISABLED | CDIS_CHECKED, explorer::kDisabled}};
  for (const Row& r : rows) {
    // Zeroed afresh for each row, so colours left by the row before cannot satisfy the checks.
    NMTBCUSTOMDRAW cd{};
    cd.nmcd.hdr.hwndFrom = c.imageToolbar.window;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = RECT{0, 0, 60, 50};
    cd.nmcd.dwItemSpec = cmdid::kExplorerCut;
    cd.nmcd.uItemState = r.state;
    const LRESULT answer = explorer::OnToolbarCustomDraw(&cd);
    // The toolbar uses the colours filled in here only if the answer has TBCDRF_USECDCOLORS. The
    // other flags switch off its own background, mark, pressed offset and edges.
    EXPECT_EQ(answer, TBCDRF_USECDCOLORS | TBCDRF_NOBACKGROUND | TBCDRF_NOMARK | TBCDRF_NOOFFSET | TBCDRF_NOEDGES);
    EXPECT_EQ(cd.clrText, c.palette.colors[r.text]) << r.state;
    EXPECT_EQ(cd.clrBtnFace, c.palette.colors[explorer::kChrome]);
  }
  NMTBCUSTOMDRAW pre{};
  pre.nmcd.hdr.hwndFrom = c.imageToolbar.window;
  pre.nmcd.dwDrawStage = CDDS_PREPAINT;
  pre.nmcd.hdc = dc;
  // Without CDRF_NOTIFYITEMDRAW in this first answer the control would not ask about the single
  // buttons at all.
  EXPECT_EQ(explorer::OnToolbarCustomDraw(&pre), CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT);
  ReleaseDC(c.frame, dc);
}

}  // namespace
