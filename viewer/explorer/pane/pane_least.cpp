// Off forms of the pane's key and command routing and of the folder tree's: no key or command
// is routed, the list takes no focus, and the tree runs no label edit and takes no results.
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_life.h"

namespace pex {
[[gnu::weak]] void FocusList() {}
[[gnu::weak]] void ExpFolderTree::LoadRoot(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::RevealPath(AppContext&, const std::wstring&) {}
[[gnu::weak]] bool ExpFolderTree::LabelEditActive(std::wstring*) { return false; }
[[gnu::weak]] void ExpFolderTree::EndLabelEditNow(bool) {}
[[gnu::weak]] void CommitTreeRename(AppContext&) {}
[[gnu::weak]] void ExpFolderTree::OnTreeResults(AppContext&) {}
[[gnu::weak]] bool HandleListKey(AppContext&, unsigned, unsigned, const char*) { return false; }
[[gnu::weak]] bool FilterListCommand(AppContext&, unsigned) { return false; }
}  // namespace pex
