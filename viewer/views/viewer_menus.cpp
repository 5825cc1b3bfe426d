// The viewer's context menu and the title-bar menus, built from one MenuState snapshot.
#include <string>
#include <vector>

#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/views/menu_state.h"
#include "viewer/views/menu_text.h"
#include "viewer/views/popup_menu.h"

using foundation::Lang;

namespace views {

// Builds Win32 popup menus whose ticks, greyed items and captions derive from a state snapshot
// that is only read. Each builder creates its own popup and returns the handle, or null when
// creation fails, and the context menu nests the other builders' results as submenus. Runs of
// similar items are numbered from a base command id, so those ids must stay consecutive. The
// playlist submenus also record their names in two static tables, which lets a chosen id be turned
// back into a name by its offset. Rebuilding a submenu replaces its table, so a lookup belongs to
// the latest build.
MenuState::MenuState() = default;
MenuState::~MenuState() = default;

using namespace cmdid;

namespace {

// Bounds both playlist submenus: ids run at most from the first id to first + 31, and a store of
// 40 playlists shows 32.
constexpr size_t kMaxPlaylists = 32;

// Names behind the play items, in item order. They are static because the choice is resolved by id
// after the building function has returned.
std::vector<std::wstring>& PlayTable() {
  static std::vector<std::wstring> names;
  return names;
}
// Kept apart from the play table because it is filled under another condition: only when no named
// playlist is active.
std::vector<std::wstring>& AddTable() {
  static std::vector<std::wstring> names;
  return names;
}

// Looks the caption up by language key. Texts that are not keys, such as paths and playlist names,
// go to AppendItem directly.
void Item(HMENU m, UINT id, const char* key, bool enabled = true, bool checked = false) {
  AppendItem(m, id, Lang(key), {.enabled = enabled, .checked = checked}, nullptr);
}
void Check(HMENU m, UINT id, const char* key, bool enabled, bool checked) {
  AppendCheckItem(m, id, Lang(key), {.enabled = enabled, .checked = checked});
}
void Toggle(HMENU m, UINT id, const char* key, bool enabled, bool checked) {
  AppendToggleItem(m, id, Lang(key), {.enabled = enabled, .checked = checked});
}
void Separator(HMENU m) { AppendMenuW(m, MF_SEPARATOR, 0, nullptr); }
void Sub(HMENU parent, HMENU sub, UINT id, const char* key, bool enabled = true) {
  AppendSubmenu(parent, sub, id, Lang(key), enabled);
}

// The play list of submenu 39022: one item per playlist (the first 32), or "Playlist.Empty".
void AppendPlayList(HMENU m, const std::vector<PlaylistMenuEntry>& playlists) {
  std::vector<std::wstring>& table = PlayTable();
  // Cleared first, so an empty list leaves no old names behind and the second play submenu of one
  // context menu does not append duplicates.
  table.clear();
  if (playlists.empty()) {
    // The placeholder borrows the first play id but is disabled, and the table has no name at
    // index 0 for it.
    Item(m, kPlaylistPlayFirst, "Playlist.Empty", false);
    return;
  }
  for (size_t i = 0; i < playlists.size() && i < kMaxPlaylists; ++i) {
    // In Win32 menu text a single & marks the access key, so a name such as Rock & Roll must be
    // escaped for display. The table keeps the plain name.
    const std::wstring label = EscapeAmpersands(playlists[i].name);
    AppendItem(m, kPlaylistPlayFirst + static_cast<UINT>(i), label.c_str(), {.enabled = playlists[i].hasItems},
               nullptr);
    // Pushed once per item, so the position equals the id offset: the third playlist has id
    // kPlaylistPlayFirst + 2 and index 2. A change that skips an item must skip its name too, or
    // later choices resolve to the wrong playlist.
    table.push_back(playlists[i].name);
  }
}

std::wstring ManagerLabel() { return std::wstring(Lang("Playlist.Manager")) + L"..."; }

// Serves both the view and the slideshow blur, which differ in the base id. It needs four
// consecutive ids; level 2 ticks first + 2, the medium item, and a level above 3 ticks none.
HMENU BlurMenu(UINT first, std::uint32_t level) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const char* keys[] = {"Menu.BlurNone", "Menu.BlurWeak", "Menu.BlurMedium", "Menu.BlurStrong"};
  for (UINT i = 0; i < 4; ++i) Item(m, first + i, keys[i], true, level == i);
  return m;
}

// Stars(3) gives three star characters. n must not be negative, since the cast would turn -1 into
// a huge length; the callers here pass 1 to 5.
std::wstring Stars(int n) { return std::wstring(static_cast<size_t>(n), L'\u2605'); }

}  // namespace

// Hands out the live table, not a copy, so the next menu build changes what the reference shows.
// The index is the command id minus kPlaylistPlayFirst; the table is empty before the first build
// and when there are no playlists, so check the size first.
const std::vector<std::wstring>& PlayMenuPlaylists() { return PlayTable(); }
// The index is the command id minus kPlaylistAddFirst. While a named playlist is active, building
// the menu leaves this table as it was.
const std::vector<std::wstring>& AddMenuPlaylists() { return AddTable(); }

// Calls LoadAll each time, so a caller that needs the entries twice should load once and pass them
// on. Playlists without items stay in the result, flagged so that their play item is greyed.
std::vector<PlaylistMenuEntry> LoadPlaylistEntries() {
  std::vector<PlaylistMenuEntry> out;
  for (const foundation::playlistdb::Playlist& p : foundation::playlistdb::LoadAll())
    out.push_back(PlaylistMenuEntry{p.name, !p.items.empty()});
  return out;
}

std::wstring ViewModeMenuLabel(const MenuState& s) {
  // Modes 0 and 1 share a caption, just as both tick the same item in the view menu.
  static const char* const names[] = {"Menu.ModeNormal", "Menu.ModeNormal", "Menu.ModeOriginal", "Menu.ModeFitHeight",
                                      "Menu.ModeFitWidth"};
  // Keeps the index inside the five names: -3 becomes 0 and 9 becomes 4, where the raw value would
  // read outside the array.
  const int mode = s.viewMode < 0 ? 0 : (s.viewMode > 4 ? 4 : s.viewMode);
  return std::wstring(Lang("Menu.PopupViewMode")) + L" (" + Lang(names[mode]) + L")";
}

std::wstring HdrOutputMenuLabel(const MenuState& s) {
  // 0 is off, 2 is on, and any other value, 1 included, reads as automatic. BuildHdrMenu ticks by
  // the same numbers, so change both together.
  const wchar_t* mode = s.hdrMode == 0 ? Lang("Menu.HdrOff") : s.hdrMode == 2 ? Lang("Menu.HdrOn") : Lang("Common.Auto");
  return std::wstring(Lang("Menu.PopupHdrOutput")) + L" (" + mode + L")";
}

// Strips trailing colons and spaces in any mix, so a text like "Scaling : " becomes "Scaling". The
// empty check in the loop keeps back() from being called on a text made up of nothing else.
std::wstring InterpolationMenuLabel() {
  std::wstring label = Lang("Options.ImageProc.InterpLabel");
  while (!label.empty() && (label.back() == L':' || label.back() == L' ')) label.pop_back();
  return label;
}

HMENU BuildUiModeMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  // One shortcut toggles between the two modes, so it is shown beside the mode it would switch to:
  // the viewer item while attached to the frame, the explorer item otherwise.
  std::wstring toggle;
  foundation::MenuAccel(kUiModeToggle, toggle);
  const bool framed = s.attachedToFrame;
  AppendItem(m, kUiModeViewer, Lang("Menu.UiModeViewerItem"), {.checked = !framed}, framed ? toggle.c_str() : L"");
  AppendItem(m, kUiModeExplorer, Lang("Menu.UiModeExplorerItem"), {.checked = framed}, framed ? L"" : toggle.c_str());
  return m;
}

HMENU BuildInterpolationMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const char* keys[] = {"Options.ImageProc.InterpNearest", "Options.ImageProc.InterpBilinear",
                        "Options.ImageProc.InterpBicubic", "Options.ImageProc.InterpHqCubic",
                        "Options.ImageProc.InterpHqCubicSharp"};
  // Ticks by position, so the key order, the ids from kInterpNearest on and the values 0 to 4 must
  // agree; 3 ticks the HQ cubic item.
  for (UINT i = 0; i < 5; ++i) Item(m, kInterpNearest + i, keys[i], true, s.interpolation == i);
  return m;
}

HMENU BuildViewMenu(const MenuState& s, const std::vector<PlaylistMenuEntry>& playlists, bool withInterpolation) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  // viewMode is a field of its own, so without this test a fit item could be ticked beside an
  // active dual or webtoon item.
  const bool F = !s.dualActive && !s.webtoonActive;
  const int mode = s.viewMode;
  Item(m, kViewFit1, "Menu.ViewFit1", true, F && (mode == 0 || mode == 1));
  Item(m, kViewOriginal, "Menu.ViewOriginal", true, F && mode == 2);
  Item(m, kViewFitWidth, "Menu.ViewFitWidth", true, F && mode == 4);
  Item(m, kViewFitHeight, "Menu.ViewFitHeight", true, F && mode == 3);
  Separator(m);
  Toggle(m, kViewUpscaleSmall, "Menu.ViewUpscaleSmall", true, s.fitUpscaleSmall);
  Separator(m);
  // The items are listed as modes 2, 1, 0. Testing dualActive as well matters because 0 is a real
  // mode and would otherwise tick the last one while dual view is off.
  Item(m, kDualSmartLtr, "Menu.DualSmartLtr", L, s.dualActive && s.dualMode == 2);
  Item(m, kDualSmartRtl, "Menu.DualSmartRtl", L, s.dualActive && s.dualMode == 1);
  Item(m, kDualView, "Menu.DualView", L, s.dualActive && s.dualMode == 0);
  Toggle(m, kDualCoverAlone, "Menu.DualCoverAlone", true, s.coverAlone);
  Separator(m);
  // Width 0 selects this item. The others compare exactly, so a width of 700 would tick none of
  // them.
  Item(m, kWebtoon100, "Menu.Webtoon100", L, s.webtoonActive && s.webtoonWidth == 0);
  Item(m, kWebtoon640, "Menu.Webtoon640", L, s.webtoonActive && s.webtoonWidth == 640);
  Item(m, kWebtoon760, "Menu.Webtoon760", L, s.webtoonActive && s.webtoonWidth == 760);
  Item(m, kWebtoon800, "Menu.Webtoon800", L, s.webtoonActive && s.webtoonWidth == 800);
  Separator(m);
  Toggle(m, kComicTrim, "Menu.ComicTrim", true, s.comicTrim);
  Toggle(m, kComicSpread, "Menu.ComicSpread", true, s.comicSpread);
  Toggle(m, kComicRtl, "Menu.ComicRtl", true, s.rtlReading);
  Separator(m);
  Toggle(m, kKeepZoom, "Menu.KeepZoom", true, s.keepZoom);
  // Greyed while attached to the frame, but the tick still shows the stored setting.
  Check(m, kAutoFitWindow, "Options.General.AutoFitWindow", !s.attachedToFrame, s.autoFitWindow);
  Sub(m, BlurMenu(kViewBlurNone, s.viewBlurLevel), 39019, "Menu.SlideshowBlurBg");
  Check(m, kFilmstrip, "Options.View.ArchiveFilmstrip", true, s.filmStripShown);
  Toggle(m, kControlBarHide, "Menu.ControlBarHide", true, s.controlBarHidden);
  Separator(m);
  HMENU play = CreatePopupMenu();
  if (play) {
    AppendPlayList(play, playlists);
    Separator(play);
    // Here the manager entry sits inside the play submenu, while BuildPlaylistMenu puts it one
    // level up.
    AppendItem(play, kPlaylistManager, ManagerLabel().c_str(), {}, nullptr);
  }
  Sub(m, play, 39022, "Playlist.TreeRoot");
  // The context menu passes false because it adds the interpolation submenu itself, right after
  // this one; passing true there would show it twice.
  if (withInterpolation) {
    Separator(m);
    AppendSubmenu(m, BuildInterpolationMenu(s), 39018, InterpolationMenuLabel().c_str(), true);
  }
  return m;
}

HMENU BuildSlideshowMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  // Ticked while no slideshow runs, and the intervals below are ticked only while one does, so
  // stop and an interval are never ticked together.
  AppendItem(m, kSlideshowStop, Lang("Menu.SlideshowStop"), {.enabled = L, .checked = !s.slideshowRunning}, L"Ctrl+0");
  // Seconds 1 to 9 take the ids kSlideshowStartFirst to + 8, so 3 seconds is + 2. A running
  // interval outside that range ticks nothing.
  for (UINT n = 1; n <= 9; ++n) {
    const std::wstring label = std::to_wstring(n) + Lang("Common.UnitSec");
    std::wstring accel;
    foundation::MenuAccel(static_cast<int>(kSlideshowStartFirst + n - 1), accel);
    AppendItem(m, kSlideshowStartFirst + n - 1, label.c_str(),
               {.enabled = L, .checked = s.slideshowRunning && s.slideshowInterval == n}, accel.c_str());
  }
  Separator(m);
  Toggle(m, kSlideshowProgress, "Menu.SlideshowProgress", true, s.slideshowProgress);
  Toggle(m, kSlideshowLoop, "Menu.SlideshowLoop", true, s.slideshowLoop);
  Toggle(m, kSlideshowRandom, "Menu.SlideshowRandom", true, s.slideshowRandom);
  Sub(m, BlurMenu(kSlideshowBlurNone, s.slideshowBlurLevel), 39017, "Menu.SlideshowBlurBg");
  Toggle(m, kSlideshowInset, "Menu.SlideshowInset", true, s.slideshowInset);
  Toggle(m, kSlideshowKenBurns, "Menu.SlideshowKenBurns", true, s.slideshowKenBurns);
  Toggle(m, kSlideshowMusic, "Menu.SlideshowMusic", true, s.slideshowMusic);
  Separator(m);
  const char* effects[] = {"Menu.SlideshowEffectNone", "Menu.SlideshowEffectPage", "Menu.SlideshowEffectSmooth",
                           "Menu.SlideshowEffectSlide"};
  for (UINT i = 0; i < 4; ++i) Item(m, kSlideshowEffectNone + i, effects[i], true, s.slideshowEffect == i);
  return m;
}

HMENU BuildRecentMenu(const MenuState& s, bool* hasItems) {
  // Written before the early returns, so the caller gets an answer even when the recent list is
  // disabled and the result is null. Callers that do not need it may pass null.
  if (hasItems) *hasItems = !s.recentPaths.empty();
  if (!s.recentEnabled) return nullptr;
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  if (s.recentPaths.empty()) {
    // With no paths this greyed text, which borrows the clear id, is the whole menu; the panel
    // toggle is left out too.
    Item(m, kRecentClear, "Menu.RecentEmpty", false);
    return m;
  }
  Item(m, kRecentClear, "Menu.RecentClear");
  Toggle(m, kShowRecentPanel, "Options.General.ShowRecentPanel", true, s.recentPanelShown);
  Separator(m);
  // At most 20 paths are listed, and path i gets id kRecentFirst + i. The id leads back to the
  // right path only while the recent list keeps the order of this snapshot.
  for (size_t i = 0; i < s.recentPaths.size() && i < 20; ++i)
    AppendItem(m, kRecentFirst + static_cast<UINT>(i), s.recentPaths[i].c_str(), {}, nullptr);
  return m;
}

HMENU BuildZoomMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  // Zooming depends on a shown image, not on the list having entries.
  const bool I = s.imageShown;
  Item(m, kZoomReset, "Menu.ZoomReset", I);
  Item(m, kZoom100, "Menu.Zoom100", I);
  Separator(m);
  Item(m, kZoomIn, "Menu.ZoomIn", I);
  Item(m, kZoomOut, "Menu.ZoomOut", I);
  Separator(m);
  Item(m, kZoomInFine, "Menu.ZoomInFine", I);
  Item(m, kZoomOutFine, "Menu.ZoomOutFine", I);
  return m;
}

HMENU BuildRotateMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool I = s.imageShown;
  Item(m, kRotateNone, "Menu.RotateNone", I);
  Separator(m);
  Item(m, kFlipHorizontal, "Menu.FlipHorizontal", I);
  Item(m, kFlipVertical, "Menu.FlipVertical", I);
  Item(m, kRotateLeft, "Menu.RotateLeft", I);
  Item(m, kRotateRight, "Menu.RotateRight", I);
  Item(m, kRotate180, "Menu.Rotate180", I);
  Separator(m);
  Item(m, kRotateCw90, "Menu.RotateCW90", I);
  Item(m, kRotateCcw90, "Menu.RotateCCW90", I);
  Item(m, kRotateRight10, "Menu.RotateRight10", I);
  Item(m, kRotateLeft10, "Menu.RotateLeft10", I);
  return m;
}

void AppendNavigationItems(HMENU m, const MenuState& s) {
  // BuildContextMenu passes its new popup unchecked, so a failed creation has to be caught here.
  if (!m) return;
  const bool L = s.listNonEmpty;
  Item(m, kNavPrev, "Menu.NavPrev", L);
  Item(m, kNavNext, "Menu.NavNext", L);
  Separator(m);
  Item(m, kNavFirst, "Menu.NavFirst", L);
  Item(m, kNavLast, "Menu.NavLast", L);
  Separator(m);
  Item(m, kJumpBack10, "Hotkey.JumpBack10", L);
  Item(m, kJumpFwd10, "Hotkey.JumpFwd10", L);
  Separator(m);
  Item(m, kRandomPrev, "Menu.RandomPrev", L);
  Item(m, kRandomNext, "Menu.RandomNext", L);
  Separator(m);
  Item(m, kNavPrevPath, "Menu.NavPrevPath", L);
  Item(m, kNavNextPath, "Menu.NavNextPath", L);
}

HMENU BuildBookmarkMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  Check(m, kBookmarkAdd, "Toolbar.BookmarkAdd", s.listNonEmpty, s.bookmarked);
  Item(m, kBookmarkClearAll, "Toolbar.BookmarkClearAll", !s.bookmarks.empty());
  Item(m, kBookmarkEdit, "Toolbar.BookmarkEdit");
  // The separator goes in with the entries, so a menu without bookmarks does not end in a stray
  // line.
  if (!s.bookmarks.empty()) {
    Separator(m);
    for (size_t i = 0; i < s.bookmarks.size() && i < 20; ++i)
      AppendItem(m, kBookmarkFirst + static_cast<UINT>(i), s.bookmarks[i].label.c_str(),
                 {.checked = s.bookmarks[i].isCurrent}, nullptr);
  }
  return m;
}

HMENU BuildHdrMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  // The items run off, on, automatic while their values run 0, 2, 1, so the ticks cannot be
  // derived from the position.
  Item(m, kHdrOff, "Menu.HdrOff", true, s.hdrMode == 0);
  Item(m, kHdrOn, "Menu.HdrOn", true, s.hdrMode == 2);
  Item(m, kHdrAuto, "Menu.HdrAuto", true, s.hdrMode == 1);
  Separator(m);
  // A disabled line that only informs; it is left out when there is no status text.
  if (!s.hdrStatusText.empty()) AppendItem(m, 39010, s.hdrStatusText.c_str(), {.enabled = false}, L"");
  return m;
}

void AppendSortTypeItems(HMENU m, std::uint32_t sortType, bool dateTakenUnavailable) {
  // When sorting by date taken (4) is not available, the tick moves to date modified (1), so a
  // greyed item is never ticked. Only this local value changes, not the stored sort type.
  const std::uint32_t effective = dateTakenUnavailable && sortType == 4 ? 1 : sortType;
  Item(m, kSortName, "Common.Name", true, effective == 0);
  Item(m, kSortDateModified, "Menu.SortDateModified", true, effective == 1);
  Item(m, kSortSize, "Common.Size", true, effective == 2);
  Item(m, kSortExtension, "Menu.SortExtension", true, effective == 3);
  Item(m, kSortDateTaken, "Menu.SortDateTaken", !dateTakenUnavailable, effective == 4);
  Item(m, kSortExplorer, "Menu.SortExplorer", true, effective == 5);
  Item(m, kSortDateCreated, "Menu.SortDateCreated", true, effective == 6);
  Item(m, kSortRating, "Menu.Rating", true, effective == 7);
}

HMENU BuildSortMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  AppendSortTypeItems(m, s.sortType, s.dateTakenUnavailable);
  Separator(m);
  Toggle(m, kSortReverse, "Menu.SortReverse", true, s.sortReverse);
  Separator(m);
  HMENU folders = CreatePopupMenu();
  if (folders) {
    // Folders have their own sort type and direction. Only name (0) and date modified (1) are
    // offered, numbered as in the file sort.
    Item(folders, kFolderSortName, "Common.Name", true, s.folderSortType == 0);
    Item(folders, kFolderSortDateModified, "Menu.SortDateModified", true, s.folderSortType == 1);
    Separator(folders);
    Toggle(folders, kFolderSortReverse, "Menu.SortReverse", true, s.folderSortReverse);
  }
  Sub(m, folders, 39008, "Menu.PopupFolderSort");
  return m;
}

HMENU BuildAnimationMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  Item(m, kAnimPlayPause, "Menu.AnimPlayPause");
  Separator(m);
  Item(m, kAnimStepBack, "Menu.AnimStepBack");
  Item(m, kAnimStepFwd, "Menu.AnimStepFwd");
  Separator(m);
  HMENU speed = CreatePopupMenu();
  if (speed) {
    // The limits lie midway between neighbouring speeds: 0.375 between 0.25 and 0.5, 1.5 between 1
    // and 2. The half-open ranges tick one item for any ordinary value, so 1.4 shows as 1× and
    // exactly 1.5 as 2×.
    const float v = s.animationSpeed;
    AppendItem(speed, kAnimSpeedQuarter, L"0.25\u00D7", {.checked = v < 0.375f}, nullptr);
    AppendItem(speed, kAnimSpeedHalf, L"0.5\u00D7", {.checked = v >= 0.375f && v < 0.75f}, nullptr);
    AppendItem(speed, kAnimSpeedNormal, L"1\u00D7", {.checked = v >= 0.75f && v < 1.5f}, nullptr);
    AppendItem(speed, kAnimSpeedDouble, L"2\u00D7", {.checked = v >= 1.5f && v < 3.0f}, nullptr);
    AppendItem(speed, kAnimSpeedFourfold, L"4\u00D7", {.checked = v >= 3.0f}, nullptr);
  }
  Sub(m, speed, 39015, "Menu.AnimSpeed");
  Separator(m);
  Item(m, kAnimFrameSave, "Menu.AnimFrameSave");
  return m;
}

HMENU BuildFileEditMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  // Renaming is greyed for a target inside a container, whereas the date and GPS items follow
  // metadataEditable.
  Item(m, kFileRename, "Menu.FileRename", L && !s.targetInContainer);
  Separator(m);
  Item(m, kEditDate, "Menu.EditDate", L && s.metadataEditable);
  Item(m, kEditGps, "Menu.EditGps", L && s.metadataEditable);
  return m;
}

HMENU BuildRatingMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  // Covers the items that change the target's rating. The advance toggle and the browse items
  // below do not depend on it and stay enabled.
  const bool R = s.listNonEmpty && !s.targetInContainer;
  for (int n = 1; n <= 5; ++n)
    AppendItem(m, kRatingNone + static_cast<UINT>(n), Stars(n).c_str(), {.enabled = R, .checked = s.rating == n},
               nullptr);
  Item(m, kRatingNone, "Menu.RatingNone", R, s.rating == 0);
  Separator(m);
  Toggle(m, kRatingPick, "Menu.RatingPick", R, s.ratingPick);
  Toggle(m, kRatingReject, "Menu.RatingReject", R, s.ratingReject);
  Separator(m);
  Toggle(m, kRatingAdvance, "Menu.RatingAdvance", true, s.ratingAdvance);
  Separator(m);
  // One star is kBrowseRated1 itself, so the offset is n - 1. The rating items above start from
  // the no-rating id instead: three stars are kRatingNone + 3 there and kBrowseRated1 + 2 here.
  for (int n = 1; n <= 5; ++n) {
    const std::wstring label = Stars(n) + L" " + Lang("Menu.RatingBrowseUp");
    AppendItem(m, kBrowseRated1 + static_cast<UINT>(n - 1), label.c_str(), {}, nullptr);
  }
  return m;
}

HMENU BuildCopyMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  // The image copy needs a shown image and is greyed for a grid target; the file copy needs a
  // target outside a container; the path copy only needs a list entry.
  Item(m, kCopyImage, "Menu.CopyImage", s.imageShown && !s.gridTarget);
  Item(m, kCopyFile, "Menu.CopyFile", L && !s.targetInContainer);
  Item(m, kCopyPath, "Menu.CopyPath", L);
  Separator(m);
  Item(m, kClipboardPaste, "Menu.ClipboardPaste");
  return m;
}

HMENU BuildSaveMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  Item(m, kSaveAs, "Menu.SaveAs", L);
  Separator(m);
  Item(m, kAlbumSave1, "Menu.AlbumSave1", L);
  Item(m, kAlbumSave2, "Menu.AlbumSave2", L);
  Separator(m);
  Item(m, kSetWallpaper, "Menu.SetWallpaper", L);
  return m;
}

HMENU BuildPlaylistMenu(const MenuState& s, const std::vector<PlaylistMenuEntry>& playlists) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  HMENU play = CreatePopupMenu();
  if (play) AppendPlayList(play, playlists);
  Sub(m, play, 39022, "Playlist.TreeRoot");
  // Either a list entry or a shown image is enough to have something to add.
  const bool canAdd = s.listNonEmpty || s.imageShown;
  // An active playlist with a name is the obvious target, so a single item replaces the submenu.
  // One that is active but unnamed still gets the choice of lists.
  if (s.playlistActive && !s.activePlaylistName.empty()) {
    Item(m, kPlaylistAddCurrent, "Playlist.AddCurrent", canAdd);
  } else {
    std::vector<std::wstring>& table = AddTable();
    // Emptied before the popup is created, so a failed creation leaves no names from an earlier
    // build.
    table.clear();
    HMENU add = CreatePopupMenu();
    if (add) {
      for (size_t i = 0; i < playlists.size() && i < kMaxPlaylists; ++i) {
        const std::wstring label = EscapeAmpersands(playlists[i].name);
        AppendItem(add, kPlaylistAddFirst + static_cast<UINT>(i), label.c_str(), {}, nullptr);
        table.push_back(playlists[i].name);
      }
      // The new-list item is added in any case, so the submenu is never empty; the separator is
      // needed only when names come before it.
      if (!playlists.empty()) Separator(add);
      Item(add, kPlaylistNew, "Playlist.NewList");
    }
    Sub(m, add, 39021, "Playlist.AddCurrent", canAdd);
  }
  Separator(m);
  AppendItem(m, kPlaylistManager, ManagerLabel().c_str(), {}, nullptr);
  return m;
}

HMENU BuildContextMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty, I = s.imageShown;
  // Loaded once and handed to both the view and the playlist menu, so their play submenus show the
  // same lists and fill the shared table with the same names.
  const std::vector<PlaylistMenuEntry> playlists = LoadPlaylistEntries();
  Item(m, kFileOpen, "Menu.FileOpen");
  // While attached to the frame the item changes its caption and is never ticked; otherwise the
  // tick shows whether the browser is open.
  Check(m, kListView, s.attachedToFrame ? "Menu.ListView" : "Menu.BrowserWindow", true,
        s.browserOpen && !s.attachedToFrame);
  Sub(m, BuildUiModeMenu(s), 39029, "Menu.PopupUiMode");
  // A disabled recent list leaves out the whole entry. An enabled but empty one keeps it greyed
  // through hasItems.
  if (s.recentEnabled) {
    bool hasItems = false;
    HMENU recent = BuildRecentMenu(s, &hasItems);
    Sub(m, recent, 39001, "Menu.PopupRecent", hasItems);
  }
  Item(m, kFolderOpen, "Menu.FolderOpen");
  Item(m, kCloseImage, "Menu.CloseImage", L || I);
  Separator(m);
  AppendSubmenu(m, BuildViewMenu(s, playlists, false), 39002, ViewModeMenuLabel(s).c_str(), true);
  AppendSubmenu(m, BuildInterpolationMenu(s), 39018, InterpolationMenuLabel().c_str(), true);
  Separator(m);
  Sub(m, BuildZoomMenu(s), 39004, "Menu.PopupZoom", I);
  Sub(m, BuildRotateMenu(s), 39005, "Menu.PopupRotate", I);
  Item(m, kViewReset, "Menu.ViewReset", I);
  HMENU nav = CreatePopupMenu();
  AppendNavigationItems(nav, s);
  Sub(m, nav, 39012, "Menu.PopupNav", L);
  Separator(m);
  Sub(m, BuildBookmarkMenu(s), 39013, "Menu.PopupBookmark");
  Sub(m, BuildPlaylistMenu(s, playlists), 39023, "Playlist.TreeRoot");
  Sub(m, BuildSlideshowMenu(s), 39003, s.slideshowRunning ? "Menu.PopupSlideshowRunning" : "Menu.PopupSlideshow");
  Check(m, kGridView, "Menu.GridView", L && !s.webtoonActive, s.gridActive);
  Separator(m);
  Check(m, kAdjustPanel, "Menu.AdjustPanel", true, s.adjustPanelOpen);
  AppendSubmenu(m, BuildHdrMenu(s), 39009, HdrOutputMenuLabel(s).c_str(), true);
  Sub(m, BuildSortMenu(s), 39007, "Menu.PopupSort");
  Separator(m);
  // The separator belongs to the condition; outside it, two separators would meet whenever no
  // animation is active.
  if (s.animationActive && !s.gridTarget) {
    Sub(m, BuildAnimationMenu(s), 39014, "Menu.PopupAnim");
    Separator(m);
  }
  {
    std::wstring accel;
    foundation::MenuAccel(kRegionSearch, accel);
    // Joins the key shortcut, if one is set, with the mouse gesture: a shortcut F3 reads "F3,
    // Ctrl+" and the word for dragging, and without one only the gesture is shown.
    if (!accel.empty()) accel += L", ";
    accel += std::wstring(L"Ctrl+") + Lang("Menu.AccelDrag");
    AppendItem(m, kRegionSearch, Lang("Menu.RegionSearch"), {.enabled = I && !s.gridTarget}, accel.c_str());
  }
  Check(m, kColorPicker, "Menu.ColorPicker", I, s.colorPickerActive);
  Separator(m);
  Sub(m, BuildFileEditMenu(s), 39011, "Common.Edit", L);
  Sub(m, BuildRatingMenu(s), 39016, "Menu.Rating");
  Separator(m);
  Sub(m, BuildCopyMenu(s), 39006, "Menu.PopupCopyPaste");
  Sub(m, BuildSaveMenu(s), 39020, "Menu.PopupSaveAlbum", L);
  Item(m, kFileDelete, "Menu.FileDelete", L && !s.targetInContainer);
  Item(m, kUndoDelete, "Hotkey.UndoDelete", s.undoAvailable);
  Separator(m);
  Item(m, kOpenLocation, "Menu.OpenLocation", L);
  // In this mode the edit item is dropped and the external item shows the edit command's shortcut,
  // although its own id stays kOpenExternal.
  if (s.externalEditorMode) {
    std::wstring accel;
    foundation::MenuAccel(kEditImage, accel);
    AppendItem(m, kOpenExternal, Lang("Menu.OpenExternal"), {.enabled = L}, accel.c_str());
  } else {
    Item(m, kEditImage, "Menu.EditImage", I && !s.gridActive && !s.webtoonActive);
    Item(m, kOpenExternal, "Menu.OpenExternal", L);
  }
  Separator(m);
  Item(m, kViewExif, "Menu.ViewExif", true, s.exifPanelShown);
  Item(m, kMetaInfo, "Options.Mouse.ActMetaInfo", I && !s.gridTarget);
  Separator(m);
  // In the grid a non-empty list is enough to print; elsewhere an image must be shown and webtoon
  // view must be off.
  Item(m, kPrint, "Menu.Print", s.gridActive ? L : (I && !s.webtoonActive));
  Item(m, kConvertImage, "Menu.ConvertImage", L || I);
  Separator(m);
  Item(m, kOptions, "Menu.Options");
  Item(m, kAbout, "Menu.About");
  Item(m, kExit, "Menu.Exit");
  return m;
}

}  // namespace views
