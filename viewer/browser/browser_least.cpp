// Off forms of the file-browser window: it never opens, so closing, filtering and following
// the list do nothing.
#include <string>

#include "viewer/browser/browser_window.h"

[[gnu::weak]] void BrowserWindow::Open(AppContext&) {}
[[gnu::weak]] void BrowserWindow::Close(AppContext&) {}
[[gnu::weak]] void BrowserWindow::SetFilter(AppContext&, const std::wstring&) {}
[[gnu::weak]] void BrowserWindow::OnListChanged(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ClearThumbnailCache(AppContext&) {}
[[gnu::weak]] void BrowserWindow::ComputeTileLayout(TileLayout&, AppContext&) {}
[[gnu::weak]] void BrowserWindow::RequestVisibleProbes(AppContext&, const TileLayout&) {}
[[gnu::weak]] void BrowserWindow::ComputeTileLayout(AppContext&) {}
[[gnu::weak]] void BrowserWindow::RequestVisibleProbes(AppContext&) {}
[[gnu::weak]] void BrowserWindow::RefreshPlaylistView(AppContext&) {}

#include "viewer/browser/shell_paths.h"

[[gnu::weak]] std::wstring ShellPathFromParsingName(const std::wstring&) { return {}; }
