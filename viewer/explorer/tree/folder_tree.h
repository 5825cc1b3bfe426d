#pragma once
// The explorer pane's folder tree: a tree-view control whose items are the desktop, drives,
// folders, special folders and archive files, each carrying a node record. Nothing is listed on
// the UI thread: every expansion is a job with a token for the tree's shell worker or its
// archive worker, and the answers come back to the pane's host window (WM_APP+23, WM_APP+45),
// where they are merged: a folder's chunks held until its last one and inserted in one batch,
// an archive's flat list turned into its folder hierarchy, and everything parked while a label
// edit runs. A selection by the person navigates the pane through `onNavigate`; selections the
// program makes do not.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win/types.h"
#include "platform/window/gdi.h"
#include "platform/window/image_list.h"
#include "platform/window/tree_view.h"
#include "viewer/shellitems/tree_worker.h"

namespace explorer {

// A job's token (0 none); the tree's three workers share one counter.
using TreeRefreshToken = std::uint64_t;

// The deepest item is at depth kTreeDepthLimit - 1: it never gets an expand button.
inline constexpr int kTreeDepthLimit = 24;
// The archive worker's announcement to the host window.
inline constexpr UINT kArchiveTreeResultsMessage = 0x8000 + 45;
// A change notice of a watched folder to the host window, and the host's timer that gathers a
// burst of them before the folders are reloaded.
inline constexpr UINT kTreeChangeMessage = 0x8000 + 24;
inline constexpr UINT_PTR kTreeChangeTimer = 162;

// The record behind every item's lParam (only ResetChildren's temporary child has none).
struct TreeNode {
  PIDLIST_ABSOLUTE pidl = nullptr;  // owned; null for the placeholder and items inside an archive
  std::wstring path;                // file-system path, or archive "::" inner path; empty for shell items
  std::wstring parsingName;         // for a folder without a file-system path
  int sysIcon = -1;
  int depth = 0;
  bool loaded = false;
  bool loading = false;
  bool archive = false;
  std::uint8_t probeState = 0;  // 0 no probe wanted, 1 wanted, 2 posted
  bool buttonAwaitsProbe = false;  // the shell's report of subfolders is left to the probe
  std::uint64_t probeToken = 0;

  TreeNode() = default;
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;
  ~TreeNode();
};

// The snapshot of a tree item an operation starts from (GetNodeInfo).
struct TreeNodeInfo {
  HTREEITEM item = nullptr;
  std::wstring path;         // folder, archive file, or archive "::" inner folder; empty: virtual
  std::wstring parsingName;  // the shell parsing name of a virtual item
  std::wstring displayName;
  int depth = 0;             // 0 for the tree's root items
  bool isArchive = false;    // an archive file (its path holds no "::")
  bool insideArchive = false;  // the path holds "::"
  bool special = false;      // the parent item is a virtual item
  bool loaded = false;
};

struct TreeSubtreeEntry {
  HTREEITEM item = nullptr;
  TreeNode* node = nullptr;
  bool expanded = false;
};

// A folder named by change notices: the subfolders made or removed in it, or, with `whole`,
// anything.
struct ChangedFolder {
  std::wstring path;
  std::vector<std::wstring> children;
  bool whole = false;
};

// The refresh, re-expansion and top-restore records the merge drives forward.
struct TreeReexpandEntry {
  std::wstring path;
  int depth = 0;
};
struct TreeDeferredRefresh {
  std::wstring path;
  int depth = 0;
  bool expand = false;
};
struct TreeTopLevel {
  std::wstring path, parsingName;
};
struct TreeTopRestore {
  bool active = false;
  HTREEITEM anchor = nullptr;
  int anchorDepth = 0;
  HTREEITEM topItem = nullptr;
  std::vector<TreeTopLevel> levels;
  std::vector<HTREEITEM> matched;
  std::size_t levelReached = 0;
  HTREEITEM lastTop = nullptr;
  HTREEITEM caretAtSave = nullptr;
  double startMs = 0;
};

// One folder or nested archive inside an archive: `path` with '\' between components.
struct ArchiveTreeEntry {
  std::wstring path, name;
  bool isArchive = false;
};
struct ArchiveTreeResult {
  std::uint64_t token = 0;
  std::vector<ArchiveTreeEntry> entries;  // sorted, at most 4096
  bool ok = false;
};

// The tree's archive lister: one thread, jobs of {token, archive path}, one WM_APP+45 per batch.
class ArchiveTreeWorker {
 public:
  ArchiveTreeWorker() = default;
  ArchiveTreeWorker(const ArchiveTreeWorker&) = delete;
  ArchiveTreeWorker& operator=(const ArchiveTreeWorker&) = delete;
  ~ArchiveTreeWorker() { Stop(); }
  // The platform's thread error (std::system_error) reaches the caller when no thread starts.
  void Start(HWND notify);
  void Stop();
  void Post(std::uint64_t token, const std::wstring& archivePath);
  // The finished answers, taken under the worker's lock; clears its posted flag.
  std::vector<ArchiveTreeResult> TakeResults();

 private:
  struct Shared;
  static void ThreadMain(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
};

struct ExpFolderTree;
struct TreeRefreshPass;
struct TreeMergeBatch;

// One archive answer during its merge: folders are filled level by level from a stack.
struct ArchiveLevelInserter {
  const std::vector<ArchiveTreeEntry>* entries = nullptr;
  TreeNode* archiveNode = nullptr;
  std::wstring archivePath;
  ExpFolderTree* tree = nullptr;
  std::vector<std::pair<HTREEITEM, std::size_t>> stack;  // inserted folders still to fill
  bool matching = false;
  std::vector<HTREEITEM> levelItems;  // the matched item of each saved top-restore level

  void InsertLevel(HTREEITEM parent, const std::vector<std::size_t>& indices, HTREEITEM after);
};

struct ExpFolderTree {
  std::function<void(const std::wstring& path, const std::wstring& label)> onNavigate;
  std::function<void(const std::wstring& path, const std::wstring& newName, bool committed)> onRename;
  HWND notifyWindow = nullptr;
  HWND window = nullptr;
  unsigned dpi = 96;
  HFONT font = nullptr;
  bool selectingInternally = false;
  bool dark = false;
  HIMAGELIST imageList = nullptr;
  std::unordered_map<int, int> imageIndexBySysIcon;
  shellitems::BrowserTreeWorker treeWorker;
  ArchiveTreeWorker archiveWorker;
  shellitems::BrowserTreeWorker probeWorker;
  std::uint64_t lastToken = 0;
  std::unordered_map<std::uint64_t, HTREEITEM> pendingLoads;
  std::unordered_map<std::uint64_t, HTREEITEM> pendingProbes;
  std::size_t probesInFlight = 0;
  // Items drawn whose probe waits, in the order drawn: for the posting a moment after the paint,
  // then for a free place under the cap as answers come in. An item leaves the set when it is
  // posted or deleted.
  std::deque<HTREEITEM> probeQueue;
  std::unordered_set<HTREEITEM> probeQueued;
  bool probeHold = false;
  bool probeHoldForEdit = false;
  bool drawnProbesArmed = false;  // the timer that posts the rows drawn meanwhile is set
  std::unordered_map<std::uint64_t, HTREEITEM> placeholders;
  std::unordered_map<std::uint64_t, std::vector<shellitems::ShellTreeItem>> heldChunks;
  std::unordered_map<std::wstring, int> iconByExtension;
  int rootIcon = -2;
  int missingIcons = 0;
  std::wstring revealPath, revealInner;
  PIDLIST_ABSOLUTE revealPidl = nullptr;
  std::uint64_t revealToken = 0;
  double revealStartMs = 0;
  int revealHops = 0;
  HTREEITEM editItem = nullptr;
  bool editStyleAdded = false;
  std::uint64_t editAfterLoadToken = 0;
  std::wstring editAfterLoadPath;
  std::vector<TreeReexpandEntry> reexpandList;
  TreeTopRestore topRestore;
  std::vector<TreeDeferredRefresh> deferredRefreshes;
  std::vector<shellitems::TreeWorkerResult> parkedTreeResults;
  std::vector<ArchiveTreeResult> parkedArchiveResults;
  std::wstring deferredReveal;
  bool resumePosted = false;
  bool renamePending = false;
  bool countDeletes = false;
  std::uint64_t deleteCount = 0;
  std::uint64_t deleteTicks = 0;
  // The change notices of the folders the tree shows, the folders they named that wait to be
  // looked at, and the listings of shown folders whose answers are matched against the items
  // already there (by token, to the folder's item).
  ULONG changeNotifyId = 0;
  std::vector<ChangedFolder> changedFolders;
  std::unordered_map<std::uint64_t, HTREEITEM> syncLoads;

  ExpFolderTree() = default;
  ExpFolderTree(const ExpFolderTree&) = delete;
  ExpFolderTree& operator=(const ExpFolderTree&) = delete;
  ~ExpFolderTree();

  // Starts the workers and makes the control as a child of `host`; false when it cannot be made.
  bool Create(HWND host, unsigned dpi);
  void Destroy();
  void SetDpi(unsigned dpi);
  void LoadRoot();
  // The node's children job (`PostChildrenJob`) and its "loading" placeholder child.
  TreeRefreshToken ExpandNode(HTREEITEM item, TreeNode* node);
  TreeRefreshToken PostChildrenJob(HTREEITEM item, TreeNode* node);
  void AddLoadingPlaceholder(HTREEITEM item, TreeNode* node, TreeRefreshToken token);
  HTREEITEM InsertNode(HTREEITEM parent, shellitems::ShellTreeItem& item, int depth, HTREEITEM after);
  HTREEITEM LastChild(HTREEITEM parent) const;
  bool ResetChildren(HTREEITEM item);
  int ImageIndexFor(int sysIcon);
  int IconForExtension(const std::wstring& ext);
  void FindItemsByPath(const std::wstring& path, std::vector<HTREEITEM>& out) const;
  HTREEITEM FindItemByPath(const std::wstring& path, HTREEITEM prefer) const;
  bool ContainsItem(HTREEITEM item) const;
  bool SelectPath(const std::wstring& path);
  bool GetNodeInfo(HTREEITEM item, TreeNodeInfo& out) const;
  void CollectDescendants(HTREEITEM item, std::vector<HTREEITEM>& out) const;
  void CollectSubtreeState(HTREEITEM item, std::vector<TreeSubtreeEntry>& out) const;
  bool OnNotify(const NMHDR* header, LRESULT* out);
  std::wstring ExpandedPathsText() const;
  std::wstring VisibleRowsText() const;

  // The merge of the workers' answers; MergeTreeResults merges one batch of the tree worker's.
  void OnTreeResults();
  void MergeTreeResults(std::vector<shellitems::TreeWorkerResult>& results);
  void OnArchiveResults();
  void PostResume();

  // The refresh, re-expansion and top restore of reloaded folders.
  TreeRefreshToken RefreshItem(HTREEITEM item, bool expand);
  bool RefreshPath(const std::wstring& path, bool expand, TreeRefreshToken* first = nullptr);
  bool ResumeDeferred();
  void ReexpandStep();
  void TopRestoreStep(bool final);
  void TopRestoreCheck();
  void EndTopRestore(const char* reason, bool noTop);
  // Revealing a path.
  void RevealPath(const std::wstring& path);
  void RevealStep();
  void ClearReveal();
  // Folder probes.
  void PostProbe(HTREEITEM item, TreeNode* node);
  // A row drawn that wants its probe: queued, and the rows drawn until the timer fires are
  // posted together.
  void QueueDrawnProbe(HTREEITEM item, TreeNode* node);
  void PostDrawnProbes();
  void HoldProbes(bool editing);
  void OnProbeResults();
  // Posts queued probes while fewer than the cap are in flight and no label edit runs.
  void PostQueuedProbes();
  void Reprobe(const std::wstring& path);
  // Following the disk: the registration made with the window and dropped with it, the watch of
  // a shown folder, a notice taken, and the gathered folders looked at again.
  void WatchChanges();
  void StopWatchingChanges();
  void WatchFolder(const TreeNode* node);
  void OnShellChange(WPARAM change, LPARAM processId);
  void RefreshChangedFolders();
  // Lists the shown folder of `path` anew where its children are shown (false when the tree has
  // no item of it) and probes its other items again. The answer only adds the subfolders that
  // are new and takes out those that are gone: the items that stay keep their subtrees, their
  // expansion and the selection.
  bool SyncPath(const std::wstring& path);
  // The refresh command's share: `SyncPath`, or the root's listing anew when the tree has no
  // item of the path.
  void ManualRefresh(const std::wstring& path);
  // The in-place rename.
  bool BeginLabelEdit(HTREEITEM item);
  void ClearLabelEdit();
  bool LabelEditActive(std::wstring* keyPath);
  void EndLabelEditNow(bool cancel);
  // The control's questions about an edit: 0 allows it (only the program's own), 1 refuses.
  LRESULT OnBeginLabelEdit(const NMTVDISPINFOW& info);
  void OnEndLabelEdit(const NMTVDISPINFOW& info);

  // The node behind an item, or null.
  TreeNode* NodeOf(HTREEITEM item) const;
  // `path`, or the "shell:" path of `parsingName` for a node without one.
  static std::wstring KeyPath(const TreeNode* node);

 private:
  void MovedCheck();
  // The steps of RefreshItem (tree_refresh.cpp). A refresh asked for outside a running label
  // edit waits for its end: true when it was put aside.
  bool DeferRefreshForEdit(HTREEITEM item, const TreeNode* node, bool expand);
  // The subtree's state, its top row, selection and expanded folders kept for after the
  // reload, and its loads and placeholders dropped.
  void SaveSubtree(TreeRefreshPass& pass);
  // The item's children deleted with one collapse-reset, the deletions counted.
  void DeleteSubtree(TreeRefreshPass& pass);
  // A reload expands the item again (on its posted job or a new one); otherwise its children
  // are reset to be asked for at the next expansion.
  void RefillItem(TreeRefreshPass& pass);
  void LogRefresh(const TreeRefreshPass& pass) const;
  // The top row's restore, saved when the reload moved the row that was at the top.
  void SaveTopRestore(TreeRefreshPass& pass);
  // The state bits of `mask` of an item.
  UINT ItemState(HTREEITEM item, UINT mask) const;
  // The steps of MergeTreeResults (tree_results.cpp): the reveal's resolved path; one
  // children answer, held while chunks are still coming, then inserted in one batch; the
  // folder a rename waited for.
  void TakeResolvedReveal(shellitems::TreeWorkerResult& r);
  void MergeChildrenResult(shellitems::TreeWorkerResult& r, TreeMergeBatch& batch);
  void InsertChildren(HTREEITEM parent, const TreeNode* parentNode, int depth,
                      std::vector<shellitems::ShellTreeItem>& children, TreeMergeBatch& batch);
  void FindEditAfterLoad(TreeMergeBatch& batch);
  // The steps of the following of the disk (tree_changes.cpp): the items of removed subfolders
  // taken out (true when a subfolder that is there is not shown yet); one item's listing posted;
  // a listing's answer matched against the items shown.
  bool TakeGoneChildren(const ChangedFolder& folder, const std::vector<HTREEITEM>& items);
  TreeRefreshToken PostSyncJob(HTREEITEM item, const TreeNode* node);
  void KeepTopRow(HTREEITEM top);
  void MergeSyncResult(shellitems::TreeWorkerResult& r, bool& redrawOff);
  // For each `reexpandList` entry, the first item in tree order with its path and depth (null
  // for none), found in one walk.
  void FindSavedFolders(std::vector<HTREEITEM>& out) const;
  void DeletePlaceholder(std::uint64_t token, bool& redrawOff);
  void SetChildrenCount(HTREEITEM item, int count) const;
  int ChildrenCount(HTREEITEM item, bool* ok) const;
  HTREEITEM Next(HTREEITEM item, WPARAM what) const;
  std::wstring ItemText(HTREEITEM item) const;
};

// The milliseconds of the steady clock, as the tree's logs time things.
double TreeNowMs();

}  // namespace explorer
