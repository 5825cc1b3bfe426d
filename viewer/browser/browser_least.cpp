// Off forms of the file-browser window's tiles, tree pane, address bar, input, commands,
// playlist view and state dump: no tiles, no tree, and input does nothing.
#include <string>

#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"

[[gnu::weak]] void BrowserWindow::ClearThumbnailCache(AppContext&) {}
[[gnu::weak]] void BrowserWindow::UpdateNavButtons(AppContext&) {}
[[gnu::weak]] void BrowserWindow::LeavePlaylistView(AppContext&, const char*) {}
[[gnu::weak]] void BrowserWindow::RefreshPlaylistView(AppContext&) {}
[[gnu::weak]] void BrowserWindow::EnterPlaylistView(AppContext&, const std::wstring&) {}
[[gnu::weak]] void BrowserWindow::CreateTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::DestroyTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::LayoutChildren(AppContext&) {}
[[gnu::weak]] void BrowserWindow::RefreshTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ApplyDpiMetrics(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ToggleTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::SyncTreeToPath(AppContext&, const std::wstring&) {}
[[gnu::weak]] void BrowserWindow::SetAddressText(AppContext&, const std::wstring&) {}
[[gnu::weak]] void BrowserWindow::OnCommand(AppContext&, int) {}
[[gnu::weak]] void BrowserWindow::OnWorkerResults(AppContext&) {}
[[gnu::weak]] void BrowserWindow::OnKeyDown(AppContext&, int) {}
[[gnu::weak]] void BrowserWindow::WriteStateDump(AppContext&) {}
[[gnu::weak]] void BrowserWindow::FollowCurrentImage(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ResendShowRequest(AppContext&) {}
[[gnu::weak]] void BrowserWindow::TreeNavThrottle(AppContext&) {}
[[gnu::weak]] void BrowserWindow::RefreshQueuedTreeFolders(AppContext&) {}
[[gnu::weak]] int BrowserWindow::TreePaneWidth() const { return 0; }
[[gnu::weak]] LRESULT BrowserViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
