// Off forms of the folder tree's entries that the pane and the list commands call: the tree
// runs no label edit, takes no results, finds no item and runs no file command; and the history
// menu and the cell size stay as they are.
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_life.h"

namespace pex {
[[gnu::weak]] void FillFavouritesMenu(HMENU) {}
[[gnu::weak]] void ExpFolderTree::LoadRoot(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::RevealPath(AppContext&, const std::wstring&) {}
[[gnu::weak]] bool ExpFolderTree::LabelEditActive(std::wstring*) { return false; }
[[gnu::weak]] void ExpFolderTree::EndLabelEditNow(bool) {}
[[gnu::weak]] void CommitTreeRename(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::OnTreeResults(AppContext&) {}
[[gnu::weak]] std::vector<void*> ExpFolderTree::FindItemsByPath(const std::wstring&) { return {}; }
[[gnu::weak]] bool ExpFolderTree::ContainsItem(void*) { return false; }
[[gnu::weak]] void ExpFolderTree::RefreshItem(AppContext&, void*, bool) {}
[[gnu::weak]] bool ExpFolderTree::RefreshPath(const std::wstring&, bool) { return false; }
[[gnu::weak]] void ExpFolderTree::Reprobe(const std::wstring&) {}
[[gnu::weak]] void RunTreeOp(AppContext&, void*, unsigned, const char*) {}
[[gnu::weak]] void ShowHistoryMenu(AppContext&, HWND, int) {}
[[gnu::weak]] bool SetCellSizeStep(AppContext&, int, const char*) { return false; }
}  // namespace pex
