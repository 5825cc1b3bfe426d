// The folder tree's merge of its workers' answers: matched to the asking item by token, the
// placeholder removed, a large folder's chunks held until the last one and then inserted in one
// batch (in reverse after one fixed item, drawing off), an archive's flat list built into its
// folder hierarchy, and everything parked while a label edit runs and resumed after it.
#include <algorithm>
#include <unordered_map>

#include "core/base/perf_log.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/shellitems/shell_paths.h"

using shellitems::kTreeWorkerResultsMessage;
using shellitems::LowerExtension;
using shellitems::ShellTreeItem;
using shellitems::TreeWorkerResult;

namespace explorer {

// Ends a running top restore once the first visible item is no longer the one in lastTop. The
// merges call this before they touch the rows, because their own inserts and deletions can change
// the first visible item too.
void ExpFolderTree::MovedCheck() {
  if (topRestore.active && topRestore.lastTop != Next(nullptr, TVGN_FIRSTVISIBLE)) EndTopRestore("moved", false);
}

// A token without a placeholder is ignored. The redraw flag belongs to the caller: the first
// deletion or insert of a batch switches drawing off and sets it, later ones skip the message, and
// the caller must switch drawing on again at the end.
void ExpFolderTree::DeletePlaceholder(std::uint64_t token, bool& redrawOff) {
  const auto found = placeholders.find(token);
  if (found == placeholders.end()) return;
  HTREEITEM placeholder = found->second;
  // Erased before the item goes, so the map holds no dead handle while the tree view sends its
  // delete notification.
  placeholders.erase(found);
  if (!redrawOff) {
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    redrawOff = true;
  }
  SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(placeholder));
}

void ExpFolderTree::OnTreeResults() {
  OnProbeResults();
  std::vector<TreeWorkerResult> results = treeWorker.TakeResults();
  // Cleared ahead of both early returns, or PostResume would take an earlier message as still
  // under way and never post another.
  resumePosted = false;
  if (!window) return;
  // Rows must not change under an open label edit, so the answers are kept in the order they
  // arrived.
  if (editItem) {
    if (!results.empty()) {
      const std::size_t n = results.size();
      for (TreeWorkerResult& r : results) parkedTreeResults.push_back(std::move(r));
      perf::Log("explorer", "tree results defer kind=tree n=%zu parked=%zu why=edit", n, parkedTreeResults.size());
    }
    return;
  }
  // Read before the calls below, since OnArchiveResults empties its parked list.
  const bool parked = !parkedTreeResults.empty() || !parkedArchiveResults.empty();
  // ResumeDeferred stands first in the condition so that it runs even when parked is already true.
  const bool followUps = ResumeDeferred() || parked;
  if (!parkedArchiveResults.empty()) OnArchiveResults();
  if (!parkedTreeResults.empty()) {
    perf::Log("explorer", "tree results resume kind=tree n=%zu", parkedTreeResults.size());
    // Parked answers go ahead of the new ones. A load's early chunks may be parked while its last
    // one has just arrived, and merging the last one first would end the load without them.
    std::vector<TreeWorkerResult> all = std::move(parkedTreeResults);
    parkedTreeResults.clear();
    for (TreeWorkerResult& r : results) all.push_back(std::move(r));
    results = std::move(all);
  }
  if (!results.empty()) {
    // MergeTreeResults runs the follow-up steps itself. With no answers to merge, the branch below
    // runs them for whatever was deferred or parked.
    MergeTreeResults(results);
  } else if (followUps) {
    MovedCheck();
    RevealStep();
    ReexpandStep();
    TopRestoreStep(true);
    TopRestoreCheck();
  }
}

// What one merge of the tree worker's answers gathers for its closing steps and log lines.
struct TreeMergeBatch {
  // Set by the first step that switches drawing off; MergeTreeResults switches it on once, after
  // the last answer.
  bool redrawOff = false;
  double insertMs = 0;
  // afterCount counts the children whose parent already had a child to insert after, and only
  // chooses the mode word in the log. heldAdded counts the items this merge put aside.
  std::size_t inserted = 0, afterCount = 0, heldAdded = 0;
  int chunks = 0, heldChunkCount = 0;
  std::wstring batchPath, holdPath;
  HTREEITEM editTarget = nullptr;  // the folder whose rename waited for its parent's load
};

// Token 0 means no reveal is waiting, and an answer to a superseded reveal has another token, so
// both are dropped here.
void ExpFolderTree::TakeResolvedReveal(TreeWorkerResult& r) {
  if (r.token == 0 || r.token != revealToken) return;
  revealToken = 0;
  if (r.pidl) {
    if (revealPidl) ILFree(revealPidl);
    revealPidl = r.pidl;
    // The reveal now owns the pidl and ClearReveal frees it; the answer must not keep a second
    // pointer to it.
    r.pidl = nullptr;
    perf::Log("explorer", "tree reveal resolve ok=1 ms=%.1f", TreeNowMs() - revealStartMs);
  } else {
    perf::Log("explorer", "tree reveal giveup reason=%s path=%ls hops=%d ms=%.1f", "resolve", revealPath.c_str(),
              revealHops, TreeNowMs() - revealStartMs);
    ClearReveal();
  }
}

// Takes one chunk of a folder's children. With chunks of 200, 200 and a last one of 50, the first
// two only grow heldChunks, and the third inserts all 450 in one go. The pendingLoads entry must
// therefore live until the chunk marked done.
void ExpFolderTree::MergeChildrenResult(TreeWorkerResult& r, TreeMergeBatch& batch) {
  const auto pending = pendingLoads.find(r.token);
  // The load is no longer wanted, so chunks held for it are dropped along with this one.
  if (pending == pendingLoads.end()) {
    heldChunks.erase(r.token);
    return;
  }
  HTREEITEM parent = pending->second;
  TreeNode* parentNode = nullptr;
  int depth = 0;
  // The root load has no node of its own: its children get depth 0, and the flags and the folder
  // watch below are skipped.
  if (parent != TVI_ROOT) {
    parentNode = NodeOf(parent);
    if (!parentNode) {
      heldChunks.erase(r.token);
      pendingLoads.erase(r.token);
      return;
    }
    depth = parentNode->depth + 1;
  }
  if (!r.items.empty()) ++batch.chunks;
  if (!r.done) {
    if (!r.items.empty()) {
      // Grown geometrically: an exact reserve per chunk would move every held item each time.
      std::vector<ShellTreeItem>& held = heldChunks[r.token];
      for (ShellTreeItem& item : r.items) held.push_back(std::move(item));
      batch.heldAdded += r.items.size();
      ++batch.heldChunkCount;
      batch.holdPath = parentNode ? parentNode->path : std::wstring();
    }
    return;
  }
  // Held items come first and the last chunk's follow, which keeps the worker's order.
  std::vector<ShellTreeItem> children;
  if (const auto held = heldChunks.find(r.token); held != heldChunks.end()) {
    children = std::move(held->second);
    heldChunks.erase(held);
  }
  children.reserve(children.size() + r.items.size());
  for (ShellTreeItem& item : r.items) children.push_back(std::move(item));
  // Must come before InsertChildren, which asks LastChild for the insert position and would
  // otherwise find the placeholder there.
  DeletePlaceholder(r.token, batch.redrawOff);
  if (!children.empty()) InsertChildren(parent, parentNode, depth, children, batch);
  if (parentNode) {
    parentNode->loaded = true;
    parentNode->loading = false;
    WatchFolder(parentNode);
  }
  // An empty or failed load leaves no child, and the count of 0 takes the expand button away.
  if (parent != TVI_ROOT && !Next(parent, TVGN_CHILD)) SetChildrenCount(parent, 0);
  if (!r.ok) perf::Log("explorer", "tree enum denied depth=%d", depth);
  pendingLoads.erase(r.token);
  if (editAfterLoadToken != 0 && editAfterLoadToken == r.token) FindEditAfterLoad(batch);
}

// Inserts from the last child to the first, each directly after the same item. For a, b, c after a
// fixed item F the tree goes F c, F b c, F a b c, so the position never has to be looked up again.
void ExpFolderTree::InsertChildren(HTREEITEM parent, const TreeNode* parentNode, int depth,
                                   std::vector<ShellTreeItem>& children, TreeMergeBatch& batch) {
  // The value -2 stands for an icon not set yet; the first root child supplies it.
  if (parent == TVI_ROOT && rootIcon == -2) rootIcon = children.front().iconIndex;
  for (const ShellTreeItem& child : children)
    if (child.iconIndex < 0) ++missingIcons;
  HTREEITEM after = LastChild(parent);
  if (after != TVI_FIRST) batch.afterCount += children.size();
  // The top restore goes down one level per load. Its next level is looked for only if this parent
  // is the last item matched, or the anchor when none is: with two items matched, levels[2] is
  // next.
  const TreeTopLevel* level = nullptr;
  if (topRestore.active && topRestore.matched.size() < topRestore.levels.size()) {
    HTREEITEM last = topRestore.matched.empty() ? topRestore.anchor : topRestore.matched.back();
    if (parent == last) level = &topRestore.levels[topRestore.matched.size()];
  }
  if (!batch.redrawOff) {
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    batch.redrawOff = true;
  }
  const double ti = TreeNowMs();
  HTREEITEM levelItem = nullptr;
  std::vector<HTREEITEM> newRoots;
  for (std::size_t i = children.size(); i-- > 0;) {
    ShellTreeItem& child = children[i];
    // A level with a path is compared by path; one without needs a child that has no path either
    // and the same parsing name. Decided before InsertNode, so nothing depends on what that call
    // leaves in the child.
    const bool matches = level && (!level->path.empty() ? child.path == level->path
                                                        : child.path.empty() && child.parsingName == level->parsingName);
    HTREEITEM made = InsertNode(parent, child, depth, after);
    if (!made) continue;
    ++batch.inserted;
    if (parent == TVI_ROOT) newRoots.push_back(made);
    // Going from the last child to the first, the first match in the worker's order stays.
    if (matches) levelItem = made;
  }
  if (levelItem) topRestore.matched.push_back(levelItem);
  batch.insertMs += TreeNowMs() - ti;
  batch.batchPath = parentNode ? parentNode->path : std::wstring();
  // newRoots was filled from last to first, so walking it backwards expands in display order.
  // Expanding waits until the loop is over, which keeps the expand notifications from arriving
  // between inserts.
  for (auto it = newRoots.rbegin(); it != newRoots.rend(); ++it)
    SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(*it));
}

// Runs when the load that a rename waited for is complete. The token and path are cleared first,
// so the wait ends whether or not the item is found; a missing item is reported as an uncommitted
// rename with an empty name.
void ExpFolderTree::FindEditAfterLoad(TreeMergeBatch& batch) {
  editAfterLoadToken = 0;
  const std::wstring path = std::move(editAfterLoadPath);
  editAfterLoadPath.clear();
  std::vector<HTREEITEM> found;
  FindItemsByPath(path, found);
  perf::Log("explorer", "tree edit-after-load path=%ls found=%d", path.c_str(), found.empty() ? 0 : 1);
  if (found.empty()) {
    if (onRename) onRename(path, std::wstring(), false);
  } else {
    // Only noted here: drawing is still off, and MergeTreeResults starts the edit after switching
    // it on.
    batch.editTarget = found.front();
  }
}

void ExpFolderTree::MergeTreeResults(std::vector<TreeWorkerResult>& results) {
  MovedCheck();
  const double t0 = TreeNowMs();
  TreeMergeBatch batch;
  for (TreeWorkerResult& r : results) {
    // Synchronous loads are also of kind Children, so their tokens must be tested before the
    // general branch.
    if (r.kind == shellitems::TreeJobKind::ResolvePath)
      TakeResolvedReveal(r);
    else if (r.kind == shellitems::TreeJobKind::Children && syncLoads.count(r.token))
      MergeSyncResult(r, batch.redrawOff);
    else if (r.kind == shellitems::TreeJobKind::Root || r.kind == shellitems::TreeJobKind::Children)
      MergeChildrenResult(r, batch);
  }
  double redrawMs = 0;
  if (batch.redrawOff) {
    const double tr = TreeNowMs();
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    // WM_SETREDRAW alone does not repaint what changed while drawing was off.
    InvalidateRect(window, nullptr, TRUE);
    redrawMs = TreeNowMs() - tr;
  }
  const double mergeMs = TreeNowMs() - t0;
  TopRestoreStep(false);
  // An edit that cannot start is reported as uncommitted, so the caller is not left waiting for
  // its end.
  if (batch.editTarget && !BeginLabelEdit(batch.editTarget) && onRename)
    onRename(KeyPath(NodeOf(batch.editTarget)), std::wstring(), false);
  RevealStep();
  ReexpandStep();
  TopRestoreStep(true);
  TopRestoreCheck();
  const double totalMs = TreeNowMs() - t0;
  // Logged from 400 inserted items or 50 ms on.
  if (batch.inserted > 399 || totalMs >= 50.0)
    perf::Log("explorer",
              "tree insert-batch mode=%s ins_ms=%.1f redraw_ms=%.1f n=%zu chunks=%d tvilast=0 ms=%.1f total_ms=%.1f "
              "path=%ls",
              batch.afterCount > 0 ? "after" : "first", batch.insertMs, redrawMs, batch.inserted, batch.chunks, mergeMs,
              totalMs, batch.batchPath.c_str());
  // Chunks whose last one came in this same merge are already gone from heldChunks; the total
  // covers the loads still open.
  if (batch.heldChunkCount > 0 && !heldChunks.empty()) {
    std::size_t total = 0;
    for (const auto& [token, items] : heldChunks) total += items.size();
    perf::Log("explorer", "tree insert-hold added=%zu chunks=%d pending=%zu path=%ls", batch.heldAdded,
              batch.heldChunkCount, total, batch.holdPath.c_str());
  }
}

// Inserts one folder level in reverse, like InsertChildren, and stacks the folders made so that
// the caller can fill them.
void ArchiveLevelInserter::InsertLevel(HTREEITEM parent, const std::vector<std::size_t>& indices, HTREEITEM after) {
  for (std::size_t k = indices.size(); k-- > 0;) {
    const ArchiveTreeEntry& entry = (*entries)[indices[k]];
    // Depth follows from the separators: in an archive at depth 3, "a" gets 3 + 0 + 1 = 4 and
    // "a\b" gets 3 + 1 + 1 = 5.
    const int depth = archiveNode->depth + static_cast<int>(std::count(entry.path.begin(), entry.path.end(), L'\\')) + 1;
    ShellTreeItem item;
    item.path = archivePath + L"::" + entry.path;
    item.name = entry.name;
    item.iconIndex = tree->IconForExtension(entry.isArchive ? LowerExtension(entry.name) : std::wstring());
    item.hasChildren = false;
    item.isArchive = entry.isArchive;
    const std::wstring path = item.path;
    HTREEITEM made = tree->InsertNode(parent, item, depth, after);
    if (!made) continue;
    // Pushed from last to first, so the caller pops the first folder of the level first.
    if (!entry.isArchive) stack.emplace_back(made, indices[k]);
    if (!matching) continue;
    // Levels count from 1 below the anchor: with the anchor at depth 2, an item at depth 4 is
    // level 2 and uses slot 1. A filled slot is not overwritten.
    const int level = depth - tree->topRestore.anchorDepth;
    if (level >= 1 && static_cast<std::size_t>(level) <= levelItems.size() && !levelItems[static_cast<std::size_t>(level) - 1] &&
        tree->topRestore.levels[static_cast<std::size_t>(level) - 1].path == path)
      levelItems[static_cast<std::size_t>(level) - 1] = made;
  }
}

// Also called by OnTreeResults when archive answers are parked, so it must cope with the worker
// having nothing new.
void ExpFolderTree::OnArchiveResults() {
  std::vector<ArchiveTreeResult> results = archiveWorker.TakeResults();
  if (!window) return;
  if (editItem) {
    if (!results.empty()) {
      const std::size_t n = results.size();
      for (ArchiveTreeResult& r : results) parkedArchiveResults.push_back(std::move(r));
      perf::Log("explorer", "tree results defer kind=arc n=%zu parked=%zu why=edit", n, parkedArchiveResults.size());
    }
    return;
  }
  ResumeDeferred();
  if (!parkedArchiveResults.empty()) {
    perf::Log("explorer", "tree results resume kind=arc n=%zu", parkedArchiveResults.size());
    std::vector<ArchiveTreeResult> all = std::move(parkedArchiveResults);
    parkedArchiveResults.clear();
    for (ArchiveTreeResult& r : results) all.push_back(std::move(r));
    results = std::move(all);
  }
  if (results.empty()) return;
  MovedCheck();
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  // Drawing is already off, so DeletePlaceholder starts with the flag set and does not send the
  // message again.
  bool redrawOff = true;
  for (ArchiveTreeResult& r : results) {
    const auto pending = pendingLoads.find(r.token);
    if (pending == pendingLoads.end()) continue;
    HTREEITEM parent = pending->second;
    DeletePlaceholder(r.token, redrawOff);
    if (TreeNode* node = NodeOf(parent)) {
      node->loaded = true;
      node->loading = false;
      // A failed listing still leaves the node loaded; with no children its button goes below.
      if (r.ok) {
        // Entries go to the group of the folder before their last separator; the others are top level.
        std::vector<std::size_t> top;
        std::unordered_map<std::wstring, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < r.entries.size(); ++i) {
          // For "a\b\c.txt" the last separator is at index 3, so the entry joins the group "a\b".
          const std::size_t cut = r.entries[i].path.rfind(L'\\');
          if (cut == std::wstring::npos) top.push_back(i);
          else groups[r.entries[i].path.substr(0, cut)].push_back(i);
        }
        ArchiveLevelInserter inserter;
        inserter.entries = &r.entries;
        inserter.archiveNode = node;
        inserter.archivePath = node->path;
        inserter.tree = this;
        if (topRestore.active && topRestore.matched.size() < topRestore.levels.size() &&
            (topRestore.matched.empty() ? topRestore.anchor : topRestore.matched.back()) == parent) {
          inserter.matching = true;
          inserter.levelItems.assign(topRestore.levels.size(), nullptr);
        }
        // Only the top level may have a fixed child to stay behind; folders made here are still
        // empty, so theirs start at TVI_FIRST.
        inserter.InsertLevel(parent, top, LastChild(parent));
        while (!inserter.stack.empty()) {
          const auto [folder, index] = inserter.stack.back();
          inserter.stack.pop_back();
          const auto group = groups.find(r.entries[index].path);
          if (group == groups.end()) continue;
          const std::vector<std::size_t> members = std::move(group->second);
          // Removed once used, so a second entry with the same folder path finds no group and the
          // members are inserted only once.
          groups.erase(group);
          inserter.InsertLevel(folder, members, TVI_FIRST);
        }
        if (inserter.matching)
          for (std::size_t k = topRestore.matched.size(); k < inserter.levelItems.size() && inserter.levelItems[k]; ++k)
            topRestore.matched.push_back(inserter.levelItems[k]);
      }
      if (!Next(parent, TVGN_CHILD)) SetChildrenCount(parent, 0);
    }
    pendingLoads.erase(r.token);
  }
  SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(window, nullptr, TRUE);
  RevealStep();
  ReexpandStep();
  TopRestoreStep(true);
  TopRestoreCheck();
}

// Posts one message to take up deferred work. It does nothing during an edit or a pending rename,
// and resumePosted keeps repeated calls from queuing more until OnTreeResults clears it.
void ExpFolderTree::PostResume() {
  if (resumePosted || renamePending || editItem) return;
  if (!notifyWindow || !window) return;
  if (deferredRefreshes.empty() && deferredReveal.empty() && parkedTreeResults.empty() && parkedArchiveResults.empty())
    return;
  if (!PostMessageW(notifyWindow, kTreeWorkerResultsMessage, 0, 0)) {
    // The flag stays false here, so the next call tries again.
    perf::Log("explorer", "tree refresh resume post failed err=%lu", static_cast<unsigned long>(GetLastError()));
    return;
  }
  resumePosted = true;
}

}  // namespace explorer
