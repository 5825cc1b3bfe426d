// The start folder's listing begun before the frame is built: the command that brings the
// list up asks the viewer to list the pane's start folder first, so that the folder is read
// while the frame, its chrome and the pane's windows are made; the pane's first navigation
// takes that listing as its own source swap instead of opening the folder again.
#include <mutex>

#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_life.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/filelist/file_list.h"
#include "viewer/shellitems/shell_paths.h"

using app::AppContext;
using shellitems::IsRecycleBinPath;

namespace explorer {
namespace {

// The viewer's list is still the one the early listing started: nothing opened since, and its
// source is that folder.
bool ListStillEarly(AppContext& ctx) {
  const PaneState& pane = Pane();
  if (pane.earlyFolder.empty()) return false;
  filelist::FileList& list = host::ViewerFileList(ctx);
  return list.Generation() == pane.earlyGeneration && IsCurrentSource(ctx, std::wstring(), pane.earlyFolder);
}

void Forget() {
  PaneState& pane = Pane();
  pane.earlyFolder.clear();
  pane.earlyGeneration = 0;
  pane.earlyStartMs = 0;
}

}  // namespace

bool BeginEarlyListing(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!explorer::host::EngineExists(ctx) || !pane.earlyFolder.empty()) return false;
  // Only the pane's first start lists a folder of its own: a pane with a location keeps it,
  // and a viewer with a list is followed.
  if (!pane.loc.empty() || !pane.pending.text.empty()) return false;
  filelist::FileList& list = host::ViewerFileList(ctx);
  if (list.Count() > 0 || list.IsEnumerating()) return false;
  const std::wstring start = ComputeStartFolder();
  const bool deferred = !pane.deferredStart.empty();
  pane.deferredStart.clear();
  if (start.empty() || deferred) return false;
  // What navigation would refuse, probe or treat as another kind of place is left to it.
  const Location loc = ParseLocation(start);
  const std::wstring& folder = loc.text;
  if (loc.shell || loc.InArchive() || IsSlowDrivePath(folder) || IsRecycleBinPath(loc.parsing)) return false;
  const DWORD a = plat::ShellPathAttributes(folder);
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const double t0 = perf::NowMs();
  host::OpenFolder(ctx, folder, 1);
  pane.earlyFolder = folder;
  pane.earlyGeneration = list.Generation();
  pane.earlyStartMs = t0;
  // The listing is not the pane's until its navigation takes it: the views show none of it.
  pane.model.suppressed = true;
  perf::Log("uimode", "list early-enum start %ls gen=%llu", folder.c_str(),
            static_cast<unsigned long long>(pane.earlyGeneration));
  return true;
}

bool EarlyListingCurrent(AppContext& ctx) { return ListStillEarly(ctx); }

double TakeEarlyListing(AppContext& ctx, const std::wstring& location) {
  PaneState& pane = Pane();
  if (pane.earlyFolder.empty()) return -1;
  const bool current = ListStillEarly(ctx);
  if (current && location == pane.earlyFolder) {
    const double startMs = pane.earlyStartMs;
    perf::Log("uimode", "list early-enum taken %ls", location.c_str());
    Forget();
    return startMs;
  }
  pane.model.suppressed = false;
  perf::Log("uimode", "list early-enum dropped why=%s folder=%ls to=%ls", current ? "location" : "stale",
            pane.earlyFolder.c_str(), location.c_str());
  Forget();
  return -1;
}

void RequestThumbnailsOfTakenListing(AppContext& ctx) {
  PaneState& pane = Pane();
  filelist::FileList& list = host::ViewerFileList(ctx);
  if (!pane.created || !pane.visible || pane.viewMode != 0) return;
  ExpGridView& grid = Grid();
  if (!grid.IsVisible()) return;
  if (list.IsEnumerating()) {
    // The listing's end forgets the thumbnail requests made before it: the engine asks for the
    // first cells' files itself as the listing ends, a window-thread turn ahead of the pane.
    engine::Engine* engine = host::ViewerEngine(ctx);
    if (!engine) return;
    GridLayout layout;
    grid.ComputeLayout(layout);
    engine->LeadThumbsOnNextSwap(grid.CellsInViewAtTop(layout));
    // Ended meanwhile: the lead may have come too late for it; the cells are asked for below.
    if (list.IsEnumerating()) return;
    engine->LeadThumbsOnNextSwap(0);
  }
  // Only a listing already handed over: its end (which forgets the thumbnail requests) has run
  // before the list says it is no longer enumerating.
  if (list.Count() == 0) return;
  // The rows stay hidden until the list's end is handled; the cells in view are only asked for.
  const bool suppressed = pane.model.suppressed;
  pane.model.suppressed = false;
  GridLayout layout;
  grid.ComputeLayout(layout);
  grid.RequestVisibleThumbnails(layout);
  pane.model.suppressed = suppressed;
}

}  // namespace explorer
