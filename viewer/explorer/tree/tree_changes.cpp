// The folder tree follows the disk: every folder it shows is watched through the shell's change
// notifications. A folder removed there loses its items; one made (or renamed into place) that
// the tree does not show yet reloads the items of the folder that holds it. Notices of one burst
// are gathered for a short while and each folder is looked at once; a reload waits while a label
// edit runs or a reload the edit waits for is on its way.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/shell/shell_notify.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"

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

}  // namespace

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

bool ExpFolderTree::TakeGoneChildren(const ChangedFolder& folder) {
  if (folder.whole) return false;
  bool reload = false;
  for (const std::wstring& child : folder.children) {
    const DWORD attributes = GetFileAttributesW(child.c_str());
    const bool there = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    std::vector<HTREEITEM> items;
    FindItemsByPath(child, items);
    if (there) {
      // A folder the tree does not show yet needs its parent's listing.
      reload = reload || items.empty();
      continue;
    }
    // A folder that is gone only loses its items.
    for (HTREEITEM item : items) {
      HTREEITEM parent = Next(item, TVGN_PARENT);
      if (!ContainsItem(item)) continue;
      SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
      const TreeNode* parentNode = parent ? NodeOf(parent) : nullptr;
      if (parent && parentNode && parentNode->loaded && !Next(parent, TVGN_CHILD)) SetChildrenCount(parent, 0);
    }
  }
  return !reload;
}

void ExpFolderTree::RefreshChangedFolders() {
  if (notifyWindow) KillTimer(notifyWindow, kTreeChangeTimer);
  if (!window || changedFolders.empty()) return;
  // A label edit, the rename behind it, or the load a new folder's naming waits for would lose
  // its item to a reload: the folders wait for them.
  if (editItem || renamePending || (editAfterLoadToken != 0 && pendingLoads.count(editAfterLoadToken))) {
    SetTimer(notifyWindow, kTreeChangeTimer, kChangeGatherMs, nullptr);
    return;
  }
  std::vector<ChangedFolder> folders;
  folders.swap(changedFolders);
  for (const ChangedFolder& folder : folders) {
    if (TakeGoneChildren(folder)) {
      perf::Log("explorer", "tree change settled path=%ls children=%zu", folder.path.c_str(), folder.children.size());
      continue;
    }
    TreeRefreshToken first = 0;
    const bool found = RefreshPath(folder.path, false, &first);
    perf::Log("explorer", "tree change refresh path=%ls node=%d token=%llu", folder.path.c_str(), found ? 1 : 0,
              static_cast<unsigned long long>(first));
  }
}

}  // namespace explorer
