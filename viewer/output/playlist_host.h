#pragma once
// What the playlist manager asks of the viewer above it: the main window, the settings, the
// pending playlist of the main window, the name prompt and the file picker of the commands,
// the browser's playlist view, and the DPI and placement rules of the viewer's windows. The
// viewer's top (viewer/app) answers for its AppContext.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/monitors.h"
#include "platform/win/types.h"

namespace app {
struct AppContext;
}  // namespace app

namespace vrellcore {
struct Settings;
}

namespace output::host {

HWND MainWindow(app::AppContext& ctx);
vrellcore::Settings& SettingsOf(app::AppContext& ctx);
// The playlist the main window opens on WM_APP+30.
void SetPendingPlaylist(app::AppContext& ctx, const std::wstring& name);
bool PromptPlaylistName(HWND owner, std::wstring& name);
bool PickFiles(HWND owner, const wchar_t* title, const std::wstring& filterSpec, int multi, std::uint32_t* typeIndex,
               std::vector<std::wstring>& out);
// The browser window's playlist view shown again from the store, when the browser is open.
void RefreshBrowserPlaylist(app::AppContext& ctx);

}  // namespace output::host
