// The folder tree's refresh: an item's children are asked for again, and while the worker lists
// them its subtree is dropped with one collapse-reset; the folders that were expanded below it
// are expanded again as they reappear, the row that was at the top of the view is brought back
// level by level, the selection inside is found again by a reveal, and refreshes asked for
// during a label edit wait for its end.
#include <algorithm>
#include <chrono>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/folder_tree.h"

namespace explorer {
namespace {

// A null item is in no subtree. Callers test the refreshed item itself separately.
bool InSubtree(const std::vector<TreeSubtreeEntry>& sub, HTREEITEM item) {
  return item && std::any_of(sub.begin(), sub.end(), [&](const TreeSubtreeEntry& e) { return e.item == item; });
}

}  // namespace

// What the steps of one refresh share: the item's state before it, the subtree it drops, the
// row that was at the top of the view, and the times and counts of its log line.
struct TreeRefreshPass {
  HTREEITEM item = nullptr;
  TreeNode* node = nullptr;
  bool wasExpanded = false;
  bool wasOnce = false;
  // Set when the item was expanded or the caller asked for expansion; otherwise the item is only
  // reset and lists nothing.
  bool reload = false;
  // Token of the children job, 0 as long as none is posted.
  TreeRefreshToken result = 0;
  // The subtree as it was, and what of it comes back.
  std::vector<TreeSubtreeEntry> sub;
  // This handle is dead after the deletion if topInside is set; from then on only chain describes
  // the row.
  HTREEITEM oldTop = nullptr;
  bool topInside = false;
  std::vector<TreeTopLevel> chain;  // the levels from the item down to the old top row
  std::wstring topText;
  // Key path of the selected row below the item, empty when the selection is elsewhere.
  std::wstring keepSel;
  // The deletion's counts and the reset's answer.
  std::size_t left = 0;
  // Counted by the TVN_DELETEITEMW handler, unlike left, which counts the children that
  // DeleteSubtree removes one by one.
  std::uint64_t deletions = 0;
  double deleteAppMs = 0;
  bool dummy = false;
  bool onceAfter = false;
  // The times: start, after the save, after the deletion, after the refill, after the redraw.
  double t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  double requestMs = 0, lateRequestMs = 0;
};

// Returns true when the refresh was put aside for ResumeDeferred, false when the caller must carry
// it out now.
bool ExpFolderTree::DeferRefreshForEdit(HTREEITEM item, const TreeNode* node, bool expand) {
  // A refresh of the edited item or of one of its ancestors is not put off, as it drops or resets
  // the edited row; SaveSubtree ends the edit instead.
  for (HTREEITEM up = editItem; up; up = Next(up, TVGN_PARENT))
    if (up == item) return false;
  const std::wstring key = KeyPath(node);
  // Without a key the item could not be found again after the edit, so the edit ends and the
  // refresh runs at once.
  if (key.empty()) {
    EndLabelEditNow(true);
    return false;
  }
  auto found = std::find_if(deferredRefreshes.begin(), deferredRefreshes.end(), [&](const TreeDeferredRefresh& d) {
    return d.depth == node->depth && d.path == key;
  });
  const bool dup = found != deferredRefreshes.end();
  // One entry stands for repeated requests, and expansion wins: a request without it followed by
  // one with it leaves a single entry that expands.
  if (dup) found->expand = found->expand || expand;
  else deferredRefreshes.push_back({key, node->depth, expand});
  perf::Log("explorer", "tree refresh defer path=%ls why=edit expand=%d dup=%d pending=%zu", key.c_str(),
            expand ? 1 : 0, dup ? 1 : 0, deferredRefreshes.size());
  return true;
}

// The answer may carry bits outside the mask, so callers test the flags they want. It is 0 if the
// control fills nothing in.
UINT ExpFolderTree::ItemState(HTREEITEM item, UINT mask) const {
  TVITEMW state{};
  state.mask = TVIF_STATE | TVIF_HANDLE;
  state.hItem = item;
  state.stateMask = mask;
  SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&state));
  return state.state;
}

// Turns everything that must survive the deletion from handles into paths, so it has to run before
// DeleteSubtree. It also ends an edit inside the subtree and forgets the subtree's loads.
void ExpFolderTree::SaveSubtree(TreeRefreshPass& pass) {
  const HTREEITEM item = pass.item;
  pass.oldTop = Next(nullptr, TVGN_FIRSTVISIBLE);
  CollectSubtreeState(item, pass.sub);
  const std::vector<TreeSubtreeEntry>& sub = pass.sub;
  pass.topInside = pass.oldTop && pass.oldTop != item && InSubtree(sub, pass.oldTop);
  if (pass.topInside) {
    // The walk goes upwards and the reversal puts the outermost level first: with A refreshed and
    // A\B\C on top, C and B are pushed and the chain becomes B, C.
    for (HTREEITEM up = pass.oldTop; up && up != item; up = Next(up, TVGN_PARENT)) {
      const TreeNode* n = NodeOf(up);
      // A row without a node still gets an empty level, so the chain keeps one entry for each
      // level.
      pass.chain.push_back(n ? TreeTopLevel{n->path, n->parsingName} : TreeTopLevel{});
    }
    std::reverse(pass.chain.begin(), pass.chain.end());
  }
  pass.topText = KeyPath(NodeOf(pass.oldTop));
  // The edit has to end while its item still exists.
  if (editItem && (editItem == item || InSubtree(sub, editItem))) EndLabelEditNow(true);
  HTREEITEM caret = Next(nullptr, TVGN_CARET);
  if (caret && caret != item && InSubtree(sub, caret)) pass.keepSel = KeyPath(NodeOf(caret));
  // The loads and placeholders of the subtree go with it, all but the reload's own job.
  const auto ours = [&](HTREEITEM h) { return h == item || InSubtree(sub, h); };
  for (auto it = pendingLoads.begin(); it != pendingLoads.end();) {
    // When a reload has posted its job already, that token is in pendingLoads too; dropping it
    // would lose the listing just asked for.
    if (it->first != pass.result && ours(it->second)) {
      placeholders.erase(it->first);
      heldChunks.erase(it->first);
      it = pendingLoads.erase(it);
    } else {
      ++it;
    }
  }
  // This pass goes by item and spares no token. RefillItem adds the reload's placeholder after the
  // deletion.
  for (auto it = placeholders.begin(); it != placeholders.end();) it = ours(it->second) ? placeholders.erase(it) : std::next(it);
  // Only a reload brings children back by itself, so a collapsed item saves no folders to expand
  // again.
  if (!pass.reload || sub.empty()) return;
  std::size_t added = 0;
  for (const TreeSubtreeEntry& e : sub) {
    if (!e.expanded) continue;
    const std::wstring key = KeyPath(e.node);
    if (key.empty()) continue;
    const int depth = e.node->depth;
    // The list may still hold entries from an earlier refresh. Depth is compared as well as path,
    // because the same folder can appear at several places in the tree.
    if (std::any_of(reexpandList.begin(), reexpandList.end(),
                    [&](const TreeReexpandEntry& r) { return r.depth == depth && r.path == key; }))
      continue;
    reexpandList.push_back({key, depth});
    ++added;
  }
  if (added > 0)
    perf::Log("explorer", "tree reexpand save n=%zu pending=%zu under=%ls", added, reexpandList.size(),
              pass.node->path.c_str());
}

// While countDeletes is set, the control's TVN_DELETEITEMW notifications come back into OnNotify
// and fill the two counters, which are read before they are cleared.
void ExpFolderTree::DeleteSubtree(TreeRefreshPass& pass) {
  countDeletes = true;
  deleteCount = 0;
  deleteTicks = 0;
  // The reset collapse removes all children in one message and clears TVIS_EXPANDEDONCE, so the
  // next expansion notifies again.
  if (!pass.sub.empty())
    SendMessageW(window, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(pass.item));
  // Removes whatever children remain. The first child is asked for anew each time because the
  // deleted handle cannot lead to its sibling, and a refused deletion breaks the loop, which would
  // otherwise meet the same child forever.
  for (HTREEITEM child = Next(pass.item, TVGN_CHILD); child; child = Next(pass.item, TVGN_CHILD)) {
    if (!SendMessageW(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(child))) break;
    ++pass.left;
  }
  pass.deletions = deleteCount;
  // Nanoseconds to milliseconds: 2500000 ticks give 2.5.
  pass.deleteAppMs = static_cast<double>(deleteTicks) / 1e6;
  countDeletes = false;
  deleteCount = deleteTicks = 0;
}

void ExpFolderTree::RefillItem(TreeRefreshPass& pass) {
  if (pass.reload) {
    // A token means the job went out before the deletion and only the placeholder is due.
    // Otherwise ExpandNode decides what the item gets, as for a node at the depth limit.
    if (pass.result) {
      AddLoadingPlaceholder(pass.item, pass.node, pass.result);
    } else {
      pass.result = ExpandNode(pass.item, pass.node);
      pass.lateRequestMs = TreeNowMs() - pass.t2;
      pass.requestMs += pass.lateRequestMs;
    }
    // The collapse left the item closed, so it is opened again here, after its placeholder is in.
    SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(pass.item));
    return;
  }
  pass.dummy = ResetChildren(pass.item);
  pass.onceAfter = (ItemState(pass.item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) != 0;
}

void ExpFolderTree::LogRefresh(const TreeRefreshPass& pass) const {
  // The cost of one message to the control once its subtree is gone, against the deletion's.
  double msgUs = 0;
  if (!pass.sub.empty()) {
    const auto m0 = std::chrono::steady_clock::now();
    // Sixteen cheap messages are averaged to smooth out the clock: 8 microseconds in total log as
    // 0.50.
    for (int i = 0; i < 16; ++i) SendMessageW(window, TVM_GETCOUNT, 0, 0);
    msgUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - m0).count() / 16.0;
  }
  perf::Log("explorer",
            "tree refresh path=%ls expanded=%d token=%llu keepSel=%ls ms=%.1f split=collect %.1f/delete %.1f(n=%zu)/"
            "request %.1f/expand %.1f/redraw %.1f mode=%s left=%zu del_notify=%zu del_app_ms=%.1f msg_us=%.2f",
            pass.node->path.c_str(), pass.reload ? 1 : 0, static_cast<unsigned long long>(pass.result),
            pass.keepSel.c_str(), pass.t4 - pass.t0, pass.t1 - pass.t0 - pass.requestMs, pass.t2 - pass.t1,
            pass.sub.size(), pass.requestMs, pass.t3 - pass.t2 - pass.lateRequestMs, pass.t4 - pass.t3,
            pass.sub.empty() ? "none" : "collapsereset", pass.left, static_cast<std::size_t>(pass.deletions),
            pass.deleteAppMs, msgUs);
  if (!pass.reload)
    perf::Log("explorer", "tree refresh collapse-reset once=%d->%d dummy=%d path=%ls", pass.wasOnce ? 1 : 0,
              pass.onceAfter ? 1 : 0, pass.dummy ? 1 : 0, pass.node->path.c_str());
}

// Remembers the row that was on top so that TopRestoreStep can bring it back as the listing
// arrives. Runs only once the item is refilled and the selection revealed, since both can move the
// view.
void ExpFolderTree::SaveTopRestore(TreeRefreshPass& pass) {
  HTREEITEM newTop = Next(nullptr, TVGN_FIRSTVISIBLE);
  // A restore is needed only if a job is on its way, the item was open and the top row really
  // changed. The test of topInside comes first, so NodeOf is never asked about an old top row that
  // was deleted with the subtree.
  if (pass.result != 0 && pass.wasExpanded && pass.oldTop && newTop != pass.oldTop &&
      (pass.topInside || NodeOf(pass.oldTop))) {
    EndTopRestore("replaced", false);
    topRestore = TreeTopRestore{};
    topRestore.active = true;
    topRestore.anchor = pass.item;
    topRestore.anchorDepth = pass.node->depth;
    // A row inside the subtree is found again by its levels; one outside it was not deleted, so
    // its handle still serves.
    if (pass.topInside) topRestore.levels = std::move(pass.chain);
    else topRestore.topItem = pass.oldTop;
    topRestore.lastTop = newTop;
    // A selection that differs from this later is one that arrived since, and TopRestoreStep then
    // keeps it in view.
    topRestore.caretAtSave = Next(nullptr, TVGN_CARET);
    topRestore.startMs = pass.t0;
    perf::Log("explorer", "tree top-save mode=%s levels=%zu path=%ls top=%ls", pass.topInside ? "in" : "out",
              pass.topInside ? topRestore.levels.size() : std::size_t{1}, pass.node->path.c_str(),
              pass.topText.c_str());
  } else if (topRestore.active) {
    // The earlier restore goes on. Without this update the next refresh would take the shift made
    // here for scrolling and end it as moved.
    topRestore.lastTop = newTop;
  }
}

// Returns the token of the children job, or 0 when nothing was posted: the item cannot be
// refreshed, the refresh was deferred, or the item is collapsed and expand is false.
TreeRefreshToken ExpFolderTree::RefreshItem(HTREEITEM item, bool expand) {
  if (!window || !item) return 0;
  TreeNode* node = NodeOf(item);
  if (!node) return 0;
  if (node->archive ? node->path.size() >= 2 && node->path.find(L"::") != std::wstring::npos : node->pidl == nullptr)
    return 0;
  if (editItem && DeferRefreshForEdit(item, node, expand)) return 0;
  TreeRefreshPass pass;
  pass.item = item;
  pass.node = node;
  pass.t0 = TreeNowMs();
  // The top row is no longer the one last recorded, so the view has moved in between and the old
  // position is given up.
  if (topRestore.active && topRestore.lastTop != Next(nullptr, TVGN_FIRSTVISIBLE)) EndTopRestore("moved", false);
  const UINT state = ItemState(item, TVIS_EXPANDED | TVIS_EXPANDEDONCE);
  pass.wasExpanded = (state & TVIS_EXPANDED) != 0;
  pass.wasOnce = (state & TVIS_EXPANDEDONCE) != 0;
  pass.reload = pass.wasExpanded || expand;
  // A reload's children job goes out first, so the worker lists the folder while the old
  // subtree is looked at and deleted; the node counts as loading from here (its placeholder
  // follows the deletion, and the purge of the subtree's loads spares this job). A node at the
  // depth limit posts nothing and takes the path after the deletion.
  if (pass.reload && node->depth + 1 < kTreeDepthLimit) {
    const double tr = TreeNowMs();
    node->loaded = node->loading = false;
    // Forgetting the token makes OnProbeResults drop the answer of a probe still in flight; the
    // new listing replaces it.
    if (node->probeToken) pendingProbes.erase(node->probeToken);
    node->probeToken = 0;
    pass.result = PostChildrenJob(item, node);
    pass.requestMs = TreeNowMs() - tr;
  }
  SaveSubtree(pass);
  pass.t1 = TreeNowMs();
  // Painting stays off through the deletion and the refill, so the emptied state in between is not
  // shown. The pair below turns it on and repaints the whole control.
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  DeleteSubtree(pass);
  // No job is out here, either because the item is only being reset or because it sits at the
  // depth limit, so the node goes back to unloaded and without a probe.
  if (!pass.result) {
    node->loaded = node->loading = false;
    if (node->probeToken) pendingProbes.erase(node->probeToken);
    node->probeState = 0;
    node->probeToken = 0;
  }
  // The item has just lost its children; a count of 1 keeps its expand button so that it can be
  // opened again.
  SetChildrenCount(item, 1);
  pass.t2 = TreeNowMs();
  RefillItem(pass);
  pass.t3 = TreeNowMs();
  SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(window, nullptr, TRUE);
  pass.t4 = TreeNowMs();
  LogRefresh(pass);
  // The old selection's handle died with the subtree, so it is sought by path. This comes before
  // SaveTopRestore, which must see the view as the reveal leaves it.
  if (!pass.keepSel.empty()) RevealPath(pass.keepSel);
  SaveTopRestore(pass);
  return pass.result;
}

// Refreshes each place where the folder is shown and returns false if there is none. The token
// handed back is the first that is not 0, so collapsed matches do not hide a job posted for a
// later one.
bool ExpFolderTree::RefreshPath(const std::wstring& path, bool expand, TreeRefreshToken* first) {
  const double t0 = TreeNowMs();
  if (first) *first = 0;
  std::vector<HTREEITEM> matches;
  FindItemsByPath(path, matches);
  const double t1 = TreeNowMs();
  if (matches.empty()) return false;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    // Refreshing one match may delete another that lies below it, so later handles are checked
    // before they are used.
    if (i > 0 && !ContainsItem(matches[i])) continue;
    const TreeNode* node = NodeOf(matches[i]);
    // A folder that was never listed stays unlisted, even if expand is asked for. One that is open
    // now is reloaded in any case by RefreshItem.
    const bool go = expand && node && (node->loaded || node->loading);
    const TreeRefreshToken token = RefreshItem(matches[i], go);
    if (first && *first == 0) *first = token;
  }
  perf::Log("explorer", "tree refresh-path hits=%zu match_ms=%.1f total_ms=%.1f path=%ls", matches.size(), t1 - t0,
            TreeNowMs() - t0, path.c_str());
  return true;
}

// Returns false and keeps both lists while an edit or rename is still under way, or when nothing
// waits.
bool ExpFolderTree::ResumeDeferred() {
  if (!window || editItem || renamePending || (deferredRefreshes.empty() && deferredReveal.empty())) return false;
  const double t0 = TreeNowMs();
  // The lists are taken over and emptied first, so a request deferred during the loop goes into a
  // fresh list and not into the one being walked.
  const std::vector<TreeDeferredRefresh> refreshes = std::move(deferredRefreshes);
  deferredRefreshes.clear();
  const std::wstring reveal = std::move(deferredReveal);
  deferredReveal.clear();
  std::size_t nodes = 0, gone = 0;
  for (const TreeDeferredRefresh& d : refreshes) {
    std::vector<HTREEITEM> items;
    FindItemsByPath(d.path, items);
    std::size_t refreshed = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0 && !ContainsItem(items[i])) continue;
      const TreeNode* node = NodeOf(items[i]);
      // The same path at another depth is a different row from the one that was deferred.
      if (!node || node->depth != d.depth) continue;
      RefreshItem(items[i], d.expand && (node->loaded || node->loading));
      ++refreshed;
    }
    nodes += refreshed;
    if (refreshed == 0) {
      ++gone;
      perf::Log("explorer", "tree refresh resume gone path=%ls", d.path.c_str());
    }
  }
  perf::Log("explorer", "tree refresh resume n=%zu nodes=%zu gone=%zu reveal=%d parked=%zu arc=%zu ms=%.1f",
            refreshes.size(), nodes, gone, reveal.empty() ? 0 : 1, parkedTreeResults.size(), parkedArchiveResults.size(),
            TreeNowMs() - t0);
  // Comes after the refreshes, which would otherwise delete rows the reveal had just reached.
  if (!reveal.empty()) RevealPath(reveal);
  return true;
}

void ExpFolderTree::ReexpandStep() {
  if (!window || reexpandList.empty() || editItem) return;
  // An edit is to follow this load, so expansions wait until it has left pendingLoads.
  if (editAfterLoadToken != 0 && pendingLoads.count(editAfterLoadToken)) return;
  int expanded = 0;
  // Expanding one saved folder only posts its job: the items found in one walk stay the ones
  // each entry would find in turn.
  std::vector<HTREEITEM> hits;
  FindSavedFolders(hits);
  std::vector<TreeReexpandEntry> kept;
  for (std::size_t i = 0; i < reexpandList.size(); ++i) {
    // The hits run parallel to reexpandList, with null where a folder has not reappeared yet; such
    // entries are kept for a later step.
    HTREEITEM hit = hits[i];
    if (!hit || !NodeOf(hit)) {
      kept.push_back(std::move(reexpandList[i]));
      continue;
    }
    TVITEMW st{};
    st.mask = TVIF_STATE | TVIF_HANDLE;
    st.hItem = hit;
    st.stateMask = TVIS_EXPANDED;
    SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&st));
    // A folder that is already open needs nothing, and its entry is dropped as done.
    if (!(st.state & TVIS_EXPANDED)) {
      TreeNode* n = NodeOf(hit);
      // The load is started only for a node that is neither listed nor being listed, so a running
      // job is not doubled.
      if (n && !n->loaded && !n->loading) ExpandNode(hit, n);
      SendMessageW(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(hit));
      ++expanded;
    }
  }
  reexpandList = std::move(kept);
  if (expanded > 0) perf::Log("explorer", "tree reexpand n=%d left=%zu", expanded, reexpandList.size());
  // With no load pending no further rows will appear, so folders still missing are given up.
  // Expansions made above count, as their jobs are pending by now.
  if (!reexpandList.empty() && pendingLoads.empty()) {
    perf::Log("explorer", "tree reexpand drop left=%zu", reexpandList.size());
    reexpandList.clear();
  }
}

// Scrolls to the deepest level found so far and may be called repeatedly as levels appear. Only a
// call with final set can end the restore as ok.
void ExpFolderTree::TopRestoreStep(bool final) {
  if (!topRestore.active || !window) return;
  const bool out = topRestore.levels.empty();
  HTREEITEM target = nullptr;
  if (out) {
    // A row outside the subtree keeps shifting until the refreshed item has its children back, so
    // the step waits for that load.
    for (const auto& [token, h] : pendingLoads)
      if (h == topRestore.anchor) return;
    target = topRestore.topItem;
  } else {
    if (topRestore.matched.empty()) return;
    target = topRestore.matched.back();
  }
  if (editItem) {
    EndTopRestore("edit", false);
    return;
  }
  // With three saved levels and two matched this is level 2 of 3; a row outside the subtree counts
  // as 1 of 1.
  const std::size_t level = out ? 1 : topRestore.matched.size();
  const std::size_t count = out ? 1 : topRestore.levels.size();
  // A target below a collapsed ancestor has no row in the view, so the restore ends as hidden
  // instead of scrolling to it.
  for (HTREEITEM up = Next(target, TVGN_PARENT); up; up = Next(up, TVGN_PARENT)) {
    TVITEMW st{};
    st.mask = TVIF_STATE | TVIF_HANDLE;
    st.hItem = up;
    st.stateMask = TVIS_EXPANDED;
    SendMessageW(window, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&st));
    if (!(st.state & TVIS_EXPANDED)) {
      EndTopRestore("hidden", false);
      return;
    }
  }
  SendMessageW(window, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(target));
  bool sel = false;
  HTREEITEM caret = Next(nullptr, TVGN_CARET);
  // A selection made since the save takes priority over the top row. Showing it may scroll the
  // target away, which is why the top is read again afterwards.
  if (caret && caret != topRestore.caretAtSave) {
    SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(caret));
    sel = true;
  }
  HTREEITEM top = Next(nullptr, TVGN_FIRSTVISIBLE);
  // Logs each level once, however often the step repeats.
  if (topRestore.levelReached < level) {
    topRestore.levelReached = level;
    const std::wstring key = KeyPath(NodeOf(top));
    perf::Log("explorer", "tree top-restore level=%zu/%zu got=%d sel=%d ms=%.1f top=%ls", level, count,
              target == top ? 1 : 0, sel ? 1 : 0, TreeNowMs() - topRestore.startMs, key.empty() ? L"?" : key.c_str());
  }
  topRestore.lastTop = top;
  // Saved folders still to be expanded or a running reveal could push the row away again, so the
  // restore stays active until both are done.
  if (final && level == count && target == top && reexpandList.empty() && revealPath.empty()) EndTopRestore("ok", false);
}

// Closes a restore that has nothing left to wait for. While loads or a reveal are pending it only
// records the top row, so their shifts are not taken for scrolling.
void ExpFolderTree::TopRestoreCheck() {
  if (!topRestore.active || !window) return;
  HTREEITEM first = Next(nullptr, TVGN_FIRSTVISIBLE);
  if (!pendingLoads.empty() || !revealPath.empty()) {
    topRestore.lastTop = first;
    return;
  }
  const bool out = topRestore.levels.empty();
  const std::size_t count = out ? 1 : topRestore.levels.size();
  HTREEITEM target = out ? topRestore.topItem : (topRestore.matched.empty() ? nullptr : topRestore.matched.back());
  // With three levels, reaching none gives gone, two gives partial, and all three gives ok if the
  // target is on top. It stays clamp if another row is there, as near the end of the list, where
  // the control cannot scroll further.
  const char* reason = "clamp";
  if (topRestore.levelReached == count && target && target == first) reason = "ok";
  else if (topRestore.levelReached == 0) reason = "gone";
  else if (topRestore.levelReached < count) reason = "partial";
  EndTopRestore(reason, false);
}

// Does nothing when no restore is active, so callers need not check. With noTop set the control is
// not queried and the log shows a dash.
void ExpFolderTree::EndTopRestore(const char* reason, bool noTop) {
  if (!topRestore.active) return;
  std::wstring top = L"-";
  if (!noTop && window) {
    top = KeyPath(NodeOf(Next(nullptr, TVGN_FIRSTVISIBLE)));
    if (top.empty()) top = L"?";
  }
  const std::size_t count = topRestore.levels.empty() ? 1 : topRestore.levels.size();
  perf::Log("explorer", "tree top-end reason=%s level=%zu/%zu ms=%.1f top=%ls", reason, topRestore.levelReached, count,
            TreeNowMs() - topRestore.startMs, top.c_str());
  // Clears the saved handles along with the flag, so none outlives its item here.
  topRestore = TreeTopRestore{};
}

}  // namespace explorer
