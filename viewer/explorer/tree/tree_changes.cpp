// The folder tree follows the disk: every folder whose children it shows is watched through the
// shell's change notifications, and a folder made, removed or renamed there reloads the items of
// the folder that holds it. Notices of one burst are gathered for a short while and each folder
// is reloaded once; a reload waits while a label edit runs or a reload it waits for is on its way.
#include <algorithm>

#include "core/base/perf_log.h"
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
  std::wstring folders[2];
  if (event == SHCNE_UPDATEDIR) {
    folders[0] = FolderPath(pidls[0], false);
  } else if (event == SHCNE_MKDIR || event == SHCNE_RMDIR) {
    folders[0] = FolderPath(pidls[0], true);
  } else if (event == SHCNE_RENAMEFOLDER) {
    folders[0] = FolderPath(pidls[0], true);
    folders[1] = FolderPath(pidls[1], true);
  }
  SHChangeNotification_Unlock(lock);
  const bool first = changedFolders.empty();
  bool queued = false;
  for (std::wstring& folder : folders) {
    if (folder.empty() || changedFolders.size() >= kChangedFolderCap ||
        std::find(changedFolders.begin(), changedFolders.end(), folder) != changedFolders.end())
      continue;
    changedFolders.push_back(std::move(folder));
    queued = true;
  }
  // A burst of notices is gathered into one reload of each folder, timed from its first notice:
  // a folder that keeps changing nearby holds no reload back.
  if (queued && first && window) SetTimer(notifyWindow, kTreeChangeTimer, kChangeGatherMs, nullptr);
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
  std::vector<std::wstring> folders;
  folders.swap(changedFolders);
  for (const std::wstring& folder : folders) {
    TreeRefreshToken first = 0;
    const bool found = RefreshPath(folder, false, &first);
    perf::Log("explorer", "tree change refresh path=%ls node=%d token=%llu", folder.c_str(), found ? 1 : 0,
              static_cast<unsigned long long>(first));
  }
}

}  // namespace explorer
