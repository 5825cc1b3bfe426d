// The folder tree's probes: the shell's report of a folder's subfolders says nothing, and a
// folder without any may still hold archive files, so when its item is first drawn the probe
// worker scans it for a visible subfolder or an archive, and a hit gives the item its expand
// button; a folder on a mount no probe may touch takes the report's button instead. The rows a
// paint draws are queued and posted together a moment after it, so a freshly listed folder's
// rows show before their probes and watches take the worker threads and the answers the UI
// thread. At most 32 probes are in flight and none start during a label edit. Rows the cap
// holds stay queued in the order drawn, and each answer's free place goes to the next of them,
// so the worker is fed without a repaint in between; a hold for an edit is released when the
// tree is drawn again.
#include <cstring>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/explorer/tree/archive_tree.h"
#include "viewer/explorer/tree/folder_tree.h"

using shellitems::TreeWorkerResult;

namespace explorer {
namespace {

// Long enough for the paint and the messages queued behind it to be handled first.
constexpr UINT kDrawnProbeDelayMs = 40;

// The timer's id is its tree.
void PostDrawnProbesTimer(HWND, UINT, UINT_PTR id, DWORD) { reinterpret_cast<ExpFolderTree*>(id)->PostDrawnProbes(); }

}  // namespace

void ExpFolderTree::HoldProbes(bool editing) {
  if (probeHold && probeHoldForEdit == editing) return;
  probeHold = true;
  probeHoldForEdit = editing;
  perf::Log("explorer", "tree arc-probe hold reason=%s inflight=%zu", editing ? "edit" : "cap", probesInFlight);
}

void ExpFolderTree::QueueDrawnProbe(HTREEITEM item, TreeNode* node) {
  if (!window || !item || !node) return;
  if (editItem) {
    PostProbe(item, node);
    return;
  }
  if (probeQueued.insert(item).second) probeQueue.push_back(item);
  if (drawnProbesArmed) return;
  drawnProbesArmed = SetTimer(window, reinterpret_cast<UINT_PTR>(this), kDrawnProbeDelayMs, PostDrawnProbesTimer) != 0;
  if (!drawnProbesArmed) PostDrawnProbes();
}

void ExpFolderTree::PostDrawnProbes() {
  if (drawnProbesArmed && window) KillTimer(window, reinterpret_cast<UINT_PTR>(this));
  drawnProbesArmed = false;
  PostQueuedProbes();
  if (!probeQueue.empty() && !editItem) HoldProbes(false);
}

void ExpFolderTree::PostProbe(HTREEITEM item, TreeNode* node) {
  if (!window || !item || !node) return;
  if (node->loading || node->path.size() < 2 || !PathAllowsProbe(node->path)) {
    node->probeState = 0;
    if (node->buttonAwaitsProbe && !node->loading) SetChildrenCount(item, 1);
    node->buttonAwaitsProbe = false;
    return;
  }
  const bool editing = editItem != nullptr;
  if (editing || probesInFlight >= kTreeProbeCap) {
    if (!editing && probeQueued.insert(item).second) probeQueue.push_back(item);
    HoldProbes(editing);
    return;
  }
  probeQueued.erase(item);
  const std::uint64_t token = ++lastToken;
  node->probeToken = token;
  node->probeState = 2;
  pendingProbes[token] = item;
  ++probesInFlight;
  probeWorker.Post(token, shellitems::TreeJobKind::ArchiveProbe, nullptr, node->path);
  // A folder made in it later gives it its button.
  WatchFolder(node);
  perf::Log("explorer", "tree arc-probe post token=%llu path=%ls inflight=%zu", static_cast<unsigned long long>(token),
            node->path.c_str(), probesInFlight);
}

void ExpFolderTree::OnProbeResults() {
  std::vector<TreeWorkerResult> results = probeWorker.TakeResults();
  if (results.empty() || !window) return;
  const bool editing = editItem != nullptr;
  for (TreeWorkerResult& r : results) {
    if (r.kind != shellitems::TreeJobKind::ArchiveProbe) continue;
    if (probesInFlight > 0) --probesInFlight;
    const auto pending = pendingProbes.find(r.token);
    HTREEITEM item = pending == pendingProbes.end() ? nullptr : pending->second;
    if (pending != pendingProbes.end()) pendingProbes.erase(pending);
    TreeNode* node = item ? NodeOf(item) : nullptr;
    if (!node || node->probeToken != r.token) {
      perf::Log("explorer", "tree arc-probe drop token=%llu", static_cast<unsigned long long>(r.token));
      continue;
    }
    node->probeToken = 0;
    const bool hasChild = Next(item, TVGN_CHILD) != nullptr;
    int chevron = 0;
    const char* reason = "unknown";
    if (r.probeHit == 1 && !node->loading && !hasChild) {
      if (editing) {
        node->probeState = 1;
        HoldProbes(true);
        reason = "edit";
      } else {
        node->probeState = 0;
        if (node->loaded) {
          node->loaded = false;
          ResetChildren(item);
          reason = "reopen";
        } else {
          SetChildrenCount(item, 1);
          reason = "hit";
        }
        chevron = 1;
      }
    } else {
      node->probeState = 0;
      if (r.probeHit == 1) reason = node->loading ? "loading" : "child";
      else if (r.probeHit == 0) reason = "none";
    }
    perf::Log("explorer", "tree arc-probe apply token=%llu path=%ls hit=%d chevron=%d reason=%s",
              static_cast<unsigned long long>(r.token), node->path.c_str(), r.probeHit, chevron, reason);
  }
  PostQueuedProbes();
  if (probeHold && !editing && probesInFlight < kTreeProbeCap) {
    probeHold = false;
    InvalidateRect(window, nullptr, FALSE);
  }
}

void ExpFolderTree::PostQueuedProbes() {
  if (!window || editItem) return;
  while (probesInFlight < kTreeProbeCap && !probeQueue.empty()) {
    HTREEITEM item = probeQueue.front();
    probeQueue.pop_front();
    if (probeQueued.erase(item) == 0) continue;  // deleted, or posted since
    TreeNode* node = NodeOf(item);
    if (node && node->probeState == 1) PostProbe(item, node);
  }
  if (probeQueue.empty()) probeQueued.clear();
}

void ExpFolderTree::Reprobe(const std::wstring& path) {
  if (!window || path.empty()) return;
  std::vector<HTREEITEM> items;
  FindItemsByPath(path, items);
  int n = 0;
  for (HTREEITEM item : items) {
    TreeNode* node = NodeOf(item);
    if (!node || node->loading || node->archive || !node->pidl || node->path.empty() ||
        node->path.find(L"::") != std::wstring::npos || node->depth + 1 >= kTreeDepthLimit)
      continue;
    bool read = false;
    if (Next(item, TVGN_CHILD) || ChildrenCount(item, &read) != 0 || !read) continue;
    if (node->probeToken) pendingProbes.erase(node->probeToken);
    node->probeToken = 0;
    node->probeState = 1;
    RECT row{};
    std::memcpy(&row, &item, sizeof item);
    if (SendMessageW(window, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)))
      InvalidateRect(window, &row, FALSE);
    ++n;
  }
  perf::Log("explorer", "tree arc-probe reprobe path=%ls n=%d", path.c_str(), n);
}

}  // namespace explorer
