// Off forms of the pane's entries that the frame calls and of the folder tree's: nothing is
// followed, routed or gone up from, the views show no selection, and the tree runs no label
// edit and takes no results.
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_views.h"

namespace pex {
[[gnu::weak]] void ComposeListStatus(AppContext&, ListStatus& out) { out = ListStatus{}; }
[[gnu::weak]] bool CanGoUp() { return false; }
[[gnu::weak]] std::wstring ShownLocationText() { return {}; }
[[gnu::weak]] void FillFavouritesMenu(HMENU) {}
[[gnu::weak]] void ShowHistoryMenu(AppContext&, HWND, int) {}
[[gnu::weak]] bool SetCellSizeStep(AppContext&, int, const char*) { return false; }
[[gnu::weak]] void StartList(AppContext&) {}
[[gnu::weak]] void FollowViewerLocation(AppContext&) {}
[[gnu::weak]] void SyncFromViewer(AppContext&) {}
[[gnu::weak]] void FocusList() {}
[[gnu::weak]] void OnSourceSwap(double) {}
[[gnu::weak]] void GoUp(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::LoadRoot(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::RevealPath(AppContext&, const std::wstring&) {}
[[gnu::weak]] bool ExpFolderTree::LabelEditActive(std::wstring*) { return false; }
[[gnu::weak]] void ExpFolderTree::EndLabelEditNow(bool) {}
[[gnu::weak]] void CommitTreeRename(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::OnTreeResults(AppContext&) {}
[[gnu::weak]] void BuildArchiveFolderTiles(AppContext&) {}
[[gnu::weak]] void SelectCameFromTile() {}
[[gnu::weak]] void SelectFileIndices(const std::vector<int>&) {}
[[gnu::weak]] bool IsFileSelected(int) { return false; }
[[gnu::weak]] void RequestViewerSync(AppContext&) {}
[[gnu::weak]] void UpdatePreviewPane(AppContext&) {}
[[gnu::weak]] void OnViewSelectionChanged(AppContext&) {}
[[gnu::weak]] int FocusedEntry(int) { return -1; }
[[gnu::weak]] void SelectFromViewer(int) {}
[[gnu::weak]] bool HandleListKey(AppContext&, unsigned, unsigned, const char*) { return false; }
[[gnu::weak]] bool FilterListCommand(AppContext&, unsigned) { return false; }
[[gnu::weak]] int SelectedFileCount() { return 0; }
[[gnu::weak]] bool SyncViewerToPendingSelection(AppContext&) { return false; }
}  // namespace pex
