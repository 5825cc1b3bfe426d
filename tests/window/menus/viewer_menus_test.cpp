// The viewer's menus through the real main window: the context menu opened by WM_CONTEXTMENU
// and answered in its loop (rows, kinds, enable and check rules, submenus), the chosen id as
// WM_COMMAND, the playlist id tables, and the builders' rules on snapshots of their own.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/menu.h"
#include "tests/engine/engine_fixtures.h"
#include "tests/support/viewer_window_test.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/views/menu_state.h"
#include "viewer/views/popup_menu.h"
#include "viewer/window/chrome/popups.h"

using foundation::Lang;
using views::MenuState;

namespace {

using namespace cmdid;
using enginetest::Wide;

// GetMenuState answers -1 for an id it cannot find, and a lookup by command also searches the
// submenus, so an id nested anywhere below m counts as present.
bool Has(HMENU m, UINT id) { return GetMenuState(m, id, MF_BYCOMMAND) != 0xFFFFFFFFu; }
// The -1 of a missing item has each bit set, MF_CHECKED included, so presence is tested first. A
// false result therefore means either unticked or absent.
bool Checked(HMENU m, UINT id) { return Has(m, id) && (GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED); }
// Guarded like Checked: a missing item reads as not greyed, so EXPECT_FALSE(Grayed(...)) alone
// does not prove that the item is there.
bool Grayed(HMENU m, UINT id) { return Has(m, id) && (GetMenuState(m, id, MF_BYCOMMAND) & MF_GRAYED); }
// Returns the item data, which the tests compare with the views:: kinds. A failed lookup leaves
// the zeroed struct, so a missing id gives 0, the same as a plain item.
ULONG_PTR Kind(HMENU m, UINT id) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_DATA;
  GetMenuItemInfoW(m, id, FALSE, &info);
  return info.dwItemData;
}
// Gives nullptr both for a missing id and for an item without a submenu. The handle still belongs
// to the parent menu, so callers must not destroy it.
HMENU SubOf(HMENU m, UINT id) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_SUBMENU;
  return GetMenuItemInfoW(m, id, FALSE, &info) ? info.hSubMenu : nullptr;
}
// Returns the whole label, with the tab and shortcut if it has them. The zeroed buffer makes a
// missing id read as an empty string, and text beyond 511 characters is cut.
std::wstring Text(HMENU m, UINT id) {
  wchar_t b[512] = {};
  GetMenuStringW(m, id, b, 512, MF_BYCOMMAND);
  return b;
}
// Top-level ids in order (0 for separators).
std::vector<UINT> TopIds(HMENU m) {
  // Walks by position, so the order is the one on screen, and submenus are not entered: a submenu
  // adds just the id of the row that opens it.
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(m); ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_ID | MIIM_FTYPE;
    GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &info);
    // A separator is recorded as 0 whatever id it carries, which lets an expected list mark the
    // groups with plain zeros.
    ids.push_back((info.fType & MFT_SEPARATOR) ? 0 : info.wID);
  }
  return ids;
}

// Fixture for the tests that need a real window. OpenFolder brings the viewer to a known list and
// picture, then WithContextMenu opens the menu and hands its live handle to the test. The tests on
// empty viewers skip OpenFolder.
class ViewerMenus : public testwin::ViewerWindowTest {
 protected:
  void SetUp() override {
    testwin::ViewerWindowTest::SetUp();
    views::CreateResources(L"/tmp/pellavo");
  }
  void TearDown() override {
    // Dropped here as well, because the hook refers to locals of WithContextMenu and must not
    // outlive a test that left before the reset there.
    plat::SetMenuShownHook(nullptr);
    views::DeleteFont();
    testwin::ViewerWindowTest::TearDown();
  }
  // Makes n pictures and opens the first as a user would. A failed ASSERT in here returns from
  // this helper only; the calling test still runs on.
  void OpenFolder(int n) {
    dir = testwin::MakeJpegFolder("menus", n);
    StartEngine();
    window::OpenFile(*ctx, Wide(dir + "/" + testwin::JpegName(1)), window::OpenIntent::User);
    ASSERT_TRUE(Shows(Path(1), 0));
    // The picture and the listing are awaited separately, so that no test inspects a menu built
    // from a partly filled list.
    ASSERT_TRUE(testwin::Pump([&] { return ctx->fileList.Count() == static_cast<size_t>(n); }));
  }
  std::wstring Path(int i) { return Wide(dir + "/" + testwin::JpegName(i)); }
  // Opens the context menu with a right click and runs the inspection inside its loop.
  void WithContextMenu(std::function<void(HMENU)> inspect, UINT choose = 0) {
    // The lambda may capture locals by reference because SendMessageW returns only after the
    // window has handled the message, and the hook is removed before this function ends.
    int shown = 0;
    plat::SetMenuShownHook([&](HMENU menu, POINT) {
      ++shown;
      inspect(menu);
      // The answer is given after the inspection, while the menu still exists. The default of 0
      // picks no command, so the menu just closes.
      plat::ChooseTrackedMenuItem(choose);
    });
    POINT at{200, 200};
    // WM_CONTEXTMENU carries screen coordinates, so the client point is converted before it is
    // packed.
    ClientToScreen(hwnd, &at);
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y));
    plat::SetMenuShownHook(nullptr);
    // Without this count, a menu that failed to open would skip each expectation inside inspect
    // and the test would pass.
    ASSERT_EQ(shown, 1);
  }
  std::string dir;
};

TEST_F(ViewerMenus, TheContextMenuListsItsRowsInOrderWithTheirRules) {
  OpenFolder(3);
  // These two settings decide rows of the list below: 39001 is there while recent files are
  // enabled, and kEditImage while the editor mode is 0. Both must be set before the menu is built.
  ctx->settings.values.RecentFilesEnabled = true;
  ctx->settings.values.EditorMode = 0;
  WithContextMenu([&](HMENU m) {
    // Zeros are separators. The list must match as a whole, so an added, dropped or moved row
    // fails the test.
    const std::vector<UINT> want = {kFileOpen,
                                    kListView,
                                    39029,
                                    39001,
                                    kFolderOpen,
                                    kCloseImage,
                                    0,
                                    39002,
                                    39018,
                                    0,
                                    39004,
                                    39005,
                                    kViewReset,
                                    39012,
                                    0,
                                    39013,
                                    39023,
                                    39003,
                                    kGridView,
                                    0,
                                    kAdjustPanel,
                                    39009,
                                    39007,
                                    0,
                                    kRegionSearch,
                                    kColorPicker,
                                    0,
                                    39011,
                                    39016,
                                    0,
                                    39006,
                                    39020,
                                    kFileDelete,
                                    kUndoDelete,
                                    0,
                                    kOpenLocation,
                                    kEditImage,
                                    kOpenExternal,
                                    0,
                                    kViewExif,
                                    kMetaInfo,
                                    0,
                                    kPrint,
                                    kConvertImage,
                                    0,
                                    kOptions,
                                    kAbout,
                                    kExit};
    EXPECT_EQ(TopIds(m), want);
    // Every item is owner-drawn on the dark background.
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoW(m, kFileOpen, FALSE, &info);
    EXPECT_NE(info.fType & MFT_OWNERDRAW, 0u);
    MENUINFO mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIM_BACKGROUND;
    // The background is read from a submenu, which shows that the colour reaches nested menus too.
    ASSERT_TRUE(GetMenuInfo(SubOf(m, 39004), &mi));
    COLORREF back = 0;
    ASSERT_TRUE(plat::BrushColor(mi.hbrBack, back));
    // A COLORREF stores blue, green, red from the high byte down; here all three are 0x2D, or 45,
    // so the channel order does not matter.
    EXPECT_EQ(back, 0x2D2D2Du);
    // Kinds: check items and toggles.
    EXPECT_EQ(Kind(m, kListView), views::kCheckBoxItem);
    EXPECT_EQ(Kind(m, kGridView), views::kCheckBoxItem);
    EXPECT_EQ(Kind(m, kKeepZoom), views::kToggleItem);  // keep zoom, in the view submenu
    // Zero item data marks a plain row, neither check box nor toggle.
    EXPECT_EQ(Kind(m, kFileOpen), 0u);
    // Rules with a list and an image shown.
    EXPECT_FALSE(Grayed(m, kCloseImage));
    EXPECT_FALSE(Grayed(m, 39004));
    EXPECT_FALSE(Grayed(m, kFileDelete));
    EXPECT_TRUE(Grayed(m, kUndoDelete)) << "nothing to undo";
    EXPECT_FALSE(Has(m, 39014)) << "not an animation";
    // Shortcut texts: the binding of the command after a tab.
    std::wstring accel;
    // The label is compared only if the command has a binding, since the expected text puts a tab
    // and the shortcut after the name.
    if (foundation::MenuAccel(kFileOpen, accel) && !accel.empty())
      EXPECT_EQ(Text(m, kFileOpen), std::wstring(Lang("Menu.FileOpen")) + L"\t" + accel);
    std::wstring region;
    foundation::MenuAccel(kRegionSearch, region);
    // The drag gesture is appended to the key binding. With a binding of "R" the part after the
    // tab starts "R, Ctrl+"; with none it starts at "Ctrl+".
    const std::wstring regionAccel =
        (region.empty() ? L"" : region + L", ") + std::wstring(L"Ctrl+") + Lang("Menu.AccelDrag");
    EXPECT_EQ(Text(m, kRegionSearch), std::wstring(Lang("Menu.RegionSearch")) + L"\t" + regionAccel);
    // Submenus carry their own ids and are found by command.
    EXPECT_TRUE(Has(m, kZoomReset));           // zoom reset inside 39004
    EXPECT_TRUE(Has(m, kInterpHqCubicSharp));  // interpolation
    EXPECT_TRUE(Has(m, kNavPrevPath));         // navigation
    // A default MenuState serves as the expected mode, which holds as long as the test leaves the
    // window's view mode at its defaults.
    EXPECT_EQ(Text(m, 39002), views::ViewModeMenuLabel(MenuState{}));
  });
}

TEST_F(ViewerMenus, AChosenIdArrivesAsACommand) {
  OpenFolder(3);
  WithContextMenu([](HMENU) {}, kNavNext);  // next
  // Picture names count from 1 and list indexes from 0, so one step on from the first picture is
  // Path(2) at index 1.
  EXPECT_TRUE(Shows(Path(2), 1));
}

// OpenFolder is left out on purpose: with no list and no picture, the rows that depend on them
// must be grey rather than missing.
TEST_F(ViewerMenus, AnEmptyViewerDisablesWhatNeedsAListOrAnImage) {
  ctx->settings.values.RecentFilesEnabled = false;
  ctx->settings.values.EditorMode = 1;
  WithContextMenu([&](HMENU m) {
    EXPECT_FALSE(Has(m, 39001)) << "the recent list is disabled";
    EXPECT_TRUE(Grayed(m, kCloseImage));
    EXPECT_TRUE(Grayed(m, 39004));
    EXPECT_TRUE(Grayed(m, 39012));
    EXPECT_TRUE(Grayed(m, kFileDelete));
    EXPECT_TRUE(Grayed(m, kGridView));
    // An external editor: no edit item, and "open with" carries the edit shortcut.
    EXPECT_FALSE(Has(m, kEditImage));
    std::wstring edit;
    foundation::MenuAccel(kEditImage, edit);
    EXPECT_EQ(Text(m, kOpenExternal), std::wstring(Lang("Menu.OpenExternal")) + (edit.empty() ? L"" : L"\t" + edit));
    EXPECT_TRUE(Checked(m, kUiModeViewer)) << "viewer mode is the active one";
  });
}

TEST_F(ViewerMenus, DateTakenSortIsOfferedUnlessAnArchiveCannotReadItsEntryHeads) {
  OpenFolder(3);
  // Sort type 4 is date taken, as the ticked item below shows.
  ctx->settings.values.SortType = 4;
  WithContextMenu([&](HMENU m) {
    EXPECT_FALSE(Grayed(m, kSortDateTaken)) << "a folder always sorts by date taken";
    EXPECT_TRUE(Checked(m, kSortDateTaken));
  });
  // The kind of listing, as an enumeration publishes it.
  struct Row {
    bool archive, headsReadable, unavailable;
  };
  // Only an archive whose heads cannot be read makes the sort unavailable. For a folder the heads
  // flag is false too, yet the sort stays on offer.
  for (const Row& row : {Row{false, false, false}, Row{true, true, false}, Row{true, false, true}}) {
    {
      // The inner block releases the lock before CaptureMenuState runs. std::mutex cannot be
      // locked twice by one thread, so a capture that locks the list itself would otherwise hang.
      std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
      ctx->fileList.isArchive = row.archive;
      ctx->fileList.archiveHeadsReadable = row.headsReadable;
    }
    MenuState state;
    window::CaptureMenuState(*ctx, state);
    EXPECT_EQ(state.dateTakenUnavailable, row.unavailable) << row.archive << row.headsReadable;
  }
  // Puts the listing back to a folder, under the same lock, before the fixture is torn down.
  std::lock_guard<std::mutex> lock(ctx->fileList.Mutex());
  ctx->fileList.isArchive = false;
}

TEST_F(ViewerMenus, ABookmarkIsTickedOnlyForTheExactPath) {
  OpenFolder(2);
  foundation::bookmarkdb::Open();
  // The store may hold entries from elsewhere, and the counts below expect exactly the two added
  // here.
  foundation::bookmarkdb::Clear();
  std::wstring other = Path(1);
  // Overwrites the first three of the last nine characters, leaving a path that differs from the
  // open one only in the case of its name.
  other.replace(other.size() - 9, 3, L"IMG");
  // Guards the premise: if the generated names changed so that the replacement altered nothing,
  // both bookmarks would be the same path.
  ASSERT_NE(other, Path(1));
  foundation::bookmarkdb::Add(other);
  foundation::bookmarkdb::Add(Path(1));
  WithContextMenu([&](HMENU m) {
    HMENU marks = SubOf(m, 39013);
    ASSERT_NE(marks, nullptr);
    int ticked = 0, listed = 0;
    for (UINT id = kBookmarkFirst; id <= kBookmarkLast; ++id) {
      // The loop covers the whole reserved id range, so ids without an item are passed over.
      if (!Has(marks, id)) continue;
      ++listed;
      if (Checked(marks, id)) {
        ++ticked;
        EXPECT_EQ(Text(marks, id), Path(1));
      }
    }
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(ticked, 1) << "a bookmark that differs in case is another file";
    EXPECT_TRUE(Checked(marks, kBookmarkAdd));
  });
  foundation::bookmarkdb::Clear();
}

TEST_F(ViewerMenus, PlaylistsAreListedUpToThirtyTwoAndPlayedByName) {
  OpenFolder(2);
  foundation::playlistdb::EnsureOpen();
  for (const auto& p : foundation::playlistdb::LoadAll()) foundation::playlistdb::Delete(p.name);
  // Forty playlists exceed the 32 the menu takes, and the one at index 3 is left empty to give a
  // row that must be greyed.
  for (int i = 0; i < 40; ++i) {
    // Create returns the name of the new playlist, and that is what AddItems gets, not the name
    // asked for.
    const std::wstring name = foundation::playlistdb::Create(L"list & " + std::to_wstring(i));
    if (i != 3) foundation::playlistdb::AddItems(name, {Path(1)});
  }
  const std::vector<views::PlaylistMenuEntry> entries = views::LoadPlaylistEntries();
  ASSERT_EQ(entries.size(), 40u);
  WithContextMenu([&](HMENU m) {
    // The play list sits two levels down, so its parent is fetched first.
    HMENU play = SubOf(SubOf(m, 39023), 39022);
    ASSERT_NE(play, nullptr);
    int items = 0;
    // Looks four ids past the range as well, so that items running over its end would be counted
    // and break the total of 32.
    for (UINT id = kPlaylistPlayFirst; id <= kPlaylistPlayLast + 4; ++id) items += Has(play, id) ? 1 : 0;
    EXPECT_EQ(items, 32);
    EXPECT_TRUE(Grayed(play, kPlaylistPlayFirst + 3)) << "an empty playlist cannot be played";
    EXPECT_FALSE(Grayed(play, kPlaylistPlayFirst + 5));
    // The label doubles the name's ampersand, so the menu shows it instead of a mnemonic.
    wchar_t label[64] = {};
    GetMenuStringW(play, kPlaylistPlayFirst + 5, label, 64, MF_BYCOMMAND);
    std::wstring doubled;
    // For example, "list & 5" is expected as "list && 5".
    for (wchar_t c : entries[5].name) doubled += c == L'&' ? L"&&" : std::wstring(1, c);
    EXPECT_EQ(std::wstring(label), doubled);
    EXPECT_NE(doubled.find(L"&&"), std::wstring::npos);
  });
  ASSERT_EQ(views::PlayMenuPlaylists().size(), 32u);
  EXPECT_EQ(views::PlayMenuPlaylists()[5], entries[5].name);
  ASSERT_EQ(views::AddMenuPlaylists().size(), 32u);
  // The store changes after the menu was built: the table still names the sixth playlist.
  foundation::playlistdb::Delete(entries[0].name);
  // With the first playlist deleted, a fresh load would have the former seventh at offset 5. The
  // id must be resolved through the table filled when the menu was built.
  SendMessageW(hwnd, WM_COMMAND, kPlaylistPlayFirst + 5, 0);
  EXPECT_EQ(ctx->dispatch.playlistToOpen, entries[5].name);
  for (const auto& p : foundation::playlistdb::LoadAll()) foundation::playlistdb::Delete(p.name);
  // No playlists: one disabled item.
  MenuState s;
  // The empty list stands for no playlists, and the last argument asks for the interpolation
  // items.
  HMENU view = views::BuildViewMenu(s, {}, true);
  HMENU empty = SubOf(view, 39022);
  // The placeholder takes the first play id, so it has to be grey: there is no playlist behind it.
  EXPECT_TRUE(Grayed(empty, kPlaylistPlayFirst));
  EXPECT_TRUE(Has(empty, kPlaylistManager));
  EXPECT_TRUE(Has(view, kInterpNearest)) << "with interpolation";
  // This menu was never shown by a window, so the test frees it. DestroyMenu takes the submenus
  // along, and the handle in empty needs no call of its own.
  DestroyMenu(view);
}

// The builders' rules on snapshots made for the case.
TEST(MenuBuilders, SortRatingAnimationAndRecentRules) {
  // One snapshot is carried through the whole test and changed between the steps, so later menus
  // are built with the earlier values still set.
  MenuState s;
  s.hasEntries = true;
  s.sortType = 4;
  s.dateTakenUnavailable = true;
  HMENU sort = views::BuildSortMenu(s);
  // Type 4 would tick date taken; as that is unavailable, the tick falls back to date modified and
  // date taken is greyed.
  EXPECT_TRUE(Checked(sort, kSortDateModified));
  EXPECT_FALSE(Checked(sort, kSortDateTaken));
  EXPECT_TRUE(Grayed(sort, kSortDateTaken));
  EXPECT_EQ(Kind(sort, kSortReverse), views::kToggleItem);
  EXPECT_TRUE(Has(sort, kFolderSortReverse));
  DestroyMenu(sort);

  struct RatingCase {
    int rating;
    UINT checked;  // 0: none of the six
  };
  // A rating of -1 ticks nothing, which differs from 0, the explicit "none" item.
  for (const RatingCase c : {RatingCase{-1, 0}, RatingCase{0, kRatingNone}, RatingCase{3, kRating3}}) {
    s.rating = c.rating;
    HMENU r = views::BuildRatingMenu(s);
    // Relies on the six ids being consecutive. With checked at 0 no id matches, so all six must be
    // unticked.
    for (UINT id = kRatingNone; id <= kRating5; ++id)
      EXPECT_EQ(Checked(r, id), id == c.checked) << c.rating << " " << id;
    EXPECT_EQ(Text(r, kRating3), L"\u2605\u2605\u2605\tAlt+3") << "three stars and their binding";
    DestroyMenu(r);
  }
  s.targetIsArchive = true;
  HMENU r = views::BuildRatingMenu(s);
  EXPECT_TRUE(Grayed(r, kRating1));
  EXPECT_TRUE(Grayed(r, kRatingPick));
  // Advancing does not write a rating to the target, so it stays available where rating itself is
  // greyed.
  EXPECT_FALSE(Grayed(r, kRatingAdvance));
  DestroyMenu(r);

  struct SpeedCase {
    float speed;
    UINT checked;
  };
  // A speed between the offered steps still ticks one item: 0.6 goes to half and 2.9 to double,
  // while 3.0, midway between 2 and 4, already goes to fourfold.
  for (const SpeedCase c :
       {SpeedCase{0.25f, kAnimSpeedQuarter}, SpeedCase{0.6f, kAnimSpeedHalf}, SpeedCase{1.0f, kAnimSpeedNormal},
        SpeedCase{2.9f, kAnimSpeedDouble}, SpeedCase{3.0f, kAnimSpeedFourfold}}) {
    s.animationSpeed = c.speed;
    HMENU a = views::BuildAnimationMenu(s);
    for (UINT id = kAnimSpeedQuarter; id <= kAnimSpeedFourfold; ++id)
      EXPECT_EQ(Checked(a, id), id == c.checked) << c.speed;
    DestroyMenu(a);
  }

  // Starts as true so that the false expected further down can only come from the builder.
  bool hasItems = true;
  s.recentEnabled = false;
  // With the feature off there is no menu at all; with it on but nothing listed, a menu still
  // comes back with its clear item greyed.
  EXPECT_EQ(views::BuildRecentMenu(s, &hasItems), nullptr);
  s.recentEnabled = true;
  HMENU empty = views::BuildRecentMenu(s, &hasItems);
  EXPECT_FALSE(hasItems);
  EXPECT_TRUE(Grayed(empty, kRecentClear));
  DestroyMenu(empty);
  // Five paths more than the menu takes, so the cut at kRecentLast is exercised.
  for (int i = 0; i < 25; ++i) s.recentPaths.push_back(L"/p/file" + std::to_wstring(i) + L".jpg");
  s.recentPanelShown = true;
  HMENU recent = views::BuildRecentMenu(s, &hasItems);
  EXPECT_TRUE(hasItems);
  EXPECT_TRUE(Has(recent, kRecentLast));
  EXPECT_FALSE(Has(recent, kRecentLast + 1)) << "twenty paths at most";
  EXPECT_TRUE(Checked(recent, kShowRecentPanel));
  EXPECT_EQ(Kind(recent, kShowRecentPanel), views::kToggleItem);
  // The path has 12 characters and up to 13 are taken, so the comparison also fails if anything
  // follows it in the label.
  EXPECT_EQ(Text(recent, kRecentFirst).substr(0, 13), L"/p/file0.jpg");
  DestroyMenu(recent);
}

TEST(MenuBuilders, ViewSlideshowAndUiModeRules) {
  MenuState s;
  s.hasEntries = true;
  s.dualActive = true;
  s.dualMode = 1;
  s.fitMode = 2;
  s.framed = true;
  s.viewBlurLevel = 2;
  // Built without the interpolation part, which is why 39018 is expected to be missing; the
  // context menu lists it as a row of its own.
  HMENU v = views::BuildViewMenu(s, {}, false);
  EXPECT_FALSE(Checked(v, kViewOriginal)) << "no fit mode is checked while two pages show";
  EXPECT_TRUE(Checked(v, kDualSmartRtl));
  EXPECT_TRUE(Grayed(v, kAutoFitWindow)) << "autofit needs the viewer's own window";
  EXPECT_TRUE(Checked(v, kViewBlurMedium));
  EXPECT_FALSE(Has(v, 39018));
  DestroyMenu(v);
  s.slideshowRunning = true;
  s.slideshowInterval = 5;
  s.slideshowEffect = 2;
  HMENU sl = views::BuildSlideshowMenu(s);
  EXPECT_FALSE(Checked(sl, kSlideshowStop));
  // Start items count from one second, so an interval of 5 is the item at offset 4.
  EXPECT_TRUE(Checked(sl, kSlideshowStartFirst + 4));
  EXPECT_TRUE(Checked(sl, kSlideshowEffectSmooth));
  EXPECT_TRUE(Checked(sl, kSlideshowBlurMedium)) << "blur level 2 by default";
  EXPECT_EQ(Text(sl, kSlideshowStop), std::wstring(Lang("Menu.SlideshowStop")) + L"\tCtrl+0");
  DestroyMenu(sl);
  HMENU ui = views::BuildUiModeMenu(s);
  // The snapshot still has framed set from above, and the explorer mode is expected as the active
  // one.
  EXPECT_TRUE(Checked(ui, kUiModeExplorer));
  EXPECT_FALSE(Checked(ui, kUiModeViewer));
  EXPECT_EQ(Text(ui, kUiModeExplorer), Lang("Menu.UiModeExplorerItem")) << "the active mode shows no shortcut";
  DestroyMenu(ui);
  // The two name sets are one record.
  s.imageShown = true;
  // Set under one name and read under the other: the two must share one value, not be kept in step
  // by hand.
  EXPECT_TRUE(s.hasImage);
  s.bookmarkItems.push_back(MenuState::BookmarkItem{L"a", true});
  // Copying must give the new record its own pair of names. If they still pointed into the source,
  // clearing copy[0].current would also untick the bookmark in s.
  std::vector<MenuState::BookmarkItem> copy = s.bookmarks;
  EXPECT_TRUE(copy[0].isCurrent);
  copy[0].current = false;
  EXPECT_TRUE(s.bookmarks[0].isCurrent);
}

}  // namespace
