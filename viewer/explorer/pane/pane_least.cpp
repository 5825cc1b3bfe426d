// Off forms of the pane's entries that the frame and the list commands call and of the folder
// tree's: nothing is followed or gone up from and the history has no steps, the views show no
// selection, the tree runs no label edit, takes no results, finds no item and runs no file
// command, and the favourites, the history menu and the cell size stay as they are.
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_views.h"

namespace pex {
[[gnu::weak]] void ComposeListStatus(AppContext&, ListStatus& out) { out = ListStatus{}; }
[[gnu::weak]] bool CanGoUp() { return false; }
[[gnu::weak]] std::wstring ShownLocationText() { return {}; }
[[gnu::weak]] void StartList(AppContext&) {}
[[gnu::weak]] void FollowViewerLocation(AppContext&) {}
[[gnu::weak]] void SyncFromViewer(AppContext&) {}
[[gnu::weak]] void OnSourceSwap(double) {}
[[gnu::weak]] void GoUp(AppContext&) {}
[[gnu::weak]] void GoBack(AppContext&) {}
[[gnu::weak]] void GoForward(AppContext&) {}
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
[[gnu::weak]] int SelectedFileCount() { return 0; }
[[gnu::weak]] int SingleSelectedFileIndex() { return -1; }
[[gnu::weak]] std::vector<std::wstring> SelectedPaths() { return {}; }
[[gnu::weak]] std::vector<void*> ExpFolderTree::FindItemsByPath(const std::wstring&) { return {}; }
[[gnu::weak]] bool ExpFolderTree::ContainsItem(void*) { return false; }
[[gnu::weak]] void ExpFolderTree::RefreshItem(AppContext&, void*, bool) {}
[[gnu::weak]] bool ExpFolderTree::RefreshPath(const std::wstring&, bool) { return false; }
[[gnu::weak]] void ExpFolderTree::Reprobe(const std::wstring&) {}
[[gnu::weak]] void RunTreeOp(AppContext&, void*, unsigned, const char*) {}
[[gnu::weak]] void ToggleFavourite(AppContext&, const std::wstring&) {}
[[gnu::weak]] void ShowHistoryMenu(AppContext&) {}
[[gnu::weak]] void SetCellSizeStep(AppContext&, int, const char*) {}
[[gnu::weak]] bool SyncViewerToPendingSelection(AppContext&) { return false; }
}  // namespace pex
