// The playlist manager's view of the viewer: answers read from AppContext or handed to the
// commands and the browser window.
#include "viewer/output/playlist_host.h"

#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/file_dialogs.h"
#include "viewer/commands/playlist_prompt.h"

using browser::BrowserWindow;

namespace output::host {

HWND MainWindow(app::AppContext& ctx) { return ctx.hwnd; }

vrellcore::Settings& SettingsOf(app::AppContext& ctx) { return ctx.settings; }

void SetPendingPlaylist(app::AppContext& ctx, const std::wstring& name) { ctx.dispatch.playlistToOpen = name; }

bool PromptPlaylistName(HWND owner, std::wstring& name) { return commands::PromptPlaylistName(owner, name); }

bool PickFiles(HWND owner, const wchar_t* title, const std::wstring& filterSpec, int multi, std::uint32_t* typeIndex,
               std::vector<std::wstring>& out) {
  return commands::PickFiles(owner, title, filterSpec, multi, typeIndex, out);
}

void RefreshBrowserPlaylist(app::AppContext& ctx) {
  if (ctx.browser.frameWnd) BrowserWindow::RefreshPlaylistView(ctx);
}

}  // namespace output::host
