// The selection of the list and the viewer's current entry kept in step: the show of a
// selected file (throttled through timer 150), the activation into the image, the selection
// of the viewer's entry on entering the list, the preview's caption and picture, the
// engine's thumbnails, the tiles of an archive folder, the came-from tile and the source swap.
#include "viewer/explorer/pane/pane_sync.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "core/base/perf_log.h"
#include "platform/shell/shell.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_layout.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_preview.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/explorer/pane/pane_views.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/recentdb.h"

using app::AppContext;
using views::UiState;

namespace explorer {
namespace {

int NavIndex(AppContext& ctx) { return explorer::host::CurrentIndex(ctx); }

// The ready image belongs to list entry `want`: its index is `want` and its path, when it
// has one, is still the list's path there.
bool ReadyBelongsTo(filelist::FileList& list, const engine::ReadyImage& ready, int want) {
  // The index alone is not enough, since after a list change the same index can name another file;
  // the path comparison below catches that.
  if (want < 0 || ready.index != want) return false;
  const std::wstring listed = list.PathAt(static_cast<std::uint64_t>(want));
  // No path at this index means there is nothing to match the image against, so it is refused. An
  // image that carries no path itself is accepted on its index.
  if (listed.empty()) return false;
  return ready.path.empty() || ready.path == listed;
}

// Ends a show cycle: the next RequestViewerSync shows at once again. The wanted index stays in
// `wantShow`, so ActivateSelection can still compare it with the viewer's entry.
void StopShowTimer() {
  PaneState& pane = Pane();
  if (pane.frameWindow) KillTimer(pane.frameWindow, kShowRetryTimer);
  pane.throttle = false;
  pane.showRetryLast = -1;
  pane.showRetries = 0;
}

}  // namespace

// `width` and `height` must not be null: they are read back as soon as the engine reports success.
// A size with a zero side counts as unknown.
bool PictureSize(engine::Engine& engine, int index, const std::wstring& path, std::uint32_t* width,
                 std::uint32_t* height) {
  // On a slow mount only a size the engine already knows: reading the file could stall.
  const bool ok = IsSlowDrivePath(path) ? engine.GetKnownImageSize(index, width, height)
                                        : engine.GetImageSize(index, width, height);
  return ok && *width > 0 && *height > 0;
}

// Counts files in the view shown; 0 before the views exist, which the show code treats like a
// single selection because it tests for more than 1.
int SelectedFileCount() {
  const PaneState& pane = Pane();
  if (!pane.created) return 0;
  if (pane.viewMode != 0) return Details().SelectedFileCount();
  return static_cast<int>(Grid().selection.size());
}

// -1 stands for no selection as well as for several files, so callers that must tell these apart
// ask SelectedFileCount too.
int SingleSelectedFileIndex() {
  const PaneState& pane = Pane();
  if (!pane.created) return -1;
  if (pane.viewMode != 0) return Details().SingleSelectedIndex();
  const ExpGridView& grid = Grid();
  return grid.selection.size() == 1 ? *grid.selection.begin() : -1;
}

std::vector<int> SelectedFileIndices() {
  const PaneState& pane = Pane();
  if (!pane.created) return {};
  if (pane.viewMode != 0) return Details().SelectedIndices();
  return Grid().SelectedIndices();
}

std::vector<std::wstring> SelectedPaths() {
  const PaneState& pane = Pane();
  if (!pane.created) return {};
  return pane.viewMode == 0 ? Grid().SelectedPaths() : Details().SelectedPaths();
}

bool IsFileSelected(int index) {
  const PaneState& pane = Pane();
  if (!pane.created) return false;
  if (pane.viewMode != 0) return Details().IsIndexSelected(index);
  return Grid().selection.count(index) != 0;
}

int FocusedEntry(int mode) {
  if (!Pane().created) return -1;
  return mode != 0 ? Details().FocusedIndex() : Grid().focus;
}

// Both views are set, so the selection holds whichever is shown. Muting makes
// OnViewSelectionChanged return at once, so a selection that came from the viewer is not sent back
// to it as a show request; the preview and chrome are then updated once here.
void SelectFromViewer(int index) {
  PaneState& pane = Pane();
  if (index < 0 || !pane.created) return;
  pane.selChangeMuted = true;
  Grid().SelectAndReveal(index);
  Details().SelectOnly(index);
  pane.selChangeMuted = false;
  if (pane.ctx) UpdatePreviewPane(*pane.ctx);
  RefreshFrameChrome();
}

void SelectFileIndices(const std::vector<int>& indices) {
  PaneState& pane = Pane();
  if (!pane.created) return;
  pane.selChangeMuted = true;
  Grid().SetSelection(indices);
  Details().SelectIndices(indices);
  pane.selChangeMuted = false;
  // Drops a show still waiting from an earlier single selection. If the show timer is running, its
  // next tick finds nothing wanted and stops.
  pane.wantShow = -1;
  if (pane.ctx) UpdatePreviewPane(*pane.ctx);
  RefreshFrameChrome();
}

// Entry point for selection changes made in a view. With none or several files selected the
// preview and chrome still follow, but the viewer stays on its entry.
void OnViewSelectionChanged(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.selChangeMuted) return;
  UpdatePreviewPane(ctx);
  RefreshFrameChrome();
  const int single = SingleSelectedFileIndex();
  if (single >= 0) RequestViewerSync(ctx, single);
}

void RequestViewerSync(AppContext& ctx) { RequestViewerSync(ctx, SingleSelectedFileIndex()); }

// Shows the first request at once and gathers the later ones. With a key held from 5 to 8, entry 5
// is shown immediately, 6 and 7 are overwritten in `wantShow`, and the tick 100 ms later shows 8
// if that is the newest by then.
void RequestViewerSync(AppContext& ctx, int index) {
  PaneState& pane = Pane();
  if (index < 0 || !pane.frameWindow) return;
  // Stored before the early return below, because the running timer reads its target from here.
  pane.wantShow = index;
  // While the timer runs it takes the newest index; a key repeat never shows each step.
  if (SelectedFileCount() > 1 || pane.throttle) return;
  SyncViewerToPendingSelection(ctx);
  pane.throttle = true;
  pane.showRetries = 0;
  pane.showRetryLast = -1;
  SetTimer(pane.frameWindow, kShowRetryTimer, kShowRetryMs, nullptr);
}

// Returns true when the viewer's current index equals the wanted one, either already or right
// after the navigation. False means that nothing is wanted or that the viewer has not arrived yet,
// which the retry timer counts as a failed try.
bool SyncViewerToPendingSelection(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.wantShow < 0) return false;
  const int nav = NavIndex(ctx);
  if (pane.wantShow == nav) {
    pane.showRetries = 0;
    return true;
  }
  host::NavigateTo(ctx, pane.wantShow);
  perf::Log("uimode", "list select idx=%d nav=%d", pane.wantShow, nav);
  // The index is read again, as `nav` still holds the value from before NavigateTo.
  return NavIndex(ctx) == pane.wantShow;
}

// One tick of the show cycle. It keeps going while the viewer is off the wanted entry and at most
// one file is selected; otherwise it falls through to StopShowTimer, which also lifts the
// throttle.
void OnShowRetryTimer(AppContext& ctx) {
  PaneState& pane = Pane();
  const int nav = NavIndex(ctx);
  if (pane.wantShow >= 0 && pane.wantShow != nav && SelectedFileCount() <= 1) {
    // After 20 counted tries, about 2 seconds at 100 ms each, one last show is made and its result
    // ignored, so an entry the viewer cannot reach does not keep the timer running.
    if (pane.showRetries >= kShowRetryCap) {
      perf::Log("uimode", "show retry cap reached want=%d nav=%d -> last show", pane.wantShow, nav);
      SyncViewerToPendingSelection(ctx);
    } else {
      const int w = pane.wantShow;
      const bool ok = SyncViewerToPendingSelection(ctx);
      // Reaching a new target resets the count, so a long key repeat does not use up the tries.
      // Reaching the same target twice in a row counts as a try: the viewer left it in between,
      // and the cap must still end that.
      if (ok && w != pane.showRetryLast)
        pane.showRetries = 0;
      else
        ++pane.showRetries;
      pane.showRetryLast = ok ? w : -1;
      // Setting the same timer id again restarts its period, so the full wait runs from the end of
      // this show.
      SetTimer(pane.frameWindow, kShowRetryTimer, kShowRetryMs, nullptr);
      return;
    }
  }
  StopShowTimer();
}

// Brings the viewer to the wanted entry without waiting for a tick, then lifts the throttle. The
// retry counters are left alone, since RequestViewerSync resets them when it starts the next
// cycle.
void ShowFlush(AppContext& ctx) {
  PaneState& pane = Pane();
  if (pane.wantShow >= 0 && pane.wantShow != NavIndex(ctx) && SelectedFileCount() <= 1)
    SyncViewerToPendingSelection(ctx);
  if (pane.frameWindow) KillTimer(pane.frameWindow, kShowRetryTimer);
  pane.throttle = false;
}

bool ActivateSelection(AppContext& ctx, const char* why) {
  PaneState& pane = Pane();
  if (!pane.created) return false;
  // Must come before the viewer's index is read below; otherwise a selection still held back by
  // the throttle would open the previous image.
  ShowFlush(ctx);
  filelist::FileList& list = host::ViewerFileList(ctx);
  if (list.Count() == 0) return false;
  const int nav = NavIndex(ctx);
  if (nav < 0) {
    perf::Log("uimode", "list activate ignored (no nav index)");
    return false;
  }
  // A mismatch is logged and nothing more: the image state opens on the viewer's current entry.
  if (pane.wantShow >= 0 && pane.wantShow != nav)
    perf::Log("uimode", "list activate index mismatch want=%d nav=%d", pane.wantShow, nav);
  bool recent = false;
  if (host::RecentFilesEnabled(ctx)) {
    std::wstring container;
    bool explicitList = false;
    {
      // The fields are copied under the list's mutex and the recent-files write happens after it
      // is released, so the list is not blocked meanwhile. An explicit list or an empty container
      // is not recorded.
      std::lock_guard<std::mutex> lock(list.Mutex());
      explicitList = list.isExplicit;
      container = list.isArchive ? list.archivePath : list.source;
    }
    if (!explicitList && !container.empty()) {
      foundation::recentdb::Touch(container);
      recent = true;
    }
  }
  perf::Log("uimode", "list activate idx=%d recent=%d why=%s", nav, recent ? 1 : 0, why ? why : "");
  explorer::SetState(ctx, UiState::Image, why);
  return true;
}

void SyncFromViewer(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.inited || !EnsureChildren(ctx)) return;
  pane.ctx = &ctx;
  FollowViewerLocation(ctx);
  if (pane.loading) {
    // The listing is not ready to select in, so the wish for a forced selection is left for
    // OnSelSyncTimer to pick up.
    pane.selSyncForce = true;
    return;
  }
  // Read after FollowViewerLocation, and used below to see whether the folder shown contains the
  // viewer's entry.
  const int n = NavIndex(ctx);
  if (!pane.arc.empty() && n >= 0) {
    const std::wstring p = host::ViewerFileList(ctx).PathAt(static_cast<std::uint64_t>(n));
    // With a filtered model the entry needs a row of its own; unfiltered, any index within the
    // list is shown unless the model is suppressed.
    const bool shown = pane.model.filtered ? pane.model.IndexToRow(n) >= 0
                                           : (!pane.model.suppressed && static_cast<size_t>(n) < pane.model.list->Count());
    if (!shown) {
      const size_t split = p.find(L"::");
      // Splits the entry into archive and inner path and goes to its folder: `C:\a.zip::x\y\1.jpg`
      // leads to `C:\a.zip::x\y`, and `C:\a.zip::1.jpg`, with no backslash after the `::`, to
      // `C:\a.zip`. Both parts must be non-empty.
      if (split != std::wstring::npos && split > 0 && split + 2 < p.size()) {
        const std::wstring a = p.substr(0, split), inner = p.substr(split + 2);
        const size_t cut = inner.rfind(L'\\');
        NavigatePath(ctx, cut == std::wstring::npos ? a : a + L"::" + inner.substr(0, cut), false);
      }
    }
  }
  RestoreSelection(ctx, true);
  perf::Log("uimode", "list sync-from-viewer idx=%d", n);
}

void OnSelSyncTimer(AppContext* ctx) {
  PaneState& pane = Pane();
  // A Windows timer repeats until killed, so this makes it fire once per arming.
  if (pane.frameWindow) KillTimer(pane.frameWindow, kSelSyncTimer);
  pane.selSyncArmed = false;
  // Returning before the force flag is read keeps it set, so a forced selection asked for during a
  // load survives until a later tick.
  if (!ctx || pane.loading) return;
  const bool force = pane.selSyncForce;
  pane.selSyncForce = false;
  RestoreSelection(*ctx, force);
}

void UpdatePreviewPane(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.created) return;
  ExpPreview& preview = Preview();
  int index = SingleSelectedFileIndex();
  // With none or several files selected, the preview follows the focused entry instead.
  if (index < 0) index = FocusedEntry(pane.viewMode);
  engine::Engine* engine = host::ViewerEngine(ctx);
  filelist::FileList& list = host::ViewerFileList(ctx);
  if (index < 0 || !engine || static_cast<size_t>(index) >= list.Count()) {
    // An index of -1 makes SyncPreviewFromViewer and OnThumbnailReady ignore pictures that arrive
    // while the preview is empty.
    pane.previewIdx = -1;
    preview.Clear();
    return;
  }
  const std::wstring path = list.PathAt(static_cast<std::uint64_t>(index));
  // Compared before both remembered values are overwritten. The path matters because a changed
  // list can put another file at the same index.
  const bool moved = index != pane.previewIdx || path != preview.entryPath;
  pane.previewIdx = index;
  preview.entryPath = path;
  const std::wstring size = FormatByteSize(list.EntrySize(static_cast<std::uint64_t>(index)));
  std::uint32_t w = 0, h = 0;
  const bool known = PictureSize(*engine, index, path, &w, &h);
  wchar_t caption[256];
  if (known)
    std::swprintf(caption, 256, L"%ls  \u00B7  %u x %u  \u00B7  %ls", GridFileName(path).c_str(), w, h, size.c_str());
  else
    std::swprintf(caption, 256, L"%ls  \u00B7  %ls", GridFileName(path).c_str(), size.c_str());
  preview.SetCaption(caption);
  // Another entry's picture never stands under this entry's name: it goes (and with it the
  // full mark, so that a thumbnail may come first) until this entry's thumbnail or decode
  // arrives. The same entry keeps its full decode against its own thumbnail.
  if (moved) preview.ClearPicture();
  engine::ReadyImage ready;
  // A first-stage image is passed over here in favour of the thumbnail below;
  // SyncPreviewFromViewer does show one, but not marked as full.
  if (engine->TakeReadyImage(ready) && ReadyBelongsTo(list, ready, index) && ready.image.IsValid() &&
      !ready.firstStage) {
    preview.Show(ready.image, true);
    return;
  }
  vrellcore::ImageData thumb;
  if (engine->TryGetThumb(static_cast<std::uint32_t>(index), thumb) && thumb.IsValid()) preview.Show(thumb, false);
}

void SyncPreviewFromViewer(AppContext& ctx) {
  PaneState& pane = Pane();
  engine::Engine* engine = host::ViewerEngine(ctx);
  if (!pane.created || !engine) return;
  engine::ReadyImage ready;
  if (!engine->TakeReadyImage(ready) || !ready.image.IsValid()) return;
  // Matched against the entry the preview stands for, not the viewer's current one, as the two can
  // differ while a show is pending.
  if (ReadyBelongsTo(host::ViewerFileList(ctx), ready, pane.previewIdx)) Preview().Show(ready.image, !ready.firstStage);
}

void OnThumbnailReady(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.created) return;
  // Logged once per load: OnSourceSwap clears the flag and sets the start time.
  if (!pane.firstThumbLogged) {
    pane.firstThumbLogged = true;
    perf::Log("uimode", "list first-thumb ms=%.1f", perf::NowMs() - pane.loadStartMs);
  }
  if (pane.visible && pane.viewMode == 0) Grid().Repaint();
  ExpPreview& preview = Preview();
  engine::Engine* engine = host::ViewerEngine(ctx);
  // A thumbnail fills only an empty preview, so it cannot replace a decode or an earlier picture
  // of the entry.
  if (pane.previewIdx < 0 || preview.full || !engine || preview.image.IsValid() || preview.bitmap) return;
  vrellcore::ImageData thumb;
  if (engine->TryGetThumb(static_cast<std::uint32_t>(pane.previewIdx), thumb) && thumb.IsValid())
    preview.Show(thumb, false);
}

// Derives subfolders from the file paths in the list. The old tiles are cleared first, so outside
// an archive the pane ends up with none.
void BuildArchiveFolderTiles(AppContext& ctx) {
  PaneState& pane = Pane();
  pane.tiles.clear();
  pane.tileIsArchive.clear();
  pane.folderTiles = pane.archiveTiles = 0;
  if (pane.arc.empty()) return;
  const size_t split = pane.loc.find(L"::");
  const std::wstring inner = split == std::wstring::npos ? std::wstring() : pane.loc.substr(split + 2);
  // Ends right where a child's name begins: `C:\a.zip::` at the archive's root, `C:\a.zip::x\`
  // inside folder `x`. The closing backslash keeps a sibling such as `xy` from matching.
  const std::wstring prefix = pane.arc + L"::" + (inner.empty() ? std::wstring() : inner + L"\\");
  std::vector<std::wstring> names;
  std::unordered_set<std::wstring> seen;
  filelist::FileList& list = host::ViewerFileList(ctx);
  const auto take = [&](const std::wstring& path) {
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return;
    const size_t cut = path.find(L'\\', prefix.size());
    // For prefix `C:\a.zip::x\`, the path `C:\a.zip::x\y\1.jpg` gives the tile `y`, while
    // `C:\a.zip::x\2.jpg` has no further backslash: it is a file of this folder and makes no tile.
    if (cut == std::wstring::npos) return;
    std::wstring name = path.substr(prefix.size(), cut - prefix.size());
    if (seen.insert(name).second) names.push_back(std::move(name));
  };
  // The model's rebuild for this folder has already picked the entries below its subfolders;
  // each is still checked, as the list may have changed since.
  const ListModel& model = pane.model;
  // The model's picks count only if they were made for this very list, archive and inner folder;
  // otherwise every path is scanned.
  const bool picked = model.filtered && model.list == &list && model.archivePath == pane.arc && model.innerPath == inner;
  {
    std::lock_guard<std::mutex> lock(list.Mutex());
    if (picked) {
      // The cast turns a negative index into a huge one, so this single test rejects both ends of
      // the range.
      for (const int32_t i : model.nested)
        if (static_cast<size_t>(i) < list.paths.size()) take(list.paths[static_cast<size_t>(i)]);
    } else {
      for (const std::wstring& path : list.paths) take(path);
    }
  }
  // Orders digits by value, so `2` comes before `10`. It also gives the tiles a fixed order,
  // whatever the order of the list.
  std::sort(names.begin(), names.end(),
            [](const std::wstring& a, const std::wstring& b) { return StrCmpLogicalW(a.c_str(), b.c_str()) < 0; });
  for (std::wstring& name : names) {
    pane.tiles.push_back(GridTile{prefix + name, name});
    pane.tileIsArchive.push_back(false);
  }
  pane.folderTiles = static_cast<int>(pane.tiles.size());
}

void SelectCameFromTile() {
  PaneState& pane = Pane();
  // `upFrom` is kept on these returns, so a call made once the tiles are there can still find the
  // folder.
  if (pane.upFrom.empty() || !pane.created || pane.loading || pane.tiles.empty() || !pane.model.filterText.empty())
    return;
  int found = -1;
  for (size_t i = 0; i < pane.tiles.size(); ++i) {
    if (pane.tiles[i].path == pane.upFrom) {
      found = static_cast<int>(i);
      break;
    }
  }
  ExpGridView& grid = Grid();
  ExpDetailsView& details = Details();
  if (found >= 0) {
    pane.selChangeMuted = true;
    // The up item takes position 0 when present, so tile 2 is item 3. Each view is checked against
    // its own tiles, which may be fewer than the pane's.
    if (static_cast<size_t>(found) < grid.tiles.size()) grid.FocusTile(found + (grid.hasUpTile ? 1 : 0));
    if (static_cast<size_t>(found) < details.tiles.size()) details.FocusLeadingItem(found + (details.hasUpTile ? 1 : 0));
    pane.selChangeMuted = false;
  }
  perf::Log("uimode", "list up came-from tile=%d of %zu %ls", found, pane.tiles.size(), pane.upFrom.c_str());
  // Cleared even when no tile matched, so the focus does not jump on a later, unrelated rebuild.
  pane.upFrom.clear();
  RefreshFrameChrome();
}

// Resets the pane when the list's source changes. State comes first and views last, because the
// views are refilled from that state.
void OnSourceSwap(double nowMs) {
  PaneState& pane = Pane();
  CancelShellEnum("source-swap");
  if (pane.frameWindow) KillTimer(pane.frameWindow, kShowRetryTimer);
  pane.throttle = false;
  // Stops a wanted or previewed index of the old list from being applied to the new one.
  pane.wantShow = pane.previewIdx = -1;
  if (pane.created) Preview().Clear();
  pane.loadStartMs = nowMs;
  pane.loading = true;
  pane.firstThumbLogged = false;
  pane.model.suppressed = true;
  pane.tiles.clear();
  pane.tileIsArchive.clear();
  pane.folderTiles = pane.archiveTiles = 0;
  if (pane.created) {
    // Needs `loading` already set: with it, UpdateUpItemAndTiles hides the up item and hands both
    // views empty tiles.
    UpdateUpItemAndTiles();
    ResetViewsToTop();
  }
}

}  // namespace explorer
