// Sorting and removing entries under the shown picture: every holder of a list index (the
// window, the engine, the views, the browser, the explorer, the reading position) follows
// the change, and the entry shown next is chosen here.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/engine/engine.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/lang.h"
#include "viewer/metadata/exif_panel.h"
#include "viewer/output/slideshow.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;
using output::Slideshow;

namespace commands {

using browser::BrowserWindow;
using foundation::Lang;
using metadata::ExifPanel;
using render::ShownPicture;
using views::DualView;
using views::FilmStrip;
using views::GridView;
using views::Notification;
using views::QuadView;
using views::WebtoonView;

namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// What hangs on the shown picture goes with it: the region selection, the region zoom, the
// text layer and the colour picker.
void CancelShownImageTools(AppContext& ctx) {
  // Only a selection in Adjust mode is cancelled here; the region zoom, text layer and colour
  // picker below are reset whatever the mode.
  if (region::search::State(ctx) == region::search::RegionMode::Adjust) region::search::CancelSelection(ctx);
  commands::RegionZoomReset(ctx, "remove-current");
  region::ocr::DismissLayer(ctx);
  region::colorpicker::Dismiss(ctx);
}

// The browser and the explorer follow the changed list; the reading position is written anew.
void NotifyListFollowers(AppContext& ctx) {
  BrowserWindow::OnListChanged(ctx);
  if (views::host::Framed(ctx)) explorer::OnFileListChanged(ctx, 0);
  // After a removal the same number can name another file: with entry 5 gone, the former entry 6
  // is now 5. Setting the saved index to -1, which no entry has, keeps the two from being taken
  // for the same place.
  commands::host::LastSavedResumeIndex(ctx) = -1;
}

// The list was renumbered under the current entry: it is shown at its new index, and the
// slideshow is told that this was no navigation of the user's.
void ShowAsCurrent(AppContext& ctx, int index) {
  // The engine's sequence and the old index are read before either changes, because
  // OnListRenumbered below is handed the state from before this renumbering. Without an engine the
  // sequence counts as 0.
  const std::uint32_t sequenceBefore = views::host::EngineOf(ctx) ? views::host::EngineOf(ctx)->sequence.load() : 0;
  const int previousIndex = views::host::CurrentIndex(ctx);
  views::host::CurrentIndex(ctx) = index;
  // The place in the list is known from here on, so nothing waits for the anchor any more;
  // IsListPending answers false for this entry.
  commands::host::AnchorWait(ctx) = false;
  if (views::host::EngineOf(ctx)) views::host::EngineOf(ctx)->Navigate(index, 1);
  Slideshow::OnListRenumbered(ctx, sequenceBefore, previousIndex);
}

void Repaint(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

void RetitleCurrent(AppContext& ctx) {
  window::UpdateWindowTitle(ctx, views::host::CurrentIndex(ctx));
  window::ShowMiniTitle(ctx, views::host::CurrentIndex(ctx));
}

// An explicit list keeps its own order, except when it came from a shell folder. Both fields are
// read under the list's mutex so that they belong to the same list, and the lock is gone again
// before the caller goes on to use the list.
bool SortRefused(AppContext& ctx) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  std::lock_guard<std::mutex> lock(list.Mutex());
  return list.isExplicit && list.explicitKind != filelist::ExplicitKind::ShellFolder;
}

// The list path at the target's index still names the target, in the open it was resolved in.
bool TargetCellStillNamesIt(AppContext& ctx, const CommandTarget& target) {
  // The generation is compared because an index from an earlier open may be in range in the
  // present list and name another file. Negative indices leave here, before the cast to unsigned
  // below would turn them into huge ones.
  if (target.index < 0 || target.openGeneration != static_cast<int>(commands::host::OpenGeneration(ctx))) return false;
  return filelist::SamePathExactly(views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(target.index)),
                                   target.path);
}

// The by-index removal of one entry.
void RemoveOneByIndex(AppContext& ctx, int idx) { RemoveEntriesFromList(ctx, {idx}); }

}  // namespace

// Stores the sort type and reorders the list around the shown file. A refused sort returns before
// the settings are touched; an accepted one is saved even when the list is empty, so the choice
// holds for the next listing.
void SetSortType(AppContext& ctx, int type, const wchar_t* toastText) {
  if (SortRefused(ctx)) {
    Notification::Show(views::host::Hwnd(ctx), Lang("Playlist.SortBlockedToast"), 1500, Notification::Ordinary);
    return;
  }
  vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  v.SortType = type;
  views::host::SettingsOf(ctx).Save();
  const wchar_t* text = toastText ? toastText : L"";
  if (views::host::FileListOf(ctx).Count() == 0) {
    // The next listing is ordered by the stored type.
    views::host::FileListOf(ctx).SetSort(type, v.SortReverse);
    Notification::Show(views::host::Hwnd(ctx), text, 1200, Notification::Ordinary);
    return;
  }
  // The path is taken before Resort because the current index names some other entry afterwards.
  // Resort gives back the new place of this path; with a negative answer nothing is navigated and
  // the index stays as it was.
  const std::wstring keep = CurrentPath(ctx);
  const int idx = views::host::FileListOf(ctx).Resort(type, v.SortReverse, keep);
  RefreshViewsAfterListChange(ctx);
  NotifyListFollowers(ctx);
  if (idx >= 0) ShowAsCurrent(ctx, idx);
  RetitleCurrent(ctx);
  Notification::Show(views::host::Hwnd(ctx), text, 1200, Notification::Ordinary);
  Repaint(ctx);
  StartArchiveDateTakenIfNeeded(ctx);
}

// Brings the engine and each view in line with a list that has already changed, so callers run it
// after the removal or sort. The strip is suspended before the engine applies the change and
// rebuilt after it. Sorting and metadata edits come here too, without having armed a removal.
void RefreshViewsAfterListChange(AppContext& ctx) {
  WebtoonView::SuspendForListMutation(ctx);
  if (views::host::EngineOf(ctx)) views::host::EngineOf(ctx)->ApplyListRemoval();
  WebtoonView::RebuildAfterListMutation(ctx);
  DualView& dual = views::host::DualViewOf(ctx);
  if (dual.active) {
    DualView::ReleaseRightPage(ctx);
    // Read before the two calls below clear the pair and its hold, since afterwards nothing would
    // tell that a pair was on screen and needs repainting.
    const bool repaint = dual.pairShown || dual.holdAdoption != 0;
    dual.pairShown = false;
    DualView::ReleaseTransitionHold(ctx);
    if (repaint) Repaint(ctx);
    // The right page was released above because its index may now name another file; it is
    // requested again from the changed list.
    DualView::EnsureRightPage(ctx);
  }
  if (views::host::QuadViewOf(ctx).active) {
    QuadView::ReleaseAuxPages(ctx);
    // Without a current entry there is no sheet to fill, so the released pages stay empty.
    if (views::host::CurrentIndex(ctx) >= 0) QuadView::RequestNextAuxPage(ctx);
  }
  GridView::RemapSelection(ctx, true);
  FilmStrip::RemapAfterListChange(ctx, true);
}

// Three cases: with a current entry both the panel and the GPS facts are refreshed; with only an
// open document the panel is refreshed and the GPS facts stay; with neither, the GPS facts are
// cleared. The index and DocPath must therefore be settled before the call.
void ResyncCurrentPanels(AppContext& ctx, const char* why) {
  if (views::host::CurrentIndex(ctx) >= 0 || !commands::host::DocPath(ctx).empty()) ExifPanel::Update(ctx);
  if (views::host::CurrentIndex(ctx) >= 0) {
    window::RefreshGpsState(ctx, views::host::CurrentIndex(ctx), true);
  } else if (commands::host::DocPath(ctx).empty()) {
    // No entry and no document: the GPS facts name none.
    commands::host::GpsIndex(ctx) = -2;
    commands::host::HasGps(ctx) = false;
    commands::host::GpsLatitude(ctx) = 0;
    commands::host::GpsLongitude(ctx) = 0;
  }
  perf::Log("exif-panel", "resync current why=%s idx=%d panel=%d gps-idx=%d", why ? why : "",
            views::host::CurrentIndex(ctx), commands::host::ExifPanelOf(ctx).visible ? 1 : 0,
            commands::host::GpsIndex(ctx));
}

// Leaves the viewer with no entry and no document, for a list that has just lost its last one.
// DocPath has to be emptied here, as ResyncCurrentPanels, called next by both removals, clears the
// GPS facts only when it is empty.
void ClearShownDocument(AppContext& ctx) {
  views::host::CurrentIndex(ctx) = -1;
  views::host::ShownOf(ctx).tiledImage.Reset();
  views::host::ShownOf(ctx) = ShownPicture{};
  commands::host::DocPath(ctx).clear();
  commands::host::ShownPath(ctx).clear();
  if (commands::host::SlideshowOf(ctx).running) Slideshow::Stop(ctx);
}

// Drops the shown entry and shows the one that takes its place. With entries 0 to 4, removing 2
// shows the new 2 (formerly 3), and removing 4 leaves n = 4, so min(4, 3) shows 3. If the file is
// not in the list nothing is removed, and the negative index is raised to 0, so the first entry is
// shown.
void RemoveCurrentEntry(AppContext& ctx) {
  CancelShownImageTools(ctx);
  int a = views::host::CurrentIndex(ctx);
  // A document can be open without a current index; its entry is then looked up by path.
  if (a < 0) a = views::host::FileListOf(ctx).IndexOf(commands::host::DocPath(ctx));
  if (a < 0) {
    perf::Log("file", "remove-current not in list — list kept %s", Utf8(commands::host::DocPath(ctx)).c_str());
  } else {
    const std::int32_t one = a;
    // The engine gets the index while it still has its old meaning, so arming comes before
    // RemoveAt. ApplyListRemoval, called from RefreshViewsAfterListChange, completes the pair.
    if (views::host::EngineOf(ctx)) views::host::EngineOf(ctx)->ArmListRemoval(&one, 1);
    views::host::FileListOf(ctx).RemoveAt(static_cast<std::uint64_t>(a));
  }
  RefreshViewsAfterListChange(ctx);
  NotifyListFollowers(ctx);
  const int n = static_cast<int>(views::host::FileListOf(ctx).Count());
  if (n == 0) {
    ClearShownDocument(ctx);
  } else {
    ShowAsCurrent(ctx, std::min(std::max(a, 0), n - 1));
  }
  ResyncCurrentPanels(ctx, "remove");
  RetitleCurrent(ctx);
  Repaint(ctx);
}

// Removes several entries in one step. The indices must be ascending and without duplicates,
// numbered as in the list before the removal: the binary search needs the order, and the count of
// removed indices below the current entry becomes its shift.
void RemoveEntriesFromList(AppContext& ctx, const std::vector<int>& indices) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  if (indices.empty()) return;
  // With no current entry the removal is reckoned from entry 0.
  const int a = std::max(views::host::CurrentIndex(ctx), 0);
  const std::wstring keep = CurrentPath(ctx);
  const bool removedCurrent = std::binary_search(indices.begin(), indices.end(), a);
  if (removedCurrent) CancelShownImageTools(ctx);
  if (views::host::EngineOf(ctx)) views::host::EngineOf(ctx)->ArmListRemoval(indices.data(), indices.size());
  list.RemoveIndices(indices);
  RefreshViewsAfterListChange(ctx);
  NotifyListFollowers(ctx);
  const int n = static_cast<int>(list.Count());
  if (n > 0) {
    // With entry 5 current and {1, 3} removed, two indices lie below, so the entry is now at 3.
    // With {1, 5} removed, one lies below and shifted is 4, where the former entry 6 now stands:
    // the next picture follows by itself.
    const auto below = std::lower_bound(indices.begin(), indices.end(), a) - indices.begin();
    const int shifted = a - static_cast<int>(below);
    int it = -1;
    if (!removedCurrent) {
      // The surviving entry moved down by the removed indices below it; the list is searched
      // only when it is not found there.
      it = shifted >= 0 && shifted < n && list.PathAtIs(static_cast<std::uint64_t>(shifted), keep) ? shifted
                                                                                                   : list.IndexOf(keep);
    }
    // Reached when the current entry was removed or its path is no longer found. The clamp covers
    // a removal at the end of the list, where the last remaining entry is shown.
    if (it < 0) it = std::clamp(shifted, 0, n - 1);
    ShowAsCurrent(ctx, it);
    if (removedCurrent) {
      ResyncCurrentPanels(ctx, "remove-multi");
    }
  } else {
    ClearShownDocument(ctx);
    ResyncCurrentPanels(ctx, "remove-multi");
  }
  RetitleCurrent(ctx);
  Repaint(ctx);
}

// A grid target only has to keep its cell, whether or not it is the shown picture. Any other
// target must match in index, open generation and path together, since after a removal the same
// index can name the next file.
bool IsTargetStillCurrent(AppContext& ctx, const CommandTarget& target) {
  if (target.fromGrid) return TargetCellStillNamesIt(ctx, target);
  return views::host::CurrentIndex(ctx) == target.index &&
         target.openGeneration == static_cast<int>(commands::host::OpenGeneration(ctx)) &&
         filelist::SamePathExactly(CurrentPath(ctx), target.path);
}

// True while indices cannot be relied on for a removal: there is no current entry, or the opened
// file is still awaited and its anchor is not found yet. RemoveTargetFromList then keeps entries
// that are not the current one.
bool IsListPending(AppContext& ctx) {
  if (views::host::CurrentIndex(ctx) < 0) return true;
  if (!commands::host::AnchorWait(ctx)) return false;
  return views::host::FileListOf(ctx).AnchorIndex() < 0;
}

// Picks the path the grid is to select after a removal, so it must run before the list changes.
// The next entry is preferred; for the last one, such as 4 of 0 to 4, it is entry 3. A single
// entry has no neighbour and leaves the path empty.
void NoteGridNeighbour(AppContext& ctx, int index) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  const int n = static_cast<int>(list.Count());
  std::wstring neighbour;
  if (index + 1 < n) neighbour = list.PathAt(static_cast<std::uint64_t>(index + 1));
  else if (index - 1 >= 0 && index - 1 < n) neighbour = list.PathAt(static_cast<std::uint64_t>(index - 1));
  GridView& grid = views::host::GridViewOf(ctx);
  if (grid.active) grid.pendingPath = neighbour;
}

// Takes a file out of the list after a command on it, although the list may have moved on since
// the target was resolved. The shown entry goes through RemoveCurrentEntry, another one by index
// and only when the list is not pending, and a path that is not found removes nothing.
void RemoveTargetFromList(AppContext& ctx, const CommandTarget& target) {
  const int cur = views::host::CurrentIndex(ctx);
  if (target.fromGrid) {
    // The stored index is used only while its cell still names the target; otherwise the path
    // decides, so that a shifted index cannot remove a neighbour.
    const int idx =
        TargetCellStillNamesIt(ctx, target) ? target.index : views::host::FileListOf(ctx).IndexOf(target.path);
    if (idx < 0) {
      perf::Log("file", "grid target remove idx=%d cur=%d -> not in list, kept", idx, cur);
    } else if (idx == cur) {
      NoteGridNeighbour(ctx, idx);
      perf::Log("file", "grid target remove idx=%d cur=%d -> current", idx, cur);
      RemoveCurrentEntry(ctx);
    } else if (!IsListPending(ctx)) {
      NoteGridNeighbour(ctx, idx);
      perf::Log("file", "grid target remove idx=%d cur=%d -> by-index", idx, cur);
      RemoveOneByIndex(ctx, idx);
    } else {
      perf::Log("file", "grid target remove idx=%d cur=%d -> list pending, kept", idx, cur);
    }
    return;
  }
  if (IsTargetStillCurrent(ctx, target)) {
    RemoveCurrentEntry(ctx);
    return;
  }
  // The shown picture, its index or the open has changed since the target was resolved, so only
  // the path can still identify the entry. It may turn out to be the current one at a new index.
  const int idx = views::host::FileListOf(ctx).IndexOf(target.path);
  if (idx < 0) {
    perf::Log("file", "target moved during modal: path-idx=%d cur=%d -> not in list, kept", idx, cur);
  } else if (idx == cur) {
    perf::Log("file", "target moved during modal: path-idx=%d cur=%d -> still current", idx, cur);
    RemoveCurrentEntry(ctx);
  } else if (!IsListPending(ctx)) {
    perf::Log("file", "target moved during modal: path-idx=%d cur=%d -> removed by path", idx, cur);
    RemoveOneByIndex(ctx, idx);
  } else {
    perf::Log("file", "target moved during modal: path-idx=%d cur=%d -> list pending, kept", idx, cur);
  }
}

}  // namespace commands
