// The folder tree follows the browser's folder: the path resolved by the worker, which lists
// the folders on the way below the tree's listed nodes in the same job, then a walk from the
// top level down, one level per tree result, expanding the ancestors on the way, the tree's
// painting held from the request to the selection (100 ms at most); and
// the tree's answer to shell and volume changes: the changed folders queued (64 at most, a
// burst debounced by 400 ms, 2 s at most) and listed anew with the selection found again.
#include <algorithm>
#include <string>

#include "core/base/perf_log.h"
#include "platform/shell/shell_notify.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"

using app::AppContext;

namespace browser {

namespace {

// The sync descent and the refresh search stop at the same depth as the nodes do.
constexpr int kMaxLevels = 64;
constexpr std::size_t kQueueCap = 64;
constexpr UINT_PTR kRefreshTimer = 143;
constexpr UINT_PTR kHeldPaintTimer = 145;
// A walk whose listings come at the worker's pace ends well within this; one that waits on a
// slow folder shows its progress from then on.
constexpr UINT kHeldPaintMs = 100;
constexpr DWORD kRefreshDebounceMs = 400;
constexpr DWORD kRefreshLatencyMs = 2000;
constexpr UINT kShellChangeMessage = WM_APP + 24;
constexpr LONG kShellEvents = SHCNE_MKDIR | SHCNE_RMDIR | SHCNE_MEDIAINSERTED | SHCNE_MEDIAREMOVED |
                              SHCNE_DRIVEREMOVED | SHCNE_DRIVEADD | SHCNE_NETSHARE | SHCNE_NETUNSHARE |
                              SHCNE_UPDATEDIR | SHCNE_RENAMEFOLDER;

HTREEITEM Next(HWND tree, WPARAM what, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}

bool Expanded(HWND tree, HTREEITEM item) {
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_STATE;
  it.hItem = item;
  it.stateMask = TVIS_EXPANDED;
  return SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) && (it.state & TVIS_EXPANDED);
}

// Each change restarts the 400 ms wait, so a burst is refreshed once; a folder that changes
// without pause (a busy /tmp) would restart it for ever, so the wait never ends later than
// kRefreshLatencyMs after the first change queued.
void StartRefreshTimer(BrowserWindow& b) {
  if (!b.frameWnd || b.changedFolders.empty()) return;
  const DWORD waited = GetTickCount() - b.changedSinceTick;
  const DWORD left = waited < kRefreshLatencyMs ? kRefreshLatencyMs - waited : 0;
  SetTimer(b.frameWnd, kRefreshTimer, std::clamp<DWORD>(left, USER_TIMER_MINIMUM, kRefreshDebounceMs), nullptr);
}

// The item whose node has exactly this list: the top level and every ancestor searched,
// level by level.
HTREEITEM FindNode(HWND tree, PCIDLIST_ABSOLUTE pidl) {
  HTREEITEM level = Next(tree, TVGN_ROOT, nullptr);
  for (int depth = 0; level && depth < kMaxLevels; ++depth) {
    HTREEITEM descend = nullptr;
    for (HTREEITEM it = level; it; it = Next(tree, TVGN_NEXT, it)) {
      const TreeNode* node = TreeItemNode(tree, it);
      if (!node || !node->pidl) continue;
      if (ILIsEqual(node->pidl, pidl)) return it;
      if (!descend && (node->depth == 0 || ILIsParent(node->pidl, pidl, FALSE))) descend = it;
    }
    level = descend ? Next(tree, TVGN_CHILD, descend) : nullptr;
  }
  return nullptr;
}

bool AskedAhead(const BrowserWindow& b, PCIDLIST_ABSOLUTE folder) {
  return std::any_of(b.aheadListings.begin(), b.aheadListings.end(),
                     [&](const auto& e) { return ILIsEqual(e.second, folder); });
}

// Whether `folder` is `path` or a folder above it, by whole path components.
bool HoldsPath(const std::wstring& folder, const std::wstring& path) {
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder.back() == L'/' || path[folder.size()] == L'/';
}

// The listed (or listing) nodes a walk to `path` may pass: the top level, virtual folders, and
// the folders that hold the path, found through listed nodes only. The resolve job lists the
// target's ancestors below the deepest of them that leads there. Under a real folder at most
// one child holds the path, so such a level ends at its match.
std::vector<PIDLIST_ABSOLUTE> SyncBases(HWND tree, const std::wstring& path) {
  std::vector<PIDLIST_ABSOLUTE> bases;
  std::wstring target = path;
  while (target.size() > 1 && target.back() == L'/') target.pop_back();
  std::vector<std::pair<HTREEITEM, bool>> levels{{Next(tree, TVGN_ROOT, nullptr), false}};
  for (std::size_t i = 0; i < levels.size() && bases.size() < static_cast<std::size_t>(shellitems::kResolveAheadMax); ++i) {
    const bool realParent = levels[i].second;
    for (HTREEITEM it = levels[i].first; it; it = Next(tree, TVGN_NEXT, it)) {
      const TreeNode* node = TreeItemNode(tree, it);
      if (!node || !node->pidl) continue;
      const bool holds = !node->path.empty() && HoldsPath(node->path, target);
      if (node->depth != 0 && !node->path.empty() && !holds) continue;
      if (node->loaded || node->loading) {
        bases.push_back(ILClone(node->pidl));
        if (node->loaded && node->depth + 1 < kMaxLevels) {
          if (HTREEITEM child = Next(tree, TVGN_CHILD, it)) levels.emplace_back(child, !node->path.empty());
        }
      }
      if (realParent && holds) break;
    }
  }
  bases.erase(std::remove(bases.begin(), bases.end(), nullptr), bases.end());
  return bases;
}

void HeldPaintTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
  if (auto* ctx = reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
    BrowserWindow::ReleaseTreePaint(*ctx);
  else
    KillTimer(hwnd, kHeldPaintTimer);
}

}  // namespace

void BrowserWindow::HoldTreePaint(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.treePaintHeld || !b.treeWnd || !b.frameWnd) return;
  b.treePaintHeld = true;
  SendMessageW(b.treeWnd, WM_SETREDRAW, FALSE, 0);
  SetTimer(b.frameWnd, kHeldPaintTimer, kHeldPaintMs, &HeldPaintTimerProc);
}

void BrowserWindow::ReleaseTreePaint(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treePaintHeld) return;
  b.treePaintHeld = false;
  if (b.frameWnd) KillTimer(b.frameWnd, kHeldPaintTimer);
  if (!b.treeWnd || b.applyingTreeResults) return;  // the results' handler turns redraw on
  SendMessageW(b.treeWnd, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(b.treeWnd, nullptr, TRUE);
}

void BrowserWindow::ClearTreeSync(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  b.syncPath.clear();
  ILFree(b.syncPidl);
  b.syncPidl = nullptr;
  b.syncItem = nullptr;
  BrowserWindow::DropAheadListings(ctx, nullptr);
  BrowserWindow::ReleaseTreePaint(ctx);
}

void BrowserWindow::ListAheadOfSync(AppContext& ctx, PCIDLIST_ABSOLUTE from) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.syncPidl || !from) return;
  // The target's ancestors below `from`, deepest first; the target itself is only selected.
  std::vector<PIDLIST_ABSOLUTE> chain;
  PIDLIST_ABSOLUTE at = ILClone(b.syncPidl);
  while (at && chain.size() < kMaxLevels && ILRemoveLastID(at) && ILIsParent(from, at, FALSE)) {
    if (AskedAhead(b, at)) break;  // it and the folders above it were asked by an earlier step
    chain.push_back(ILClone(at));
  }
  ILFree(at);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!*it) continue;
    const std::uint64_t token = ++b.requestSerial;
    b.aheadListings[token] = *it;
    b.treeWorker.Post(token, shellitems::TreeJobKind::Children, ILClone(*it), L"");
  }
}

std::uint64_t BrowserWindow::TakeAheadListing(AppContext& ctx, PCIDLIST_ABSOLUTE folder) {
  BrowserWindow& b = browser::host::Browser(ctx);
  for (auto it = b.aheadListings.begin(); it != b.aheadListings.end(); ++it) {
    if (!ILIsEqual(it->second, folder)) continue;
    const std::uint64_t token = it->first;
    ILFree(it->second);
    b.aheadListings.erase(it);
    const auto held = b.aheadResults.find(token);
    if (held != b.aheadResults.end()) {
      for (shellitems::TreeWorkerResult& r : held->second) b.readyTreeResults.push_back(std::move(r));
      b.aheadResults.erase(held);
      // Applied by the results' handler: in the same pass when it is the caller, else at its
      // next turn.
      if (b.frameWnd && !b.applyingTreeResults) PostMessageW(b.frameWnd, shellitems::kTreeWorkerResultsMessage, 0, 0);
    }
    return token;
  }
  return 0;
}

void BrowserWindow::DropAheadListings(AppContext& ctx, PCIDLIST_ABSOLUTE folder) {
  BrowserWindow& b = browser::host::Browser(ctx);
  for (auto it = b.aheadListings.begin(); it != b.aheadListings.end();) {
    if (folder && !ILIsEqual(it->second, folder)) {
      ++it;
      continue;
    }
    b.aheadResults.erase(it->first);
    ILFree(it->second);
    it = b.aheadListings.erase(it);
  }
  // Results already taken by their nodes (readyTreeResults) stay: those nodes wait for them.
  if (!folder) b.aheadResults.clear();
}

void BrowserWindow::SyncTreeToPath(AppContext& ctx, const std::wstring& path) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treeWnd || path.empty()) return;
  std::wstring key = path;
  while (key.size() > 2 && (key.back() == L'\\' || key.back() == L'/')) key.pop_back();
  // Exact: a folder whose name differs only in case is another folder here.
  if (key == b.treeSelectedPath || b.treeNavThrottle) {
    BrowserWindow::ClearTreeSync(ctx);
    b.syncToken = 0;
    return;
  }
  if (key == b.syncPath) return;
  // A walk that replaces one under way keeps its hold on the painting and that hold's end, so
  // requests coming faster than their walks end still let the tree paint every 100 ms.
  const bool held = b.treePaintHeld;
  b.treePaintHeld = false;
  BrowserWindow::ClearTreeSync(ctx);
  b.treePaintHeld = held;
  b.syncPath = path;
  const std::uint64_t token = ++b.requestSerial;
  b.syncToken = token;
  // The tokens after it are those of the listings the resolve job makes ahead.
  b.requestSerial += shellitems::kResolveAheadMax;
  b.treeWorker.PostResolve(token, path, SyncBases(b.treeWnd, path));
  BrowserWindow::HoldTreePaint(ctx);
}

void BrowserWindow::ContinueTreeSync(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treeWnd || b.syncPath.empty() || !b.syncPidl) return;
  HWND tree = b.treeWnd;
  HTREEITEM parent = nullptr;
  HTREEITEM level = Next(tree, TVGN_ROOT, nullptr);
  int depth = 0;
  // The walk goes on below the deepest item it reached, while that still leads to the target:
  // each step looks at one level instead of every level from the top.
  if (b.syncItem) {
    const TreeNode* reached = TreeItemNode(tree, b.syncItem);
    if (reached && reached->pidl && (reached->depth == 0 || ILIsParent(reached->pidl, b.syncPidl, FALSE))) {
      parent = b.syncItem;
      level = Next(tree, TVGN_CHILD, parent);
      depth = reached->depth + 1;
    } else {
      b.syncItem = nullptr;
    }
  }
  for (; depth < kMaxLevels; ++depth) {
    HTREEITEM match = nullptr;
    bool found = false;
    for (HTREEITEM it = level; it; it = Next(tree, TVGN_NEXT, it)) {
      const TreeNode* node = TreeItemNode(tree, it);
      if (!node || !node->pidl) continue;
      if (ILIsEqual(node->pidl, b.syncPidl)) {
        match = it;
        found = true;
        break;
      }
      if (node->depth == 0 || ILIsParent(node->pidl, b.syncPidl, FALSE)) {
        match = it;
        break;
      }
    }
    if (!match) {
      if (!parent) {
        if (level) BrowserWindow::ClearTreeSync(ctx);  // the tree has items, none leads there
        return;
      }
      TreeNode* node = TreeItemNode(tree, parent);
      if (!node || node->loaded) {
        BrowserWindow::ClearTreeSync(ctx);
        return;
      }
      if (!node->loading) {
        const bool ahead = AskedAhead(b, node->pidl);
        BrowserWindow::LoadTreeChildren(ctx, parent, node);
        if (!ahead) BrowserWindow::ListAheadOfSync(ctx, node->pidl);
      }
      return;
    }
    TreeNode* node = TreeItemNode(tree, match);
    if (found) {
      b.selectingProgrammatically = true;
      SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(match));
      SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(match));
      b.selectingProgrammatically = false;
      if (TreeNode* now = TreeItemNode(tree, match)) b.treeSelectedPath = now->path;
      BrowserWindow::ClearTreeSync(ctx);
      return;
    }
    if (!node->loaded && !node->loading) {
      // A folder listed ahead has the folders below it on the way listed ahead too.
      const bool ahead = AskedAhead(b, node->pidl);
      BrowserWindow::LoadTreeChildren(ctx, match, node);
      if (!ahead) BrowserWindow::ListAheadOfSync(ctx, node->pidl);
    }
    if (!Expanded(tree, match)) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(match));
    node = TreeItemNode(tree, match);
    if (!node) return;
    b.syncItem = match;
    if (!node->loaded) return;  // its children are still being listed
    parent = match;
    level = Next(tree, TVGN_CHILD, match);
  }
  BrowserWindow::ClearTreeSync(ctx);
}

void BrowserWindow::QueueChangedFolder(AppContext& ctx, PIDLIST_ABSOLUTE pidl, bool capped) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!pidl) return;
  const bool known = std::any_of(b.changedFolders.begin(), b.changedFolders.end(),
                                 [&](PCIDLIST_ABSOLUTE p) { return ILIsEqual(p, pidl); });
  if (known || (capped && b.changedFolders.size() >= kQueueCap)) {
    ILFree(pidl);
    return;
  }
  if (b.changedFolders.empty()) b.changedSinceTick = GetTickCount();
  b.changedFolders.push_back(pidl);
}

void BrowserWindow::OnShellNotify(AppContext& ctx, WPARAM wParam, LPARAM lParam) {
  BrowserWindow& b = browser::host::Browser(ctx);
  PIDLIST_ABSOLUTE* lists = nullptr;
  LONG event = 0;
  HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), static_cast<DWORD>(lParam), &lists, &event);
  if (!lock) return;
  auto parentOf = [](PCIDLIST_ABSOLUTE p) -> PIDLIST_ABSOLUTE {
    PIDLIST_ABSOLUTE copy = ILClone(p);
    if (copy && !ILRemoveLastID(copy)) {
      ILFree(copy);
      return nullptr;
    }
    return copy;
  };
  if (lists && lists[0]) {
    switch (event) {
      case SHCNE_MEDIAINSERTED:
      case SHCNE_MEDIAREMOVED:
      case SHCNE_UPDATEDIR: BrowserWindow::QueueChangedFolder(ctx, ILClone(lists[0]), true); break;
      case SHCNE_MKDIR:
      case SHCNE_RMDIR:
      case SHCNE_DRIVEREMOVED:
      case SHCNE_DRIVEADD:
      case SHCNE_NETSHARE:
      case SHCNE_NETUNSHARE: BrowserWindow::QueueChangedFolder(ctx, parentOf(lists[0]), true); break;
      case SHCNE_RENAMEFOLDER:
        BrowserWindow::QueueChangedFolder(ctx, parentOf(lists[0]), true);
        if (lists[1]) BrowserWindow::QueueChangedFolder(ctx, parentOf(lists[1]), true);
        break;
      default: break;
    }
  }
  StartRefreshTimer(b);
  SHChangeNotification_Unlock(lock);
}

void BrowserWindow::OnDeviceChange(AppContext& ctx, WPARAM wParam, LPARAM lParam) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (wParam != DBT_DEVICEARRIVAL && wParam != DBT_DEVICEREMOVECOMPLETE) return;
  const auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  if (!hdr || hdr->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
  if (b.treeWnd) {
    if (const TreeNode* top = TreeItemNode(b.treeWnd, Next(b.treeWnd, TVGN_ROOT, nullptr)); top && top->pidl)
      BrowserWindow::QueueChangedFolder(ctx, ILClone(top->pidl), false);
  }
  PIDLIST_ABSOLUTE computer = nullptr;
  if (SUCCEEDED(SHParseDisplayName(kComputerParsingName, nullptr, &computer, 0, nullptr)))
    BrowserWindow::QueueChangedFolder(ctx, computer, false);
  StartRefreshTimer(b);
  perf::Log("browser", "tree devicechange refresh");
}

void BrowserWindow::RefreshQueuedTreeFolders(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  std::vector<PIDLIST_ABSOLUTE> queue;
  queue.swap(b.changedFolders);
  if (!b.treeWnd) {
    for (PIDLIST_ABSOLUTE p : queue) ILFree(p);
    return;
  }
  // The selection is remembered before the refresh: deleting a selected child moves the
  // caret to its parent, which would otherwise become the remembered folder.
  const std::wstring selected = b.treeSelectedPath;
  int refreshed = 0;
  const bool held = b.treePaintHeld;
  if (!held) SendMessageW(b.treeWnd, WM_SETREDRAW, FALSE, 0);
  for (PIDLIST_ABSOLUTE& p : queue) {
    // A listing the walk asked ahead of this folder's node is older than the change.
    BrowserWindow::DropAheadListings(ctx, p);
    HTREEITEM item = FindNode(b.treeWnd, p);
    if (!item) continue;
    TreeNode* node = TreeItemNode(b.treeWnd, item);
    if (node && node->loading) {
      // Listed while it changed: the change waits for the listing's end.
      b.heldFolders.push_back(p);
      p = nullptr;
      continue;
    }
    if (BrowserWindow::RefreshTreeNode(ctx, item)) ++refreshed;
  }
  if (!held) {
    SendMessageW(b.treeWnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(b.treeWnd, nullptr, TRUE);
  }
  if (refreshed > 0) {
    // A walk under way keeps its target: it goes on with the refreshed folders' listings.
    if (b.syncPath.empty()) {
      b.treeSelectedPath.clear();
      BrowserWindow::SyncTreeToPath(ctx, selected);
    }
    perf::Log("browser", "tree shell-refresh nodes=%d", refreshed);
  }
  for (PIDLIST_ABSOLUTE p : queue) ILFree(p);
}

void BrowserWindow::ApplyHeldChanges(AppContext& ctx, HTREEITEM parent) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const TreeNode* node = TreeItemNode(b.treeWnd, parent);
  if (!node || !node->pidl || b.heldFolders.empty()) return;
  bool queued = false;
  for (auto it = b.heldFolders.begin(); it != b.heldFolders.end();) {
    if (!ILIsEqual(*it, node->pidl)) {
      ++it;
      continue;
    }
    BrowserWindow::QueueChangedFolder(ctx, *it, false);
    it = b.heldFolders.erase(it);
    queued = true;
  }
  if (queued) StartRefreshTimer(b);
}

void BrowserWindow::RegisterShellChanges(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd || b.shellNotifyId) return;
  PIDLIST_ABSOLUTE desktop = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) || !desktop) return;
  SHChangeNotifyEntry entry{desktop, TRUE};
  b.shellNotifyId = SHChangeNotifyRegister(
      b.frameWnd, SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_RecursiveInterrupt | SHCNRF_NewDelivery,
      kShellEvents, kShellChangeMessage, 1, &entry);
  ILFree(desktop);
}

void BrowserWindow::UnregisterShellChanges(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.shellNotifyId) SHChangeNotifyDeregister(b.shellNotifyId);
  b.shellNotifyId = 0;
  for (PIDLIST_ABSOLUTE p : b.heldFolders) ILFree(p);
  b.heldFolders.clear();
}

void BrowserWindow::WatchTreeFolder(AppContext& ctx, const TreeNode& node) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (b.shellNotifyId && node.pidl && !node.path.empty()) SHChangeNotifyWatchFolder(b.shellNotifyId, node.pidl);
}

}  // namespace browser
