// The explorer chrome in a real frame: its settings, the toolbars' slot widths and label mode,
// the bands of both states, fitting to a narrow frame with its hysteresis, fullscreen hiding
// and the split buttons' arrow zones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry/registry.h"
#include "platform/window/toolbar.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "platform/text/text.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/viewer_window_test.h"
#include "tests/window/explorer_chrome/chrome_fixture.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/frame_theme.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using foundation::Lang;
using views::UiState;

namespace {

using chrometest::ChromeTest;
using chrometest::VisibleCommands;
using explorer::Chrome;

TEST(ChromeWidths, LabelSlotsFollowTheMeasuredLabel) {
  // The slots start at 64 and grow in steps of 12, with 12 of room around the label: 52 still fits
  // 64, while 53 needs 76. Pixels are first rounded up to DIPs, so 79 px at 144 DPI is 52.67,
  // counts as 53 and gets 76.
  struct Row {
    int pixels, dpi, slot;
  } const rows[] = {{52, 96, 64}, {53, 96, 76}, {64, 96, 76}, {65, 96, 88}, {78, 144, 64}, {79, 144, 76}, {0, 96, 64}};
  for (const Row& r : rows) {
    EXPECT_EQ(explorer::LabelSlotWidth(explorer::DipCeil(r.pixels, r.dpi)), r.slot) << r.pixels << " px at " << r.dpi;
  }
}

TEST(ChromeWidths, CommandsResolveToTheirTables) {
  // The lookup returns a pointer into the static tables, so the tests compare addresses: an equal
  // copy of the row would not pass.
  const auto* copyList = explorer::FindToolbarButton(cmdid::kCopyFile);
  ASSERT_TRUE(copyList);
  EXPECT_EQ(copyList, &explorer::ListToolbarTable()[7]);
  const auto* copyImage = explorer::FindToolbarButton(39006);
  ASSERT_TRUE(copyImage);
  EXPECT_EQ(copyImage, &explorer::ImageToolbarTable()[7]);
  // In both main tables: the list table's row.
  EXPECT_EQ(explorer::FindToolbarButton(cmdid::kFullscreen), &explorer::ListToolbarTable()[1]);
  EXPECT_EQ(explorer::FindToolbarButton(cmdid::kExplorerFirst + 10), &explorer::NavToolbarTable()[3]);
  // An unknown command gives null, and so does 0, the value that stands for a separator in the
  // lists of visible commands.
  EXPECT_EQ(explorer::FindToolbarButton(0), nullptr);
  EXPECT_EQ(explorer::FindToolbarButton(12345), nullptr);
}

TEST(ChromeWidths, TooltipsOfSplitDropdownAndViewStyleButtons) {
  const std::wstring split = explorer::ButtonTooltip(*explorer::FindToolbarButton(39006));
  // rfind with position 0 looks for the text at the very start only, so this is a prefix test. The
  // checks below look for the dot and arrow in the middle and for the menu text at the end.
  EXPECT_EQ(split.rfind(Lang("Explorer.TipCopySplit"), 0), 0u);
  EXPECT_NE(split.find(L" \u00B7 \u25BE "), std::wstring::npos);
  EXPECT_EQ(split.substr(split.size() - std::wcslen(Lang("Explorer.TipCopyMenu"))), Lang("Explorer.TipCopyMenu"));
  // A whole dropdown shows no shortcut.
  EXPECT_EQ(explorer::ButtonTooltip(*explorer::FindToolbarButton(cmdid::kExplorerToolbarDropdown)),
            Lang("Explorer.ToolOverflow"));
  explorer::Pane().viewMode = 7;  // clamped to list
  EXPECT_EQ(explorer::ButtonTooltip(*explorer::FindToolbarButton(39026)),
            std::wstring(Lang("Explorer.ToolViewStyle")) + L": " + Lang("Explorer.ToolList"));
  // The pane state is shared and outlives this test, so the view mode goes back to 0 for the tests
  // that follow.
  explorer::Pane().viewMode = 0;
}

TEST_F(ChromeTest, CreationReadsTheSettingsAndLabelsTheToolbars) {
  // The capture has to exist before AttachAs, because the "chrome created" line is written while
  // the chrome is attached.
  LogCapture log;
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  EXPECT_TRUE(log.Has("chrome created theme=0 dark=0 labels=1 uahSwitch=1"));
  EXPECT_TRUE(log.Has("toolbar mode labels=1 btnH=54 (want 54)"));
  const explorer::ChromeBands b = explorer::ChromeBandHeights();
  // The band is the 54 px button height from the log plus 8. Without labels the buttons are 36
  // high and the band is 44, as the tests of the narrow frame and the stored settings expect.
  EXPECT_EQ(b.mainBand, 62);
  EXPECT_EQ(b.navBand, 38);
  EXPECT_EQ(b.statusBar, 24);
  const auto& c = Chrome();
  // TB_BUTTONCOUNT counts separators too, so 14 is the number of rows, not of buttons that can be
  // clicked.
  EXPECT_EQ(SendMessageW(c.imageToolbar.window, TB_BUTTONCOUNT, 0, 0), 14);
  EXPECT_EQ(SendMessageW(c.listToolbar.window, TB_BUTTONCOUNT, 0, 0), 14);
  EXPECT_EQ(SendMessageW(c.modeToolbar, TB_BUTTONCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(c.navToolbar, TB_BUTTONCOUNT, 0, 0), 4);
  // The list copy slot is wide without labels: the image copy in the same slot is a split button.
  EXPECT_EQ(c.iconWidths[7], 48);
  EXPECT_EQ(c.iconWidths[8], 36);
  EXPECT_EQ(c.iconWidths[3], 11);
  EXPECT_TRUE(c.listToolbar.overflow.empty());
  EXPECT_EQ(c.currentToolbar, c.listToolbar.window);
  EXPECT_TRUE(IsWindowVisible(c.navToolbar));
  EXPECT_TRUE(IsWindowVisible(c.searchBox));
  // Thumbnails with room to spare show the slider, 152 x 28 DIP at the right end of the row.
  EXPECT_TRUE(c.sliderVisible);
  EXPECT_EQ(c.sliderZone.right - c.sliderZone.left, 152);
  EXPECT_EQ(c.sliderZone.bottom - c.sliderZone.top, 28);
  // The search box ends before the slider begins, and the address box keeps at least 40 whatever
  // the others take.
  EXPECT_LT(c.searchRect.right, c.sliderZone.left);
  EXPECT_GE(c.addressRect.right - c.addressRect.left, 40);
}

TEST_F(ChromeTest, StoredSettingsAreClampedAndSwitchedOff) {
  // The settings are read when the chrome is created, so they have to be written before AttachAs.
  // The stored theme 7 is out of range and is read as 2, the highest choice.
  explorer::WriteExplorerDword(L"ColorTheme", 7);
  explorer::WriteExplorerDword(L"MenuBarUah", 0);
  explorer::WriteExplorerDword(L"ToolbarLabels", 0);
  LogCapture log;
  ASSERT_TRUE(AttachAs(UiState::Image));
  EXPECT_EQ(Chrome().colorTheme, 2);
  EXPECT_FALSE(Chrome().uahMenuBar);
  EXPECT_TRUE(log.Has("labels=0 uahSwitch=0"));
  Size(1600, 600);
  EXPECT_FALSE(Chrome().labelsShown);
  EXPECT_EQ(explorer::ChromeBandHeights().mainBand, 44);
}

TEST_F(ChromeTest, TheImageStateHasNoNavigationBand) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  const explorer::ChromeBands b = explorer::ChromeBandHeights();
  EXPECT_EQ(b.mainBand, 62);
  EXPECT_EQ(b.navBand, 0);
  EXPECT_EQ(b.statusBar, 24);
  const auto& c = Chrome();
  // Both main toolbars exist in either state; the state picks which one is current and visible,
  // and the other one stays hidden.
  EXPECT_EQ(c.currentToolbar, c.imageToolbar.window);
  EXPECT_TRUE(IsWindowVisible(c.imageToolbar.window));
  EXPECT_FALSE(IsWindowVisible(c.listToolbar.window));
  EXPECT_FALSE(IsWindowVisible(c.navToolbar));
  EXPECT_FALSE(IsWindowVisible(c.searchBox));
  EXPECT_FALSE(c.sliderVisible);
}

TEST_F(ChromeTest, DetailsViewAndANarrowRowDropTheSlider) {
  ASSERT_TRUE(AttachAs(UiState::List));
  // The view mode is set before the resize because the layout that follows decides whether the
  // slider is shown.
  explorer::Pane().viewMode = 1;
  Size(1600, 600);
  EXPECT_FALSE(Chrome().sliderVisible);
  explorer::Pane().viewMode = 0;
  // One pixel wider than before, so that the frame's size really changes and the new view mode
  // gets laid out.
  Size(1601, 600);
  EXPECT_TRUE(Chrome().sliderVisible);
  // Here the view is thumbnails again, so the missing slider is due to the width alone.
  Size(560, 600);
  EXPECT_FALSE(Chrome().sliderVisible);
  EXPECT_GE(Chrome().addressRect.right - Chrome().addressRect.left, 40);
}

TEST_F(ChromeTest, ANarrowFrameDropsLabelsAndHidesButtonsFromRenameLeftwards) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  // Opened after the wide layout, so the line about labels=0 can come only from the narrowing.
  LogCapture log;
  Size(450, 600);
  EXPECT_TRUE(log.Has("toolbar mode labels=0 btnH=36 (want 36)"));
  EXPECT_EQ(explorer::ChromeBandHeights().mainBand, 44);
  const auto& c = Chrome();
  ASSERT_TRUE(c.imageToolbar.hasOverflow);
  ASSERT_GE(c.imageToolbar.overflow.size(), 2u);
  // The overflow list keeps the order in which buttons were hidden: rename goes first, then delete
  // to its left.
  EXPECT_EQ(c.imageToolbar.overflow[0], cmdid::kFileRename);
  EXPECT_EQ(c.imageToolbar.overflow[1], cmdid::kFileDelete);
  // "More" stays; no separator is leading, trailing or doubled.
  const std::vector<int> shown = VisibleCommands(c.imageToolbar.window);
  // front() and back() below need a non-empty list, so the test stops here if nothing is visible.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), cmdid::kExplorerToolbarDropdown);
  EXPECT_NE(shown.front(), 0);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_FALSE(shown[i] == 0 && shown[i - 1] == 0);
  // Hiding must go on until the remaining buttons fit: the toolbar's own ideal width is compared
  // with the frame width.
  EXPECT_LE(explorer::ToolbarIdealWidth(c.imageToolbar.window), 450);
}

TEST_F(ChromeTest, LabelsComeBackOnlyPastTheHysteresis) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(450, 600);
  ASSERT_FALSE(Chrome().labelsShown);
  // The width needed with labels is known even while they are off. Labels return at 16 px above it
  // but not at 8, so a frame dragged back and forth around the limit does not flip between the two
  // modes.
  const int needed = Chrome().neededWithLabels;
  Size(needed + 8, 600);
  EXPECT_FALSE(Chrome().labelsShown);
  Size(needed + 16, 600);
  EXPECT_TRUE(Chrome().labelsShown);
  EXPECT_EQ(explorer::ChromeBandHeights().mainBand, 62);
}

TEST_F(ChromeTest, FullscreenHidesEveryBand) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  explorer::SetChromeHidden(true);
  // Layout follows each switch of the hidden flag so that the band heights and the visibility of
  // the child windows are worked out anew.
  explorer::Layout(*ctx);
  const explorer::ChromeBands b = explorer::ChromeBandHeights();
  EXPECT_EQ(b.mainBand + b.navBand + b.statusBar, 0);
  const auto& c = Chrome();
  EXPECT_FALSE(IsWindowVisible(c.listToolbar.window));
  EXPECT_FALSE(IsWindowVisible(c.modeToolbar));
  EXPECT_FALSE(IsWindowVisible(c.searchBox));
  explorer::SetChromeHidden(false);
  explorer::Layout(*ctx);
  EXPECT_EQ(explorer::ChromeBandHeights().navBand, 38);
  EXPECT_TRUE(IsWindowVisible(c.navToolbar));
  EXPECT_TRUE(IsWindowVisible(c.searchBox));
}

TEST_F(ChromeTest, TheCopyArrowZoneIsRightOfItsIcon) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  const auto& c = Chrome();
  HWND tb = c.imageToolbar.window;
  const int index = static_cast<int>(SendMessageW(tb, TB_COMMANDTOINDEX, 39006, 0));
  // The button's index has to match its row in the table, because SplitArrowRect is given both and
  // the hit test reports the index.
  ASSERT_EQ(index, 7);
  const RECT zone = explorer::SplitArrowRect(tb, index, explorer::ImageToolbarTable()[7]);
  // Both start with values that differ from the expected ones, so the checks below show that the
  // hit test filled them in.
  int cmd = 0, at = -1;
  EXPECT_TRUE(explorer::HitSplitArrow(tb, POINT{zone.left + 1, zone.top + 2}, cmd, at));
  EXPECT_EQ(cmd, 39006);
  EXPECT_EQ(at, 7);
  // Two pixels left of the zone the point is still on the same button, but on its icon part, which
  // is no arrow hit.
  EXPECT_FALSE(explorer::HitSplitArrow(tb, POINT{zone.left - 2, zone.top + 2}, cmd, at));
  // A plain button has no arrow zone.
  RECT cut{};
  // TB_GETRECT takes the command id, unlike TB_GETITEMRECT, which takes an index.
  SendMessageW(tb, TB_GETRECT, cmdid::kExplorerCut, reinterpret_cast<LPARAM>(&cut));
  EXPECT_FALSE(explorer::HitSplitArrow(tb, POINT{(cut.left + cut.right) / 2, (cut.top + cut.bottom) / 2}, cmd, at));
}

TEST_F(ChromeTest, AnUnchangedRefreshRebuildsNoStatusText) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  // The first refresh brings the texts up to date, so the generation read next is a steady
  // baseline. The five refreshes after it must leave the number alone.
  explorer::RefreshChrome(*ctx);
  const unsigned generation = Chrome().statusGeneration;
  for (int i = 0; i < 5; ++i) explorer::RefreshChrome(*ctx);
  EXPECT_EQ(Chrome().statusGeneration, generation);
  // A forced refresh rebuilds them once.
  Chrome().statusValid = false;
  explorer::RefreshChrome(*ctx);
  EXPECT_EQ(Chrome().statusGeneration, generation + 1);
}

// Counts a button as enabled only when the toolbar answers exactly 1; any other answer counts as
// disabled.
bool Enabled(HWND tb, unsigned command) { return SendMessageW(tb, TB_ISBUTTONENABLED, command, 0) == 1; }

TEST_F(ChromeTest, TheImageToolbarFollowsTheSnapshot) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  auto& c = Chrome();
  HWND tb = c.imageToolbar.window;
  // Editing needs a non-empty list, no container and no running file operation. Paste needs
  // something to paste and no running operation, so it stays enabled inside a container (second
  // row) and with an empty list (last row).
  struct Row {
    bool listNonEmpty, inContainer, busy, paste;
    bool edit, pasteEnabled;
  } const rows[] = {
      {true, false, false, false, true, false},  {true, true, false, true, false, true},
      {true, false, true, true, false, false},   {false, false, false, true, false, true},
  };
  for (const Row& r : rows) {
    // Each row starts from a fresh snapshot, so no field is left over from the row before.
    // UpdateToolbarStates then reads the hand-written values.
    c.snapshotCache = explorer::ChromeSnapshot{};
    c.snapshotCache.listNonEmpty = r.listNonEmpty;
    c.snapshotCache.inContainer = r.inContainer;
    c.snapshotCache.fileOpBusy = r.busy;
    c.snapshotCache.canPasteFiles = r.paste;
    c.snapshotCache.fullscreen = true;
    explorer::UpdateToolbarStates();
    for (unsigned id : {cmdid::kExplorerCut, cmdid::kFileDelete, cmdid::kFileRename}) EXPECT_EQ(Enabled(tb, id), r.edit) << id;
    EXPECT_EQ(Enabled(tb, cmdid::kExplorerPasteFiles), r.pasteEnabled);
    EXPECT_TRUE(Enabled(tb, cmdid::kListView));
    EXPECT_EQ(SendMessageW(tb, TB_ISBUTTONCHECKED, cmdid::kFullscreen, 0), 1);
  }
}

TEST_F(ChromeTest, TheListToolbarFollowsTheSnapshot) {
  ASSERT_TRUE(AttachAs(UiState::List));
  auto& c = Chrome();
  HWND tb = c.listToolbar.window;
  // The file commands need a selection that is neither an archive entry nor in an archive list,
  // and no running operation. Rename also needs exactly one file: with two selected, copy, cut and
  // delete are enabled but rename is not.
  struct Row {
    int selected;
    bool archiveEntry, archiveList, busy;
    bool files, rename;
  } const rows[] = {
      {0, false, false, false, false, false}, {1, false, false, false, true, true},
      {2, false, false, false, true, false},  {1, true, false, false, false, false},
      {1, false, true, false, false, false},  {3, false, false, true, false, false},
  };
  for (const Row& r : rows) {
    c.snapshotCache = explorer::ChromeSnapshot{};
    c.snapshotCache.selectedFiles = r.selected;
    c.snapshotCache.selectedIsArchiveEntry = r.archiveEntry;
    c.snapshotCache.archiveList = r.archiveList;
    c.snapshotCache.fileOpBusy = r.busy;
    // Back is tied to one row value so that it is tested both on and off. Forward is left unset
    // and must stay disabled throughout.
    c.snapshotCache.canGoBack = r.selected == 1;
    explorer::UpdateToolbarStates();
    for (unsigned id : {cmdid::kCopyFile, cmdid::kExplorerCut, cmdid::kFileDelete}) EXPECT_EQ(Enabled(tb, id), r.files) << id;
    EXPECT_EQ(Enabled(tb, cmdid::kFileRename), r.rename);
    // Viewing needs only a selection: it stays enabled for archive entries and during a file
    // operation.
    EXPECT_EQ(Enabled(tb, cmdid::kExplorerViewImage), r.selected > 0);
    EXPECT_EQ(Enabled(c.navToolbar, cmdid::kExplorerNavBack), r.selected == 1);
    EXPECT_FALSE(Enabled(c.navToolbar, cmdid::kExplorerNavForward));
  }
  // The view-style button shows the view mode's icon.
  c.snapshotCache.viewMode = 1;
  explorer::UpdateToolbarStates();
  // TB_GETBITMAP returns the button's image index; 12 is the one expected for view mode 1.
  EXPECT_EQ(SendMessageW(tb, TB_GETBITMAP, explorer::ListToolbarTable()[4].commandId, 0), 12);
}

// A DPI round trip refills the toolbars: Paste, Back and Forward keep the states the snapshot
// gave them, with nothing to paste and no history.
TEST_F(ChromeTest, ADpiRoundTripKeepsTheButtonsStates) {
  ASSERT_TRUE(AttachAs(UiState::List));
  auto& c = Chrome();
  c.snapshotCache = explorer::ChromeSnapshot{};
  c.snapshotCache.hasFolder = true;
  // Marks the hand-written snapshot as valid, so that the refilled toolbars have button states to
  // take from it.
  c.snapshotValid = true;
  explorer::UpdateToolbarStates();
  for (int dpi : {144, 96}) {
    SCOPED_TRACE(dpi);
    explorer::OnChromeDpiChanged(dpi);
    EXPECT_FALSE(Enabled(c.listToolbar.window, cmdid::kExplorerPasteFiles));
    EXPECT_FALSE(Enabled(c.navToolbar, cmdid::kExplorerNavBack));
    EXPECT_FALSE(Enabled(c.navToolbar, cmdid::kExplorerNavForward));
    // hasFolder alone does not enable Up, so this button must come back disabled as well.
    EXPECT_FALSE(Enabled(c.navToolbar, cmdid::kExplorerNavUp));
    // One button has to stay enabled, otherwise a refill that disabled everything would pass the
    // checks above.
    EXPECT_TRUE(Enabled(c.listToolbar.window, cmdid::kExplorerToolbarDropdown));
  }
}

// The chrome draws a line through the middle of the splitter between the tree and the list and
// of the one between the tree and the preview; the rest of each gap is the content colour.
TEST_F(ChromeTest, TheSplittersBetweenTreeListAndPreviewAreDrawn) {
  ASSERT_TRUE(AttachAs(UiState::List));
  // The pane is created while messages are being handled, so the test pumps them until it exists;
  // the splitter rectangles are read after that.
  ASSERT_TRUE(testwin::Pump([] { return explorer::Pane().created; }));
  auto& c = Chrome();
  RECT client{};
  GetClientRect(c.frame, &client);
  const RECT v = explorer::TreeSplitterRect(), h = explorer::PreviewSplitterRect();
  // More than two pixels are needed for the middle line and the edge of the gap to be different
  // pixels.
  ASSERT_GT(v.right - v.left, 2);
  ASSERT_GT(h.bottom - h.top, 2);
  const int w = client.right, ht = client.bottom;
  BITMAPINFO info{};
  // The negative height makes the bitmap top-down, and at 32 bits a row has no padding, so pixel
  // (x, y) is at index y * w + x.
  info.bmiHeader = BITMAPINFOHEADER{40, w, -ht, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  explorer::PaintChrome(dc, client, client);
  const auto at = [&](LONG x, LONG y) {
    const std::uint32_t p = static_cast<const std::uint32_t*>(bits)[y * w + x];
    // The bitmap keeps blue in the lowest byte while a COLORREF keeps red there, so the channels
    // are swapped before comparing.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  };
  const COLORREF line = c.palette.colors[explorer::kLine], content = c.palette.colors[explorer::kContent];
  // With equal colours the checks below could not tell the line from the gap around it.
  ASSERT_NE(line, content);
  const LONG vx = v.left + (v.right - v.left) / 2, vy = v.top + (v.bottom - v.top) / 3;
  EXPECT_EQ(at(vx, vy), line);
  EXPECT_EQ(at(v.left, vy), content);
  const LONG hy = h.top + (h.bottom - h.top) / 2, hx = h.left + (h.right - h.left) / 2;
  EXPECT_EQ(at(hx, hy), line);
  EXPECT_EQ(at(hx, h.top), content);
  // The bitmap has to be out of the device context before it is deleted, so the old object is
  // selected back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

TEST_F(ChromeTest, AThemeChoiceAppliesOnlyWhenItDiffersFromTheChromes) {
  ASSERT_TRUE(AttachAs(UiState::List));
  {
    LogCapture same;
    // The chrome starts with theme 0, so choosing 0 changes nothing: the call returns false and
    // logs no theme line. The inner scope ends this capture before the next one starts.
    EXPECT_FALSE(explorer::ApplyThemeChoice(*ctx, 0));
    EXPECT_FALSE(same.Has("theme mode="));
  }
  LogCapture log;
  EXPECT_TRUE(explorer::ApplyThemeChoice(*ctx, 1));
  EXPECT_EQ(Chrome().colorTheme, 1);
  EXPECT_TRUE(Chrome().palette.dark);
  EXPECT_TRUE(log.Has("theme mode=1 dark=1"));
  EXPECT_FALSE(explorer::ApplyThemeChoice(*ctx, 1));
  EXPECT_TRUE(explorer::ApplyThemeChoice(*ctx, 9));
  EXPECT_EQ(Chrome().colorTheme, 2);
  // The choice is limited to 2 before it is compared. The chrome already has 2 from the 9 above,
  // so 5 counts as no change.
  EXPECT_FALSE(explorer::ApplyThemeChoice(*ctx, 5));
}

TEST_F(ChromeTest, TheThemeChoiceIsStoredClampedAndApplied) {
  ASSERT_TRUE(AttachAs(UiState::List));
  LogCapture log;
  explorer::SetColorTheme(1, ctx.get());
  EXPECT_TRUE(log.Has("theme set mode=1"));
  EXPECT_TRUE(log.Has("list theme dark=1"));
  // Starts with a value that is not expected, so a read that leaves it untouched fails the check
  // below.
  DWORD stored = 9;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"ColorTheme", stored));
  EXPECT_EQ(stored, 1u);
  EXPECT_TRUE(Chrome().palette.dark);
  EXPECT_TRUE(explorer::Pane().dark);
  EXPECT_EQ(Chrome().colorTheme, 1);
  // The pane takes the chrome's colours: its tree draws its labels in the dark text colour
  // on the dark content colour, not in zeros.
  const explorer::PaneState& pane = explorer::Pane();
  EXPECT_EQ(pane.palette.colors[explorer::kText], Chrome().palette.colors[explorer::kText]);
  // Equal text and background would mean an unfilled palette, where both are zero and the labels
  // cannot be seen.
  EXPECT_NE(pane.palette.colors[explorer::kText], pane.palette.colors[explorer::kContent]);
  if (pane.treeWindow) {
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(pane.treeWindow, TVM_GETTEXTCOLOR, 0, 0)),
              Chrome().palette.colors[explorer::kText]);
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(pane.treeWindow, TVM_GETBKCOLOR, 0, 0)),
              Chrome().palette.colors[explorer::kContent]);
  }
  // The limit applies to the stored setting as well as to the running chrome: 5 is written as 2,
  // and -3 ends up as 0.
  explorer::SetColorTheme(5, ctx.get());
  ASSERT_TRUE(explorer::ReadExplorerDword(L"ColorTheme", stored));
  EXPECT_EQ(stored, 2u);
  EXPECT_EQ(Chrome().colorTheme, 2);
  explorer::SetColorTheme(-3, ctx.get());
  EXPECT_EQ(Chrome().colorTheme, 0);
  EXPECT_FALSE(Chrome().palette.dark);
}

TEST_F(ChromeTest, TheLanguageRelabelsTheChromeOnce) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  explorer::RefreshChrome(*ctx);  // the language is loaded: relabelled here
  ASSERT_TRUE(Chrome().relabelled);
  const auto& texts = Chrome().imageToolbar.labelTexts;
  // There is one text for each of the 14 toolbar rows, separators included, so the indexes match
  // the button table; a row without a label holds an empty text.
  ASSERT_EQ(texts.size(), 14u);
  EXPECT_EQ(texts[0], Lang("Menu.ListView"));
  EXPECT_EQ(texts[3], L"");
  // Opened after the first relabelling, so a "toolbar mode" line in it would have to come from the
  // second refresh.
  LogCapture log;
  explorer::RefreshChrome(*ctx);
  EXPECT_FALSE(log.Has("toolbar mode"));  // no second refill
}

TEST_F(ChromeTest, ATinyFrameLaysOutWithoutRoom) {
  ASSERT_TRUE(AttachAs(UiState::List));
  // The frame keeps a smallest size; the bands are laid out for a 1 px client directly.
  explorer::LayoutChromeBands(RECT{0, 0, 1, 1});
  const auto& c = Chrome();
  EXPECT_FALSE(c.labelsShown);
  EXPECT_FALSE(c.sliderVisible);
  // The address box keeps its minimum of 40 even here, so it is wider than the client itself.
  EXPECT_GE(c.addressRect.right - c.addressRect.left, 40);
  // Everything but "more" went into the overflow list.
  const std::vector<int> shown = VisibleCommands(c.listToolbar.window);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), static_cast<int>(cmdid::kExplorerToolbarDropdown));
  // The first button is never hidden; one separator stands between it and "more".
  ASSERT_EQ(shown.size(), 3u);
  // The three entries are the first button, a separator reported as 0, and "more".
  EXPECT_EQ(shown[0], static_cast<int>(cmdid::kExplorerViewImage));
  EXPECT_EQ(shown[1], 0);
}

}  // namespace
