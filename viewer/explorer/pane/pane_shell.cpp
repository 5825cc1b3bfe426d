/*
 * Sends two kinds of job to the pane's tree worker and applies their results: the listing of a
 * shell location and the tiles of an ordinary folder. Each request stores a nonzero token in
 * PaneState, and a result whose token no longer matches is ignored, so a newer request overrules
 * an older one without waiting for it. A listing begins in StartShellEnum and comes back through
 * OnBrowserWorkerResults to OnShellEnumResult, for partial chunks and then for the final result. A
 * failed one goes to OnShellEnumFailed, which rolls the history back and returns to the location
 * before.
 */
#include "viewer/explorer/pane/pane_shell.h"

#include <chrono>
#include <unordered_set>

#include "core/base/perf_log.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/filelist/file_list.h"
#include "viewer/shellitems/tree_worker.h"

using app::AppContext;
using shellitems::BrowserTreeWorker;
using shellitems::ShellTreeItem;
using shellitems::TreeWorkerResult;

namespace explorer {
namespace {

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Zero means that no request is open, so the largest value wraps to 1 and skips it.
std::uint64_t Next(std::uint64_t t) { return t + 1 == 0 ? 1 : t + 1; }

// Makes the worker on first use and starts it if it is not running. It is started with the frame
// window, so callers check frameWindow first.
bool EnsureWorker() {
  PaneState& pane = Pane();
  if (!pane.browserWorker) pane.browserWorker = std::make_unique<BrowserTreeWorker>();
  if (!pane.browserWorker->Started()) pane.browserWorker->Start(pane.frameWindow, true);
  pane.browserWorkerStarted = pane.browserWorker->Started();
  return pane.browserWorkerStarted;
}

void PostFolderTiles(const std::wstring& folder) {
  PaneState& pane = Pane();
  if (!pane.frameWindow) return;
  EnsureWorker();
  pane.tilesToken = Next(pane.tilesToken);
  pane.browserWorker->Post(pane.tilesToken, shellitems::TreeJobKind::FolderTiles, nullptr, folder);
}

// Leaves shellCounter alone, so the next listing's token differs from the one forgotten here, and
// leaves shellIsRestore to the callers.
void ForgetListing() {
  PaneState& pane = Pane();
  pane.shellToken = 0;
  pane.shellPartial = false;
  pane.shellKeepPath.clear();
  pane.shellShownFiles.clear();
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L'/');
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Files of the shown partial chunk that the viewer's list no longer holds: deleted or moved
// away between the chunks. Taken out of the final result, sizes kept when there is one a file.
size_t DropFilesGoneSinceThePartialChunk(AppContext& ctx, TreeWorkerResult& r) {
  PaneState& pane = Pane();
  std::unordered_set<std::wstring> current;
  {
    filelist::FileList& list = host::ViewerFileList(ctx);
    // The lock covers only the copy of the paths; the comparison below runs without it.
    std::lock_guard<std::mutex> lock(list.Mutex());
    current.reserve(list.paths.size());
    for (const std::wstring& p : list.paths) current.insert(p);
  }
  // Only files already shown can be gone: one that first appears in the final result is missing
  // from the viewer's list too, but must stay. With a, b, c shown, a, c left in the viewer and a,
  // b, c, d in the result, b is gone and a, c, d remain.
  std::unordered_set<std::wstring> gone;
  for (const std::wstring& f : pane.shellShownFiles)
    if (!current.count(f)) gone.insert(f);
  if (gone.empty()) return 0;
  // Sizes pair with paths by index, so when the counts differ the result ends with no sizes at
  // all.
  const bool sized = r.fileSizes.size() == r.filePaths.size();
  std::vector<std::wstring> files;
  std::vector<std::uint64_t> sizes;
  files.reserve(r.filePaths.size());
  for (size_t i = 0; i < r.filePaths.size(); ++i) {
    if (gone.count(r.filePaths[i])) continue;
    files.push_back(std::move(r.filePaths[i]));
    if (sized) sizes.push_back(r.fileSizes[i]);
  }
  r.filePaths = std::move(files);
  r.fileSizes = std::move(sizes);
  // Counts the shown files that are gone, even those the final result no longer listed.
  return gone.size();
}

}  // namespace

void StartShellEnum(AppContext& ctx, const Location& loc, const std::wstring& keepPath) {
  PaneState& pane = Pane();
  if (!pane.frameWindow || !loc.shell) return;
  EnsureWorker();
  // Folder tiles still on their way would otherwise replace the tiles of this listing.
  pane.tilesToken = 0;
  // The counter is kept apart from shellToken because the token drops to zero when a listing ends.
  pane.shellCounter = Next(pane.shellCounter);
  pane.shellToken = pane.shellCounter;
  pane.shellPartial = false;
  pane.shellShownFiles.clear();
  pane.shellKeepPath = keepPath;
  host::ViewerSort(ctx, &pane.shellSortType, &pane.shellSortReverse);
  pane.shellStartMs = NowMs();
  // The mark is used up here, so it applies to this one listing; OnShellEnumFailed raises it just
  // before it navigates back.
  pane.shellIsRestore = pane.shellRestorePending;
  pane.shellRestorePending = false;
  pane.browserWorker->RequestShellItems(pane.shellToken, loc.parsing, pane.shellSortType, pane.shellSortReverse);
  perf::Log("uimode", "list shell-enum start loc=%ls parsing=%ls token=%llu sort=%d rev=%d keep=%ls", loc.text.c_str(),
            loc.parsing.c_str(), static_cast<unsigned long long>(pane.shellToken), pane.shellSortType,
            pane.shellSortReverse ? 1 : 0, keepPath.empty() ? L"-" : FileNameOf(keepPath).c_str());
}

void CancelShellEnum(const char* why) {
  PaneState& pane = Pane();
  if (pane.shellToken == 0 && !pane.shellPartial) return;
  perf::Log("uimode", "list shell-enum cancel token=%llu partial=%d why=%s",
            static_cast<unsigned long long>(pane.shellToken), pane.shellPartial ? 1 : 0, why ? why : "");
  // With the token at zero, a result already queued is stale even if the worker's cancel below
  // comes too late for it.
  pane.shellToken = 0;
  pane.shellPartial = false;
  pane.shellKeepPath.clear();
  pane.shellIsRestore = false;
  if (pane.browserWorker && pane.browserWorker->Started()) pane.browserWorker->CancelShellItems();
}

void RequestFolderTiles(const std::wstring& path) {
  if (path.empty() || ArchivePartOf(path) != path || IsShellLocation(path)) return;
  PostFolderTiles(path);
}

void RequestFolderTiles(const Location& loc) {
  if (loc.text.empty() || loc.InArchive() || loc.shell) return;
  PostFolderTiles(loc.text);
}

// Keeps tiles and tileIsArchive parallel, one entry each per item, and the two counts add up to
// their length.
void ReplaceTiles(const TreeWorkerResult& r) {
  PaneState& pane = Pane();
  pane.tiles.clear();
  pane.tileIsArchive.clear();
  pane.folderTiles = pane.archiveTiles = 0;
  pane.tiles.reserve(r.items.size());
  pane.tileIsArchive.reserve(r.items.size());
  for (const ShellTreeItem& item : r.items) {
    // The parsing name is preferred as the tile's target; the path stands in when it is empty.
    pane.tiles.push_back(GridTile{item.parsingName.empty() ? item.path : item.parsingName, item.name});
    pane.tileIsArchive.push_back(item.isArchive);
    ++(item.isArchive ? pane.archiveTiles : pane.folderTiles);
  }
}

void OnBrowserWorkerResults(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.browserWorker || !pane.browserWorker->Started()) return;
  std::vector<TreeWorkerResult> results = pane.browserWorker->TakeResults();
  for (TreeWorkerResult& r : results) {
    if (r.kind == shellitems::TreeJobKind::ShellItems) {
      OnShellEnumResult(ctx, r);
    } else if (r.kind == shellitems::TreeJobKind::FolderTiles && r.token == pane.tilesToken && pane.tilesToken != 0) {
      // Closes the request, so its answer is applied once.
      pane.tilesToken = 0;
      ReplaceTiles(r);
      UpdateUpItemAndTiles();
      RefreshFrameChrome();
      perf::Log("uimode", "list tiles n=%zu folders=%d archives=%d ok=%d truncated=%d", pane.tiles.size(),
                pane.folderTiles, pane.archiveTiles, r.ok ? 1 : 0, r.count);
      SelectCameFromTile();
    }
  }
}

void OnShellEnumResult(AppContext& ctx, TreeWorkerResult& r) {
  PaneState& pane = Pane();
  // The location is tested besides the token because the pane may have moved to an ordinary folder
  // while a listing was open.
  if (r.token != pane.shellToken || pane.shellToken == 0 || !IsShellLocation(pane.loc)) {
    perf::Log("uimode", "list shell-enum stale token=%llu want=%llu loc=%ls files=%zu",
              static_cast<unsigned long long>(r.token), static_cast<unsigned long long>(pane.shellToken),
              pane.loc.c_str(), r.filePaths.size());
    return;
  }
  if (!r.name.empty()) RememberDisplayName(pane.loc, r.name);
  if (!r.ok) {
    OnShellEnumFailed(ctx, r.denied);
    return;
  }
  // Tiles and files are replaced and not appended, so each result is taken as the whole listing so
  // far.
  ReplaceTiles(r);
  // The file to stay on is the one asked for at the start or, after a partial chunk, the viewer's
  // current one, so a choice made meanwhile survives. It must be read before OpenShellFolderList
  // replaces the list.
  std::wstring anchor = pane.shellKeepPath;
  if (anchor.empty() && pane.shellPartial) {
    const int current = explorer::host::CurrentIndex(ctx);
    filelist::FileList& list = host::ViewerFileList(ctx);
    if (current >= 0 && static_cast<size_t>(current) < list.Count())
      anchor = list.PathAt(static_cast<std::uint64_t>(current));
  }
  // Read before ForgetListing clears shellPartial.
  const bool sameListing = r.done && pane.shellPartial;
  if (r.done) {
    // If the viewer showed some other list by now, the files of the chunk would be missing from it
    // and count as deleted.
    if (pane.shellPartial && !pane.shellShownFiles.empty() && ViewerShowsShellFolderList(ctx)) {
      const size_t dropped = DropFilesGoneSinceThePartialChunk(ctx, r);
      if (dropped) perf::Log("uimode", "list shell-enum final dropped=%zu (deleted between chunks)", dropped);
    }
    ForgetListing();
    pane.shellIsRestore = false;
    pane.shellCloud = r.cloudCount;
  } else {
    pane.shellPartial = true;
    // Copied before the paths are moved into the viewer's list below; the final result is compared
    // with this copy.
    pane.shellShownFiles = r.filePaths;
  }
  const size_t files = r.filePaths.size();
  host::OpenShellFolderList(ctx, std::move(r.filePaths), std::move(r.fileSizes), anchor, sameListing);
  UpdateUpItemAndTiles();
  RefreshFrameChrome();
  perf::Log("uimode",
            "list shell-enum %s loc=%ls name=%ls files=%zu tiles=%zu folders=%d archives=%d cloud=%d skipped=%d "
            "ms=%.1f",
            r.done ? "done" : "partial", pane.loc.c_str(), LocationDisplayName(pane.loc).c_str(), files,
            pane.tiles.size(), pane.folderTiles, pane.archiveTiles, r.cloudCount, r.skippedCount,
            NowMs() - pane.shellStartMs);
}

void OnShellEnumFailed(AppContext& ctx, int reason) {
  PaneState& pane = Pane();
  // These copies are taken first because Navigate and the resets below change the fields they come
  // from.
  const std::wstring failed = pane.loc;
  const std::wstring restore = pane.restoreLoc;
  const bool wasRestore = pane.shellIsRestore;
  pane.shellIsRestore = false;
  ForgetListing();
  PaneToast(reason == 1 || reason == 2 ? "Explorer.VirtualFolderDenied" : "Explorer.PathNotFound");
  // A failed history step only puts the position back. A failed new visit also cuts what it
  // appended: with a saved length of 3 and position 2, a history of 4 entries shrinks to 3 and
  // stands at 2 again.
  if (pane.restoreFromHistory) {
    if (pane.savedHistPos >= 0 && static_cast<size_t>(pane.savedHistPos) < pane.history.size())
      pane.histPos = pane.savedHistPos;
  } else if (pane.history.size() > static_cast<size_t>(pane.savedHistLen)) {
    pane.history.resize(static_cast<size_t>(pane.savedHistLen));
    pane.histPos = pane.savedHistPos;
  }
  pane.loading = false;
  pane.model.suppressed = false;
  perf::Log("uimode", "list shell-enum failed loc=%ls why=%s restore=%ls ms=%.1f", failed.c_str(),
            reason == 1 ? "denied:shell-allowlist" : (reason == 2 ? "denied:recycle-bin" : "unresolved"),
            restore.c_str(), NowMs() - pane.shellStartMs);
  // A restore that fails too goes nowhere else: going back again would swing between the two.
  if (!wasRestore && !restore.empty() && restore != failed) {
    pane.shellRestorePending = true;
    Navigate(ctx, restore, {.fromHistory = true});
    // Lowered again for a restore that goes to an ordinary folder: no shell listing uses the mark
    // up there, and a later one would pass for the restore.
    pane.shellRestorePending = false;
  } else {
    // With nowhere to go back to, the pane ends with no location and an empty list.
    pane.loc.clear();
    pane.arc.clear();
    host::OpenShellFolderList(ctx, {}, {}, std::wstring(), false);
  }
  RefreshFrameChrome();
}

}  // namespace explorer
