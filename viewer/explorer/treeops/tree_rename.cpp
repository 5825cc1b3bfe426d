// The folder tree's rename: the label edit's end is queued and carried out on the frame's timer
// 159. The new name is checked, the folder moved without replacing anything (a refused move is
// tried again three times, 250 ms apart), the pane's history, recent folders and favourites are
// rebased, the parent reloads, and the pane follows a renamed folder it was showing or enters a
// new folder it has just named.
#include <cerrno>
#include <string>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/fs/trash.h"
#include "platform/text/case_map.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/explorer/tree/tree_rename.h"
#include "viewer/explorer/treeops/tree_node_class.h"
#include "viewer/filelist/folder_watcher.h"

using app::AppContext;

namespace explorer {
namespace {

constexpr int kMaxRenameRetries = 3;
constexpr UINT kRetryDelayMs = 250;

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names that differ only in case: one folder under both on a case-blind mount, when the two
// resolve to the same file.
bool SameNameCaseless(const std::wstring& a, const std::wstring& b) {
  return plat::SimpleLower(a) == plat::SimpleLower(b);
}

std::wstring LastName(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L'/');
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// A move that never replaces: a name that differs only in case on a file system that folds
// case (both names the same file) goes through a free temporary name.
bool MoveNoReplace(const std::wstring& from, const std::wstring& to, bool caseOnly) {
  if (!caseOnly) return MoveFileExW(from.c_str(), to.c_str(), 0) != FALSE;
  const std::wstring folder = ParentFolder(from);
  std::wstring temp;
  for (int i = 0; i < 100 && temp.empty(); ++i) {
    std::wstring candidate = JoinPath(folder, L".rename-" + std::to_wstring(i));
    if (!Exists(candidate)) temp = std::move(candidate);
  }
  if (temp.empty() || !MoveFileExW(from.c_str(), temp.c_str(), 0)) return false;
  if (MoveFileExW(temp.c_str(), to.c_str(), 0)) return true;
  const DWORD err = GetLastError();
  MoveFileExW(temp.c_str(), from.c_str(), 0);
  SetLastError(err);
  return false;
}

// Refused by a permission or a busy file: another process may let go soon.
bool Retryable(DWORD err) {
  if (err == ERROR_ACCESS_DENIED) {
    const int behind = plat::ErrnoBehind(err);
    return behind == 0 || behind == EACCES || behind == EPERM;
  }
  return plat::ErrnoBehind(err) == EBUSY;
}

bool RebaseAll(std::vector<std::wstring>& list, const std::wstring& from, const std::wstring& to) {
  bool any = false;
  for (std::wstring& entry : list) any = RebasePath(entry, from, to) || any;
  return any;
}

// Work the edit or the rename held back: taken up now when no resume message is on its way.
void TreeHousekeeping(ExpFolderTree& tree) {
  if (tree.topRestore.active && tree.window) {
    auto* first = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0));
    if (first != tree.topRestore.lastTop) tree.EndTopRestore("moved", false);
  }
  tree.renamePending = false;
  tree.PostResume();
  const bool waits = !tree.deferredRefreshes.empty() || !tree.deferredReveal.empty() ||
                     !tree.parkedTreeResults.empty() || !tree.parkedArchiveResults.empty();
  if (!tree.editItem && !tree.resumePosted && waits) tree.OnTreeResults();
  tree.ReexpandStep();
  tree.TopRestoreStep(true);
  tree.TopRestoreCheck();
}

}  // namespace

void QueueTreeRename(const std::wstring& path, const std::wstring& newName, bool committed) {
  PaneState& pane = Pane();
  if (!pane.frameWindow) {
    // Nothing will commit it: the tree must not keep waiting for the rename.
    if (pane.tree) {
      pane.tree->renamePending = false;
      pane.tree->PostResume();
    }
    return;
  }
  if (!pane.treeRenamePath.empty() && pane.treeRenamePath != path)
    perf::Log("explorer", "tree rename pending overwritten old=%ls new=%ls retries=%d", pane.treeRenamePath.c_str(),
              path.c_str(), pane.treeRenameRetries);
  pane.treeRenamePath = path;
  pane.treeRenameName = committed ? newName : std::wstring();
  pane.treeRenameRetries = 0;
  SetTimer(pane.frameWindow, kTreeRenameTimer, 1, nullptr);
}

std::uint64_t CommitTreeRename(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.frameWindow) KillTimer(pane.frameWindow, kTreeRenameTimer);
  if (pane.treeRenamePath.empty()) return 0;
  const std::wstring path = pane.treeRenamePath;
  std::wstring name = pane.treeRenameName;
  const bool isNewFolder = !pane.newFolderPath.empty() && pane.newFolderPath == path;
  const std::wstring parent = ParentFolder(path);
  std::wstring finalPath = path, follow;
  std::string result;
  if (name.empty()) {
    result = "cancelled";
  } else if (!ValidateTreeName(name)) {
    if (name.empty()) {
      result = "empty";
    } else {
      PaneToast("Explorer.TreeRenameInvalid");
      result = "denied:invalid";
    }
  } else if (name == LastName(path)) {
    result = "same";
  } else {
    const std::wstring newPath = JoinPath(parent, name);
    bool caseOnly = false;
    bool exists = Exists(newPath);
    if (exists && SameNameCaseless(name, LastName(path))) {
      const plat::FileIdentity a = plat::ReadFileIdentity(path), b = plat::ReadFileIdentity(newPath);
      caseOnly = a.valid && b.valid && a.device == b.device && a.inode == b.inode;
      exists = !caseOnly;
    }
    if (exists) {
      PaneToast("Explorer.TreeRenameExists");
      result = "denied:exists";
    } else {
      const bool shell = pane.loc.size() > 6 && pane.loc.compare(0, 6, L"shell:") == 0;
      const std::wstring watched = !pane.arc.empty() ? pane.arc : ArchivePartOf(pane.loc);
      const bool affected = !shell && !watched.empty() && IsSameOrUnder(watched, path);
      if (affected) {
        filelist::FolderWatcher& watcher = host::ViewerFolderWatcher(ctx);
        const std::wstring watching = watcher.Folder();
        if (!watching.empty() && IsSameOrUnder(watching, path)) watcher.Stop();
      }
      if (MoveNoReplace(path, newPath, caseOnly)) {
        finalPath = newPath;
        perf::Log("file", "tree rename -> %ls (from %ls)", newPath.c_str(), path.c_str());
        RebaseAll(pane.history, path, newPath);
        if (RebaseAll(pane.recentDirs, path, newPath)) SaveRecentFolders();
        if (RebaseAll(pane.favDirs, path, newPath)) SaveFavorites();
        if (affected && !isNewFolder) {
          follow = pane.loc;
          RebasePath(follow, path, newPath);
        }
        result = "ok";
      } else {
        const DWORD err = GetLastError();
        if (Retryable(err) && pane.treeRenameRetries < kMaxRenameRetries && pane.frameWindow) {
          ++pane.treeRenameRetries;
          perf::Log("explorer", "tree rename retry %d err=%lu path=%ls", pane.treeRenameRetries,
                    static_cast<unsigned long>(err), path.c_str());
          SetTimer(pane.frameWindow, kTreeRenameTimer, kRetryDelayMs, nullptr);
          return 0;
        }
        PaneToast("Cmd.RenameFailed");
        perf::Log("explorer", "tree rename denied:failed err=%lu path=%ls", static_cast<unsigned long>(err),
                  path.c_str());
        result = "denied:failed";
      }
    }
  }
  pane.treeRenamePath.clear();
  pane.treeRenameName.clear();
  pane.treeRenameRetries = 0;
  pane.treeOp = "rename " + result;
  perf::Log("explorer", "tree rename %s path=%ls new=%ls", result.c_str(), path.c_str(), finalPath.c_str());

  ExpFolderTree& tree = FolderTree();
  TreeRefreshToken token = 0;
  if (result == "ok" && !parent.empty()) tree.RefreshPath(parent, isNewFolder, &token);
  if (isNewFolder) {
    const bool go = pane.newFolderLocation.empty() || pane.newFolderLocation == pane.loc;
    pane.newFolderPath.clear();
    pane.newFolderLocation.clear();
    if (go)
      Navigate(ctx, finalPath);
    else if (!pane.loc.empty()) tree.RevealPath(pane.loc);
  } else if (follow.empty()) {
    if (!pane.loc.empty()) tree.RevealPath(pane.loc);
  } else if (pane.inited) {
    // The history was rebased already: the navigation adds no entry of its own.
    Navigate(ctx, follow, {.fromHistory = true});
  }
  TreeHousekeeping(tree);
  return token;
}

}  // namespace explorer
