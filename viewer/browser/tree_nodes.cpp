// The folder tree's nodes: inserted from the worker's items, listed lazily when they open
// (a placeholder while the worker lists), the tree's notifications (a node freed with its
// item, icons copied once per system icon, a selection that navigates the browser at most
// once per 200 ms), and the worker's root, children and path results.
#include <algorithm>
#include <string>
#include <utility>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/common_controls.h"
#include "platform/window/image_list.h"
#include "platform/window/messages.h"
#include "platform/window/tree_view.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

namespace {

constexpr int kMaxDepth = 64;
constexpr UINT_PTR kNavTimer = 142;

void SetChildrenCount(HWND tree, HTREEITEM item, int count) {
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_CHILDREN;
  it.hItem = item;
  it.cChildren = count;
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// The index of a system icon in the tree's own list, copied on first use (-1 cached for a
// failed copy).
int TreeIconIndex(BrowserWindow& b, int systemIndex) {
  if (systemIndex < 0 || !b.treeImageList) return -1;
  const auto hit = b.treeIconMap.find(systemIndex);
  if (hit != b.treeIconMap.end()) return hit->second;
  int index = -1;
  if (HICON icon = ImageList_GetIcon(SystemImageList(SHIL_SMALL), systemIndex, ILD_NORMAL)) {
    index = ImageList_ReplaceIcon(b.treeImageList, -1, icon);
    DestroyIcon(icon);
  }
  b.treeIconMap[systemIndex] = index;
  return index;
}

void OnSelection(AppContext& ctx, const NMTREEVIEWW& nm) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const TreeNode* node = TreeItemNode(b.treeWnd, nm.itemNew.hItem);
  if (!node || !node->pidl) return;
  const bool user = nm.action != TVC_UNKNOWN && !b.selectingProgrammatically;
  if (!node->path.empty()) {
    b.treeSelectedPath = node->path;
    if (!user) return;
    BrowserWindow::ClearTreeSync(ctx);
    b.syncToken = 0;
    BrowserWindow::SetAddressText(ctx, node->path);
    if (!b.treeNavThrottle) {
      BrowserWindow::NavigateFromTree(ctx, node->path);
      b.treeNavThrottle = true;
      b.deferredTreePath.clear();
      SetTimer(b.frameWnd, kNavTimer, 200, nullptr);
    } else {
      b.deferredTreePath = node->path;
    }
    return;
  }
  if (!user) return;
  BrowserWindow::ClearTreeSync(ctx);
  b.syncToken = 0;
  b.treeSelectedPath.clear();
  BrowserWindow::SetAddressText(ctx, node->name);
  perf::Log("browser", "tree select non-fs name=%s", plat::WideToUtf8(node->name).c_str());
}

// The node of a worker's item (its list, path and name taken) and the tree item that shows it.
TVITEMW NodeItem(shellitems::ShellTreeItem& item, int depth) {
  auto* node = new TreeNode;
  node->pidl = item.pidl;
  item.pidl = nullptr;
  node->path = std::move(item.path);
  node->name = std::move(item.name);
  node->iconIndex = item.iconIndex;
  node->depth = depth;
  node->loaded = node->pidl == nullptr;
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  it.pszText = LPSTR_TEXTCALLBACKW;  // the node's name, given when the tree needs it
  it.lParam = reinterpret_cast<LPARAM>(node);
  it.iImage = it.iSelectedImage = I_IMAGECALLBACK;
  it.cChildren = item.hasChildren && depth + 1 < kMaxDepth ? 1 : 0;
  return it;
}

}  // namespace

HTREEITEM BrowserWindow::InsertTreeNode(AppContext& ctx, HTREEITEM parent, shellitems::ShellTreeItem& item, int depth) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treeWnd) return nullptr;
  TVINSERTSTRUCTW in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item = NodeItem(item, depth);
  auto* inserted =
      reinterpret_cast<HTREEITEM>(SendMessageW(b.treeWnd, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  if (!inserted) delete reinterpret_cast<TreeNode*>(in.item.lParam);
  return inserted;
}

// One message for the whole listing: a folder of thousands would otherwise cost a message,
// with its window look-up and subclass, per item.
std::vector<HTREEITEM> BrowserWindow::InsertTreeNodes(AppContext& ctx, HTREEITEM parent,
                                                      std::vector<shellitems::ShellTreeItem>& items, int depth) {
  BrowserWindow& b = browser::host::Browser(ctx);
  std::vector<HTREEITEM> inserted(items.size(), nullptr);
  if (!b.treeWnd || items.empty()) return inserted;
  std::vector<TVITEMW> shown;
  shown.reserve(items.size());
  for (shellitems::ShellTreeItem& item : items) shown.push_back(NodeItem(item, depth));
  TVINSERTITEMSW many{};
  many.hParent = parent;
  many.hInsertAfter = TVI_LAST;
  many.items = shown.data();
  many.count = static_cast<UINT>(shown.size());
  many.inserted = inserted.data();
  const auto count =
      static_cast<std::size_t>(SendMessageW(b.treeWnd, TVM_INSERTITEMSW, 0, reinterpret_cast<LPARAM>(&many)));
  for (std::size_t i = count; i < shown.size(); ++i) {
    delete reinterpret_cast<TreeNode*>(shown[i].lParam);
    inserted[i] = nullptr;
  }
  return inserted;
}

void BrowserWindow::RequestTreeRoot(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const std::uint64_t token = ++b.requestSerial;
  b.pendingChildren[token] = TVI_ROOT;
  b.treeWorker.Post(token, shellitems::TreeJobKind::Root, nullptr, L"");
}

void BrowserWindow::LoadTreeChildren(AppContext& ctx, HTREEITEM item, TreeNode* node) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treeWnd || !item || !node || node->loaded || node->loading || !node->pidl) return;
  if (node->depth + 1 >= kMaxDepth) {
    node->loaded = true;
    SetChildrenCount(b.treeWnd, item, 0);
    return;
  }
  node->loading = true;
  // A folder the walk to the shown folder listed ahead is not asked again.
  std::uint64_t token = BrowserWindow::TakeAheadListing(ctx, node->pidl);
  const bool asked = token != 0;
  if (!asked) token = ++b.requestSerial;
  b.pendingChildren[token] = item;
  shellitems::ShellTreeItem placeholder;
  placeholder.name = Lang("Browser.TreeLoading");
  if (HTREEITEM p = BrowserWindow::InsertTreeNode(ctx, item, placeholder, node->depth + 1))
    b.pendingPlaceholders[token] = p;
  if (!asked) b.treeWorker.Post(token, shellitems::TreeJobKind::Children, ILClone(node->pidl), L"");
}

bool BrowserWindow::RefreshTreeNode(AppContext& ctx, HTREEITEM item) {
  BrowserWindow& b = browser::host::Browser(ctx);
  TreeNode* node = TreeItemNode(b.treeWnd, item);
  if (!node || !node->pidl || node->loading) return false;
  while (HTREEITEM child = reinterpret_cast<HTREEITEM>(
             SendMessageW(b.treeWnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))))
    SendMessageW(b.treeWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child));
  node->loaded = false;
  SetChildrenCount(b.treeWnd, item, 1);
  TVITEMW it{};
  it.mask = TVIF_HANDLE | TVIF_STATE;
  it.hItem = item;
  it.stateMask = TVIS_EXPANDED;
  SendMessageW(b.treeWnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  if (it.state & TVIS_EXPANDED) BrowserWindow::LoadTreeChildren(ctx, item, node);
  return true;
}

void BrowserWindow::RefreshTree(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treeWnd) return;
  // The selected folder, or the root when nothing is selected or its node is gone.
  auto* item = reinterpret_cast<HTREEITEM>(SendMessageW(b.treeWnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (!item || !TreeItemNode(b.treeWnd, item))
    item = reinterpret_cast<HTREEITEM>(SendMessageW(b.treeWnd, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (!item) return;
  const std::wstring keep = b.treeSelectedPath;
  if (!BrowserWindow::RefreshTreeNode(ctx, item)) return;
  b.treeSelectedPath.clear();
  if (!keep.empty()) BrowserWindow::SyncTreeToPath(ctx, keep);
  perf::Log("browser", "tree manual-refresh");
}

void BrowserWindow::NavigateFromTree(AppContext& ctx, const std::wstring& path) {
  browser::host::Browser(ctx).lastTreeNavPath = path;
  perf::Log("browser", "tree select -> navigate");
  BrowserWindow::Navigate(ctx, path);
}

void BrowserWindow::TreeNavThrottle(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.deferredTreePath.empty() && b.deferredTreePath != b.lastTreeNavPath) {
    const std::wstring to = b.deferredTreePath;
    b.deferredTreePath.clear();
    BrowserWindow::NavigateFromTree(ctx, to);
    return;
  }
  if (b.frameWnd) KillTimer(b.frameWnd, kNavTimer);
  b.treeNavThrottle = false;
  b.deferredTreePath.clear();
}

LRESULT BrowserWindow::OnTreeNotify(AppContext& ctx, LPARAM notify) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const auto* hdr = reinterpret_cast<const NMHDR*>(notify);
  if (!hdr || !b.treeWnd || hdr->hwndFrom != b.treeWnd) return 0;
  switch (hdr->code) {
    case TVN_DELETEITEMW: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(notify);
      delete reinterpret_cast<TreeNode*>(nm->itemOld.lParam);
      const HTREEITEM gone = nm->itemOld.hItem;
      if (gone == b.syncItem) b.syncItem = nullptr;
      for (auto* map : {&b.pendingChildren, &b.pendingPlaceholders})
        for (auto it = map->begin(); it != map->end();) it = it->second == gone ? map->erase(it) : std::next(it);
      return 0;
    }
    case TVN_ITEMEXPANDINGW: {
      const auto* nm = reinterpret_cast<const NMTREEVIEWW*>(notify);
      if (nm->action & TVE_EXPAND) {
        TreeNode* node = reinterpret_cast<TreeNode*>(nm->itemNew.lParam);
        if (node && !node->loaded) BrowserWindow::LoadTreeChildren(ctx, nm->itemNew.hItem, node);
      }
      return 0;
    }
    case TVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMTVDISPINFOW*>(notify);
      const TreeNode* node = reinterpret_cast<const TreeNode*>(info->item.lParam);
      if ((info->item.mask & TVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
        const std::size_t count =
            node ? std::min(node->name.size(), static_cast<std::size_t>(info->item.cchTextMax - 1)) : 0;
        if (count) std::copy_n(node->name.begin(), count, info->item.pszText);
        info->item.pszText[count] = L'\0';
      }
      if (!(info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))) return 0;
      const int index = node ? TreeIconIndex(b, node->iconIndex) : -1;
      if (info->item.mask & TVIF_IMAGE) info->item.iImage = index;
      if (info->item.mask & TVIF_SELECTEDIMAGE) info->item.iSelectedImage = index;
      return 0;
    }
    case TVN_SELCHANGEDW: OnSelection(ctx, *reinterpret_cast<const NMTREEVIEWW*>(notify)); return 0;
  }
  return 0;
}

namespace {

// One tree result: a resolved path for the walk, or a node's (or the root's) children inserted
// under their item, the node marked listed with its last chunk; a listing the walk asked ahead
// of its item is kept until the item takes it.
void ApplyTreeResult(AppContext& ctx, shellitems::TreeWorkerResult& r) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (r.kind == shellitems::TreeJobKind::ResolvePath) {
    if (r.token != b.syncToken) return;
    b.syncToken = 0;
    if (r.pidl) {
      ILFree(b.syncPidl);
      b.syncPidl = r.pidl;
      r.pidl = nullptr;
      // The folders the job lists ahead, each under its token, kept until their nodes take them.
      for (std::size_t k = 0; k < r.items.size() && k < static_cast<std::size_t>(shellitems::kResolveAheadMax); ++k) {
        if (!r.items[k].pidl) continue;
        b.aheadListings[r.token + 1 + k] = r.items[k].pidl;
        r.items[k].pidl = nullptr;
      }
    } else {
      b.syncPath.clear();
    }
    return;
  }
  if (r.kind != shellitems::TreeJobKind::Root && r.kind != shellitems::TreeJobKind::Children) return;
  b.treeFilteredCount += r.count;
  r.count = 0;
  const auto pending = b.pendingChildren.find(r.token);
  if (pending == b.pendingChildren.end()) {
    if (b.aheadListings.count(r.token)) b.aheadResults[r.token].push_back(std::move(r));
    return;
  }
  const HTREEITEM parent = pending->second;
  TreeNode* parentNode = nullptr;
  int depth = 0;
  if (parent != TVI_ROOT) {
    parentNode = TreeItemNode(b.treeWnd, parent);
    if (!parentNode) {
      b.pendingChildren.erase(pending);
      return;
    }
    depth = parentNode->depth + 1;
  }
  const auto placeholder = b.pendingPlaceholders.find(r.token);
  if (placeholder != b.pendingPlaceholders.end() && (!r.items.empty() || r.done)) {
    const HTREEITEM item = placeholder->second;
    b.pendingPlaceholders.erase(placeholder);
    SendMessageW(b.treeWnd, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item));
  }
  const std::vector<HTREEITEM> inserted = BrowserWindow::InsertTreeNodes(ctx, parent, r.items, depth);
  if (parent == TVI_ROOT)
    for (HTREEITEM item : inserted)
      if (item) SendMessageW(b.treeWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  if (!r.done) return;
  if (parentNode) {
    parentNode->loaded = true;
    parentNode->loading = false;
    BrowserWindow::WatchTreeFolder(ctx, *parentNode);
    if (!SendMessageW(b.treeWnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)))
      SetChildrenCount(b.treeWnd, parent, 0);
  }
  if (!r.ok) perf::Log("browser", "tree enum denied depth=%d", depth);
  b.pendingChildren.erase(r.token);
  BrowserWindow::ApplyHeldChanges(ctx, parent);
}

}  // namespace

void BrowserWindow::OnTreeResults(AppContext& ctx, std::vector<shellitems::TreeWorkerResult>& results) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.treeWnd) return;
  // A walk under way holds the tree's painting already; the walk's end gives it back.
  if (!b.treePaintHeld) SendMessageW(b.treeWnd, WM_SETREDRAW, FALSE, 0);
  b.applyingTreeResults = true;
  for (shellitems::TreeWorkerResult& r : results) ApplyTreeResult(ctx, r);
  BrowserWindow::ContinueTreeSync(ctx);
  // Listings the walk asked ahead, answered before their items existed and taken by the walk
  // as it went down: applied in this pass, and the walk goes on below them.
  for (int round = 0; !b.readyTreeResults.empty() && round < kMaxDepth; ++round) {
    std::vector<shellitems::TreeWorkerResult> ready;
    ready.swap(b.readyTreeResults);
    for (shellitems::TreeWorkerResult& r : ready) ApplyTreeResult(ctx, r);
    BrowserWindow::ContinueTreeSync(ctx);
  }
  b.applyingTreeResults = false;
  if (!b.readyTreeResults.empty() && b.frameWnd) PostMessageW(b.frameWnd, shellitems::kTreeWorkerResultsMessage, 0, 0);
  if (!b.treeWnd || b.treePaintHeld) return;
  SendMessageW(b.treeWnd, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(b.treeWnd, nullptr, TRUE);
}

}  // namespace browser
