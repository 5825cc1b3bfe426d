// Off forms of the folder tree's refresh and top restore and its in-place rename: nothing is
// refreshed or renamed, so nothing is ever deferred or parked by them.
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_rename.h"

namespace pex {
[[gnu::weak]] TreeRefreshToken ExpFolderTree::RefreshItem(HTREEITEM, bool) { return 0; }
[[gnu::weak]] bool ExpFolderTree::RefreshPath(const std::wstring&, bool, TreeRefreshToken*) { return false; }
[[gnu::weak]] bool ExpFolderTree::ResumeDeferred() { return false; }
[[gnu::weak]] void ExpFolderTree::ReexpandStep() {}
[[gnu::weak]] void ExpFolderTree::TopRestoreStep(bool) {}
[[gnu::weak]] void ExpFolderTree::TopRestoreCheck() {}
[[gnu::weak]] void ExpFolderTree::EndTopRestore(const char*, bool) {}
[[gnu::weak]] bool ExpFolderTree::BeginLabelEdit(HTREEITEM) { return false; }
[[gnu::weak]] void ExpFolderTree::ClearLabelEdit() {}
[[gnu::weak]] bool ExpFolderTree::LabelEditActive(std::wstring*) { return false; }
[[gnu::weak]] void ExpFolderTree::EndLabelEditNow(bool) {}
[[gnu::weak]] void QueueTreeRename(const std::wstring&, const std::wstring&, bool) {}
}  // namespace pex
