// Off forms of the explorer chrome's and pane's entries the viewer calls: the frame has no
// chrome to refresh or draw with, and the pane runs no file operation and shows no list.
#include "viewer/explorer/explorer_frame.h"

namespace explorerframe {
}  // namespace explorerframe

namespace pex {
[[gnu::weak]] bool HandleMenuCommand(AppContext&, unsigned) { return false; }
[[gnu::weak]] void RaiseShellOperationWindow() {}
[[gnu::weak]] HWND FindShellOperationWindow(DWORD) { return nullptr; }
[[gnu::weak]] bool FileOperationRunning() { return false; }
[[gnu::weak]] void SyncPreviewFromViewer(AppContext&) {}
[[gnu::weak]] void OnFileListChanged(AppContext&, int) {}
[[gnu::weak]] void ExpDetailsView::SetDpi(int) {}
[[gnu::weak]] void ExpDetailsView::SetUpItem(bool, const std::wstring&) {}
[[gnu::weak]] void ExpDetailsView::SetTiles(std::vector<GridTile>, std::vector<bool>) {}
[[gnu::weak]] void ExpDetailsView::Reload(bool) {}
}  // namespace pex
