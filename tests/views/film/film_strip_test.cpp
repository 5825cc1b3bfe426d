// The film strip of the real main window: geometry and suppression, bakes, the fill of a
// folder, following, clicks, drags and the wheel, eviction and the re-keying of cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/gfx/device_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/commands/commands.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/frame_flow.h"

using views::FilmStrip;
using views::FilmStripBakePlan;
using views::FilmStripCell;
using views::FilmStripLayout;

namespace {

using plat::gfx::RectF;

// Fixture for tests that need the whole window. A test calls Open first, since that starts the
// engine and fills the list, and then sends real window messages or sets fields of ctx directly.
// Tests of pure calculations use plain TEST and need no window.
class FilmStripTest : public testwin::ViewerWindowTest {
 protected:
  // Turns 96-dpi units into pixels of this window: at 144 dpi, Dip(10) is 15.
  float Dip(float n) { return ctx->dpi * n / 96.0f; }
  // Rounds one length to whole pixels. Expected sizes are built from lengths rounded one by one,
  // as R(56) + R(4), because rounding only the sum can differ by a pixel.
  float R(float n) { return std::round(Dip(n)); }
  FilmStrip& S() { return ctx->filmStrip; }

  // n JPEGs listed and the first shown, the strip on in `layout`.
  void Open(int n, int layout, int w = 1000, int h = 700) {
    // Size and settings are in place before the file opens, so the first layout already uses them.
    // The method returns void because the ASSERT_ macros require it.
    Resize(w, h);
    ctx->settings.values.ShowFilmstrip = true;
    ctx->settings.values.FilmstripLayout = layout;
    ctx->settings.savedValid = true;
    dir = testwin::MakeJpegFolder("film", n);
    StartEngine();
    window::OpenFile(*ctx, enginetest::Wide(dir + "/" + testwin::JpegName(1)), window::OpenIntent::User);
    ASSERT_TRUE(Shows(enginetest::Wide(dir + "/" + testwin::JpegName(1)), 0));
    // The first picture being on screen does not show that the folder is fully listed, so the
    // entry count is awaited separately.
    ASSERT_TRUE(testwin::Pump([&] { return static_cast<int>(ctx->fileList.Count()) == n; }));
  }

  // Frames until every visible cell is baked (or the time is up).
  bool RenderUntilFilled(int visible) {
    // Each poll renders a frame itself, because rendering drives the fill. The cell count alone is
    // not enough: missing must also be 0 after that same frame.
    return testwin::Pump([&] {
      window::Render(*ctx);
      return static_cast<int>(S().cells.size()) >= visible && S().missing == 0;
    });
  }

  // Takes client coordinates. SendMessageW returns once the window has handled the message, but a
  // jump it starts still has to be awaited with Shows.
  void Click(int x, int y) {
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  // The centre of cell i in the current layout.
  POINT CellCentre(int i) {
    // CellOffset runs along the strip and crossStart across it, so a vertical strip swaps the two
    // into y and x. The point holds for the current scroll and layout only; fetch it again after
    // either changes.
    const FilmStripLayout l = FilmStrip::CurrentLayout(*ctx);
    const float a = S().CellOffset(l, i) + l.cell / 2, c = l.crossStart + l.cell / 2;
    return l.vertical ? POINT{static_cast<LONG>(c), static_cast<LONG>(a)}
                      : POINT{static_cast<LONG>(a), static_cast<LONG>(c)};
  }

  std::string dir;
};

TEST_F(FilmStripTest, GeometryOfTheThreeLayouts) {
  Open(5, 1);
  const float W = 1000, H = 700;
  {
    const FilmStripLayout l = FilmStrip::CurrentLayout(*ctx);
    EXPECT_EQ(l.count, 5);
    EXPECT_FLOAT_EQ(l.top, H - R(88));
    EXPECT_FLOAT_EQ(l.cell, R(64));
    EXPECT_FALSE(l.scrollable);
    // Five cells have only four gaps between them, hence the one gap taken off five pitches. The
    // floor keeps the origin on a whole pixel.
    EXPECT_FLOAT_EQ(l.origin, std::floor((W - (5 * l.pitch - l.gap)) * 0.5f));  // centred
    EXPECT_FLOAT_EQ(l.markerPos, l.crossStart + l.cell);
    // Zero cells while a new list is awaited: an empty content centred in the full width.
    S().awaitingList = true;
    // The five entries are still listed here; the flag alone makes the layout empty, so the origin
    // is floor(1000 / 2) = 500.
    EXPECT_FLOAT_EQ(FilmStrip::CurrentLayout(*ctx).origin, std::floor(W / 2));
    S().awaitingList = false;
  }
  ctx->settings.values.FilmstripLayout = 0;
  {
    const FilmStripLayout l = FilmStrip::CurrentLayout(*ctx);
    // At 96 dpi: 2 * 8 + 5 * 60 - 4 = 312 wide, which puts the left edge at floor((1000 - 312) /
    // 2) = 344.
    const float width = 2 * R(8) + 5 * (R(56) + R(4)) - R(4);
    EXPECT_TRUE(l.floating);
    EXPECT_FLOAT_EQ(l.right - l.left, width);
    EXPECT_FLOAT_EQ(l.left, std::floor((W - width) * 0.5f));
    const RectF bar = ctx->controlBar.BarRect(W, H, ctx->dpi);
    EXPECT_FLOAT_EQ(l.bottom, std::floor(bar.top - R(8)));
    EXPECT_FLOAT_EQ(l.top, l.bottom - R(72));
    ctx->settings.values.ControlBarHidden = true;
    // With the control bar hidden the strip no longer hangs above it but keeps a fixed distance
    // from the window's edge: at 96 dpi its bottom is 700 - 32 = 668.
    EXPECT_FLOAT_EQ(FilmStrip::CurrentLayout(*ctx).bottom, H - R(32));
    ctx->settings.values.ControlBarHidden = false;
  }
  ctx->settings.values.FilmstripLayout = 2;
  {
    const FilmStripLayout l = FilmStrip::CurrentLayout(*ctx);
    EXPECT_TRUE(l.vertical);
    EXPECT_FLOAT_EQ(l.left, W - R(104));
    EXPECT_FLOAT_EQ(l.cell, R(80));
    // The 12 DIP margin and the title band are added before rounding: at 96 dpi, 12 + 38.67 =
    // 50.67 gives 51.
    EXPECT_FLOAT_EQ(l.viewStart, std::round(Dip(12) + ctx->dpi * 58.0f / 144.0f));
    EXPECT_FLOAT_EQ(FilmStrip::RightInset(*ctx), R(104));
  }
  // A stored value outside 0..2 is the bottom band.
  ctx->settings.values.FilmstripLayout = 7;
  EXPECT_FLOAT_EQ(FilmStrip::CurrentLayout(*ctx).top, H - R(88));
  EXPECT_EQ(FilmStrip::Layout(*ctx), 1);
}

// Several reasons hold at once here, and the lowest code wins. The list keeps its single entry
// throughout, so 5 would apply at each later step too, yet the open grid gives 2 and the
// switched-off setting gives 1.
TEST_F(FilmStripTest, SuppressionReasonsInTheirOrder) {
  Open(1, 1);
  EXPECT_EQ(FilmStrip::SuppressReason(*ctx), 5);  // "count"
  S().awaitingList = true;
  EXPECT_EQ(FilmStrip::SuppressReason(*ctx), 0);  // a list on its way keeps the band
  ctx->settings.values.FilmstripLayout = 0;
  EXPECT_EQ(FilmStrip::SuppressReason(*ctx), 5);  // never for the floating strip
  S().awaitingList = false;
  ctx->gridView.active = true;
  EXPECT_EQ(FilmStrip::SuppressReason(*ctx), 2);
  ctx->gridView.active = false;
  ctx->settings.values.ShowFilmstrip = false;
  EXPECT_EQ(FilmStrip::SuppressReason(*ctx), 1);
  EXPECT_STREQ(FilmStrip::ReasonName(6), "small");
  // A code without a name gives a placeholder string, so the result can go straight into a log
  // line.
  EXPECT_STREQ(FilmStrip::ReasonName(9), "?");
}

TEST_F(FilmStripTest, SmallWindowsSuppressButTheContentReserveStillCounts) {
  Open(3, 2, 700, 500);
  EXPECT_EQ(FilmStrip::SuppressReason(*ctx), 6);
  // A suppressed strip reserves no room, so the content gets the full width.
  EXPECT_FLOAT_EQ(FilmStrip::RightInset(*ctx), 0);
  // A window sized for 640 px of content plus the column reaches 720 DIP.
  EXPECT_FLOAT_EQ(FilmStrip::RightInsetForContentWidth(*ctx, Dip(720) - R(104)), R(104));
  // The argument is the width of the content without the column. At 96 dpi, 616 + 104 = 720
  // reaches the limit above, while 100 + 104 = 204 does not. The answer depends on that width and
  // not on the present window, which is still too small.
  EXPECT_FLOAT_EQ(FilmStrip::RightInsetForContentWidth(*ctx, 100), 0);
}

TEST_F(FilmStripTest, CellsAndGapsUnderThePointer) {
  Open(5, 1);
  const FilmStripLayout l = FilmStrip::CurrentLayout(*ctx);
  const int y = static_cast<int>(l.crossStart + 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(S().CellAt(l, static_cast<int>(S().CellOffset(l, i) + 1), y), i);
  // One pixel past the end of cell 1 belongs to no cell, so a press there has no entry to jump to.
  EXPECT_EQ(S().CellAt(l, static_cast<int>(S().CellOffset(l, 1) + l.cell + 1), y), -1);  // the gap
  EXPECT_EQ(S().CellAt(l, static_cast<int>(S().CellOffset(l, 1) + 1), static_cast<int>(l.crossStart - 1)), -1);
  int first = -1, last = -1;
  // Both ends are inclusive: five visible cells give 0 and 4.
  S().VisibleRange(l, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 4);
}

TEST(FilmStripBake, SquaresAndPlacement) {
  struct Case {
    uint32_t w, h;
    uint32_t side, x, y;
    RectF dest;
    bool small;
  } cases[] = {
      {50, 40, 40, 5, 0, {12, 12, 52, 52}, true},     // kept at its size, centred, nearest
      {400, 200, 200, 100, 0, {0, 0, 64, 64}, false},  // the centre square
      {100, 300, 100, 0, 0, {0, 0, 64, 64}, false},    // a tall picture shows its top
      {300, 100, 100, 100, 0, {0, 0, 64, 64}, false},
      {64, 64, 64, 0, 0, {0, 0, 64, 64}, false},       // not smaller than the cell
  };
  for (const auto& c : cases) {
    // For a 64 px cell. 400 x 200 takes a 200 px square from x = (400 - 200) / 2 = 100. 50 x 40 is
    // smaller than the cell, so its 40 px square from x = 5 is drawn unscaled at (64 - 40) / 2 =
    // 12, ending at 52.
    const FilmStripBakePlan p = FilmStrip::PlanBake(c.w, c.h, 64);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(p.side, c.side);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.small, c.small);
    EXPECT_FLOAT_EQ(p.dest.left, c.dest.left);
    EXPECT_FLOAT_EQ(p.dest.right, c.dest.right);
    EXPECT_FLOAT_EQ(p.dest.bottom, c.dest.bottom);
  }
}

TEST_F(FilmStripTest, AFolderFillsWithCellsOfExactlyTheCellSize) {
  // The capture starts before Open because the remap line checked below is logged while the list
  // arrives.
  enginetest::LogCapture log;
  Open(5, 1);
  ASSERT_TRUE(RenderUntilFilled(5));
  const int px = static_cast<int>(FilmStrip::CurrentLayout(*ctx).cell);
  for (const auto& [index, cell] : S().cells) {
    ASSERT_TRUE(cell.bitmap) << index;
    EXPECT_FALSE(cell.fallback) << index;
    EXPECT_EQ(cell.bitmap->Width(), static_cast<uint32_t>(px));
    // A cell carries the path of the entry it was baked for. It must agree with the list at the
    // cell's index, or the strip would show one file's picture in another's place.
    EXPECT_EQ(cell.path, ctx->fileList.PathAt(static_cast<uint64_t>(index)));
  }
  // The published list asked for every visible cell at once.
  EXPECT_TRUE(log.Has("remap kept=0/0 cells=5 range=0..4 req=5 sync=0")) << log.Text();
  EXPECT_TRUE(log.Has("filled visible=5"));
  EXPECT_TRUE(log.Has("first bake idx="));
}

TEST_F(FilmStripTest, AClickJumpsUnlessTheCellNowHoldsAnotherEntry) {
  Open(5, 1);
  ASSERT_TRUE(RenderUntilFilled(5));
  {
    enginetest::LogCapture log;
    const POINT p = CellCentre(3);
    Click(p.x, p.y);
    // Indexes count from 0 and the file names from 1, so cell 3 is the fourth file.
    EXPECT_TRUE(Shows(enginetest::Wide(dir + "/" + testwin::JpegName(4)), 3));
    EXPECT_TRUE(log.Has("filmstrip jump idx=3"));
  }
  {
    enginetest::LogCapture log;
    const POINT p = CellCentre(1);
    // Press and release are sent apart here so that the remembered path can be changed between
    // them.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    S().pressedPath = L"/elsewhere/other.jpg";  // the entry at the index changed meanwhile
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    // Still 3 from the click above: on release the remembered path no longer matches the entry at
    // index 1, and the jump is dropped.
    EXPECT_EQ(ctx->nav.currentIndex, 3);
    EXPECT_TRUE(log.Has("filmstrip jump stale idx=1"));
  }
}

TEST_F(FilmStripTest, MovingMoreThanFourDipsMakesADragThatNeverJumps) {
  // Forty entries overflow the window, so there is something to scroll.
  Open(40, 1);
  ASSERT_TRUE(FilmStrip::CurrentLayout(*ctx).scrollable);
  const POINT p = CellCentre(2);
  const int slop = static_cast<int>(R(4));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x - slop, p.y));
  EXPECT_FALSE(S().dragging);  // exactly the slop is still a click
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x - slop - 1, p.y));
  EXPECT_TRUE(S().dragging);
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x - 200, p.y));
  // The scroll counts from the press point, slop included: 200 px of movement gives 200, not 200
  // less the slop, limited by the end of the strip.
  EXPECT_FLOAT_EQ(S().scrollPos, std::min(200.0f, FilmStrip::CurrentLayout(*ctx).maxScroll));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(p.x - 200, p.y));
  EXPECT_EQ(ctx->nav.currentIndex, 0);
  EXPECT_FALSE(S().pressed);
}

TEST_F(FilmStripTest, TheWheelMovesThreePitchesANotchAndSnapsWithoutMotion) {
  setenv("PELLAVO_CLIENT_AREA_ANIMATION", "0", 1);
  Open(40, 1);
  FilmStrip::RefreshMotionPreference(*ctx);
  EXPECT_FALSE(S().motionOn);
  const FilmStripLayout l = FilmStrip::CurrentLayout(*ctx);
  const POINT p = CellCentre(1);
  POINT screen = p;
  // WM_MOUSEWHEEL carries screen coordinates, unlike the button messages, which carry client ones.
  ClientToScreen(hwnd, &screen);
  // The notch sits in the high word. Going through WORD first turns -120 into 0xFF88, so no sign
  // bits spread above it and the key flags in the low word stay 0.
  SendMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16, MAKELPARAM(screen.x, screen.y));
  EXPECT_FALSE(S().animating);
  EXPECT_FLOAT_EQ(S().scrollPos, 3 * l.pitch);
  // The environment belongs to the whole process, so the variable is removed again for the tests
  // that follow.
  unsetenv("PELLAVO_CLIENT_AREA_ANIMATION");
  FilmStrip::RefreshMotionPreference(*ctx);
  EXPECT_TRUE(S().motionOn);
}

TEST_F(FilmStripTest, FollowSnapsTheFirstTimeAndForRapidSteps) {
  Open(40, 1);
  {
    enginetest::LogCapture log;
    S().firstFollowPending = true;  // as when the strip is turned on
    window::Render(*ctx);
    EXPECT_TRUE(log.Has("follow idx=0 target=0 mode=snap why=first")) << log.Text();
  }
  // Two steps within 150 ms: the second follow snaps.
  enginetest::LogCapture log;
  // The index is set directly instead of navigating, so no decode is awaited and the two frames
  // follow each other at once. A wait between them could exceed the 150 ms.
  ctx->nav.currentIndex = 20;
  window::Render(*ctx);
  ctx->nav.currentIndex = 21;
  window::Render(*ctx);
  EXPECT_TRUE(log.Has("follow idx=21")) << log.Text();
  EXPECT_TRUE(log.Has("mode=snap why=rapid"));
  EXPECT_TRUE(S().deferred);  // requests wait for the navigation to settle
}

TEST(FilmStripEvict, KeepsSixtyFourAndNeverAVisibleCell) {
  FilmStrip s;
  for (int i = 0; i < 100; ++i) {
    FilmStripCell c;
    c.useStamp = static_cast<uint64_t>(100 - i);  // the visible cells are the least recent
    s.cells[i] = std::move(c);
  }
  // The first pair is the visible range, the second the soon range. Of 100 cells 36 must go; with
  // 0..19 kept, 44 of the other 80 remain.
  s.EvictCells(0, 9, 0, 19);
  EXPECT_EQ(s.cells.size(), 64u);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(s.cells.count(i)) << i;
  // The soon range goes last: all of 10..19 is still there.
  for (int i = 10; i < 20; ++i) EXPECT_TRUE(s.cells.count(i)) << i;
}

TEST_F(FilmStripTest, CellsFollowTheirPathAndSizeToNewIndexes) {
  Open(5, 1);
  ASSERT_TRUE(RenderUntilFilled(5));
  // As after the first entry left the list: every cell one index too high.
  std::unordered_map<int32_t, FilmStripCell> moved;
  // The keys change through a second map, since shifting them in place would overwrite neighbours
  // not yet moved.
  for (auto& [index, cell] : S().cells) moved[index + 1] = std::move(cell);
  moved[3].entrySize += 1;  // the file at index 2 was replaced in place meanwhile
  S().cells = std::move(moved);
  // The result counts the cells kept. Four find their path again one index lower; the one under
  // key 3 finds its path at index 2 with another size and is dropped, so no outdated picture stays
  // there.
  EXPECT_EQ(FilmStrip::RemapCells(*ctx, 0, 4), 4);
  for (int i : {0, 1, 3, 4}) EXPECT_TRUE(S().cells.count(i)) << i;
  EXPECT_FALSE(S().cells.count(2));
}

TEST(FilmStripTooltip, ElideMiddleKeepsTheExtensionAndThePosition) {
  // The number is how many characters of the name survive, not counting the ellipsis, extension or
  // position. An odd one goes to the front: 3 keeps "ab" and "h". With 0 only the ellipsis is left
  // of the name.
  EXPECT_EQ(FilmStrip::ElideMiddle(L"abcdefgh", L".jpg", L"  1 / 2", 4), L"ab\u2026gh.jpg  1 / 2");
  EXPECT_EQ(FilmStrip::ElideMiddle(L"abcdefgh", L".jpg", L"  1 / 2", 3), L"ab\u2026h.jpg  1 / 2");
  EXPECT_EQ(FilmStrip::ElideMiddle(L"abc", L"", L"", 0), L"\u2026");
}

TEST_F(FilmStripTest, ToggleRefusesWhileBusyAndASessionOnlyStripTurnsOff) {
  Open(5, 1);
  {
    enginetest::LogCapture log;
    S().pressed = true;
    FilmStrip::Toggle(*ctx);
    EXPECT_TRUE(ctx->settings.values.ShowFilmstrip);
    EXPECT_TRUE(log.Has("filmstrip toggle ignored (busy)"));
    // Released again, as the toggle below would otherwise be refused too.
    S().pressed = false;
  }
  ctx->settings.values.ShowFilmstrip = false;
  S().sessionActive = true;
  enginetest::LogCapture log;
  // The strip is on for the session only while the stored setting is off. The toggle judges by
  // what is on, so it ends the session strip instead of switching the setting on.
  FilmStrip::Toggle(*ctx);
  EXPECT_FALSE(ctx->settings.values.ShowFilmstrip);
  EXPECT_FALSE(S().sessionActive);
  EXPECT_TRUE(log.Has("filmstrip exit"));
  EXPECT_TRUE(log.Has("toggle on=0 shown=0 why=off layout=1"));
}

}  // namespace
