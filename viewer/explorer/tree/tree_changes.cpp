// The folder tree follows the disk: every folder it shows is watched through the shell's change
// notifications. A folder removed there loses its items; one made (or renamed into place) that
// the tree does not show yet has the folder that holds it listed anew, and the answer is matched
// against the items shown: only new subfolders are added and gone ones taken out, so the items
// that stay keep their subtrees, their expansion and the selection, and a busy folder nearby
// costs no reload of what the tree already shows. Notices of one burst are gathered for a short
// while and each folder is looked at once; the look waits while a label edit runs, a reload the
// edit waits for is on its way, or the folder's own listing is.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/shell/shell_notify.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"

using shellitems::ShellTreeItem;
using shellitems::TreeWorkerResult;

namespace explorer {
namespace {

constexpr LONG kTreeChangeEvents = SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_RENAMEFOLDER | SHCNE_UPDATEDIR;
constexpr std::size_t kChangedFolderCap = 64;
constexpr UINT kChangeGatherMs = 150;

// The file-system path of an item ID list's folder, or of the folder that holds its item.
std::wstring FolderPath(PCIDLIST_ABSOLUTE pidl, bool holder) {
  if (!pidl) return std::wstring();
  PIDLIST_ABSOLUTE copy = ILClone(pidl);
  if (!copy) return std::wstring();
  std::wstring path;
  if (!holder || ILRemoveLastID(copy)) {
    wchar_t buffer[4096];
    if (SHGetPathFromIDListEx(copy, buffer, 4096, 0)) path = buffer;
  }
  ILFree(copy);
  return path;
}

// What matches a listed child with an item already shown: its path, or the parsing name of a
// folder without one.
std::wstring SyncKey(const std::wstring& path, const std::wstring& parsingName) {
  return path.empty() ? L"\x1" + parsingName : path;
}

}  // namespace

void ExpFolderTree::KeepTopRow(HTREEITEM top) {
  // Rows added or taken out above the view would move every row under the pointer: the view
  // keeps the row that was at its top, as long as that row is still there.
  if (top && ContainsItem(top) && Next(nullptr, TVGN_FIRSTVISIBLE) != top)
    SendMessageW(window, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(top));
}

void ExpFolderTree::WatchChanges() {
  if (changeNotifyId || !notifyWindow) return;
  changeNotifyId = SHChangeNotifyRegister(notifyWindow, SHCNRF_ShellLevel | SHCNRF_NewDelivery, kTreeChangeEvents,
                                          kTreeChangeMessage, 0, nullptr);
  if (!changeNotifyId) perf::Log("explorer", "tree change-watch failed");
}

void ExpFolderTree::StopWatchingChanges() {
  if (changeNotifyId) SHChangeNotifyDeregister(changeNotifyId);
  changeNotifyId = 0;
  changedFolders.clear();
  if (notifyWindow) KillTimer(notifyWindow, kTreeChangeTimer);
}

void ExpFolderTree::WatchFolder(const TreeNode* node) {
  if (changeNotifyId && node && node->pidl && !node->archive && !node->path.empty() &&
      node->path.find(L"::") == std::wstring::npos)
    SHChangeNotifyWatchFolder(changeNotifyId, node->pidl);
}

void ExpFolderTree::OnShellChange(WPARAM change, LPARAM processId) {
  PIDLIST_ABSOLUTE* pidls = nullptr;
  LONG event = 0;
  HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(change), static_cast<DWORD>(processId), &pidls, &event);
  if (!lock) return;
  // The folders to look at again, each with the subfolder that was made or removed there
  // (empty: anything may have changed in it).
  std::pair<std::wstring, std::wstring> changed[2];
  if (event == SHCNE_UPDATEDIR) {
    changed[0].first = FolderPath(pidls[0], false);
  } else if (event == SHCNE_MKDIR || event == SHCNE_RMDIR || event == SHCNE_RENAMEFOLDER) {
    for (int i = 0; i < (event == SHCNE_RENAMEFOLDER ? 2 : 1); ++i) {
      changed[i].first = FolderPath(pidls[i], true);
      changed[i].second = FolderPath(pidls[i], false);
    }
  }
  SHChangeNotification_Unlock(lock);
  const bool first = changedFolders.empty();
  bool queued = false;
  for (auto& [folder, child] : changed) {
    if (folder.empty()) continue;
    auto at = std::find_if(changedFolders.begin(), changedFolders.end(),
                           [&](const ChangedFolder& c) { return c.path == folder; });
    if (at == changedFolders.end()) {
      if (changedFolders.size() >= kChangedFolderCap) continue;
      changedFolders.push_back(ChangedFolder{folder, {}, child.empty()});
      at = changedFolders.end() - 1;
    }
    if (child.empty()) at->whole = true;
    else if (std::find(at->children.begin(), at->children.end(), child) == at->children.end())
      at->children.push_back(std::move(child));
    queued = true;
  }
  // A burst of notices is gathered into one look at each folder, timed from its first notice:
  // a folder that keeps changing nearby holds nothing back.
  if (queued && first && window) SetTimer(notifyWindow, kTreeChangeTimer, kChangeGatherMs, nullptr);
}

bool ExpFolderTree::TakeGoneChildren(const ChangedFolder& folder, const std::vector<HTREEITEM>& items) {
  bool list = folder.whole;
  if (folder.children.empty()) return list;
  // The subfolders are looked for among the folder's own items' children only.
  const HTREEITEM top = Next(nullptr, TVGN_FIRSTVISIBLE);
  std::unordered_multimap<std::wstring, HTREEITEM> shown;
  for (HTREEITEM item : items)
    for (HTREEITEM c = Next(item, TVGN_CHILD); c; c = Next(c, TVGN_NEXT))
      if (const TreeNode* node = NodeOf(c)) shown.emplace(node->path, c);
  for (const std::wstring& child : folder.children) {
    const DWORD attributes = GetFileAttributesW(child.c_str());
    const bool there = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const auto [from, to] = shown.equal_range(child);
    if (there) {
      list = list || from == to;
      continue;
    }
    // A folder that is gone only loses its items.
    for (auto it = from; it != to; ++it) {
      HTREEITEM parent = Next(it->second, TVGN_PARENT);
      SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(it->second));
      const TreeNode* parentNode = parent ? NodeOf(parent) : nullptr;
      if (parentNode && parentNode->loaded && !Next(parent, TVGN_CHILD)) SetChildrenCount(parent, 0);
    }
  }
  KeepTopRow(top);
  return list;
}

TreeRefreshToken ExpFolderTree::PostSyncJob(HTREEITEM item, const TreeNode* node) {
  if (!window || !node || !node->pidl || node->archive || node->depth + 1 >= kTreeDepthLimit) return 0;
  for (const auto& [token, asked] : syncLoads)
    if (asked == item) return token;
  const TreeRefreshToken token = ++lastToken;
  syncLoads[token] = item;
  treeWorker.Post(token, shellitems::TreeJobKind::Children, ILClone(node->pidl), std::wstring());
  return token;
}

bool ExpFolderTree::SyncPath(const std::wstring& path) {
  if (!window || path.empty()) return false;
  std::vector<HTREEITEM> items;
  FindItemsByPath(path, items);
  if (items.empty()) return false;
  bool unlisted = false;
  for (HTREEITEM item : items) {
    TreeNode* node = NodeOf(item);
    if (!node) continue;
    if (node->loaded && !node->loading) PostSyncJob(item, node);
    else unlisted = true;
  }
  // An item whose children were never listed gets its button from a new probe.
  if (unlisted) Reprobe(path);
  return true;
}

void ExpFolderTree::ManualRefresh(const std::wstring& path) {
  if (!window) return;
  if (!SyncPath(path)) {
    HTREEITEM root = Next(nullptr, TVGN_ROOT);
    const TreeNode* node = NodeOf(root);
    if (node && node->loaded && !node->loading) PostSyncJob(root, node);
  }
  perf::Log("explorer", "tree manual-refresh");
}

void ExpFolderTree::MergeSyncResult(TreeWorkerResult& r, bool& redrawOff) {
  const auto pending = syncLoads.find(r.token);
  if (pending == syncLoads.end()) return;
  if (!r.done) {
    std::vector<ShellTreeItem>& held = heldChunks[r.token];
    for (ShellTreeItem& item : r.items) held.push_back(std::move(item));
    return;
  }
  HTREEITEM item = pending->second;
  syncLoads.erase(pending);
  std::vector<ShellTreeItem> children;
  if (const auto held = heldChunks.find(r.token); held != heldChunks.end()) {
    children = std::move(held->second);
    heldChunks.erase(held);
  }
  for (ShellTreeItem& child : r.items) children.push_back(std::move(child));
  TreeNode* node = NodeOf(item);
  // A folder reloaded, collapsed away or unreadable meanwhile keeps what its own listing gives.
  if (!node || !node->loaded || node->loading || !r.ok) return;
  std::unordered_map<std::wstring, HTREEITEM> shown;
  for (HTREEITEM c = Next(item, TVGN_CHILD); c; c = Next(c, TVGN_NEXT))
    if (const TreeNode* n = NodeOf(c)) shown.emplace(SyncKey(n->path, n->parsingName), c);
  const HTREEITEM top = Next(nullptr, TVGN_FIRSTVISIBLE);
  bool ownRedraw = false;
  const auto drawOff = [&] {
    if (redrawOff) return;
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    redrawOff = ownRedraw = true;
  };
  // The listing's order is the tree's: each new child goes after the one listed before it.
  std::unordered_set<HTREEITEM> kept;
  HTREEITEM after = TVI_FIRST;
  std::size_t added = 0;
  for (ShellTreeItem& child : children) {
    const auto hit = shown.find(SyncKey(child.path, child.parsingName));
    if (hit != shown.end()) {
      kept.insert(hit->second);
      after = hit->second;
      continue;
    }
    drawOff();
    if (HTREEITEM made = InsertNode(item, child, node->depth + 1, after)) {
      after = made;
      ++added;
    }
  }
  std::size_t gone = 0;
  for (const auto& [key, c] : shown) {
    if (kept.count(c)) continue;
    drawOff();
    if (SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(c))) ++gone;
  }
  if (added > 0 || gone > 0) SetChildrenCount(item, Next(item, TVGN_CHILD) ? 1 : 0);
  if (ownRedraw) {
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(window, nullptr, TRUE);
    redrawOff = false;
  }
  KeepTopRow(top);
  perf::Log("explorer", "tree sync path=%ls kept=%zu added=%zu gone=%zu", node->path.c_str(), kept.size(), added,
            gone);
}

void ExpFolderTree::RefreshChangedFolders() {
  if (notifyWindow) KillTimer(notifyWindow, kTreeChangeTimer);
  if (!window || changedFolders.empty()) return;
  // A label edit, the rename behind it, or the load a new folder's naming waits for would lose
  // its item: the folders wait for them.
  if (editItem || renamePending || (editAfterLoadToken != 0 && pendingLoads.count(editAfterLoadToken))) {
    SetTimer(notifyWindow, kTreeChangeTimer, kChangeGatherMs, nullptr);
    return;
  }
  std::vector<ChangedFolder> folders;
  folders.swap(changedFolders);
  for (ChangedFolder& folder : folders) {
    // A folder whose listing is on its way may have been listed before the change: it is
    // looked at again once that answer is in.
    std::vector<HTREEITEM> items;
    FindItemsByPath(folder.path, items);
    const bool busy = std::any_of(items.begin(), items.end(), [&](HTREEITEM item) {
      const TreeNode* node = NodeOf(item);
      return (node && node->loading) || std::any_of(syncLoads.begin(), syncLoads.end(),
                                                    [&](const auto& load) { return load.second == item; });
    });
    if (busy) {
      changedFolders.push_back(std::move(folder));
      continue;
    }
    if (!TakeGoneChildren(folder, items)) {
      perf::Log("explorer", "tree change settled path=%ls children=%zu", folder.path.c_str(), folder.children.size());
      continue;
    }
    const bool found = SyncPath(folder.path);
    perf::Log("explorer", "tree change sync path=%ls node=%d", folder.path.c_str(), found ? 1 : 0);
  }
  if (!changedFolders.empty()) SetTimer(notifyWindow, kTreeChangeTimer, kChangeGatherMs, nullptr);
}

}  // namespace explorer
