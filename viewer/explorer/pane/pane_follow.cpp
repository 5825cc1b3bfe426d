// The pane takes up every change of the viewer's list: the location it stays at, moves to or
// drops, the model and both views rebound (their selection kept only when nothing moved),
// the tiles, the selection of the viewer's entry a moment later and the chrome; and the
// first location of the pane, the history steps and the up command.
#include "viewer/explorer/pane/pane_follow.h"

#include <mutex>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_shell.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_sync.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/explorer/tree/folder_tree.h"
#include "viewer/filelist/file_list.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

struct ListFlags {
  bool explicitList = false;
  bool archive = false;
  bool ownShellList = false;
  std::wstring archivePath;
};

ListFlags ReadFlags(filelist::FileList& list) {
  std::lock_guard<std::mutex> lock(list.Mutex());
  ListFlags f;
  f.explicitList = list.isExplicit;
  f.archive = list.isArchive;
  f.ownShellList = list.isExplicit && list.explicitKind == filelist::ExplicitKind::ShellFolder;
  f.archivePath = list.archivePath;
  return f;
}

void DropLocation() {
  PaneState& pane = Pane();
  pane.loc.clear();
  pane.arc.clear();
  pane.tiles.clear();
  pane.tileIsArchive.clear();
  pane.folderTiles = pane.archiveTiles = 0;
}

// A history step or the up command runs as a tree navigation while the image is shown.
bool TreeNavFlag(AppContext& ctx) {
  return !*explorer::host::Link(ctx).framed || explorer::CurrentState(ctx) == UiState::Image;
}

void HistoryStep(AppContext& ctx, int delta) {
  PaneState& pane = Pane();
  CancelProbe("superseded");
  const int p = pane.histPos;
  const int to = p + delta;
  if (to < 0 || static_cast<size_t>(to) >= pane.history.size()) return;
  pane.histPrevPos = p;
  pane.histPos = to;
  const std::wstring target = pane.history[static_cast<size_t>(to)];
  if (!Navigate(ctx, target, {.fromHistory = true, .treeNav = TreeNavFlag(ctx)}) && pane.pending.text.empty()) {
    pane.histPos = p;
    RefreshFrameChrome();
  }
  pane.histPrevPos = -1;
}

// The viewer's list moved to another location: the pane follows it there.
void FollowRelocatedList(AppContext& ctx, const std::wstring& viewerLoc, const ListFlags& flags) {
  PaneState& pane = Pane();
  CancelProbe("relocated");
  CancelShellEnum("relocated");
  pane.treeNavPending = false;
  pane.treeNavPath.clear();
  pane.loc = viewerLoc;
  pane.arc = flags.archive ? flags.archivePath : std::wstring();
  PushHistory(pane.loc);
  if (!pane.arc.empty()) {
    const size_t split = pane.loc.find(L"::");
    pane.model.archivePath = pane.arc;
    pane.model.innerPath = split == std::wstring::npos ? std::wstring() : pane.loc.substr(split + 2);
  } else {
    pane.model.archivePath.clear();
    pane.model.innerPath.clear();
    RequestFolderTiles(pane.loc);
  }
  // The list's change refreshes the chrome once it is taken up.
  OnLocationChanged(ctx, true);
}

// The viewer shows an explicit list of files: the pane leaves its location to show them.
void FollowExplicitList() {
  PaneState& pane = Pane();
  CancelProbe("explicit");
  CancelShellEnum("explicit");
  pane.treeNavPending = false;
  pane.treeNavPath.clear();
  // Nothing of the location left is revealed, named or previewed any more.
  ExpFolderTree& tree = FolderTree();
  tree.ClearReveal();
  tree.editAfterLoadToken = 0;
  tree.editAfterLoadPath.clear();
  Preview().Clear();
  DropLocation();
  pane.model.archivePath.clear();
  pane.model.innerPath.clear();
}

void SelectAfterListChange(AppContext& ctx, filelist::FileList& list, bool fromEnumeration) {
  PaneState& pane = Pane();
  if (fromEnumeration && !pane.pendingSelPaths.empty() && !list.IsEnumerating()) {
    // Files a file operation or an undo brought here are selected with the listing that holds
    // them: both views laid their rows out just now, so the selection sync's delay would only
    // keep them unselected for its 50 ms. The sync would select exactly them, so it is not
    // armed as well.
    pane.selSyncArmed = false;
    if (pane.frameWindow) KillTimer(pane.frameWindow, kSelSyncTimer);
    const bool force = pane.selSyncForce;
    pane.selSyncForce = false;
    RestoreSelection(ctx, force);
  } else {
    pane.selSyncArmed = true;
    if (pane.frameWindow) SetTimer(pane.frameWindow, kSelSyncTimer, kSelSyncMs, nullptr);
  }
}

// A shell enumeration under way gets the viewer's sort for its chunks still to come.
void UpdateShellEnumSort(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.shellToken == 0) return;
  int sortType = 0;
  bool reverse = false;
  host::ViewerSort(ctx, &sortType, &reverse);
  if (sortType == pane.shellSortType && reverse == pane.shellSortReverse) return;
  pane.shellSortType = sortType;
  pane.shellSortReverse = reverse;
  if (pane.browserWorker && pane.browserWorker->Started()) pane.browserWorker->SetShellSort(sortType, reverse);
  perf::Log("uimode", "list shell-enum sort updated sort=%d rev=%d (chunk in flight)", sortType, reverse ? 1 : 0);
}

}  // namespace

// The sizes are summed under one hold of the list's mutex, not one per entry.
std::uint64_t SumListBytes(filelist::FileList& list, size_t& count) {
  std::uint64_t bytes = 0;
  std::lock_guard<std::mutex> lock(list.Mutex());
  count = list.paths.size();
  for (size_t i = 0; i < count && i < list.sizes.size(); ++i) bytes += list.sizes[i];
  return bytes;
}

FollowMode DecideFollow(const std::wstring& loc, const std::wstring& viewerLoc, bool explicitList, bool ownShellList) {
  if (!viewerLoc.empty())
    return LexicalContainer(viewerLoc) != LexicalContainer(loc) ? FollowMode::Relocated : FollowMode::Stay;
  if (!explicitList) return FollowMode::Stay;
  return IsShellLocation(loc) && ownShellList ? FollowMode::Stay : FollowMode::Explicit;
}

void OnFileListChanged(AppContext& ctx, int fromEnumerationFlag) {
  PaneState& pane = Pane();
  if (!pane.inited) return;
  pane.ctx = &ctx;
  if (!EnsureChildren(ctx)) return;
  const bool fromEnumeration = fromEnumerationFlag != 0;
  filelist::FileList& list = host::ViewerFileList(ctx);
  // A lead the list's end did not take is not one for a later list.
  if (engine::Engine* engine = host::ViewerEngine(ctx)) engine->LeadThumbsOnNextSwap(0);
  ListFlags flags = ReadFlags(list);
  if (IsShellLocation(pane.loc) && pane.shellToken != 0 && !flags.explicitList) {
    perf::Log("uimode", "list changed ignored (shell enum in flight) count=%zu loc=%ls", list.Count(),
              pane.loc.c_str());
    return;
  }
  const bool wasLoading = pane.loading, swapped = pane.sourceSwapped;
  pane.loading = pane.sourceSwapped = false;
  bool same = !wasLoading && !swapped;
  const std::wstring viewerLoc = ViewerListLocation(ctx);
  const FollowMode mode = DecideFollow(pane.loc, viewerLoc, flags.explicitList, flags.ownShellList);
  const bool relocated = mode == FollowMode::Relocated;
  if (relocated) {
    same = false;
    FollowRelocatedList(ctx, viewerLoc, flags);
  } else if (mode == FollowMode::Explicit) {
    same = false;
    FollowExplicitList();
  }
  // One rebuild serves every mode: the rows depend only on the fields set above.
  pane.model.suppressed = false;
  pane.model.Rebuild();
  size_t count = 0;
  pane.totalBytes = SumListBytes(list, count);
  if (!pane.arc.empty()) {
    BuildArchiveFolderTiles(ctx);
  } else if (!relocated && fromEnumeration && !pane.loc.empty() &&
             (swapped || (pane.tilesToken == 0 && !wasLoading))) {
    RequestFolderTiles(pane.loc);
  }
  UpdateUpItemAndTiles(true);
  pane.selChangeMuted = true;
  Grid().ResetForList(same);
  Details().Reload(same);
  pane.selChangeMuted = false;
  SelectCameFromTile();
  SelectAfterListChange(ctx, list, fromEnumeration);
  RefreshFrameChrome();
  UpdateShellEnumSort(ctx);
  if (wasLoading) {
    perf::Log("uimode", "list enum-done count=%zu bytes=%llu ms=%.1f", count,
              static_cast<unsigned long long>(pane.totalBytes), perf::NowMs() - pane.loadStartMs);
    FinishTreeNavInImage(ctx);
  } else {
    perf::Log("uimode", "list changed count=%zu same=%d sel=%d", count, same ? 1 : 0, SelectedFileCount());
  }
}

void StartList(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.inited || !explorer::host::EngineExists(ctx)) return;
  if (!((pane.loc.empty() && pane.pending.text.empty()) || !pane.created)) return;
  pane.ctx = &ctx;
  filelist::FileList& list = host::ViewerFileList(ctx);
  // The viewer's listing of the start folder, begun before the frame, is not a list to follow:
  // the start navigation below takes it.
  if (!EarlyListingCurrent(ctx) && (list.Count() > 0 || list.IsEnumerating())) {
    FollowViewerLocation(ctx);
    if (!pane.loc.empty()) return;
  }
  const std::wstring start = ComputeStartFolder();
  perf::Log("uimode", "list start %ls", start.c_str());
  if (!start.empty()) NavigatePath(ctx, start, false);
  if (!pane.deferredStart.empty()) {
    const std::wstring deferred = std::move(pane.deferredStart);
    pane.deferredStart.clear();
    perf::Log("uimode", "list start network-deferred path=%ls", deferred.c_str());
    if (pane.created) StartProbe(ParseLocation(deferred), {});
  }
}

void FollowViewerLocation(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.inited || !explorer::host::EngineExists(ctx)) return;
  pane.ctx = &ctx;
  const std::wstring viewerLoc = ViewerListLocation(ctx);
  if (!viewerLoc.empty()) {
    if (viewerLoc != pane.loc) NavigatePath(ctx, viewerLoc, false);
    return;
  }
  if (IsShellLocation(pane.loc) && ViewerShowsShellFolderList(ctx)) return;
  if (pane.loc.empty()) return;
  DropLocation();
  if (pane.created) {
    UpdateUpItemAndTiles();
    RefreshFrameChrome();
  }
}

void GoBack(AppContext& ctx) { HistoryStep(ctx, -1); }

void GoForward(AppContext& ctx) { HistoryStep(ctx, +1); }

void GoUp(AppContext& ctx) {
  PaneState& pane = Pane();
  const std::wstring target = ParentLocation();
  if (target.empty()) return;
  pane.upFrom = pane.loc;
  pane.upPending = true;
  pane.upSkipSelSync = true;
  perf::Log("uimode", "list up from=%ls to=%ls", pane.loc.c_str(), target.c_str());
  if (!Navigate(ctx, target, {.treeNav = TreeNavFlag(ctx)}) && pane.pending.text.empty()) {
    pane.upFrom.clear();
    pane.upSkipSelSync = false;
  }
}

bool CanGoUp() {
  const PaneState& pane = Pane();
  if (pane.loc.empty()) return false;
  if (pane.loc.find(L"::") != std::wstring::npos || !pane.arc.empty() || IsShellLocation(pane.loc)) return true;
  std::wstring trimmed = pane.loc;
  while (!trimmed.empty() && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
  return trimmed.find_first_of(L"\\/") != std::wstring::npos;
}

std::wstring ShownLocationText() {
  const PaneState& pane = Pane();
  if (!pane.pending.text.empty()) return pane.pending.text;
  if (IsShellLocation(pane.loc)) return LocationDisplayName(pane.loc);
  return pane.loc;
}

}  // namespace explorer
