// The frame's menus over a real frame: the menu bar's seven entries with their texts, the
// popups filled as they open with the enabling tables of the state, the view-only filter of the
// list state, the menu loop from the keyboard down to the colour theme, and mnemonics in a dark
// popup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/menu.h"
#include "platform/window/vkeys.h"
#include "tests/support/log_capture.h"
#include "tests/window/explorer_chrome/chrome_fixture.h"
#include "viewer/explorer/chrome/chrome_menus.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/menu_state.h"

using foundation::Lang;
using views::MenuState;
using views::UiState;

namespace {

using chrometest::ChromeTest;
using explorer::Chrome;

// The state of an item by command in a popup: -1 missing, else enabled (bit 0) and checked (bit 1).
int ItemState(HMENU menu, UINT id) {
  // The lookup goes by command id rather than position, so reordering a popup's items does not
  // change what the tests read here.
  const UINT s = GetMenuState(menu, id, MF_BYCOMMAND);
  // This has to come before the bit tests: the value for a missing item has every bit set, so it
  // would pass for a greyed and checked item and read as 2.
  if (s == 0xFFFFFFFFu) return -1;
  // Greyed and disabled both clear bit 0. An enabled, checked item gives 1 | 2 = 3, an enabled
  // plain one 1, a greyed plain one 0.
  return ((s & (MF_GRAYED | MF_DISABLED)) ? 0 : 1) | ((s & MF_CHECKED) ? 2 : 0);
}

TEST_F(ChromeTest, TheMenuBarHasSevenEntriesWithTheirTexts) {
  ASSERT_TRUE(AttachAs(UiState::List));
  explorer::RefreshChrome(*ctx);
  // A reference to the shared chrome state, so the checks after SetChromeHidden read the new
  // values through the same name.
  const auto& c = Chrome();
  ASSERT_TRUE(c.menuBar);
  EXPECT_TRUE(c.menuAttached);
  EXPECT_EQ(GetMenu(c.frame), c.menuBar);
  ASSERT_EQ(GetMenuItemCount(c.menuBar), 7);
  const char* keys[] = {"Explorer.MenuFile", "Explorer.MenuEdit", "Explorer.MenuView", "Explorer.MenuGo",
                        "Explorer.MenuFav",  "Explorer.MenuTools", "Explorer.MenuHelp"};
  // One index ties the bar's position, its text key and its slot in popups together. Other tests
  // rely on that order: popups[0] is File, [1] Edit, [2] View and [6] Help.
  for (int i = 0; i < 7; ++i) {
    wchar_t text[64] = {};
    GetMenuStringW(c.menuBar, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), Lang(keys[i]));
    EXPECT_EQ(GetSubMenu(c.menuBar, i), c.popups[i]);
    EXPECT_EQ(GetMenuItemCount(c.popups[i]), 0);  // empty until it opens
  }
  MENUBARINFO info{};
  EXPECT_TRUE(GetMenuBarInfo(c.frame, OBJID_MENU, 0, &info));
  // Fullscreen takes the bar away and gives it back.
  explorer::SetChromeHidden(true);
  EXPECT_FALSE(Chrome().menuAttached);
  EXPECT_EQ(GetMenu(c.frame), nullptr);
  explorer::SetChromeHidden(false);
  EXPECT_EQ(GetMenu(c.frame), c.menuBar);
}

// Calls PrepareMenuPopup directly, with a MenuState and a snapshot made up for each row, so the
// enabling rules are checked without real files, selections or operations.
TEST_F(ChromeTest, PopupsAreFilledAfreshForTheState) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  auto& c = Chrome();
  struct Row {
    const char* name;
    bool list;
    int selected;
    bool imageShown, listNonEmpty, gridShown, busy;
    // 1 means present and enabled, 0 present but greyed. No row expects -1, so an item missing
    // from its popup fails as well.
    int print, cut, selectAll;  // ItemState of print (File), cut and select all (Edit)
  } const rows[] = {
      {"image state, a picture", false, 0, true, true, false, false, 1, 1, 0},
      {"image state, no list", false, 0, false, false, false, false, 0, 0, 0},
      {"image state, grid", false, 0, false, true, true, false, 1, 1, 0},
      {"list, one file, picture", true, 1, true, true, false, false, 1, 1, 1},
      {"list, one file, none shown", true, 1, false, true, false, false, 0, 1, 1},
      {"list, two files", true, 2, false, true, false, false, 1, 1, 1},
      {"list, two files, busy", true, 2, false, true, false, true, 0, 0, 1},
      {"list, none", true, 0, false, true, false, false, 0, 0, 1},
  };
  // The rows fix these rules. In the image state print and cut need a picture or the grid, and
  // select all stays grey. In the list state a single file prints if its picture is shown, while
  // two files print without one. A running file operation greys print and cut but leaves select
  // all enabled.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MenuState state;
    state.hasImage = r.imageShown;
    state.hasEntries = r.listNonEmpty;
    state.gridActive = r.gridShown;
    c.uiState = r.list ? 0 : 1;
    // A new snapshot for each row keeps the selection and the busy flag of the previous row out of
    // this one.
    c.snapshotCache = explorer::ChromeSnapshot{};
    c.snapshotCache.selectedFiles = r.selected;
    c.snapshotCache.fileOpBusy = r.busy;
    explorer::PrepareMenuPopup(0, state, ctx.get());
    explorer::PrepareMenuPopup(1, state, ctx.get());
    EXPECT_EQ(ItemState(c.popups[0], cmdid::kPrint), r.print);
    EXPECT_EQ(ItemState(c.popups[1], cmdid::kExplorerCut), r.cut);
    EXPECT_EQ(ItemState(c.popups[1], cmdid::kExplorerSelectAll), r.selectAll);
    // Filled afresh: one exit item however often the popup opens.
    explorer::PrepareMenuPopup(0, state, ctx.get());
    // The File popup has now been filled twice for this row. Items appended without clearing the
    // old ones would make this count 2.
    int exits = 0;
    for (int i = 0; i < GetMenuItemCount(c.popups[0]); ++i) exits += GetMenuItemID(c.popups[0], i) == cmdid::kExit;
    EXPECT_EQ(exits, 1);
  }
  // The last row left the list state behind; 1 is the image state the test attached in.
  c.uiState = 1;
  // The help popup's key line is never enabled.
  MenuState state;
  explorer::PrepareMenuPopup(6, state, ctx.get());
  // 0 rather than -1: the line has to be in the popup, greyed.
  EXPECT_EQ(ItemState(c.popups[6], cmdid::kExplorerHelpHotkeys), 0);
  EXPECT_EQ(ItemState(c.popups[6], cmdid::kAbout), 1);
}

// Here the popup opens through the frame's own WM_INITMENUPOPUP, because the view-only filter and
// its log line belong to that path. The last argument is the popup's position in the bar, 2 for
// View.
TEST_F(ChromeTest, TheListStateGreysTheViewOnlyCommands) {
  ASSERT_TRUE(AttachAs(UiState::List));
  LogCapture log;
  SendMessageW(Chrome().frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Chrome().popups[2]), 2);
  EXPECT_TRUE(log.Has("list menu popup=2 view-only grayed="));
  // No count above zero is written with a leading 0, so this rules out exactly the case where
  // nothing was greyed.
  EXPECT_FALSE(log.Has("view-only grayed=0"));
  EXPECT_EQ(ItemState(Chrome().popups[2], cmdid::kViewReset), 0);
  EXPECT_EQ(ItemState(Chrome().popups[2], cmdid::kListView), 3);  // checked in the list state
  ASSERT_TRUE(AttachAs(UiState::Image));
  explorer::SetState(*ctx, UiState::Image, "test");
  // The first capture already holds the list state's line, so its absence in the image state has
  // to be looked for in a new one.
  LogCapture image;
  SendMessageW(Chrome().frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Chrome().popups[2]), 2);
  EXPECT_FALSE(image.Has("view-only grayed"));
}

// 112 still belongs to step 0 and 113 is the first size of step 1. 160 is an exact hit on step 2,
// while 10 and 300 lie outside the range and take the end steps 0 and 5.
TEST_F(ChromeTest, TheCellSizeMenuChecksTheNearestStep) {
  struct Row {
    float cell;
    int step;
  } const rows[] = {{96, 0}, {112, 0}, {113, 1}, {160, 2}, {300, 5}, {10, 0}};
  for (const Row& r : rows) {
    explorer::Pane().gridCellDip = r.cell;
    HMENU m = explorer::BuildCellSizeMenu(true);
    ASSERT_TRUE(m);
    // One step reads 3, enabled and checked, and the other five read 1, so a second check mark
    // would fail.
    for (int s = 0; s < 6; ++s)
      EXPECT_EQ(ItemState(m, cmdid::kExplorerCellSize0 + static_cast<UINT>(s)), s == r.step ? 3 : 1) << r.cell;
    // Larger is greyed at step 5 (300) and smaller at step 0 (96, 112 and 10), where there is no
    // further step to go to.
    EXPECT_EQ(ItemState(m, cmdid::kExplorerCellLarger), r.step < 5 ? 1 : 0);
    EXPECT_EQ(ItemState(m, cmdid::kExplorerCellSmaller), r.step > 0 ? 1 : 0);
    // The menu belongs to no window that would destroy it, so each round frees its own.
    DestroyMenu(m);
  }
}

TEST_F(ChromeTest, AltVDownToTheColourThemeSwitchesItDark) {
  ASSERT_TRUE(AttachAs(UiState::List));
  Size(1600, 600);
  LogCapture log;
  int shown = 0;
  // The hook has to be in place before the WM_SYSCHAR below, since that call opens the menu and
  // runs its loop until it closes.
  plat::SetMenuShownHook([&](HMENU, POINT) {
    // The keys go in once, for the first menu shown. Without the count another call of the hook,
    // as for the submenu, would press them again.
    if (shown++ > 0) return;
    // The 18 steps depend on the makeup of the View popup: an entry added or removed above the
    // colour theme needs another count here.
    for (int i = 0; i < 18; ++i) plat::PressTrackedMenuKey(VK_DOWN);
    plat::PressTrackedMenuKey(VK_RIGHT);
    plat::PressTrackedMenuKey(VK_DOWN);
    plat::PressTrackedMenuKey(VK_RETURN);
  });
  // Bit 29 of the key data says that Alt is held.
  SendMessageW(Chrome().frame, WM_SYSCHAR, L'v', 1 << 29);
  // The hook captures a local counter by reference, so it must be gone before the test returns.
  plat::SetMenuShownHook(nullptr);
  // The chosen command may arrive only after the menu loop has ended, so messages are served until
  // the theme has changed or two seconds have passed.
  testwin::Pump([&] { return Chrome().colorTheme == 1; }, std::chrono::seconds(2));
  EXPECT_TRUE(log.Has("theme set mode=1"));
  DWORD stored = 0;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"ColorTheme", stored));
  EXPECT_EQ(stored, 1u);
  EXPECT_TRUE(explorer::DarkMenuBarActive());
  // The bar took the dark palette; back to light it has the desktop's look again.
  plat::MenuBarColors colors{};
  ASSERT_TRUE(plat::GetMenuBarColors(Chrome().frame, &colors));
  EXPECT_EQ(colors.back, Chrome().palette.colors[explorer::kChrome]);
  EXPECT_EQ(colors.text, Chrome().palette.colors[explorer::kText]);
  explorer::SetColorTheme(0, ctx.get());
  EXPECT_FALSE(plat::GetMenuBarColors(Chrome().frame, &colors));
  // A flag left set would make later WM_MENUCHAR messages look as if a menu were still open.
  EXPECT_FALSE(Chrome().inMenuLoop);
}

TEST_F(ChromeTest, ALetterInADarkPopupRunsTheFirstEnabledMnemonic) {
  ASSERT_TRUE(AttachAs(UiState::List));
  explorer::SetColorTheme(1, ctx.get());
  HMENU m = CreatePopupMenu();
  // The doubled ampersand stands for a literal one, so this item's mnemonic is C, and typing &
  // must not match it.
  AppendMenuW(m, MF_STRING, 1, L"Fish && &Chips");
  AppendMenuW(m, MF_STRING | MF_GRAYED, 2, L"&Grey");
  AppendMenuW(m, MF_STRING, 3, L"&Green");
  auto& c = Chrome();
  // No row expects 7, so the rows that expect 0 show that the handler really wrote its answer.
  LRESULT out = 7;
  // Outside a menu loop or a dropdown the system's matching is left alone.
  EXPECT_FALSE(explorer::HandleChromeMessage(c.frame, WM_MENUCHAR, MAKELPARAM(L'g', MF_POPUP),
                                             reinterpret_cast<LPARAM>(m), &out));
  // Stands in for an open toolbar dropdown, so no real menu loop has to run.
  c.inToolbarMenu = true;
  struct Row {
    wchar_t typed;
    // The low word is an item's position, not its command id: g skips the greyed item at position
    // 1 and gives 2, the item with id 3. C matches regardless of case at position 0. Characters
    // without a match are still handled, with the answer 0.
    LRESULT result;
  } const rows[] = {{L'g', MAKELPARAM(2, MNC_EXECUTE)}, {L'C', MAKELPARAM(0, MNC_EXECUTE)}, {L'&', 0}, {L'x', 0}};
  for (const Row& r : rows) {
    ASSERT_TRUE(explorer::HandleChromeMessage(c.frame, WM_MENUCHAR, MAKELPARAM(r.typed, MF_POPUP),
                                              reinterpret_cast<LPARAM>(m), &out));
    EXPECT_EQ(out, r.result) << static_cast<char>(r.typed);
  }
  // A character typed in the system menu is left to the system, even while the dropdown flag is
  // set.
  EXPECT_FALSE(explorer::HandleChromeMessage(c.frame, WM_MENUCHAR, MAKELPARAM(L'g', MF_SYSMENU),
                                             reinterpret_cast<LPARAM>(m), &out));
  c.inToolbarMenu = false;
  DestroyMenu(m);
}

}  // namespace

namespace {

TEST_F(ChromeTest, TheLabelsToggleReachesTheToolbars) {
  ASSERT_TRUE(AttachAs(UiState::Image));
  Size(1600, 600);
  ASSERT_TRUE(Chrome().labelsShown);
  // The command goes to the frame as from a menu. It has to change the setting (toolbarLabels),
  // what the toolbars show (labelsShown) and the stored value.
  SendMessageW(Chrome().frame, WM_COMMAND, cmdid::kExplorerToolbarLabels, 0);
  EXPECT_FALSE(Chrome().toolbarLabels);
  EXPECT_FALSE(Chrome().labelsShown);
  EXPECT_EQ(explorer::ChromeBandHeights().mainBand, 44);
  // Starts at the opposite of the expected value, so the 0 below can only come from the registry.
  DWORD stored = 1;
  ASSERT_TRUE(explorer::ReadExplorerDword(L"ToolbarLabels", stored));
  EXPECT_EQ(stored, 0u);
  SendMessageW(Chrome().frame, WM_COMMAND, cmdid::kExplorerToolbarLabels, 0);
  EXPECT_TRUE(Chrome().labelsShown);
}

}  // namespace

namespace {

TEST_F(ChromeTest, WithMenuBarUahOffTheBarKeepsTheDesktopLookAndThePopupsStayDark) {
  explorer::WriteExplorerDword(L"MenuBarUah", 0);
  ASSERT_TRUE(AttachAs(UiState::List));
  explorer::SetColorTheme(1, ctx.get());
  auto& c = Chrome();
  EXPECT_FALSE(c.uahMenuBar);
  EXPECT_FALSE(explorer::DarkMenuBarActive());
  plat::MenuBarColors colors{};
  EXPECT_FALSE(plat::GetMenuBarColors(c.frame, &colors));
  SendMessageW(c.frame, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(c.popups[0]), 0);
  // This guard matters for the next check: in an empty popup GetMenuState answers with every bit
  // set, which would pass for owner-drawn.
  ASSERT_GT(GetMenuItemCount(c.popups[0]), 0);
  // Owner-drawn items show that the popup is dark although the bar is not: the setting covers the
  // bar alone.
  EXPECT_NE(GetMenuState(c.popups[0], 0, MF_BYPOSITION) & MF_OWNERDRAW, 0u);
}

}  // namespace
