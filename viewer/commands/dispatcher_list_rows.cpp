// The explorer frame's identifiers the frame itself declined, the recent-file, bookmark and
// playlist slots, and the slot ranges of the slideshow intervals.
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/dispatcher_state.h"
#include "viewer/commands/window_commands.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/views_host.h"

using app::AppContext;
using output::Slideshow;

namespace commands {

using views::UiState;

using namespace cmdid;

namespace {

void ToggleToolbarLabels(AppContext& ctx) {
  const bool labels = !explorer::ToolbarLabelsSetting();
  explorer::SetToolbarLabelsSetting(labels);
  // The value in memory and the stored one are written together, before the frame is looked at, so
  // the choice is kept even when no frame exists.
  explorer::WriteExplorerDword(L"ToolbarLabels", labels ? 1 : 0);
  perf::Log("uimode", "toolbar labels=%d", labels ? 1 : 0);
  const HWND frame = views::host::FrameHwnd(ctx);
  if (frame && IsWindow(frame)) {
    // The layout is computed before the repaint, so the redraw shows the new arrangement.
    // RDW_ALLCHILDREN carries it to the child windows and RDW_FRAME to the border area.
    explorer::RelayoutFrame();
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void AddShownToPlayedList(AppContext& ctx) {
  const std::wstring& playlist = commands::host::PlaylistName(ctx);
  // Without an active, named playlist there is nothing to add to, and the command ends silently.
  if (!commands::host::PlaylistActive(ctx) || playlist.empty()) return;
  const std::wstring path = ResolveCommandTarget(ctx).path;
  if (path.empty()) return;
  // An archive file is refused with the identifier of this command; other paths go into the
  // playlist being played.
  if (IsArchiveFilePath(path)) RefuseContainerTarget(ctx, kPlaylistAddCurrent, path, "playlist");
  else AddToPlaylist(ctx, playlist, path, false);
}

// Playlist n of the play submenu: the menu's own name for it, else the store's n-th playlist
// when it has items; the window opens it when the message arrives.
void PlayPlaylist(AppContext& ctx, int n) {
  std::wstring name;
  const std::vector<std::wstring>& menu = views::PlayMenuPlaylists();
  // The caller subtracts the start of the range, so n is never negative and only the upper bound
  // needs a test.
  if (n < static_cast<int>(menu.size())) name = menu[static_cast<size_t>(n)];
  if (name.empty()) {
    const std::vector<foundation::playlistdb::Playlist> lists = foundation::playlistdb::LoadAll();
    // The size test must come first, as it protects the index behind it. A missing or empty
    // playlist ends the command before any message is posted.
    if (n >= static_cast<int>(lists.size()) || lists[static_cast<size_t>(n)].items.empty()) return;
    name = lists[static_cast<size_t>(n)].name;
  }
  // The name is stored before the message is posted, because the message carries no data of its
  // own: both parameters are 0. A second request made before the window handles the first replaces
  // the name.
  commands::host::DispatchOf(ctx).playlistToOpen = name;
  if (HWND hwnd = views::host::Hwnd(ctx)) PostMessageW(hwnd, window::kMsgPlayPlaylist, 0, 0);
}

}  // namespace

bool RunExplorerFrameStep(AppContext& ctx, unsigned id) {
  // The explorer's own handler goes first, and the switch below sees only what it declined.
  if (explorer::HandleMenuCommand(ctx, id)) {
    // The frame handle is fetched after the command has run and is tested, since the command
    // itself may have closed the frame.
    const HWND frame = views::host::FrameHwnd(ctx);
    if (frame && IsWindow(frame)) explorer::RefreshChrome(ctx);
    return true;
  }
  switch (id) {
    case kExplorerViewImage:
      // Outside explorer mode or in fullscreen the command does nothing but still counts as
      // handled.
      if (InExplorerUiMode(ctx) && !views::host::Fullscreen(ctx)) explorer::SetState(ctx, UiState::Image, "menu-image");
      return true;
    case kExplorerToolbarLabels: ToggleToolbarLabels(ctx); return true;
    case kExplorerThemeLight: case kExplorerThemeDark: case kExplorerThemeSystem:
      // The theme number is the offset from the light entry: light 0, dark 1, system 2.
      explorer::SetColorTheme(static_cast<int>(id - kExplorerThemeLight), &ctx);
      return true;
    case kExplorerToolbarDropdown:
      if (const HWND frame = views::host::FrameHwnd(ctx); frame && IsWindow(frame)) {
        explorer::ShowToolbarDropdown(nullptr, id, &ctx);
      }
      return true;
    default:
      return false;
  }
}

bool RunListRow(AppContext& ctx, unsigned id) {
  switch (id) {
    // The index -1 stands for a new playlist; the numbered slots in RunRangeRule pass 0 and up.
    case kPlaylistNew: AddTargetToPlaylist(ctx, -1); return true;
    case kPlaylistManager:
      output::playlistmgr::Open(ctx);
      return true;
    case kPlaylistAddCurrent: AddShownToPlayedList(ctx); return true;
    case kShowRecentPanel:
      ToggleSetting(ctx, views::host::SettingsOf(ctx).values.ShowRecentPanel);
      Invalidate(ctx);
      return true;
    default:
      return false;
  }
}

// Each range includes both ends and turns the identifier into a slot number by subtracting its
// first value. A slot with nothing behind it is still handled, so it doesn't travel on as an
// unknown command.
bool RunRangeRule(AppContext& ctx, unsigned id) {
  if (id >= kRecentFirst && id <= kRecentLast) {
    const std::vector<std::wstring> recent = foundation::recentdb::List(20);
    const size_t n = id - kRecentFirst;
    // The list is read afresh and may hold fewer entries than the menu range has slots. With 5
    // recent files, slots 0 to 4 open one and slot 5 does nothing.
    if (n < recent.size()) OpenRecent(ctx, recent[n]);
    return true;
  }
  if (id >= kBookmarkFirst && id <= kBookmarkLast) {
    OpenBookmark(ctx, static_cast<int>(id - kBookmarkFirst));
    return true;
  }
  if (id >= kPlaylistAddFirst && id <= kPlaylistAddLast) {
    AddTargetToPlaylist(ctx, static_cast<int>(id - kPlaylistAddFirst));
    return true;
  }
  if (id >= kPlaylistPlayFirst && id <= kPlaylistPlayLast) {
    PlayPlaylist(ctx, static_cast<int>(id - kPlaylistPlayFirst));
    return true;
  }
  if (id >= kSlideshowIntervalFirst && id <= kSlideshowIntervalLast) {
    // Slots count from 0 and intervals from 1, so the fifth identifier of the range sets 5.
    Slideshow::SetInterval(ctx, static_cast<int>(id - kSlideshowIntervalFirst) + 1);
    return true;
  }
  if (id >= kSlideshowStartFirst && id <= kSlideshowStartLast) {
    region::colorpicker::Dismiss(ctx);
    // The entry from the list is needed only for a show that isn't running yet; a running one just
    // gets the new interval through StartWithInterval.
    if (!commands::host::SlideshowOf(ctx).running) EnterSlideshowFromList(ctx);
    Slideshow::StartWithInterval(ctx, static_cast<int>(id - kSlideshowStartFirst) + 1);
    return true;
  }
  return false;
}

}  // namespace commands
