// Off forms of the folder tree's in-place rename: nothing is renamed, so no label edit ever
// begins or parks anything.
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_rename.h"

namespace pex {
[[gnu::weak]] bool ExpFolderTree::BeginLabelEdit(HTREEITEM) { return false; }
[[gnu::weak]] void ExpFolderTree::ClearLabelEdit() {}
[[gnu::weak]] bool ExpFolderTree::LabelEditActive(std::wstring*) { return false; }
[[gnu::weak]] void ExpFolderTree::EndLabelEditNow(bool) {}
[[gnu::weak]] void QueueTreeRename(const std::wstring&, const std::wstring&, bool) {}
}  // namespace pex
