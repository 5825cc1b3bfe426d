// The folder tree's items: inserting a node with its expand button, expanding a node as a job
// with a placeholder, the root job, resetting an item's children, its icons copied on demand
// into its own list, its DPI, and its start and teardown.
#include <mutex>

#include "core/base/perf_log.h"
#include "platform/fs/file_api.h"
#include "platform/shell/shell.h"
#include "platform/sys/metrics.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/foundation/lang.h"
#include "viewer/shellitems/shell_paths.h"

using shellitems::EnsureSysImageList;
using shellitems::ShellPathFromParsingName;
using shellitems::ShellTreeItem;
using foundation::Lang;

namespace explorer {

// The node owns its item id list: InsertNode moves it in from the shell item, and a background job
// gets a clone, so freeing it here leaves no job with a dangling pointer.
TreeNode::~TreeNode() {
  if (pidl) ILFree(pidl);
}

ExpFolderTree::~ExpFolderTree() { Destroy(); }

// Milliseconds on the steady clock, which does not jump when the system time is changed; only
// differences between two readings mean anything.
double TreeNowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Null has several causes that callers must expect: no window, a failed read, TVI_ROOT, which is a
// marker and not a real item, or a row inserted with a zero lParam as ResetChildren does.
TreeNode* ExpFolderTree::NodeOf(HTREEITEM item) const {
  if (!window || !item || item == TVI_ROOT) return nullptr;
  TVITEMW it{};
  it.mask = TVIF_PARAM | TVIF_HANDLE;
  it.hItem = item;
  if (!SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
  return reinterpret_cast<TreeNode*>(it.lParam);
}

// A file path wins over the parsing name, so only nodes without one get a shell path. The result
// is empty for a null node and for one that has neither, such as the loading placeholder.
std::wstring ExpFolderTree::KeyPath(const TreeNode* node) {
  if (!node) return std::wstring();
  if (!node->path.empty() || node->parsingName.empty()) return node->path;
  return ShellPathFromParsingName(node->parsingName);
}

// Answers null without a window, so the loops built on it simply end. The item may be null for
// relations that need none, such as the root, the selection or the first visible row.
HTREEITEM ExpFolderTree::Next(HTREEITEM item, WPARAM what) const {
  if (!window) return nullptr;
  return reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(item)));
}

void ExpFolderTree::SetChildrenCount(HTREEITEM item, int count) const {
  TVITEMW it{};
  it.mask = TVIF_CHILDREN | TVIF_HANDLE;
  it.hItem = item;
  it.cChildren = count;
  SendMessageW(window, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
}

// Zero is returned both for "no children" and for a failed read; `ok` tells them apart.
int ExpFolderTree::ChildrenCount(HTREEITEM item, bool* ok) const {
  TVITEMW it{};
  it.mask = TVIF_CHILDREN | TVIF_HANDLE;
  it.hItem = item;
  const bool read = window && SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) != 0;
  if (ok) *ok = read;
  return read ? it.cChildren : 0;
}

// The buffer includes the terminator, so a label longer than 259 characters comes back cut.
std::wstring ExpFolderTree::ItemText(HTREEITEM item) const {
  wchar_t text[260] = {};
  TVITEMW it{};
  it.mask = TVIF_TEXT | TVIF_HANDLE;
  it.hItem = item;
  it.pszText = text;
  it.cchTextMax = 260;
  if (!window || !SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return std::wstring();
  return text;
}

// Takes over the shell item's id list: once past the window check `item.pidl` is null whether or
// not the insertion succeeds, so the caller must not use it afterwards. Without a window the item
// keeps it.
HTREEITEM ExpFolderTree::InsertNode(HTREEITEM parent, ShellTreeItem& item, int depth, HTREEITEM after) {
  if (!window) return nullptr;
  auto* node = new TreeNode;
  node->pidl = item.pidl;
  item.pidl = nullptr;
  node->path = item.path;
  node->parsingName = item.parsingName;
  node->sysIcon = item.iconIndex;
  node->depth = depth;
  node->archive = item.isArchive;
  // Loaded means there is nothing to fetch on expanding. An entry inside an archive starts that
  // way, while the archive itself waits for its listing. A plain node without an id list has
  // nothing to be listed from, so it counts as loaded too.
  node->loaded = node->archive ? node->path.find(L"::") != std::wstring::npos : node->pidl == nullptr;
  const bool canHaveChildren = depth + 1 < kTreeDepthLimit;
  const bool probeable = !item.isArchive && node->pidl && !node->path.empty() &&
                         node->path.find(L"::") == std::wstring::npos && canHaveChildren;
  // The shell reports subfolders for every folder: below the root that report says nothing,
  // and a folder's probe decides its expand button. A folder no probe may touch gets the
  // report's button when it is first drawn (PostProbe), so no insertion reads the mount table.
  node->buttonAwaitsProbe = probeable && depth > 0 && item.hasChildren;
  // State 1 marks a folder whose probe is still wanted: either no subfolders were reported, or the
  // report is not believed below the root. A top-level folder reported with subfolders starts at 0
  // and shows its button at once.
  node->probeState = probeable && (!item.hasChildren || node->buttonAwaitsProbe) ? 1 : 0;
  TVINSERTSTRUCTW in{};
  in.hParent = parent;
  in.hInsertAfter = after ? after : TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
  in.item.pszText = const_cast<wchar_t*>(item.name.c_str());
  // The control asks for the icon when it first draws the row, so inserting a long list copies no
  // icons.
  in.item.iImage = in.item.iSelectedImage = I_IMAGECALLBACK;
  in.item.cChildren = item.hasChildren && canHaveChildren && !node->buttonAwaitsProbe ? 1 : 0;
  in.item.lParam = reinterpret_cast<LPARAM>(node);
  auto* made = reinterpret_cast<HTREEITEM>(SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  // After a successful insertion the item's lParam is what holds the node; when the insertion
  // fails nothing refers to it, so it is freed here together with its id list.
  if (!made) delete node;
  return made;
}

// The placeholder is added only when a job was really posted; token 0 means that nothing is under
// way.
TreeRefreshToken ExpFolderTree::ExpandNode(HTREEITEM item, TreeNode* node) {
  const TreeRefreshToken token = PostChildrenJob(item, node);
  if (token) AddLoadingPlaceholder(item, node, token);
  return token;
}

// The placeholder has neither an id list nor a path, so InsertNode marks it loaded and it can
// start no job of its own. It is filed under the job's token, which ties it to that one load.
void ExpFolderTree::AddLoadingPlaceholder(HTREEITEM item, TreeNode* node, TreeRefreshToken token) {
  ShellTreeItem loading;
  loading.name = Lang("Browser.TreeLoading");
  loading.iconIndex = -1;
  if (HTREEITEM placeholder = InsertNode(item, loading, node->depth + 1, TVI_LAST)) placeholders[token] = placeholder;
}

// Returns 0 when nothing was posted. A node already loading is refused, so it has at most one
// children job at a time.
TreeRefreshToken ExpFolderTree::PostChildrenJob(HTREEITEM item, TreeNode* node) {
  if (!window || !item || !node || node->loaded || node->loading) return 0;
  // An archive is listed by its path and a folder by its id list; without the one it needs there
  // is nothing to ask for.
  if (node->archive ? node->path.empty() : node->pidl == nullptr) return 0;
  // Were the limit 5, a node at depth 4 would stop here: it is marked loaded and loses its button,
  // so it is not tried again.
  if (node->depth + 1 >= kTreeDepthLimit) {
    node->loaded = true;
    SetChildrenCount(item, 0);
    return 0;
  }
  node->loading = true;
  // The listing replaces the probe, so a probe still on its way is forgotten. The erase needs the
  // token and therefore comes before it is zeroed.
  if (node->probeToken) pendingProbes.erase(node->probeToken);
  node->probeState = 0;
  node->probeToken = 0;
  bool read = false;
  // A folder shown without a button gets one while its children load. A failed read also yields 0,
  // so the count is changed only when the read succeeded.
  if (ChildrenCount(item, &read) == 0 && read) SetChildrenCount(item, 1);
  const TreeRefreshToken token = ++lastToken;
  // Recorded before the job is posted, so an answer cannot arrive for an unknown token.
  pendingLoads[token] = item;
  if (node->archive) archiveWorker.Post(token, node->path);
  else
    treeWorker.Post(token, shellitems::TreeJobKind::Children, ILClone(node->pidl), std::wstring());
  return token;
}

// Does nothing once the tree has a top-level item. The job is recorded under TVI_ROOT, which has
// no node, so whoever takes the answer must not look one up.
void ExpFolderTree::LoadRoot() {
  if (!window || Next(nullptr, TVGN_ROOT)) return;
  const TreeRefreshToken token = ++lastToken;
  pendingLoads[token] = TVI_ROOT;
  treeWorker.Post(token, shellitems::TreeJobKind::Root, nullptr, std::wstring());
}

// The result has the form of an insertion position: the last child, or TVI_FIRST when there is
// none. It walks all siblings, so call it once per batch rather than once per inserted item.
HTREEITEM ExpFolderTree::LastChild(HTREEITEM parent) const {
  if (!window) return TVI_FIRST;
  HTREEITEM child = Next(parent == TVI_ROOT ? nullptr : parent, TVGN_CHILD);
  if (!child) return TVI_FIRST;
  for (HTREEITEM next = Next(child, TVGN_NEXT); next; next = Next(child, TVGN_NEXT)) child = next;
  return child;
}

// Brings an item back to the state before its first expansion, so that the control sends its
// expanding notification again. True means only that a temporary row had to be added, not that the
// reset succeeded.
bool ExpFolderTree::ResetChildren(HTREEITEM item) {
  if (!window || !item) return false;
  SetChildrenCount(item, 1);
  TVITEMW it{};
  it.mask = TVIF_STATE | TVIF_HANDLE;
  it.hItem = item;
  it.stateMask = TVIS_EXPANDEDONCE;
  SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  const bool hasChild = Next(item, TVGN_CHILD) != nullptr;
  // With no children and no earlier expansion there is nothing to undo; the button set above is
  // all it needs.
  if (!hasChild && !(it.state & TVIS_EXPANDEDONCE)) return false;
  bool added = false;
  // The collapse below needs a child to act on, so a childless item that was once expanded gets an
  // empty row, which goes away with the reset.
  if (!hasChild) {
    TVINSERTSTRUCTW in{};
    in.hParent = item;
    in.hInsertAfter = TVI_LAST;
    in.item.mask = TVIF_TEXT | TVIF_PARAM;
    in.item.pszText = const_cast<wchar_t*>(L"");
    in.item.lParam = 0;
    added = SendMessageW(window, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)) != 0;
  }
  SendMessageW(window, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(item));
  // The first child is asked for anew each time, since a deleted handle cannot lead to the next
  // one. Stopping at a failed delete keeps this from looping forever on the same child.
  for (HTREEITEM child = Next(item, TVGN_CHILD); child; child = Next(item, TVGN_CHILD))
    if (!SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child))) break;
  // Set once more because removing the last child may have cleared the count, and with it the
  // expand button.
  SetChildrenCount(item, 1);
  return added;
}

// Maps an index of the system list to one in the tree's own list, copying the icon on first use.
// In an empty list system icon 40 becomes 0 and the next new one 1; asking for 40 again gives 0
// without a copy.
int ExpFolderTree::ImageIndexFor(int sysIcon) {
  if (sysIcon < 0 || !imageList) return -1;
  const auto hit = imageIndexBySysIcon.find(sysIcon);
  if (hit != imageIndexBySysIcon.end()) return hit->second;
  // The system list is taken once per process; other windows of the viewer use it too.
  static const HIMAGELIST system = [] {
    EnsureSysImageList();
    SHFILEINFOW info{};
    SHGetFileInfoW(L"/", 0, &info, sizeof info, SHGFI_SYSICONINDEX);
    return SystemImageList(SHIL_SMALL);
  }();
  int index = -1;
  if (system) {
    // ImageList_GetIcon creates a new icon and the list keeps its own copy of the picture, so the
    // handle must be destroyed here.
    if (HICON icon = ImageList_GetIcon(system, sysIcon, ILD_TRANSPARENT)) {
      index = ImageList_ReplaceIcon(imageList, -1, icon);
      DestroyIcon(icon);
    }
  }
  // A failure is remembered as -1 too, so it is not retried on each repaint; SetDpi empties this
  // map.
  imageIndexBySysIcon[sysIcon] = index;
  return index;
}

// The extension comes without its dot, and an empty one stands for a folder: "zip" asks about
// "x.zip". Only the name and attributes are used, so no such file has to exist. The answer is a
// system list index, which still has to go through ImageIndexFor.
int ExpFolderTree::IconForExtension(const std::wstring& ext) {
  const auto hit = iconByExtension.find(ext);
  if (hit != iconByExtension.end()) return hit->second;
  EnsureSysImageList();
  SHFILEINFOW info{};
  const std::wstring name = ext.empty() ? std::wstring(L"folder") : L"x." + ext;
  const DWORD attributes = ext.empty() ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  const bool ok = SHGetFileInfoW(name.c_str(), attributes, &info, sizeof info,
                                 SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON) != 0;
  const int index = ok ? info.iIcon : -1;
  iconByExtension[ext] = index;
  return index;
}

// Without a window only the value is kept, and Create applies it later. Otherwise the font, the
// icon list and the row height are rebuilt together.
void ExpFolderTree::SetDpi(unsigned newDpi) {
  dpi = newDpi;
  if (!window) return;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  bool read = SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0;
  if (!read) {
    metrics = NONCLIENTMETRICSW{};
    metrics.cbSize = sizeof metrics;
    read = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0;
  }
  if (read) {
    if (HFONT made = CreateFontIndirectW(&metrics.lfMessageFont)) {
      // The control does not own its font, so it is given the new one before the old is deleted.
      // If no new font can be made, the old one stays in use.
      SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
      if (font) DeleteObject(font);
      font = made;
    }
  }
  // The list is detached before it is destroyed, so the control never draws from a dead handle.
  // The index map goes with it, because its values point into the old list.
  SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  if (imageList) ImageList_Destroy(imageList);
  imageList = nullptr;
  imageIndexBySysIcon.clear();
  // 96 dpi gives 16 pixels and 144 gives 24; the row height below adds 8 and 12 to these, making
  // 24 and 36.
  const int side = std::max(8, static_cast<int>(static_cast<float>(dpi) * 16.0f / 96.0f + 0.5f));
  imageList = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 16, 32);
  if (imageList) SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(imageList));
  const int height = side + static_cast<int>(static_cast<float>(dpi) * 8.0f / 96.0f + 0.5f);
  SendMessageW(window, TVM_SETITEMHEIGHT, static_cast<WPARAM>(height), 0);
  InvalidateRect(window, nullptr, TRUE);
}

// A second call while the window exists changes nothing and returns true, even for another host or
// dpi.
bool ExpFolderTree::Create(HWND host, unsigned hostDpi) {
  if (window) return true;
  notifyWindow = host;
  dpi = hostDpi;
  treeWorker.Start(host, true);
  probeWorker.Start(host, false);
  archiveWorker.Start(host);
  // Label editing is left out of the style; BeginLabelEdit switches it on just for the length of
  // an edit.
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_INFOTIP | TVS_TRACKSELECT | TVS_SHOWSELALWAYS |
                      TVS_LINESATROOT | TVS_HASLINES | TVS_HASBUTTONS;
  window = CreateWindowExW(0, L"SysTreeView32", L"", style, 0, 0, 0, 0, host, nullptr, nullptr, nullptr);
  if (!window) {
    perf::Log("explorer", "tree create failed");
    return false;
  }
  SetWindowTheme(window, L"Explorer", nullptr);
  SendMessageW(window, TVM_SETEXTENDEDSTYLE, TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS,
               TVS_EX_DOUBLEBUFFER | TVS_EX_FADEINOUTEXPANDOS);
  SetDpi(dpi);
  WatchChanges();
  perf::Log("explorer", "tree create dpi=%u", dpi);
  return true;
}

// The workers are stopped before the tables are cleared and the items deleted. Handles are nulled
// as they are released, so a repeated call, such as the destructor's after an explicit one, finds
// nothing left to free.
void ExpFolderTree::Destroy() {
  ClearReveal();
  StopWatchingChanges();
  treeWorker.Stop();
  probeWorker.Stop();
  archiveWorker.Stop();
  pendingLoads.clear();
  pendingProbes.clear();
  syncLoads.clear();
  placeholders.clear();
  heldChunks.clear();
  iconByExtension.clear();
  probesInFlight = 0;
  probeQueue.clear();
  probeQueued.clear();
  probeHold = false;
  if (drawnProbesArmed && window) KillTimer(window, reinterpret_cast<UINT_PTR>(this));
  drawnProbesArmed = false;
  rootIcon = -2;
  missingIcons = 0;
  editItem = nullptr;
  editStyleAdded = false;
  editAfterLoadToken = 0;
  editAfterLoadPath.clear();
  reexpandList.clear();
  deferredRefreshes.clear();
  parkedTreeResults.clear();
  parkedArchiveResults.clear();
  topRestore = TreeTopRestore{};
  deferredReveal.clear();
  resumePosted = renamePending = false;
  countDeletes = false;
  deleteCount = deleteTicks = 0;
  if (window) {
    // The items go while the window still exists, so the control can still report each deletion to
    // its parent.
    SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    SendMessageW(window, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    // The host's own destruction may already have taken this child window along.
    if (IsWindow(window)) DestroyWindow(window);
    window = nullptr;
  }
  if (imageList) ImageList_Destroy(imageList);
  imageList = nullptr;
  imageIndexBySysIcon.clear();
  // Released only after the window is gone, since the control used the font without owning it.
  if (font) DeleteObject(font);
  font = nullptr;
  notifyWindow = nullptr;
}

}  // namespace explorer
