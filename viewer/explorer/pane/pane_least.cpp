// Off forms of the pane's entries that the frame calls: no pane windows exist, so nothing is
// shown, laid out, followed or routed.
#include "viewer/explorer/pane/pane_entries.h"

namespace pex {
[[gnu::weak]] bool InitPane(HWND, AppContext&) { return false; }
[[gnu::weak]] void DestroyPane() {}
[[gnu::weak]] void ShowPane(AppContext&, bool) {}
[[gnu::weak]] bool EnsureChildren(AppContext&) { return false; }
[[gnu::weak]] void LayoutPane(const RECT&) {}
[[gnu::weak]] void SetPaneDpi(int) {}
[[gnu::weak]] void ApplyPaneTheme() {}
[[gnu::weak]] void ComposeListStatus(AppContext&, ListStatus& out) { out = ListStatus{}; }
[[gnu::weak]] bool CanGoUp() { return false; }
[[gnu::weak]] std::wstring ShownLocationText() { return {}; }
[[gnu::weak]] void StartList(AppContext&) {}
[[gnu::weak]] void FollowViewerLocation(AppContext&) {}
[[gnu::weak]] void SyncFromViewer(AppContext&) {}
[[gnu::weak]] void FocusList() {}
[[gnu::weak]] void CancelProbe(const char*) {}
[[gnu::weak]] void CancelShellEnum(const char*) {}
[[gnu::weak]] void OnSourceSwap(double) {}
[[gnu::weak]] void SaveLastFolder() {}
[[gnu::weak]] void ExpFolderTree::LoadRoot(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::RevealPath(AppContext&, const std::wstring&) {}
[[gnu::weak]] bool HandleHostMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
[[gnu::weak]] bool HandleListKey(AppContext&, unsigned, unsigned, const char*) { return false; }
[[gnu::weak]] bool FilterListCommand(AppContext&, unsigned) { return false; }
[[gnu::weak]] int SelectedFileCount() { return 0; }
[[gnu::weak]] bool SyncViewerToPendingSelection(AppContext&) { return false; }
[[gnu::weak]] LRESULT HandleTestControl(AppContext&, unsigned, std::intptr_t) { return 0; }
}  // namespace pex
