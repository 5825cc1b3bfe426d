// Looking items up in the folder tree: by path (exactly, as the file systems here tell case
// apart), the program's own selection that never navigates, the snapshot of one item for the
// tree commands, walks over a subtree, and the texts of the pane's state dump.
#include <algorithm>
#include <cwctype>
#include <string_view>
#include <unordered_map>

#include "platform/window/window.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/tree/folder_tree.h"

namespace explorer {
namespace {

// Trailing separators go while something is left before them: "/" keeps its slash.
std::wstring StripSeparators(std::wstring s) {
  while (s.size() > 1 && (s.back() == L'/' || s.back() == L'\\')) s.pop_back();
  return s;
}

// Case is ignored here although paths are otherwise compared exactly, so "Shell:" counts too. A
// bare "shell:" with nothing after it has six characters and is refused by the length test.
bool StartsWithShell(const std::wstring& s) {
  if (s.size() < 7) return false;
  static const wchar_t kShell[] = L"shell:";
  for (int i = 0; i < 6; ++i)
    if (std::towlower(static_cast<wint_t>(s[static_cast<std::size_t>(i)])) != static_cast<wint_t>(kShell[i])) return false;
  return true;
}

}  // namespace

// Several items can show the same folder, so every match is returned, in tree order. A "shell:"
// path is compared with the nodes' parsing names and any other path with their file paths, never
// with both. `out` is emptied first, so it holds nothing stale when the window or the path is
// missing.
void ExpFolderTree::FindItemsByPath(const std::wstring& path, std::vector<HTREEITEM>& out) const {
  out.clear();
  if (!window || path.empty()) return;
  const bool byParsingName = StartsWithShell(path);
  const std::wstring target = StripSeparators(byParsingName ? ParsingNameFromShellPath(path) : path);
  if (target.empty()) return;
  // Depth first in tree order: an item, its children, then its next sibling.
  // A field matches when it is the target with any number of trailing separators, the way
  // StripSeparators would leave it equal to the target, without copying each node's path.
  auto matches = [&](const std::wstring& field) {
    // With target "/home/a" a field "/home/a//" starts at n = 9, drops to 7 and matches on its
    // first seven characters; "/" stops at n = 1 and keeps its slash.
    std::size_t n = field.size();
    while (n > 1 && (field[n - 1] == L'/' || field[n - 1] == L'\\')) --n;
    return n != 0 && n == target.size() && field.compare(0, n, target) == 0;
  };
  std::vector<HTREEITEM> stack, children;
  for (HTREEITEM root = Next(nullptr, TVGN_ROOT); root; root = Next(root, TVGN_NEXT)) {
    stack.push_back(root);
    while (!stack.empty()) {
      HTREEITEM item = stack.back();
      stack.pop_back();
      // An item without a node cannot match, but its children are still walked.
      if (const TreeNode* node = NodeOf(item)) {
        if (matches(byParsingName ? node->parsingName : node->path)) out.push_back(item);
      }
      children.clear();
      for (HTREEITEM c = Next(item, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) children.push_back(c);
      // The children go on in reverse because the stack hands out the last one first: for A and B,
      // A is popped next and its whole subtree comes out before B.
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
}

// One walk resolves the whole re-expand list. `out[i]` answers `reexpandList[i]`: the first item
// in tree order with that path at that saved depth, or null when there is none.
void ExpFolderTree::FindSavedFolders(std::vector<HTREEITEM>& out) const {
  // Sized before the early return, so the caller can index it alongside the list even without a
  // window.
  out.assign(reexpandList.size(), nullptr);
  if (!window || reexpandList.empty()) return;
  // Each entry's target as FindItemsByPath makes it, looked up by the node's field with its
  // trailing separators cut; a walk goes no deeper than the deepest entry.
  std::vector<std::wstring> targets(reexpandList.size());
  std::vector<bool> byParsing(reexpandList.size());
  int deepest = 0;
  std::unordered_multimap<std::wstring_view, std::size_t> byPath, byName;
  for (std::size_t i = 0; i < reexpandList.size(); ++i) {
    const std::wstring& path = reexpandList[i].path;
    byParsing[i] = StartsWithShell(path);
    targets[i] = StripSeparators(byParsing[i] ? ParsingNameFromShellPath(path) : path);
    deepest = std::max(deepest, reexpandList[i].depth);
  }
  // The tables' keys are views into the strings of `targets`, so this waits until that vector is
  // filled, and its strings must not change or move while the tables are in use.
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (!targets[i].empty()) (byParsing[i] ? byName : byPath).emplace(std::wstring_view(targets[i]), i);
  // Counts the entries still without an item; the walk ends when it reaches zero. Entries whose
  // target came out empty are in neither table, so they cannot keep the walk going.
  std::size_t left = byPath.size() + byName.size();
  const auto visit = [&](const std::unordered_multimap<std::wstring_view, std::size_t>& table, const std::wstring& field,
                         int depth, HTREEITEM item) {
    if (table.empty()) return;
    std::size_t n = field.size();
    while (n > 1 && (field[n - 1] == L'/' || field[n - 1] == L'\\')) --n;
    if (n == 0) return;
    // One path can belong to several entries. If it was saved at depths 1 and 3, a node at depth 3
    // fills only the second entry and the first goes on waiting. An entry already filled keeps its
    // earlier item.
    const auto [from, to] = table.equal_range(std::wstring_view(field.data(), n));
    for (auto it = from; it != to; ++it)
      if (!out[it->second] && reexpandList[it->second].depth == depth) {
        out[it->second] = item;
        --left;
      }
  };
  std::vector<HTREEITEM> stack, children;
  for (HTREEITEM root = Next(nullptr, TVGN_ROOT); root && left > 0; root = Next(root, TVGN_NEXT)) {
    stack.push_back(root);
    while (!stack.empty() && left > 0) {
      HTREEITEM item = stack.back();
      stack.pop_back();
      const TreeNode* node = NodeOf(item);
      if (node) {
        visit(byPath, node->path, node->depth, item);
        visit(byName, node->parsingName, node->depth, item);
        // With a deepest entry of 2, nodes at depth 2 are compared but their children are not even
        // asked for. An item without a node has no depth to judge by, so its children are walked.
        if (node->depth >= deepest) continue;
      }
      children.clear();
      for (HTREEITEM c = Next(item, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) children.push_back(c);
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }
}

// `prefer` wins only when it is among the matches; otherwise the first match in tree order is
// taken. It is merely compared as a handle and never passed to the control.
HTREEITEM ExpFolderTree::FindItemByPath(const std::wstring& path, HTREEITEM prefer) const {
  std::vector<HTREEITEM> found;
  FindItemsByPath(path, found);
  if (found.empty()) return nullptr;
  if (prefer)
    for (HTREEITEM item : found)
      if (item == prefer) return prefer;
  return found.front();
}

// Climbs to the ancestor that has no parent and then looks for it among the top-level items, so
// the cost is the item's depth plus the number of roots, not the size of the tree.
bool ExpFolderTree::ContainsItem(HTREEITEM item) const {
  if (!window || !item) return false;
  HTREEITEM top = item;
  for (HTREEITEM up = Next(top, TVGN_PARENT); up; up = Next(top, TVGN_PARENT)) top = up;
  for (HTREEITEM root = Next(nullptr, TVGN_ROOT); root; root = Next(root, TVGN_NEXT))
    if (root == top) return true;
  return false;
}

// False means that no item has this path now; nothing is loaded or expanded to find it. An item
// that is already selected gives true without any message, so it is not scrolled into view either.
bool ExpFolderTree::SelectPath(const std::wstring& path) {
  HTREEITEM item = FindItemByPath(path, nullptr);
  if (!item) return false;
  if (Next(nullptr, TVGN_CARET) == item) return true;
  // The control sends its selection notifications from inside the call below, so the flag has to
  // be up before it and come down only afterwards.
  selectingInternally = true;
  SendMessageW(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  selectingInternally = false;
  return true;
}

// `out` is reset first, so a false return leaves a blank record rather than the previous item's
// data.
bool ExpFolderTree::GetNodeInfo(HTREEITEM item, TreeNodeInfo& out) const {
  out = TreeNodeInfo{};
  const TreeNode* node = NodeOf(item);
  if (!node) return false;
  out.item = item;
  out.path = node->path;
  out.parsingName = node->parsingName;
  out.depth = node->depth;
  // The "::" in a path separates an archive from what lies in it: "/a/b.zip::docs" is inside an
  // archive, while "/a/b.zip" with the archive flag is the archive itself. The two flags are never
  // both set.
  out.insideArchive = node->path.size() >= 2 && node->path.find(L"::") != std::wstring::npos;
  out.isArchive = node->archive && !out.insideArchive;
  out.loaded = node->loaded;
  const TreeNode* parent = NodeOf(Next(item, TVGN_PARENT));
  // True for the direct children of a node that has no file path and is no archive. A top-level
  // item has no parent node, so it is not special.
  out.special = parent && parent->path.empty() && !parent->archive;
  out.displayName = ItemText(item);
  return true;
}

// Appends in tree order, each child followed by its own subtree. The item itself is left out and
// `out` is not cleared, which the recursion and ExpandedPathsText both rely on.
void ExpFolderTree::CollectDescendants(HTREEITEM item, std::vector<HTREEITEM>& out) const {
  if (!window || !item) return;
  for (HTREEITEM c = Next(item, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) {
    out.push_back(c);
    CollectDescendants(c, out);
  }
}

// Like CollectDescendants, but one message per item fetches both its node and its expanded state.
// An item that cannot be read is still listed, with a null node and as not expanded.
void ExpFolderTree::CollectSubtreeState(HTREEITEM item, std::vector<TreeSubtreeEntry>& out) const {
  if (!window || !item) return;
  for (HTREEITEM c = Next(item, TVGN_CHILD); c; c = Next(c, TVGN_NEXT)) {
    TVITEMW it{};
    it.mask = TVIF_STATE | TVIF_PARAM | TVIF_HANDLE;
    it.hItem = c;
    it.stateMask = TVIS_EXPANDED;
    const bool read = SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) != 0;
    auto* node = read ? reinterpret_cast<TreeNode*>(it.lParam) : nullptr;
    out.push_back(TreeSubtreeEntry{c, node, read && (it.state & TVIS_EXPANDED) != 0});
    // The entry itself is already recorded; only the descent is skipped, as a node neither loaded
    // nor loading has no listed children. A loading node is entered, because it may hold its
    // placeholder.
    if (node && !node->loaded && !node->loading) continue;
    CollectSubtreeState(c, out);
  }
}

// Every item is asked, not just the visible ones, so a folder left expanded under a collapsed
// parent is listed too. Items without a key path are skipped.
std::wstring ExpFolderTree::ExpandedPathsText() const {
  std::wstring text;
  if (!window) return text;
  std::vector<HTREEITEM> all;
  for (HTREEITEM root = Next(nullptr, TVGN_ROOT); root; root = Next(root, TVGN_NEXT)) {
    all.push_back(root);
    CollectDescendants(root, all);
  }
  for (HTREEITEM item : all) {
    TVITEMW it{};
    it.mask = TVIF_STATE | TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    it.stateMask = TVIS_EXPANDED;
    if (!SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) || !(it.state & TVIS_EXPANDED)) continue;
    const std::wstring key = KeyPath(reinterpret_cast<const TreeNode*>(it.lParam));
    if (key.empty()) continue;
    if (!text.empty()) text += L'|';
    text += key;
  }
  return text;
}

// Each row reads as key, child count and probe state: "/home>c1p0" is a row with an expand button
// and probe state 0.
std::wstring ExpFolderTree::VisibleRowsText() const {
  std::wstring text;
  if (!window) return text;
  // The control counts only the rows that fit completely; the extra one takes in a row cut off at
  // the bottom edge.
  const auto rows = static_cast<long long>(SendMessageW(window, TVM_GETVISIBLECOUNT, 0, 0)) + 1;
  HTREEITEM item = Next(nullptr, TVGN_FIRSTVISIBLE);
  bool first = true;
  for (long long n = 0; item && n < rows; ++n, item = Next(item, TVGN_NEXTVISIBLE)) {
    TVITEMW it{};
    it.mask = TVIF_CHILDREN | TVIF_PARAM | TVIF_HANDLE;
    it.hItem = item;
    if (!SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) continue;
    const auto* node = reinterpret_cast<const TreeNode*>(it.lParam);
    std::wstring key = KeyPath(node);
    // A row without a key, such as the loading placeholder, still gets an entry, so the positions
    // in the text follow the rows on screen.
    if (key.empty()) key = L"?";
    if (!first) text += L'|';
    first = false;
    text += key + L">c" + std::to_wstring(it.cChildren) + L"p" + std::to_wstring(node ? node->probeState : 0);
  }
  return text;
}

}  // namespace explorer
