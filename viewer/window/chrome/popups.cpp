// The menu state and the viewer's popup menus: the main context menu and the title bar's GPS,
// bookmark, rating, UI-mode, view and slideshow popups.
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/chrome/popups.h"

#include <algorithm>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/menu.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/commands/view_steps.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/bookmarkdb.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/keybind.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/metadata/rating.h"
#include "viewer/options/bookmark_display.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/menu_state.h"
#include "viewer/views/popup_menu.h"
#include "viewer/views/adjust_panel.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/frame_flow.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/title_bar.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;
using options::BookmarkDisplayPath;

namespace window {

using views::AdjustPanel;
using views::AnimPlayer;
using views::FilmStrip;
using views::GridView;
using views::MenuState;
using views::WebtoonView;

using namespace cmdid;

namespace {

// True for an entry inside an archive, such as a.zip::01.jpg, and for the archive file itself. The
// first test looks only for the "::" separator, so an entry path counts without asking
// IsArchiveFilePath.
bool IsArchiveTarget(const std::wstring& path) {
  return path.find(L"::") != std::wstring::npos || commands::IsArchiveFilePath(path);
}

// Shows a menu prepared like the dark popups, restoring the shared menu record and scale.
UINT ShowPrepared(HWND hwnd, HMENU menu, POINT at, UINT flags) {
  views::EnsureFont();
  // The current menu and item scale are shared by all popups, so both are kept here and put back
  // at the end. If this menu opens while another one is current, the outer one gets its own handle
  // and scale back.
  HMENU previous = views::CurrentMenu();
  const float previousScale = views::ItemScale();
  views::CurrentMenu() = menu;
  views::MarkOwnerDraw(menu);
  views::ApplyBackground(menu);
  views::ChooseItemScale(menu, at.x, at.y);
  // This call blocks and runs its own message loop until the menu closes, so other window messages
  // are handled meanwhile. State read before it may be out of date afterwards.
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, flags, at.x, at.y, 0, hwnd, nullptr));
  DestroyMenu(menu);
  views::CurrentMenu() = previous;
  views::ItemScale() = previousScale;
  return chosen;
}

}  // namespace

// Fills only the fields the view popup needs, so ShowViewModeMenu can use it alone.
// CaptureMenuState calls it first and then adds to or replaces what it stored.
void CaptureViewMenuState(AppContext& ctx, MenuState& s) {
  WebtoonView& webtoonView = window::host::WebtoonViewOf(ctx);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  s.fitMode = static_cast<std::int32_t>(window::host::ViewportOf(ctx).fitMode);
  s.upscaleSmall = v.FitUpscaleSmall;
  s.hasEntries = window::host::FileListOf(ctx).Count() > 0;
  s.webtoonActive = webtoonView.active;
  // Negative values are raised to 0 before the unsigned cast, because -1 would otherwise turn into
  // 4294967295. The other casts with std::max below do the same.
  s.webtoonWidth = static_cast<std::uint32_t>(std::max(0, webtoonView.width));
  s.dualActive = window::host::DualViewOf(ctx).active;
  s.dualMode = static_cast<std::uint32_t>(std::max(0, v.DualMode));
  s.quadActive = window::host::QuadViewOf(ctx).active;
  // There are two cover settings, and the menu shows the one in force. With the dual view on and
  // mode 1 it is DualSmartCoverAlone; with mode 0, or with the dual view off, it is
  // DualCoverAlone. It reads dualActive and dualMode from the record, so both must be set above
  // this line.
  s.coverAlone = s.dualActive && s.dualMode != 0 ? v.DualSmartCoverAlone : v.DualCoverAlone;
  s.smartPair = v.DualSmartPair;
  s.comicTrim = v.ComicTrim;
  s.comicSpread = v.ComicSpread;
  s.readingRtl = v.DualReadingDirection;
  s.keepZoom = v.KeepZoom;
  s.autoFitWindow = v.AutoFitWindow;
  s.framed = window::host::AttachOf(ctx).framed;
  s.viewBlurLevel = static_cast<std::uint32_t>(std::max(0, v.ViewBlurBgLevel));
  s.controlBarHidden = v.ControlBarHidden;
  s.adjustPanelOpen = views::AdjustPanelOpen(ctx);
  s.filmStripOn = FilmStrip::IsOn(ctx);
  s.interpolation = static_cast<std::uint32_t>(v.InterpolationMode);
}

// Works alone for the title bar's slideshow popup and also as a step of CaptureMenuState. It
// therefore sets hasEntries and viewBlurLevel itself, from the same sources as
// CaptureViewMenuState, and running both leaves the same values.
void CaptureSlideshowMenuState(AppContext& ctx, MenuState& s) {
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  s.hasEntries = window::host::FileListOf(ctx).Count() > 0;
  s.slideshowRunning = window::host::SlideshowOf(ctx).running;
  s.slideshowInterval = static_cast<std::uint32_t>(std::max(0, v.SlideshowInterval));
  s.slideshowLoop = v.SlideshowLoop;
  s.slideshowRandom = v.SlideshowRandom;
  s.slideshowEffect = static_cast<std::uint32_t>(std::max(0, v.SlideshowEffect));
  s.slideshowProgress = v.ShowSlideshowProgress;
  s.blurLevel = static_cast<std::uint32_t>(std::max(0, v.BlurBgLevel));
  s.viewBlurLevel = static_cast<std::uint32_t>(std::max(0, v.ViewBlurBgLevel));
  s.slideshowMusic = v.SlideshowMusic;
  s.slideshowInset = v.SlideshowInset;
  s.kenBurns = v.SlideshowKenBurns;
}

// Builds the full state for the main context menu by running the two smaller captures and adding
// window, target, bookmark, sort and recent-file data. Pass a fresh record: the bookmark items are
// appended, so a second run on the same record would list them twice.
void CaptureMenuState(AppContext& ctx, MenuState& s) {
  AnimPlayer& animPlayer = window::host::AnimPlayerOf(ctx);
  filelist::FileList& fileList = window::host::FileListOf(ctx);
  CaptureViewMenuState(ctx, s);
  const vrellcore::SettingsValues& v = window::host::SettingsOf(ctx).values;
  s.fullscreen = window::host::WindowOf(ctx).fullscreen;
  s.alwaysOnTop = v.AlwaysOnTop == 1;
  s.hasImage = window::host::ShownOf(ctx).shownBitmap != nullptr;
  s.browserOpen = window::host::BrowserOf(ctx).frameWnd != nullptr;
  s.hostMode = window::host::AttachOf(ctx).hostMode;
  s.gridActive = window::host::GridViewOf(ctx).active;
  s.gridIsTarget = commands::IsGridCommandTarget(ctx);
  s.externalEditor = v.EditorMode == 1;
  // The target is resolved once, and the rating, bookmark and metadata fields below all describe
  // this one path. An empty path means there is no target, and each of those fields then keeps its
  // off value.
  const commands::CommandTarget target = commands::ResolveCommandTarget(ctx);
  const std::wstring& path = target.path;
  s.targetIsArchive = !path.empty() && IsArchiveTarget(path);
  s.rating = -1;
  // Ratings are read only from plain files. For an archive, an entry in one or no target, rating
  // stays -1, which differs from 0, the value of a file without stars.
  if (!path.empty() && !s.targetIsArchive) {
    int r = -1;
    std::wstring label;
    metadata::Read(path, &r, label);
    s.rating = r;
    s.isPick = label == L"Select";
    s.isReject = label == L"Reject";
  }
  s.ratingAdvance = v.RatingAdvance;
  s.canUndoDelete = commands::CanUndoDelete(ctx);
  s.textLayerOn = region::ocr::LayerActive(ctx);
  s.pickerOn = region::colorpicker::Active(ctx);
  s.playlistActive = window::host::PlaylistActive(ctx);
  s.playlistName = window::host::PlaylistName(ctx);
  // Replaces the value CaptureViewMenuState stored, so it must come after that call. The clamp
  // keeps the number within 0 to 4: a setting of 7 gives 4 and -1 gives 0.
  s.interpolation = static_cast<std::uint32_t>(std::clamp(v.InterpolationMode, 0, 4));
  s.hdrMode = static_cast<std::uint32_t>(std::clamp(v.HdrDisplayOutput, 0, 2));
  s.hdrStatus = HdrStatusText(ctx);
  // Only an archive listing can lack the entry heads; a folder always offers date taken.
  s.dateTakenUnavailable = fileList.ReadListFacts().archive && !fileList.CanReadArchiveHeads();
  s.animationLoaded = animPlayer.frameCount != 0;
  s.animationSpeed = animPlayer.speed;
  s.bookmarked = !path.empty() && foundation::bookmarkdb::Contains(path);
  const std::vector<std::wstring> marks = foundation::bookmarkdb::List();
  // Only the first 20 bookmarks are offered, the same limit as in ShowBookmarkMenu. With 25
  // stored, the last five do not appear in the menu.
  for (size_t i = 0; i < marks.size() && i < 20; ++i) {
    // Exact: file names that differ only in case are different files here.
    s.bookmarkItems.push_back(MenuState::BookmarkItem{BookmarkDisplayPath(marks[i]), marks[i] == path});
  }
  s.metadataEditable = !path.empty() && commands::SupportsMetadataEdit(path);
  s.exifPanelOpen = window::host::ExifPanelOf(ctx).visible;
  s.fitMonitorOrientation = v.FitMonitorOrientation;
  CaptureSlideshowMenuState(ctx, s);
  s.sortType = static_cast<std::uint32_t>(std::max(0, v.SortType));
  s.sortReverse = v.SortReverse;
  s.folderSortType = static_cast<std::uint32_t>(std::max(0, v.FolderSortType));
  s.folderSortReverse = v.FolderSortReverse;
  s.recentEnabled = v.RecentFilesEnabled;
  // The recent list is read only when the feature is on; otherwise recentPaths is left as the
  // caller passed it.
  if (s.recentEnabled) s.recentPaths = foundation::recentdb::List(20);
  s.recentPanelShown = v.ShowRecentPanel;
}

// Appends a translated item with the shortcut bound at this moment. Text from the first tab on is
// cut off, then the current binding is added after a new tab. A text of "Add\tCtrl+B" with the
// command bound to Ctrl+D becomes "Add\tCtrl+D", and with no binding just "Add".
void AppendShortcutItem(HMENU menu, UINT flags, UINT id, const char* key) {
  std::wstring text = Lang(key);
  const size_t tab = text.find(L'\t');
  if (tab != std::wstring::npos) text.resize(tab);
  std::wstring accel;
  if (foundation::MenuAccel(static_cast<int>(id), accel) && !accel.empty()) text += L"\t" + accel;
  AppendMenuW(menu, flags, id, text.c_str());
}

// Buttons 4 and up are laid out from the right client edge, so their position is computed from the
// width. Buttons 1 to 3 use the rectangles stored in the title bar. At 144 dpi in a client area
// 1500 wide, button 8 starts at 1500 - 7 * 55 = 1115.
POINT TitleBarPopupAnchor(AppContext& ctx, HWND hwnd, int button) {
  TitleBar& titleBar = window::host::TitleBarOf(ctx);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  float left = 0;
  if (button >= 4) {
    left = TitleBar::ButtonRectFor(titleBar, static_cast<float>(rc.right), window::host::Dpi(ctx), button).left;
  } else if (button == 1) {
    left = titleBar.exifRect.left;
  } else if (button == 2) {
    left = titleBar.gpsRect.left;
  } else if (button == 3) {
    left = titleBar.textRect.left;
  }
  // The fractional position is cut to whole pixels and then turned into screen coordinates, which
  // TrackPopupMenu expects.
  POINT pt{static_cast<LONG>(left), static_cast<LONG>(TitleBar::Height(window::host::Dpi(ctx)))};
  ClientToScreen(hwnd, &pt);
  return pt;
}

UINT TrackTitleBarPopup(AppContext&, HWND hwnd, HMENU menu, POINT at, bool rightButton) {
  return ShowPrepared(hwnd, menu, at, TPM_RETURNCMD | (rightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON));
}

// Returns null when there is nothing to offer, that is, no coordinates and a file that cannot be
// edited; callers must check for it. Otherwise the caller owns the menu and gives it up by passing
// it to TrackTitleBarPopup.
HMENU BuildGpsMenu(AppContext& ctx) {
  window::OpeningState& opening = window::host::OpeningOf(ctx);
  // The GPS state carries the index of the picture it was read for. Coordinates count only while
  // that index is the current one, so a state left from another picture does not produce map items
  // for this one.
  const bool hasGps = opening.gpsState.hasGps && opening.gpsState.index == window::host::CurrentIndex(ctx);
  std::wstring path = CurrentImagePath(ctx);
  if (path.empty()) path = window::host::DocPath(ctx);
  const bool editable = !path.empty() && commands::SupportsMetadataEdit(path);
  if (!hasGps && !editable) return nullptr;
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  if (hasGps) {
    AppendMenuW(menu, MF_STRING, kGpsGoogle, Lang("Toolbar.GpsGoogle"));
    AppendMenuW(menu, MF_STRING, kGpsKakao, Lang("Toolbar.GpsKakao"));
    AppendMenuW(menu, MF_STRING, kGpsNaver, Lang("Toolbar.GpsNaver"));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  }
  // Greyed only when coordinates exist but the file cannot be edited. Without coordinates the
  // early return has already ruled out a file that is not editable, so the menu is then this one
  // active item.
  AppendMenuW(menu, MF_STRING | (editable ? 0u : MF_GRAYED), kEditGps, Lang("Menu.EditGps"));
  return menu;
}

// Resolves the target and the list before building, so the add item is grey without a target and
// the clear item is grey with an empty list. The menu still opens in both cases, since the edit
// item is not greyed.
void ShowBookmarkMenu(AppContext& ctx, HWND hwnd) {
  const commands::CommandTarget target = commands::ResolveCommandTarget(ctx);
  const std::vector<std::wstring> marks = foundation::bookmarkdb::List();
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  AppendShortcutItem(menu, MF_STRING | (target.path.empty() ? MF_GRAYED : 0u), kBookmarkAdd, "Toolbar.BookmarkAdd");
  AppendShortcutItem(menu, MF_STRING | (marks.empty() ? MF_GRAYED : 0u), kBookmarkClearAll, "Toolbar.BookmarkClearAll");
  AppendShortcutItem(menu, MF_STRING, kBookmarkEdit, "Toolbar.BookmarkEdit");
  if (!marks.empty()) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < marks.size() && i < 20; ++i) {
      // Exact: a bookmark of another case is another file.
      const bool current = !target.path.empty() && marks[i] == target.path;
      const std::wstring label = BookmarkDisplayPath(marks[i]);
      // The id carries the position in the list read above: the third bookmark gets kBookmarkFirst
      // + 2. The loop limit keeps the range at 20 ids, so a higher limit needs that many free ids
      // after kBookmarkFirst.
      AppendMenuW(menu, MF_STRING | (current ? MF_CHECKED : 0u), kBookmarkFirst + i, label.c_str());
    }
  }
  const POINT at = TitleBarPopupAnchor(ctx, hwnd, 8);
  const UINT cmd = ShowPrepared(hwnd, menu, at, TPM_RETURNCMD | TPM_LEFTBUTTON);
  if (cmd) commands::ExecuteCommand(ctx, cmd);
}

// The menu opens even if the target cannot be rated; its rating items are then grey, and only the
// advance setting can still be chosen.
void ShowRatingMenu(AppContext& ctx, HWND hwnd) {
  const commands::CommandTarget target = commands::ResolveCommandTarget(ctx);
  const std::wstring& path = target.path;
  const bool container = !path.empty() && commands::IsArchiveFilePath(path);
  // Both an archive file and an entry inside one are excluded, so metadata::Read below gets only
  // plain file paths. The container flag is kept apart for the log line.
  const bool can = !path.empty() && path.find(L"::") == std::wstring::npos && !container;
  int r = -1;
  std::wstring label;
  if (can) metadata::Read(path, &r, label);
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  const UINT grey = can ? 0u : MF_GRAYED;
  for (int n = 1; n <= 5; ++n) {
    const std::wstring stars(static_cast<size_t>(n), L'\u2605');
    // The star ids follow kRatingNone directly, so three stars is kRatingNone + 3. With r still -1
    // no star item is checked, and neither is the "none" item, which needs exactly 0.
    AppendMenuW(menu, MF_STRING | grey | (r == n ? MF_CHECKED : 0u), kRatingNone + n, stars.c_str());
  }
  AppendMenuW(menu, MF_STRING | grey | (r == 0 ? MF_CHECKED : 0u), kRatingNone, Lang("Menu.RatingNone"));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | grey | (label == L"Select" ? MF_CHECKED : 0u), kRatingPick, Lang("Menu.RatingPick"));
  AppendMenuW(menu, MF_STRING | grey | (label == L"Reject" ? MF_CHECKED : 0u), kRatingReject,
              Lang("Menu.RatingReject"));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // This toggles a setting and does not act on the target, so it takes no grey flag.
  AppendMenuW(menu, MF_STRING | (window::host::SettingsOf(ctx).values.RatingAdvance ? MF_CHECKED : 0u), kRatingAdvance,
              Lang("Menu.RatingAdvance"));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (int n = 1; n <= 5; ++n) {
    const std::wstring text = std::wstring(static_cast<size_t>(n), L'\u2605') + L" " + Lang("Menu.RatingBrowseUp");
    // The browse ids are consecutive from kBrowseRated1, so n = 1 gives kBrowseRated1 and n = 4
    // gives kBrowseRated1 + 3.
    AppendMenuW(menu, MF_STRING | grey, kBrowseRated1 + n - 1, text.c_str());
  }
  const POINT at = TitleBarPopupAnchor(ctx, hwnd, 7);
  perf::Log("shell", "rating menu open can=%d container=%d", can ? 1 : 0, container ? 1 : 0);
  const UINT cmd = ShowPrepared(hwnd, menu, at, TPM_RETURNCMD | TPM_RIGHTBUTTON);
  if (cmd) commands::ExecuteCommand(ctx, cmd);
}

// Fills only the two attachment fields of the state. A menu that could not be built leaves sel at
// 0, so both log lines are still written and no command runs.
void ShowUiModeMenu(AppContext& ctx, HWND hwnd) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  MenuState state;
  state.framed = attach.framed;
  state.hostMode = attach.hostMode;
  HMENU menu = views::BuildUiModeMenu(state);
  perf::Log("shell", "mode menu open source=titlebar framed=%d", attach.framed ? 1 : 0);
  UINT sel = 0;
  if (menu) {
    const POINT at = TitleBarPopupAnchor(ctx, hwnd, 4);
    // The test hook may consume the menu and name the pick instead of showing it.
    unsigned pick = 0;
    if (window::TestPickFromMenu(menu, "titlebar", at, &pick))
      sel = pick;
    else
      sel = views::Track(hwnd, menu, at.x, at.y);
  }
  perf::Log("shell", "mode menu closed source=titlebar sel=%u", sel);
  // Messages are handled while the menu is open, so the window may be gone by the time a choice
  // comes back. The command runs only if hwnd still exists.
  if (sel && IsWindow(hwnd)) commands::ExecuteCommand(ctx, sel);
}

// Captures just the view part of the state, which spares the rating read and the bookmark listing
// that the full capture does.
void ShowViewModeMenu(AppContext& ctx, HWND hwnd) {
  MenuState state;
  CaptureViewMenuState(ctx, state);
  HMENU menu = views::BuildViewMenu(state, views::LoadPlaylistEntries(), true);
  if (!menu) return;
  const POINT at = TitleBarPopupAnchor(ctx, hwnd, 5);
  const UINT cmd = views::Track(hwnd, menu, at.x, at.y);
  if (cmd) commands::ExecuteCommand(ctx, cmd);
}

void ShowSlideshowMenu(AppContext& ctx, HWND hwnd) {
  MenuState state;
  CaptureSlideshowMenuState(ctx, state);
  HMENU menu = views::BuildSlideshowMenu(state);
  if (!menu) return;
  const POINT at = TitleBarPopupAnchor(ctx, hwnd, 6);
  const UINT cmd = views::Track(hwnd, menu, at.x, at.y);
  if (cmd) commands::ExecuteCommand(ctx, cmd);
}

// Handles both the mouse and the keyboard request. An active region selection comes first: the
// request then ends or keeps that selection and no menu opens.
LRESULT OnContextMenu(AppContext* ctx, HWND hwnd, WPARAM, LPARAM lParam) {
  if (!ctx) return 0;
  AppContext& c = *ctx;
  // The casts to short keep the sign, since a monitor left of or above the primary one has
  // negative coordinates: 0xFF38 must become -200, not 65336. They also make the keyboard's value
  // compare equal to -1.
  const int sx = static_cast<short>(LOWORD(lParam));
  const int sy = static_cast<short>(HIWORD(lParam));
  const bool keyboard = sx == -1 && sy == -1;
  const region::search::RegionMode mode = region::search::State(c);
  if (mode != region::search::RegionMode::Idle) {
    // A menu key pressed while the size edit is open in Adjust mode must not discard the selection
    // being edited. A right click in the same state does cancel it.
    if (keyboard && mode == region::search::RegionMode::Adjust && region::search::IsSizeEditOpen(c)) {
      perf::Log("input", "size-edit contextmenu key swallowed");
    } else {
      region::search::CancelSelection(c);
    }
    return 0;
  }
  POINT at{sx, sy};
  if (keyboard) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    at = POINT{rc.right / 2, rc.bottom / 2};
    ClientToScreen(hwnd, &at);
  } else if (window::host::GridViewOf(c).active) {
    // In the grid a right click first selects at the click point, and this must happen before
    // CaptureMenuState so that the menu describes the new selection. A click on the open adjust
    // panel leaves the selection alone, because the panel lies over the grid. The keyboard path
    // skips this step and keeps the selection as it is.
    POINT client = at;
    ScreenToClient(hwnd, &client);
    if (views::AdjustPanelOpen(c) && AdjustPanel::HitTest(c, client.x, client.y) >= 0)
      perf::Log("input", "select skip (overlay)");
    else
      GridView::SelectOnRightClick(c, client.x, client.y);
  }
  MenuState state;
  CaptureMenuState(c, state);
  views::EnsureFont();
  HMENU menu = views::BuildContextMenu(state);
  if (!menu) return 0;
  // No TPM_RETURNCMD here, unlike the title bar popups: Windows sends the choice to hwnd as
  // WM_COMMAND, so the result is ignored.
  ShowPrepared(hwnd, menu, at, TPM_LEFTBUTTON);
  return 0;
}

}  // namespace window
