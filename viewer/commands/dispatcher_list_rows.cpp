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
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/playlistdb.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/views_host.h"

namespace commands::dispatch {

using namespace cmdid;

namespace {

void ToggleToolbarLabels(AppContext& ctx) {
  const bool labels = !explorerframe::ToolbarLabelsSetting();
  explorerframe::SetToolbarLabelsSetting(labels);
  explorerframe::WriteExplorerDword(L"ToolbarLabels", labels ? 1 : 0);
  perf::Log("uimode", "toolbar labels=%d", labels ? 1 : 0);
  const HWND frame = viewshost::FrameHwnd(ctx);
  if (frame && IsWindow(frame)) {
    explorerframe::RelayoutFrame();
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void AddShownToPlayedList(AppContext& ctx) {
  const std::wstring& playlist = commandshost::PlaylistName(ctx);
  if (!commandshost::PlaylistActive(ctx) || playlist.empty()) return;
  const std::wstring path = ResolveCommandTarget(ctx).path;
  if (path.empty()) return;
  if (IsArchiveFilePath(path)) RefuseContainerTarget(ctx, kPlaylistAddCurrent, path, "playlist");
  else AddToPlaylist(ctx, playlist, path, false);
}

// Playlist n of the play submenu: the menu's own name for it, else the store's n-th playlist
// when it has items; the window opens it when the message arrives.
void PlayPlaylist(AppContext& ctx, int n) {
  std::wstring name;
  const std::vector<std::wstring>& menu = popupmenu::PlayMenuPlaylists();
  if (n < static_cast<int>(menu.size())) name = menu[static_cast<size_t>(n)];
  if (name.empty()) {
    const std::vector<playlistdb::Playlist> lists = playlistdb::LoadAll();
    if (n >= static_cast<int>(lists.size()) || lists[static_cast<size_t>(n)].items.empty()) return;
    name = lists[static_cast<size_t>(n)].name;
  }
  commandshost::DispatchOf(ctx).playlistToOpen = name;
  if (HWND hwnd = viewshost::Hwnd(ctx)) PostMessageW(hwnd, appwindow::kMsgPlayPlaylist, 0, 0);
}

}  // namespace

bool RunExplorerFrameStep(AppContext& ctx, unsigned id) {
  if (pex::HandleMenuCommand(ctx, id)) {
    const HWND frame = viewshost::FrameHwnd(ctx);
    if (frame && IsWindow(frame)) explorerframe::RefreshChrome(ctx);
    return true;
  }
  switch (id) {
    case kExplorerViewImage:
      if (InExplorerUiMode(ctx) && !viewshost::Fullscreen(ctx))
        explorerframe::SetState(ctx, UiState::Image, "menu-image");
      return true;
    case kExplorerToolbarLabels: ToggleToolbarLabels(ctx); return true;
    case kExplorerThemeLight: case kExplorerThemeDark: case kExplorerThemeSystem:
      explorerframe::SetColorTheme(static_cast<int>(id - kExplorerThemeLight), &ctx);
      return true;
    case kExplorerToolbarDropdown:
      if (const HWND frame = viewshost::FrameHwnd(ctx); frame && IsWindow(frame)) {
        explorerframe::ShowToolbarDropdown(nullptr, id, &ctx);
      }
      return true;
    default:
      return false;
  }
}

bool RunListRow(AppContext& ctx, unsigned id) {
  switch (id) {
    case kPlaylistNew: AddTargetToPlaylist(ctx, -1); return true;
    case kPlaylistManager: playlistmgr::Open(ctx); return true;
    case kPlaylistAddCurrent: AddShownToPlayedList(ctx); return true;
    case kShowRecentPanel:
      ToggleSetting(ctx, viewshost::SettingsOf(ctx).values.ShowRecentPanel);
      Invalidate(ctx);
      return true;
    default:
      return false;
  }
}

bool RunRangeRule(AppContext& ctx, unsigned id) {
  if (id >= kRecentFirst && id <= kRecentLast) {
    const std::vector<std::wstring> recent = recentdb::List(20);
    const size_t n = id - kRecentFirst;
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
    Slideshow::SetInterval(ctx, static_cast<int>(id - kSlideshowIntervalFirst) + 1);
    return true;
  }
  if (id >= kSlideshowStartFirst && id <= kSlideshowStartLast) {
    colorpicker::Dismiss(ctx);
    if (!commandshost::SlideshowOf(ctx).running) EnterSlideshowFromList(ctx);
    Slideshow::StartWithInterval(ctx, static_cast<int>(id - kSlideshowStartFirst) + 1);
    return true;
  }
  return false;
}

}  // namespace commands::dispatch
