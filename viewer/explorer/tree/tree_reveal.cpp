// Revealing a path in the folder tree: an item already there is selected at once; otherwise the
// shell worker resolves the folder part, and every merge of answers walks one step down from
// the root, expanding one unloaded ancestor at a time, then into an archive for its inner part.
// The walk's selections never navigate the pane, and a label edit defers it.
#include "core/base/perf_log.h"
#include "platform/shell/shell.h"
#include "platform/window/window.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/tree/folder_tree.h"

namespace explorer {
namespace {

// The outer part keeps its '/' separators without trailing ones; an archive's inner part is
// '\'-separated as the archive lists it.
std::wstring NormalizeRevealPath(const std::wstring& path) {
  // Without an inner part "C:/a//" becomes "C:/a", and a lone "/" is kept. With one, the outer
  // part stays as it is and "x.zip::a/b" becomes "x.zip::a\b".
  const std::size_t split = path.find(L"::");
  std::wstring outer = split == std::wstring::npos ? path : path.substr(0, split);
  if (split == std::wstring::npos)
    while (outer.size() > 1 && outer.back() == L'/') outer.pop_back();
  if (split == std::wstring::npos) return outer;
  std::wstring inner = path.substr(split + 2);
  for (wchar_t& c : inner)
    if (c == L'/') c = L'\\';
  return outer + L"::" + inner;
}

}  // namespace

// Zeroing the token also makes TakeResolvedReveal ignore an answer still on its way.
// deferredReveal is emptied as well, so a caller that defers must set it after this call.
void ExpFolderTree::ClearReveal() {
  revealPath.clear();
  revealInner.clear();
  deferredReveal.clear();
  if (revealPidl) ILFree(revealPidl);
  revealPidl = nullptr;
  revealToken = 0;
}

// An empty path cancels the current reveal. A loaded item is selected here and now; anything else
// records the path and token, and RevealStep goes on once the worker's pidl has arrived.
void ExpFolderTree::RevealPath(const std::wstring& path) {
  if (!window) return;
  const std::wstring p = NormalizeRevealPath(path);
  if (p.empty()) {
    ClearReveal();
    return;
  }
  if (editItem) {
    ClearReveal();
    deferredReveal = p;
    perf::Log("explorer", "tree reveal defer path=%ls why=edit", p.c_str());
    return;
  }
  deferredReveal.clear();
  if (HTREEITEM item = FindItemByPath(p, nullptr)) {
    if (Next(nullptr, TVGN_CARET) != item) {
      // Set around the messages because the tree view sends its selection notifications before
      // SendMessageW returns.
      selectingInternally = true;
      SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
      SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
      selectingInternally = false;
    }
    WatchFolder(NodeOf(item));
    ClearReveal();
    perf::Log("explorer", "tree reveal done path=%ls hops=0 ms=0.0 hit=loaded", p.c_str());
    return;
  }
  // The same reveal is already under way; starting again would throw away its token or resolved
  // pidl.
  if (revealPath == p) return;
  const std::size_t split = p.find(L"::");
  const std::wstring outer = split == std::wstring::npos ? p : p.substr(0, split);
  perf::Log("explorer", "tree reveal start path=%ls", p.c_str());
  ClearReveal();
  revealPath = p;
  revealInner = split == std::wstring::npos ? std::wstring() : p.substr(split + 2);
  revealStartMs = TreeNowMs();
  revealHops = 0;
  revealToken = ++lastToken;
  // Needs at least one character after the prefix, and accepts it only in all lower or all upper
  // case.
  const bool shellPath = outer.size() >= 7 && (outer.compare(0, 6, L"shell:") == 0 || outer.compare(0, 6, L"SHELL:") == 0);
  treeWorker.Post(revealToken, shellitems::TreeJobKind::ResolvePath, nullptr,
                  shellPath ? ParsingNameFromShellPath(outer) : outer);
}

// Each call walks down from the root again and keeps no item handle between calls, so a reload in
// between cannot leave it with a stale one. Where a level is not loaded yet it returns, and the
// merge that brings the children calls it again.
void ExpFolderTree::RevealStep() {
  if (!window || revealPath.empty() || !revealPidl || editItem) return;
  const auto giveUp = [&](const char* reason) {
    perf::Log("explorer", "tree reveal giveup reason=%s path=%ls hops=%d ms=%.1f", reason, revealPath.c_str(), revealHops,
              TreeNowMs() - revealStartMs);
    // Comes after the log line, which still needs revealPath.
    ClearReveal();
  };
  HTREEITEM current = nullptr;
  int descents = 0;
  for (;;) {
    HTREEITEM found = nullptr;
    bool target = false;
    for (HTREEITEM c = Next(current, current ? TVGN_CHILD : TVGN_ROOT); c; c = Next(c, TVGN_NEXT)) {
      const TreeNode* node = NodeOf(c);
      if (!node || !node->pidl) continue;
      if (ILIsEqual(node->pidl, revealPidl)) {
        found = c;
        target = true;
        break;
      }
      // An item at depth 0 is entered without the ancestor test. Below it, the FALSE argument
      // accepts an ancestor at any distance, not just the direct parent.
      if (node->depth == 0 || ILIsParent(node->pidl, revealPidl, FALSE)) {
        found = c;
        break;
      }
    }
    // No child leads on. A load under way is waited for and an unloaded folder is expanded; only a
    // fully loaded one proves the path missing. An empty tree keeps the reveal alive until its
    // roots arrive.
    if (!found) {
      if (current) {
        TreeNode* node = NodeOf(current);
        if (node && node->loading) return;
        if (node && !node->loaded) {
          ExpandNode(current, node);
          return;
        }
        giveUp("missing");
      } else if (Next(nullptr, TVGN_ROOT)) {
        giveUp("root");
      }
      return;
    }
    TreeNode* node = NodeOf(found);
    if (target) {
      if (!revealInner.empty()) {
        // An inner part can only be looked up below an archive node.
        if (!node || !node->archive) {
          giveUp("arc");
          return;
        }
        if (!node->loaded) {
          if (node->loading) return;
          ExpandNode(found, node);
          SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(found));
          ++revealHops;
          perf::Log("explorer", "tree reveal expand depth=%d label=archive", node->depth);
          return;
        }
        // The archive's entries are in the tree now, so the full path with its inner part can be
        // selected.
        if (!SelectPath(revealPath)) {
          giveUp("arc");
          return;
        }
      } else if (Next(nullptr, TVGN_CARET) != found) {
        selectingInternally = true;
        SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(found));
        SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(found));
        selectingInternally = false;
      }
      // The shown folder's own changes give it its button or new children.
      WatchFolder(node);
      perf::Log("explorer", "tree reveal done path=%ls hops=%d ms=%.1f", revealPath.c_str(), revealHops,
                TreeNowMs() - revealStartMs);
      ClearReveal();
      return;
    }
    if (node && !node->loaded && !node->loading) ExpandNode(found, node);
    SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(found));
    // Still unloaded after the expand, so the children come with a later merge. If they are there
    // already, the walk goes on down in this same call.
    if (node && !node->loaded) {
      ++revealHops;
      wchar_t label[128] = {};
      TVITEMW it{};
      it.mask = TVIF_TEXT | TVIF_HANDLE;
      it.hItem = found;
      it.pszText = label;
      it.cchTextMax = 128;
      SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
      perf::Log("explorer", "tree reveal expand depth=%d label=%ls", node->depth, label);
      return;
    }
    // Counts the levels entered in this call and ends a walk that would go too deep.
    if (++descents >= kTreeDepthLimit) {
      giveUp("depth");
      return;
    }
    current = found;
  }
}

}  // namespace explorer
