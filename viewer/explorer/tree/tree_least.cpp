// Off forms of the folder tree's refresh and top restore, its reveal, its folder probes and
// archive worker, and its in-place rename: nothing is refreshed, revealed, probed, listed from
// an archive or renamed, so nothing is ever deferred, parked by them or answered.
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
[[gnu::weak]] void ExpFolderTree::RevealPath(const std::wstring&) {}
[[gnu::weak]] void ExpFolderTree::RevealStep() {}
[[gnu::weak]] void ExpFolderTree::ClearReveal() {}
[[gnu::weak]] void ExpFolderTree::PostProbe(HTREEITEM, TreeNode*) {}
[[gnu::weak]] void ExpFolderTree::OnProbeResults() {}
[[gnu::weak]] void ExpFolderTree::Reprobe(const std::wstring&) {}
[[gnu::weak]] void ArchiveTreeWorker::Start(HWND) {}
[[gnu::weak]] void ArchiveTreeWorker::Stop() {}
[[gnu::weak]] void ArchiveTreeWorker::Post(std::uint64_t, const std::wstring&) {}
[[gnu::weak]] std::vector<ArchiveTreeResult> ArchiveTreeWorker::TakeResults() { return {}; }
}  // namespace pex
