// Off forms of the file-browser window's tree pane and address bar: no tree, and their
// input does nothing.
#include <string>

#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"

[[gnu::weak]] void BrowserWindow::UpdateNavButtons(AppContext&) {}
[[gnu::weak]] void BrowserWindow::CreateTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::DestroyTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::LayoutChildren(AppContext&) {}
[[gnu::weak]] void BrowserWindow::RefreshTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ApplyDpiMetrics(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ToggleTree(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ApplyTreeTheme(AppContext&) {}
[[gnu::weak]] LRESULT BrowserWindow::OnTreeNotify(AppContext&, LPARAM) { return 0; }
[[gnu::weak]] bool BrowserWindow::SplitterSetCursor(AppContext&) { return false; }
[[gnu::weak]] bool BrowserWindow::OnSplitterMouse(AppContext&, UINT, int, int) { return false; }
[[gnu::weak]] void BrowserWindow::OnShellNotify(AppContext&, WPARAM, LPARAM) {}
[[gnu::weak]] void BrowserWindow::OnDeviceChange(AppContext&, WPARAM, LPARAM) {}
[[gnu::weak]] bool BrowserWindow::DrawNavButton(AppContext&, const DRAWITEMSTRUCT*) { return false; }
[[gnu::weak]] HBRUSH BrowserWindow::AddressStaticColors(AppContext&, HDC, HWND) { return nullptr; }
[[gnu::weak]] void BrowserWindow::SyncTreeToPath(AppContext&, const std::wstring&) {}
[[gnu::weak]] void BrowserWindow::SetAddressText(AppContext&, const std::wstring&) {}
[[gnu::weak]] void BrowserWindow::TreeNavThrottle(AppContext&) {}
[[gnu::weak]] void BrowserWindow::RefreshQueuedTreeFolders(AppContext&) {}
[[gnu::weak]] int BrowserWindow::TreePaneWidth() const { return 0; }
[[gnu::weak]] void BrowserWindow::OnTreeResults(AppContext&, std::vector<TreeWorkerResult>&) {}
