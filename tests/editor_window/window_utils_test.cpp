// The window's small routines: placement records and their rectangles, the shortcut table,
// the zoom steps and flattening onto white.
#include <gtest/gtest.h>

#include "editor/ui/kit/ui_kit.h"
#include "editor/ui/window_utils.h"
#include "tests/support/qt_app.h"

namespace {

// These tests call the window's free functions directly and compare plain results, with no window
// opened. Placement goes in two steps: a text record is parsed into a device, size, offsets and
// maximized flag, and a rectangle is then computed from size and offsets for a given monitor.
// Sizes and offsets are in 96 dpi units and are scaled to the monitor, so the expected values are
// computed from its real DPI. The rest covers key lookup, zoom steps, pixel and colour arithmetic,
// shared fonts and the status bar's fitting rule.
TEST(PlacementRecord, ParsesItsSixNumbers) {
  editorplace::PlacementRecord r;
  ASSERT_TRUE(editorplace::ParsePlacement(L"DP-1|800x600|144|10|-20|1", r));
  EXPECT_EQ(r.device, L"DP-1");
  EXPECT_EQ(r.width, 800);
  EXPECT_EQ(r.height, 600);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, -20);
  EXPECT_TRUE(r.maximized);
}

TEST(PlacementRecord, RefusesBrokenRecordsWhole) {
  editorplace::PlacementRecord r;
  // The size is one field joined by x, so 800|600 in two fields is refused. So are a zero side, an
  // empty device name and a missing last field.
  for (const wchar_t* bad : {L"DP-1|0x600|96|0|0|0", L"DP-1|800x0|96|0|0|0", L"|800x600|96|0|0|0", L"DP-1",
                             L"DP-1|800x600|96|0|0", L"DP-1|800|600|96|0|0|0", L"", L"DP-1|axb|96|0|0|0"}) {
    EXPECT_FALSE(editorplace::ParsePlacement(bad, r)) << std::wstring(bad).size();
  }
}

TEST(PlacementRect, IsAtLeast720By480AndAtMostTheWorkArea) {
  testenv::EnsureQtApp();
  const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const RECT work = uikit::MonitorRect(monitor);
  const int d = static_cast<int>(editorplace::MonitorDpiOr96(monitor));
  const RECT small = editorplace::PlacementRect(monitor, 500, 300, 0, 0);
  // 500 by 300 is raised to the minimum before scaling counts: at 144 dpi the result is 1080 by
  // 720.
  EXPECT_EQ(small.right - small.left, MulDiv(720, d, 96));
  EXPECT_EQ(small.bottom - small.top, MulDiv(480, d, 96));
  EXPECT_EQ(small.left, work.left);
  const RECT huge = editorplace::PlacementRect(monitor, 100000, 100000, 10, 20);
  EXPECT_EQ(huge.right - huge.left, work.right - work.left);
  EXPECT_EQ(huge.bottom - huge.top, work.bottom - work.top);
  // The offset is applied even at full work area size, so this rectangle overhangs the right and
  // bottom edges. Moving a rectangle back inside is the job of ShiftInside.
  EXPECT_EQ(huge.left, work.left + MulDiv(10, d, 96));
  EXPECT_EQ(huge.top, work.top + MulDiv(20, d, 96));
}

TEST(PlacementRect, ShiftInsideKeepsTheSizeAndPutsTheRectOnTheWorkArea) {
  RECT r{900, 700, 1100, 900};
  uikit::ShiftInside(r, RECT{0, 0, 1000, 800});
  // The right edge is 100 past 1000 and the bottom 100 past 800, so both axes move back by 100 and
  // the 200 by 200 size stays.
  EXPECT_EQ(r.left, 800);
  EXPECT_EQ(r.top, 600);
  EXPECT_EQ(r.right, 1000);
  RECT left{-50, -10, 150, 190};
  uikit::ShiftInside(left, RECT{0, 0, 1000, 800});
  EXPECT_EQ(left.left, 0);
  EXPECT_EQ(left.top, 0);
}

// One key press and its expected answer. The command is -1 whenever the action is not Command.
struct KeyCase {
  WPARAM key;
  bool ctrl, shift, alt;
  editorwin::KeyAction action;
  int command;
};

class ShortcutTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ShortcutTable, GivesTheKeysAction) {
  const KeyCase& c = GetParam();
  const editorwin::Shortcut s = editorwin::ShortcutFor(c.key, c.ctrl, c.shift, c.alt);
  EXPECT_EQ(static_cast<int>(s.action), static_cast<int>(c.action));
  EXPECT_EQ(s.command, c.command);
}

using A = editorwin::KeyAction;
// Modifiers must match exactly: P alone gives 16, Ctrl+P gives 5 and Shift+P nothing. Windows
// reports AltGr as Ctrl+Alt, so without the Ctrl+Alt+S row's rule AltGr+S would run command 2.
// Ctrl+Y and Ctrl+Shift+Z share command 8.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutTable,
    ::testing::Values(KeyCase{'S', true, true, false, A::Command, 3}, KeyCase{'S', true, false, false, A::Command, 2},
                      KeyCase{'Y', true, false, false, A::Command, 8}, KeyCase{'Z', true, true, false, A::Command, 8},
                      KeyCase{'Z', true, false, false, A::Command, 7}, KeyCase{'S', true, false, true, A::None, -1},
                      KeyCase{'P', false, true, false, A::None, -1}, KeyCase{'P', false, false, false, A::Command, 16},
                      KeyCase{'P', true, false, false, A::Command, 5}, KeyCase{'N', true, false, false, A::Command, 0},
                      KeyCase{'O', true, false, false, A::Command, 1}, KeyCase{'C', true, false, false, A::Command, 4},
                      KeyCase{'C', false, false, false, A::Command, 12}, KeyCase{'E', false, false, false, A::Command, 24},
                      KeyCase{'R', false, false, false, A::Command, 11}, KeyCase{'T', false, false, false, A::Command, 23},
                      KeyCase{'0', true, false, false, A::Fit, -1}, KeyCase{VK_NUMPAD0, true, false, false, A::Fit, -1},
                      KeyCase{'1', true, false, false, A::Actual, -1}, KeyCase{VK_OEM_PLUS, true, false, false, A::ZoomIn, -1},
                      KeyCase{VK_ADD, true, false, false, A::ZoomIn, -1}, KeyCase{VK_OEM_MINUS, true, false, false, A::ZoomOut, -1},
                      KeyCase{VK_SUBTRACT, true, false, false, A::ZoomOut, -1}, KeyCase{'X', false, false, false, A::None, -1}));

TEST(ZoomStep, OneStepFrom100Percent) {
  EXPECT_EQ(editorwin::ZoomStepPercent(1.0f, true), 115);
  // A step down divides where a step up multiplies: 100 / 1.15 is 86.96, rounded to 87.
  EXPECT_EQ(editorwin::ZoomStepPercent(1.0f, false), 87);
}

TEST(FlattenOnWhite, BlendsTransparentPixelsOntoWhite) {
  SBgraImage image;
  image.width = 3;
  image.height = 1;
  image.stride = 12;
  image.hasAlpha = true;
  // Three B, G, R, A pixels. Alpha 0 gives white whatever its colour bytes, black at alpha 128
  // lets 127 of the white through, and the opaque pixel stays as it is.
  image.pixels = {10, 20, 30, 0, 0, 0, 0, 128, 1, 2, 3, 255};
  bgra::FlattenOnWhite(image);
  EXPECT_FALSE(image.hasAlpha);
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{255, 255, 255, 255, 127, 127, 127, 255, 1, 2, 3, 255}));
}

TEST(UiKit, LerpColorAndFontClamps) {
  // Half of 255 is 127.5 and must round up to 0x80.
  EXPECT_EQ(uikit::LerpColor(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
  EXPECT_EQ(uikit::LerpColor(0x123456, 0xFFFFFF, -1.0f), 0x123456u);
  EXPECT_EQ(uikit::LerpColor(0x123456, 0xABCDEF, 2.0f), 0xABCDEFu);
  testenv::EnsureQtApp();
  // An unknown font number falls back to font 0, and below, an out-of-range DPI falls back to 96.
  // Equal handles mean the fonts are shared, so a caller must not delete one.
  EXPECT_EQ(uikit::CreateUiFont(12, 96), uikit::CreateUiFont(0, 96));
  EXPECT_EQ(uikit::CreateUiFont(0, 1000), uikit::CreateUiFont(0, 96));
  LOGFONTW lf{};
  ASSERT_GT(GetObjectW(uikit::CreateUiFont(7, 144), sizeof lf, &lf), 0);
  // A negative height asks for the character height rather than the cell height; 18 at 144 dpi
  // equals 12 at 96.
  EXPECT_EQ(lf.lfHeight, -18);
  EXPECT_EQ(lf.lfWeight, 400);
}

TEST(UiKit, ThePaletteHoldsTheLightAndDarkPairs) {
  EXPECT_EQ(uikit::PaletteColor(1, true), RGB(0x26, 0x26, 0x26));
  EXPECT_EQ(uikit::PaletteColor(1, false), RGB(0xEA, 0xEA, 0xEC));
  EXPECT_EQ(uikit::PaletteColor(14, false), RGB(0x00, 0x5F, 0xB8));
  EXPECT_EQ(uikit::PaletteColor(27, false), 0u);
}

}  // namespace

namespace {

TEST(StatusBar, NarrowRowsDropTheLastSegmentsAndTheSizeGoesLast) {
  const std::vector<int> widths{70, 40, 90, 50, 60};  // size, zoom, cursor, modified, saving
  EXPECT_EQ(editorwin::StatusSegmentsThatFit(widths, 12, 18, 1000), 5u);
  // The sum is 248, exactly three segments with the margin of 12 and two gaps of 18, so an exact
  // fit counts. One pixel short of two segments, 139 instead of 140, leaves one.
  EXPECT_EQ(editorwin::StatusSegmentsThatFit(widths, 12, 18, 12 + 70 + 18 + 40 + 18 + 90), 3u);
  EXPECT_EQ(editorwin::StatusSegmentsThatFit(widths, 12, 18, 12 + 70 + 18 + 39), 1u);
  EXPECT_EQ(editorwin::StatusSegmentsThatFit(widths, 12, 18, 12 + 69), 0u);
}

}  // namespace
