// The viewer's context menu and the title-bar menus, built from one MenuState snapshot.
#include <string>
#include <vector>

#include "viewer/browser/browser_window.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/views/popup_menu.h"
#include "viewer/window/menu_state.h"

namespace popupmenu {

namespace {

constexpr size_t kMaxPlaylists = 32;

std::vector<std::wstring>& PlayTable() {
  static std::vector<std::wstring> names;
  return names;
}
std::vector<std::wstring>& AddTable() {
  static std::vector<std::wstring> names;
  return names;
}

void Item(HMENU m, UINT id, const char* key, bool enabled = true, bool checked = false) {
  AppendItem(m, id, Lang(key), enabled, checked, nullptr);
}
void Check(HMENU m, UINT id, const char* key, bool enabled, bool checked) {
  AppendCheckItem(m, id, Lang(key), enabled, checked);
}
void Toggle(HMENU m, UINT id, const char* key, bool enabled, bool checked) {
  AppendToggleItem(m, id, Lang(key), enabled, checked);
}
void Separator(HMENU m) { AppendMenuW(m, MF_SEPARATOR, 0, nullptr); }
void Sub(HMENU parent, HMENU sub, UINT id, const char* key, bool enabled = true) {
  AppendSubmenu(parent, sub, id, Lang(key), enabled);
}

// The play list of submenu 39022: one item per playlist (the first 32), or "Playlist.Empty".
void AppendPlayList(HMENU m, const std::vector<PlaylistMenuEntry>& playlists) {
  std::vector<std::wstring>& table = PlayTable();
  table.clear();
  if (playlists.empty()) {
    Item(m, 41240, "Playlist.Empty", false);
    return;
  }
  for (size_t i = 0; i < playlists.size() && i < kMaxPlaylists; ++i) {
    const std::wstring label = EscapeAmpersands(playlists[i].name);
    AppendItem(m, 41240 + static_cast<UINT>(i), label.c_str(), playlists[i].hasItems, false, nullptr);
    table.push_back(playlists[i].name);
  }
}

std::wstring ManagerLabel() { return std::wstring(Lang("Playlist.Manager")) + L"..."; }

HMENU BlurMenu(UINT first, std::uint32_t level) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const char* keys[] = {"Menu.BlurNone", "Menu.BlurWeak", "Menu.BlurMedium", "Menu.BlurStrong"};
  for (UINT i = 0; i < 4; ++i) Item(m, first + i, keys[i], true, level == i);
  return m;
}

std::wstring Stars(int n) { return std::wstring(static_cast<size_t>(n), L'\u2605'); }

}  // namespace

const std::vector<std::wstring>& PlayMenuPlaylists() { return PlayTable(); }
const std::vector<std::wstring>& AddMenuPlaylists() { return AddTable(); }

std::vector<PlaylistMenuEntry> LoadPlaylistEntries() {
  std::vector<PlaylistMenuEntry> out;
  for (const playlistdb::Playlist& p : playlistdb::LoadAll()) out.push_back(PlaylistMenuEntry{p.name, !p.items.empty()});
  return out;
}

std::wstring ViewModeMenuLabel(const MenuState& s) {
  static const char* const names[] = {"Menu.ModeNormal", "Menu.ModeNormal", "Menu.ModeOriginal", "Menu.ModeFitHeight",
                                      "Menu.ModeFitWidth"};
  const int mode = s.viewMode < 0 ? 0 : (s.viewMode > 4 ? 4 : s.viewMode);
  return std::wstring(Lang("Menu.PopupViewMode")) + L" (" + Lang(names[mode]) + L")";
}

std::wstring HdrOutputMenuLabel(const MenuState& s) {
  const wchar_t* mode = s.hdrMode == 0 ? Lang("Menu.HdrOff") : s.hdrMode == 2 ? Lang("Menu.HdrOn") : Lang("Common.Auto");
  return std::wstring(Lang("Menu.PopupHdrOutput")) + L" (" + mode + L")";
}

std::wstring InterpolationMenuLabel() {
  std::wstring label = Lang("Options.ImageProc.InterpLabel");
  while (!label.empty() && (label.back() == L':' || label.back() == L' ')) label.pop_back();
  return label;
}

HMENU BuildUiModeMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  std::wstring toggle;
  keybind::MenuAccel(40215, toggle);
  const bool framed = s.attachedToFrame;
  AppendItem(m, 40216, Lang("Menu.UiModeViewerItem"), true, !framed, framed ? toggle.c_str() : L"");
  AppendItem(m, 40217, Lang("Menu.UiModeExplorerItem"), true, framed, framed ? L"" : toggle.c_str());
  return m;
}

HMENU BuildInterpolationMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const char* keys[] = {"Options.ImageProc.InterpNearest", "Options.ImageProc.InterpBilinear",
                        "Options.ImageProc.InterpBicubic", "Options.ImageProc.InterpHqCubic",
                        "Options.ImageProc.InterpHqCubicSharp"};
  for (UINT i = 0; i < 5; ++i) Item(m, 40195 + i, keys[i], true, s.interpolation == i);
  return m;
}

HMENU BuildViewMenu(const MenuState& s, const std::vector<PlaylistMenuEntry>& playlists, bool withInterpolation) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  const bool F = !s.dualActive && !s.webtoonActive;
  const int mode = s.viewMode;
  Item(m, 10001, "Menu.ViewFit1", true, F && (mode == 0 || mode == 1));
  Item(m, 10003, "Menu.ViewOriginal", true, F && mode == 2);
  Item(m, 10039, "Menu.ViewFitWidth", true, F && mode == 4);
  Item(m, 10028, "Menu.ViewFitHeight", true, F && mode == 3);
  Separator(m);
  Toggle(m, 10002, "Menu.ViewUpscaleSmall", true, s.fitUpscaleSmall);
  Separator(m);
  Item(m, 10095, "Menu.DualSmartLtr", L, s.dualActive && s.dualMode == 2);
  Item(m, 10094, "Menu.DualSmartRtl", L, s.dualActive && s.dualMode == 1);
  Item(m, 10020, "Menu.DualView", L, s.dualActive && s.dualMode == 0);
  Toggle(m, 10025, "Menu.DualCoverAlone", true, s.coverAlone);
  Separator(m);
  Item(m, 10010, "Menu.Webtoon100", L, s.webtoonActive && s.webtoonWidth == 0);
  Item(m, 10011, "Menu.Webtoon640", L, s.webtoonActive && s.webtoonWidth == 640);
  Item(m, 10012, "Menu.Webtoon760", L, s.webtoonActive && s.webtoonWidth == 760);
  Item(m, 10013, "Menu.Webtoon800", L, s.webtoonActive && s.webtoonWidth == 800);
  Separator(m);
  Toggle(m, 10079, "Menu.ComicTrim", true, s.comicTrim);
  Toggle(m, 10080, "Menu.ComicSpread", true, s.comicSpread);
  Toggle(m, 10081, "Menu.ComicRtl", true, s.rtlReading);
  Separator(m);
  Toggle(m, 10027, "Menu.KeepZoom", true, s.keepZoom);
  Check(m, 10096, "Options.General.AutoFitWindow", !s.attachedToFrame, s.autoFitWindow);
  Sub(m, BlurMenu(40200, s.viewBlurLevel), 39019, "Menu.SlideshowBlurBg");
  Check(m, 10023, "Options.View.ArchiveFilmstrip", true, s.filmStripShown);
  Toggle(m, 10097, "Menu.ControlBarHide", true, s.controlBarHidden);
  Separator(m);
  HMENU play = CreatePopupMenu();
  if (play) {
    AppendPlayList(play, playlists);
    Separator(play);
    AppendItem(play, 41233, ManagerLabel().c_str(), true, false, nullptr);
  }
  Sub(m, play, 39022, "Playlist.TreeRoot");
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
  AppendItem(m, 40179, Lang("Menu.SlideshowStop"), L, !s.slideshowRunning, L"Ctrl+0");
  for (UINT n = 1; n <= 9; ++n) {
    const std::wstring label = std::to_wstring(n) + Lang("Common.UnitSec");
    std::wstring accel;
    keybind::MenuAccel(static_cast<int>(40169 + n), accel);
    AppendItem(m, 40169 + n, label.c_str(), L, s.slideshowRunning && s.slideshowInterval == n, accel.c_str());
  }
  Separator(m);
  Toggle(m, 40130, "Menu.SlideshowProgress", true, s.slideshowProgress);
  Toggle(m, 40131, "Menu.SlideshowLoop", true, s.slideshowLoop);
  Toggle(m, 40134, "Menu.SlideshowRandom", true, s.slideshowRandom);
  Sub(m, BlurMenu(40190, s.slideshowBlurLevel), 39017, "Menu.SlideshowBlurBg");
  Toggle(m, 40211, "Menu.SlideshowInset", true, s.slideshowInset);
  Toggle(m, 40186, "Menu.SlideshowKenBurns", true, s.slideshowKenBurns);
  Toggle(m, 40185, "Menu.SlideshowMusic", true, s.slideshowMusic);
  Separator(m);
  const char* effects[] = {"Menu.SlideshowEffectNone", "Menu.SlideshowEffectPage", "Menu.SlideshowEffectSmooth",
                           "Menu.SlideshowEffectSlide"};
  for (UINT i = 0; i < 4; ++i) Item(m, 40135 + i, effects[i], true, s.slideshowEffect == i);
  return m;
}

HMENU BuildRecentMenu(const MenuState& s, bool* hasItems) {
  if (hasItems) *hasItems = !s.recentPaths.empty();
  if (!s.recentEnabled) return nullptr;
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  if (s.recentPaths.empty()) {
    Item(m, 40129, "Menu.RecentEmpty", false);
    return m;
  }
  Item(m, 40129, "Menu.RecentClear");
  Toggle(m, 41272, "Options.General.ShowRecentPanel", true, s.recentPanelShown);
  Separator(m);
  for (size_t i = 0; i < s.recentPaths.size() && i < 20; ++i)
    AppendItem(m, 41000 + static_cast<UINT>(i), s.recentPaths[i].c_str(), true, false, nullptr);
  return m;
}

HMENU BuildZoomMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool I = s.imageShown;
  Item(m, 40006, "Menu.ZoomReset", I);
  Item(m, 40156, "Menu.Zoom100", I);
  Separator(m);
  Item(m, 40004, "Menu.ZoomIn", I);
  Item(m, 40005, "Menu.ZoomOut", I);
  Separator(m);
  Item(m, 40154, "Menu.ZoomInFine", I);
  Item(m, 40155, "Menu.ZoomOutFine", I);
  return m;
}

HMENU BuildRotateMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool I = s.imageShown;
  Item(m, 40011, "Menu.RotateNone", I);
  Separator(m);
  Item(m, 40017, "Menu.FlipHorizontal", I);
  Item(m, 40018, "Menu.FlipVertical", I);
  Item(m, 40187, "Menu.RotateLeft", I);
  Item(m, 40188, "Menu.RotateRight", I);
  Item(m, 40012, "Menu.Rotate180", I);
  Separator(m);
  Item(m, 40013, "Menu.RotateCW90", I);
  Item(m, 40014, "Menu.RotateCCW90", I);
  Item(m, 40015, "Menu.RotateRight10", I);
  Item(m, 40016, "Menu.RotateLeft10", I);
  return m;
}

void AppendNavigationItems(HMENU m, const MenuState& s) {
  if (!m) return;
  const bool L = s.listNonEmpty;
  Item(m, 40002, "Menu.NavPrev", L);
  Item(m, 40003, "Menu.NavNext", L);
  Separator(m);
  Item(m, 40180, "Menu.NavFirst", L);
  Item(m, 40181, "Menu.NavLast", L);
  Separator(m);
  Item(m, 40124, "Hotkey.JumpBack10", L);
  Item(m, 40123, "Hotkey.JumpFwd10", L);
  Separator(m);
  Item(m, 40182, "Menu.RandomPrev", L);
  Item(m, 40125, "Menu.RandomNext", L);
  Separator(m);
  Item(m, 10048, "Menu.NavPrevPath", L);
  Item(m, 10049, "Menu.NavNextPath", L);
}

HMENU BuildBookmarkMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  Check(m, 40148, "Toolbar.BookmarkAdd", s.listNonEmpty, s.bookmarked);
  Item(m, 40149, "Toolbar.BookmarkClearAll", !s.bookmarks.empty());
  Item(m, 40150, "Toolbar.BookmarkEdit");
  if (!s.bookmarks.empty()) {
    Separator(m);
    for (size_t i = 0; i < s.bookmarks.size() && i < 20; ++i)
      AppendItem(m, 41100 + static_cast<UINT>(i), s.bookmarks[i].label.c_str(), true, s.bookmarks[i].isCurrent, nullptr);
  }
  return m;
}

HMENU BuildHdrMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  Item(m, 40162, "Menu.HdrOff", true, s.hdrMode == 0);
  Item(m, 40163, "Menu.HdrOn", true, s.hdrMode == 2);
  Item(m, 40164, "Menu.HdrAuto", true, s.hdrMode == 1);
  Separator(m);
  if (!s.hdrStatusText.empty()) AppendItem(m, 39010, s.hdrStatusText.c_str(), false, false, L"");
  return m;
}

HMENU BuildSortMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const std::uint32_t effective = s.dateTakenUnavailable && s.sortType == 4 ? 1 : s.sortType;
  Item(m, 10030, "Common.Name", true, effective == 0);
  Item(m, 10031, "Menu.SortDateModified", true, effective == 1);
  Item(m, 10032, "Common.Size", true, effective == 2);
  Item(m, 10033, "Menu.SortExtension", true, effective == 3);
  Item(m, 10034, "Menu.SortDateTaken", !s.dateTakenUnavailable, effective == 4);
  Item(m, 10035, "Menu.SortExplorer", true, effective == 5);
  Item(m, 10036, "Menu.SortDateCreated", true, effective == 6);
  Item(m, 40204, "Menu.Rating", true, effective == 7);
  Separator(m);
  Toggle(m, 10037, "Menu.SortReverse", true, s.sortReverse);
  Separator(m);
  HMENU folders = CreatePopupMenu();
  if (folders) {
    Item(folders, 10043, "Common.Name", true, s.folderSortType == 0);
    Item(folders, 10044, "Menu.SortDateModified", true, s.folderSortType == 1);
    Separator(folders);
    Toggle(folders, 10045, "Menu.SortReverse", true, s.folderSortReverse);
  }
  Sub(m, folders, 39008, "Menu.PopupFolderSort");
  return m;
}

HMENU BuildAnimationMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  Item(m, 10070, "Menu.AnimPlayPause");
  Separator(m);
  Item(m, 10072, "Menu.AnimStepBack");
  Item(m, 10071, "Menu.AnimStepFwd");
  Separator(m);
  HMENU speed = CreatePopupMenu();
  if (speed) {
    const float v = s.animationSpeed;
    AppendItem(speed, 10073, L"0.25\u00D7", true, v < 0.375f, nullptr);
    AppendItem(speed, 10074, L"0.5\u00D7", true, v >= 0.375f && v < 0.75f, nullptr);
    AppendItem(speed, 10075, L"1\u00D7", true, v >= 0.75f && v < 1.5f, nullptr);
    AppendItem(speed, 10076, L"2\u00D7", true, v >= 1.5f && v < 3.0f, nullptr);
    AppendItem(speed, 10077, L"4\u00D7", true, v >= 3.0f, nullptr);
  }
  Sub(m, speed, 39015, "Menu.AnimSpeed");
  Separator(m);
  Item(m, 10078, "Menu.AnimFrameSave");
  return m;
}

HMENU BuildFileEditMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  Item(m, 40104, "Menu.FileRename", L && !s.targetInContainer);
  Separator(m);
  Item(m, 40166, "Menu.EditDate", L && s.metadataEditable);
  Item(m, 40167, "Menu.EditGps", L && s.metadataEditable);
  return m;
}

HMENU BuildRatingMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool R = s.listNonEmpty && !s.targetInContainer;
  for (int n = 1; n <= 5; ++n)
    AppendItem(m, 10082 + static_cast<UINT>(n), Stars(n).c_str(), R, s.rating == n, nullptr);
  Item(m, 10082, "Menu.RatingNone", R, s.rating == 0);
  Separator(m);
  Toggle(m, 10088, "Menu.RatingPick", R, s.ratingPick);
  Toggle(m, 10089, "Menu.RatingReject", R, s.ratingReject);
  Separator(m);
  Toggle(m, 10090, "Menu.RatingAdvance", true, s.ratingAdvance);
  Separator(m);
  for (int n = 1; n <= 5; ++n) {
    const std::wstring label = Stars(n) + L" " + Lang("Menu.RatingBrowseUp");
    AppendItem(m, 40205 + static_cast<UINT>(n), label.c_str(), true, false, nullptr);
  }
  return m;
}

HMENU BuildCopyMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  Item(m, 40100, "Menu.CopyImage", s.imageShown && !s.gridTarget);
  Item(m, 40183, "Menu.CopyFile", L && !s.targetInContainer);
  Item(m, 40101, "Menu.CopyPath", L);
  Separator(m);
  Item(m, 40158, "Menu.ClipboardPaste");
  return m;
}

HMENU BuildSaveMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty;
  Item(m, 40159, "Menu.SaveAs", L);
  Separator(m);
  Item(m, 40152, "Menu.AlbumSave1", L);
  Item(m, 40153, "Menu.AlbumSave2", L);
  Separator(m);
  Item(m, 40121, "Menu.SetWallpaper", L);
  return m;
}

HMENU BuildPlaylistMenu(const MenuState& s, const std::vector<PlaylistMenuEntry>& playlists) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  HMENU play = CreatePopupMenu();
  if (play) AppendPlayList(play, playlists);
  Sub(m, play, 39022, "Playlist.TreeRoot");
  const bool canAdd = s.listNonEmpty || s.imageShown;
  if (s.playlistActive && !s.activePlaylistName.empty()) {
    Item(m, 41234, "Playlist.AddCurrent", canAdd);
  } else {
    std::vector<std::wstring>& table = AddTable();
    table.clear();
    HMENU add = CreatePopupMenu();
    if (add) {
      for (size_t i = 0; i < playlists.size() && i < kMaxPlaylists; ++i) {
        const std::wstring label = EscapeAmpersands(playlists[i].name);
        AppendItem(add, 41200 + static_cast<UINT>(i), label.c_str(), true, false, nullptr);
        table.push_back(playlists[i].name);
      }
      if (!playlists.empty()) Separator(add);
      Item(add, 41232, "Playlist.NewList");
    }
    Sub(m, add, 39021, "Playlist.AddCurrent", canAdd);
  }
  Separator(m);
  AppendItem(m, 41233, ManagerLabel().c_str(), true, false, nullptr);
  return m;
}

HMENU BuildContextMenu(const MenuState& s) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const bool L = s.listNonEmpty, I = s.imageShown;
  const std::vector<PlaylistMenuEntry> playlists = LoadPlaylistEntries();
  Item(m, 40001, "Menu.FileOpen");
  Check(m, 40157, s.attachedToFrame ? "Menu.ListView" : "Menu.BrowserWindow", true,
        s.browserOpen && !s.attachedToFrame);
  Sub(m, BuildUiModeMenu(s), 39029, "Menu.PopupUiMode");
  if (s.recentEnabled) {
    bool hasItems = false;
    HMENU recent = BuildRecentMenu(s, &hasItems);
    Sub(m, recent, 39001, "Menu.PopupRecent", hasItems);
  }
  Item(m, 40127, "Menu.FolderOpen");
  Item(m, 10091, "Menu.CloseImage", L || I);
  Separator(m);
  AppendSubmenu(m, BuildViewMenu(s, playlists, false), 39002, ViewModeMenuLabel(s).c_str(), true);
  AppendSubmenu(m, BuildInterpolationMenu(s), 39018, InterpolationMenuLabel().c_str(), true);
  Separator(m);
  Sub(m, BuildZoomMenu(s), 39004, "Menu.PopupZoom", I);
  Sub(m, BuildRotateMenu(s), 39005, "Menu.PopupRotate", I);
  Item(m, 10021, "Menu.ViewReset", I);
  HMENU nav = CreatePopupMenu();
  AppendNavigationItems(nav, s);
  Sub(m, nav, 39012, "Menu.PopupNav", L);
  Separator(m);
  Sub(m, BuildBookmarkMenu(s), 39013, "Menu.PopupBookmark");
  Sub(m, BuildPlaylistMenu(s, playlists), 39023, "Playlist.TreeRoot");
  Sub(m, BuildSlideshowMenu(s), 39003, s.slideshowRunning ? "Menu.PopupSlideshowRunning" : "Menu.PopupSlideshow");
  Check(m, 40128, "Menu.GridView", L && !s.webtoonActive, s.gridActive);
  Separator(m);
  Check(m, 10038, "Menu.AdjustPanel", true, s.adjustPanelOpen);
  AppendSubmenu(m, BuildHdrMenu(s), 39009, HdrOutputMenuLabel(s).c_str(), true);
  Sub(m, BuildSortMenu(s), 39007, "Menu.PopupSort");
  Separator(m);
  if (s.animationActive && !s.gridTarget) {
    Sub(m, BuildAnimationMenu(s), 39014, "Menu.PopupAnim");
    Separator(m);
  }
  {
    std::wstring accel;
    keybind::MenuAccel(40139, accel);
    if (!accel.empty()) accel += L", ";
    accel += std::wstring(L"Ctrl+") + Lang("Menu.AccelDrag");
    AppendItem(m, 40139, Lang("Menu.RegionSearch"), I && !s.gridTarget, false, accel.c_str());
  }
  Check(m, 40212, "Menu.ColorPicker", I, s.colorPickerActive);
  Separator(m);
  Sub(m, BuildFileEditMenu(s), 39011, "Common.Edit", L);
  Sub(m, BuildRatingMenu(s), 39016, "Menu.Rating");
  Separator(m);
  Sub(m, BuildCopyMenu(s), 39006, "Menu.PopupCopyPaste");
  Sub(m, BuildSaveMenu(s), 39020, "Menu.PopupSaveAlbum", L);
  Item(m, 40102, "Menu.FileDelete", L && !s.targetInContainer);
  Item(m, 40169, "Hotkey.UndoDelete", s.undoAvailable);
  Separator(m);
  Item(m, 40105, "Menu.OpenLocation", L);
  if (s.externalEditorMode) {
    std::wstring accel;
    keybind::MenuAccel(40214, accel);
    AppendItem(m, 40120, Lang("Menu.OpenExternal"), L, false, accel.c_str());
  } else {
    Item(m, 40214, "Menu.EditImage", I && !s.gridActive && !s.webtoonActive);
    Item(m, 40120, "Menu.OpenExternal", L);
  }
  Separator(m);
  Item(m, 40009, "Menu.ViewExif", true, s.exifPanelShown);
  Item(m, 40161, "Options.Mouse.ActMetaInfo", I && !s.gridTarget);
  Separator(m);
  Item(m, 40132, "Menu.Print", s.gridActive ? L : (I && !s.webtoonActive));
  Item(m, 40133, "Menu.ConvertImage", L || I);
  Separator(m);
  Item(m, 40097, "Menu.Options");
  Item(m, 40098, "Menu.About");
  Item(m, 40099, "Menu.Exit");
  return m;
}

}  // namespace popupmenu
