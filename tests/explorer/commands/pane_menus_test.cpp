// The favourites popup and the recent-folders menu over generated folders: which items show,
// enabled and checked for the location, favourites that are missing or on a mount that may
// stall, long and odd labels, the commands the favourites items lead to, and the history
// menu's choice and clear through the menu as it shows.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/window/menu.h"
#include "tests/explorer/commands/commands_fixture.h"
#include "tests/explorer/pane_fixtures.h"
#include "tests/support/test_env.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_menus.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/views/popup_menu.h"

using foundation::Lang;

namespace {

std::wstring W(const std::string& s) { return plat::Utf8ToWide(s); }
std::string U(const std::wstring& s) { return plat::WideToUtf8(s); }

struct Shown {
  UINT id = 0;
  std::wstring text;
  bool grayed = false, checked = false;
};

std::vector<Shown> Items(HMENU menu) {
  std::vector<Shown> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    Shown s;
    s.id = GetMenuItemID(menu, i);
    wchar_t text[512] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 512, MF_BYPOSITION);
    s.text = text;
    const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    s.grayed = (state & MF_GRAYED) != 0;
    s.checked = (state & MF_CHECKED) != 0;
    out.push_back(s);
  }
  return out;
}

const Shown* Find(const std::vector<Shown>& items, UINT id) {
  for (const Shown& s : items)
    if (s.id == id) return &s;
  return nullptr;
}

void ClearLists() {
  for (int i = 0; i < 20; ++i) panetest::ClearExplorerValue(L"FavDir" + std::to_wstring(i));
  for (int i = 0; i < 15; ++i) panetest::ClearExplorerValue(L"RecentDir" + std::to_wstring(i));
}

class PaneMenus : public cmdtest::PaneCommands {
 protected:
  void SetUp() override {
    PaneCommands::SetUp();
    ClearLists();
    root = testenv::MakeTempDir("pane-menus");
    for (const char* d : {"/photos", "/other", "/Tom & Jerry"}) mkdir((root + d).c_str(), 0755);
  }
  void TearDown() override {
    plat::SetMenuShownHook(nullptr);
    ClearLists();
    PaneCommands::TearDown();
  }
  // Favourites f0..f(n-1) as folders under the root, `missing` among them never made.
  void Favourites(int n, int missing = -1) {
    explorer::Pane().favDirs.clear();
    for (int i = 0; i < n; ++i) {
      const std::string dir = root + "/f" + std::to_string(i);
      if (i != missing) mkdir(dir.c_str(), 0755);
      explorer::Pane().favDirs.push_back(W(dir));
    }
  }
  std::vector<Shown> Fill() {
    HMENU menu = CreatePopupMenu();
    explorer::FillFavouritesMenu(menu);
    std::vector<Shown> items = Items(menu);
    DestroyMenu(menu);
    return items;
  }
  // The history menu as it shows, answered with `choose` (0 dismisses).
  std::vector<Shown> History(UINT choose) {
    std::vector<Shown> seen;
    plat::SetMenuShownHook([&seen, choose](HMENU menu, POINT) {
      seen = Items(menu);
      plat::ChooseTrackedMenuItem(choose);
    });
    explorer::ShowHistoryMenu(*ctx, nullptr, 0);
    plat::SetMenuShownHook(nullptr);
    return seen;
  }
  std::string root;
};

TEST_F(PaneMenus, TheAddItemFollowsTheLocationAndTheListsRoom) {
  explorer::PaneState& p = explorer::Pane();
  struct Case {
    const char* what;
    int favourites;
    std::wstring loc;
    const char* key;
    bool enabled;
    int checked;  // the favourite item checked, -1 none
  } const cases[] = {
      {"room left", 19, W(root + "/photos"), "Explorer.FavAdd", true, -1},
      {"full", 20, W(root + "/photos"), "Explorer.FavAdd", false, -1},
      {"among them", 20, W(root + "/f7"), "Explorer.FavRemove", true, 7},
      {"inside an archive among them", 20, W(root + "/f3") + L"::inner\\x", "Explorer.FavRemove", true, 3},
      {"shell location", 3, L"shell:Downloads", "Explorer.FavAdd", false, -1},
      {"no location", 3, L"", "Explorer.FavAdd", false, -1},
  };
  for (const Case& c : cases) {
    Favourites(c.favourites);
    p.loc = c.loc;
    const std::vector<Shown> items = Fill();
    ASSERT_EQ(items.size(), 3u + static_cast<size_t>(c.favourites)) << c.what;
    EXPECT_EQ(items[0].id, cmdid::kExplorerFavToggle);
    EXPECT_EQ(items[0].text, Lang(c.key)) << c.what;
    EXPECT_EQ(!items[0].grayed, c.enabled) << c.what;
    EXPECT_EQ(items[1].id, cmdid::kExplorerFavPrune);
    EXPECT_TRUE(items[1].grayed) << c.what;  // every favourite is there
    EXPECT_EQ(items[2].id, 0u);              // the separator
    for (int i = 0; i < c.favourites; ++i) {
      const Shown& s = items[3 + static_cast<size_t>(i)];
      EXPECT_EQ(s.id, cmdid::kExplorerFavFirst + static_cast<UINT>(i));
      EXPECT_EQ(s.text, W(root + "/f" + std::to_string(i)));
      EXPECT_FALSE(s.grayed);
      EXPECT_EQ(s.checked, i == c.checked) << c.what << " " << i;
    }
  }
}

TEST_F(PaneMenus, AddingFromTheMenuChecksTheNewItemAndAMissingFavouriteIsPruned) {
  explorer::PaneState& p = explorer::Pane();
  Favourites(19);
  p.loc = W(root + "/photos");
  {
    LogCapture log;
    ASSERT_FALSE(Find(Fill(), cmdid::kExplorerFavToggle)->grayed);
    explorer::HandleMenuCommand(*ctx, cmdid::kExplorerFavToggle);
    EXPECT_TRUE(log.Has("list fav add " + root + "/photos")) << log.Text();
  }
  EXPECT_EQ(explorer::ReadExplorerString(L"FavDir19"), W(root + "/photos"));
  std::vector<Shown> items = Fill();
  EXPECT_EQ(items[0].text, Lang("Explorer.FavRemove"));
  ASSERT_TRUE(Find(items, cmdid::kExplorerFavLast));
  EXPECT_TRUE(Find(items, cmdid::kExplorerFavLast)->checked);

  // In other/ with f5 gone: the list is full, so adding is off; pruning is on.
  std::remove((root + "/f5").c_str());
  rmdir((root + "/f5").c_str());
  p.loc = W(root + "/other");
  items = Fill();
  EXPECT_TRUE(Find(items, cmdid::kExplorerFavToggle)->grayed);
  EXPECT_FALSE(Find(items, cmdid::kExplorerFavPrune)->grayed);
  EXPECT_TRUE(Find(items, cmdid::kExplorerFavFirst + 5)->grayed);
  EXPECT_FALSE(Find(items, cmdid::kExplorerFavFirst + 4)->grayed);
  LogCapture log;
  explorer::HandleMenuCommand(*ctx, cmdid::kExplorerFavPrune);
  EXPECT_TRUE(log.Has("list fav prune 20->19")) << log.Text();
  EXPECT_EQ(p.favDirs.size(), 19u);
  EXPECT_TRUE(Find(Fill(), cmdid::kExplorerFavPrune)->grayed);
}

TEST_F(PaneMenus, EmptyLongOddAndOverfullFavouritesShowSafely) {
  explorer::PaneState& p = explorer::Pane();
  p.loc = W(root + "/photos");
  p.favDirs.clear();
  std::vector<Shown> items = Fill();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[3].id, cmdid::kExplorerFavFirst);
  EXPECT_EQ(items[3].text, Lang("Explorer.FavEmpty"));
  EXPECT_TRUE(items[3].grayed);

  // The ampersand is doubled, so the menu shows it rather than taking it as a mnemonic.
  p.favDirs = {W(root + "/Tom & Jerry")};
  items = Fill();
  EXPECT_EQ(items[3].text, W(root + "/Tom && Jerry"));
  EXPECT_EQ(views::StripMnemonics(items[3].text.c_str()), W(root + "/Tom & Jerry"));

  // 4,000 characters with tabs and a line break: one item with a cut label and no tab.
  std::wstring longPath = L"/nowhere/" + std::wstring(1800, L'a') + L"\tb\nc" + std::wstring(2200, L'z') + L"/end";
  p.favDirs = {longPath};
  items = Fill();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_LE(items[3].text.size(), explorer::kMenuLabelMaxChars);
  EXPECT_EQ(items[3].text.find(L'\t'), std::wstring::npos);
  EXPECT_EQ(items[3].text.find(L'\n'), std::wstring::npos);
  EXPECT_EQ(items[3].text.rfind(L"/nowhere/", 0), 0u);
  EXPECT_EQ(items[3].text.substr(items[3].text.size() - 4), L"/end");
  EXPECT_TRUE(items[3].grayed);  // it is not there

  // An older store's 25 favourites: twenty show.
  Favourites(25);
  items = Fill();
  EXPECT_EQ(items.size(), 23u);
  EXPECT_EQ(items.back().id, cmdid::kExplorerFavLast);
}

// A favourite on a mount that may stall is shown enabled, never asked for, and does not count
// as missing. The stall hook stands for such a mount; it is read once a process, so the check
// runs in a process of its own.
TEST_F(PaneMenus, AFavouriteOnAStalledMountIsNeverAskedFor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string stalled = root + "/share";
  mkdir(stalled.c_str(), 0755);
  testenv::ScopedEnv hooks("PELLAVO_TEST_HOOKS", "1");
  testenv::ScopedEnv stall("PELLAVO_TEST_STALL_PATH", stalled + "|0");
  const auto check = [this] {
    // In the check's own process the stalled folder is the first process's.
    const std::string hook = std::getenv("PELLAVO_TEST_STALL_PATH");
    const std::string share = hook.substr(0, hook.rfind('|'));
    explorer::PaneState& p = explorer::Pane();
    p.loc = W(root + "/photos");
    p.favDirs = {W(share + "/gone"), W(root + "/photos")};
    LogCapture log;
    std::vector<Shown> items = Fill();
    const bool shown = items.size() == 5u && !items[3].grayed && !items[4].grayed && items[4].checked;
    const bool noPrune = items[1].grayed;
    const bool untouched = !log.Has("test stall path=");
    std::fprintf(stderr, "shown=%d noPrune=%d untouched=%d\n", shown ? 1 : 0, noPrune ? 1 : 0, untouched ? 1 : 0);
    std::exit(shown && noPrune && untouched ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "shown=1 noPrune=1 untouched=1");
}

TEST_F(PaneMenus, TheHistoryMenuListsChoosesAndClears) {
  explorer::PaneState& p = explorer::Pane();
  // Empty: one disabled item and no clear.
  p.recentDirs.clear();
  std::vector<Shown> items;
  {
    LogCapture log;
    items = History(0);
    EXPECT_TRUE(log.Has("list history menu n=0 sel=0")) << log.Text();
  }
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, 1001u);
  EXPECT_EQ(items[0].text, Lang("Explorer.HistEmpty"));
  EXPECT_TRUE(items[0].grayed);

  // Newest first, the location checked; the second chosen is navigated to.
  const std::wstring gone = W(root + "/gone & away");
  p.recentDirs = {W(root + "/other"), gone};
  p.loc = W(root + "/other");
  {
    LogCapture log;
    items = History(2);
    EXPECT_TRUE(log.Has("list history menu n=2 sel=2")) << log.Text();
    EXPECT_TRUE(log.Has("list navigate missing " + U(gone))) << log.Text();
  }
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].id, 1u);
  EXPECT_TRUE(items[0].checked);
  EXPECT_EQ(items[1].id, 2u);
  EXPECT_EQ(items[1].text, W(root + "/gone && away"));
  EXPECT_FALSE(items[1].checked);
  EXPECT_EQ(items[2].id, 0u);
  EXPECT_EQ(items[3].id, 1000u);
  EXPECT_FALSE(items[3].grayed);

  // Dismissed: nothing changes. Clear: the list and its stored values are emptied.
  p.recentDirs = {W(root + "/other"), W(root + "/photos")};
  explorer::SaveRecentFolders();
  History(0);
  EXPECT_EQ(p.recentDirs.size(), 2u);
  {
    LogCapture log;
    History(1000);
    EXPECT_TRUE(log.Has("list history menu n=2 sel=1000")) << log.Text();
  }
  EXPECT_TRUE(p.recentDirs.empty());
  EXPECT_EQ(explorer::ReadExplorerString(L"RecentDir0"), L"");

  // A long recent folder with a tab shows cut, on one line.
  p.recentDirs = {L"/r/" + std::wstring(3990, L'q') + L"\t"};
  items = History(0);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_LE(items[0].text.size(), explorer::kMenuLabelMaxChars);
  EXPECT_EQ(items[0].text.find(L'\t'), std::wstring::npos);
}

}  // namespace
