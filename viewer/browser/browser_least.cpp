// Off forms of the file-browser window's commands, playlist view and state dump: their
// input does nothing.
#include <string>

#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"

// Weak definitions with empty bodies: the linker takes an ordinary definition of the same method
// instead where one is linked in, as context_menu.cpp has for OnViewRightClick and ShowSortMenu.
// Where the weak one stays, a call changes nothing, and PlaylistAddressText gives an empty string.
[[gnu::weak]] void BrowserWindow::LeavePlaylistView(AppContext&, const char*) {}
[[gnu::weak]] void BrowserWindow::RefreshPlaylistView(AppContext&) {}
[[gnu::weak]] void BrowserWindow::EnterPlaylistView(AppContext&, const std::wstring&) {}
[[gnu::weak]] std::wstring BrowserWindow::PlaylistAddressText(AppContext&) { return {}; }
[[gnu::weak]] void BrowserWindow::OnCommand(AppContext&, int) {}
[[gnu::weak]] void BrowserWindow::WriteStateDump(AppContext&) {}
[[gnu::weak]] void BrowserWindow::OnPlaylistCheckResult(AppContext&, TreeWorkerResult&) {}
[[gnu::weak]] void BrowserWindow::OnViewRightClick(AppContext&, int, int) {}
[[gnu::weak]] void BrowserWindow::CancelPlaylistDrag(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ShowSortMenu(AppContext&) {}
