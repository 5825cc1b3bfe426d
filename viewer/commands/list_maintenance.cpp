// Sorting and removing entries under the shown picture: every holder of a list index (the
// window, the engine, the views, the browser, the explorer, the reading position) follows
// the change, and the entry shown next is chosen here.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/browser/browser_window.h"
#include "viewer/commands/command_target.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/dispatcher.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

namespace commands {
namespace {

std::string Utf8(const std::wstring& w) { return plat::WideToUtf8(w); }

// What hangs on the shown picture goes with it: the region selection, the region zoom, the
// text layer and the colour picker.
void CancelShownImageTools(AppContext& ctx) {
  if (regionsearch::State(ctx) == regionsearch::RegionMode::Adjust) regionsearch::CancelSelection(ctx);
  dispatch::RegionZoomReset(ctx, "remove-current");
  textocr::DismissLayer(ctx);
  colorpicker::Dismiss(ctx);
}

// The browser and the explorer follow the changed list; the reading position is written anew.
void NotifyListFollowers(AppContext& ctx) {
  BrowserWindow::OnListChanged(ctx);
  if (ctx.attach.framed) pex::OnFileListChanged(ctx, 0);
  ctx.lastSavedResumeIndex = -1;
}

// The list was renumbered under the current entry: it is shown at its new index, and the
// slideshow is told that this was no navigation of the user's.
void ShowAsCurrent(AppContext& ctx, int index) {
  const std::uint32_t sequenceBefore = ctx.engine ? ctx.engine->sequence.load() : 0;
  const int previousIndex = ctx.currentIndex;
  ctx.currentIndex = index;
  ctx.opening.anchorWait = false;
  if (ctx.engine) ctx.engine->Navigate(index, 1);
  Slideshow::OnListRenumbered(ctx, sequenceBefore, previousIndex);
}

void Repaint(AppContext& ctx) {
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

void RetitleCurrent(AppContext& ctx) {
  appwindow::UpdateWindowTitle(ctx, ctx.currentIndex);
  appwindow::ShowMiniTitle(ctx, ctx.currentIndex, false, false);
}

bool SortRefused(AppContext& ctx) {
  std::lock_guard<std::mutex> lock(ctx.fileList.Mutex());
  return ctx.fileList.isExplicit && ctx.fileList.explicitKind != vrellcore::ExplicitKind::ShellFolder;
}

// The list path at the target's index still names the target, in the open it was resolved in.
bool TargetCellStillNamesIt(AppContext& ctx, const CommandTarget& target) {
  if (target.index < 0 || target.openGeneration != static_cast<int>(ctx.openGeneration)) return false;
  return vrellcore::SamePathExactly(ctx.fileList.PathAt(static_cast<std::uint64_t>(target.index)), target.path);
}

// The by-index removal of one entry.
void RemoveOneByIndex(AppContext& ctx, int idx) { RemoveEntriesFromList(ctx, {idx}); }

}  // namespace

void SetSortType(AppContext& ctx, int type, const wchar_t* toastText) {
  if (SortRefused(ctx)) {
    Notification::Show(ctx.hwnd, Lang("Playlist.SortBlockedToast"), 1500, Notification::Ordinary);
    return;
  }
  vrellcore::SettingsValues& v = ctx.settings.values;
  v.SortType = type;
  ctx.settings.Save();
  const wchar_t* text = toastText ? toastText : L"";
  if (ctx.fileList.Count() == 0) {
    // The next listing is ordered by the stored type.
    ctx.fileList.SetSort(type, v.SortReverse);
    Notification::Show(ctx.hwnd, text, 1200, Notification::Ordinary);
    return;
  }
  const std::wstring keep = CurrentPath(ctx);
  const int idx = ctx.fileList.Resort(type, v.SortReverse, keep);
  RefreshViewsAfterListChange(ctx);
  NotifyListFollowers(ctx);
  if (idx >= 0) ShowAsCurrent(ctx, idx);
  RetitleCurrent(ctx);
  Notification::Show(ctx.hwnd, text, 1200, Notification::Ordinary);
  Repaint(ctx);
  StartArchiveDateTakenIfNeeded(ctx);
}

void RefreshViewsAfterListChange(AppContext& ctx) {
  WebtoonView::SuspendForListMutation(ctx);
  if (ctx.engine) ctx.engine->ApplyListRemoval();
  WebtoonView::RebuildAfterListMutation(ctx);
  if (ctx.dualView.active) {
    DualView::ReleaseRightPage(ctx);
    const bool repaint = ctx.dualView.pairShown || ctx.dualView.holdAdoption != 0;
    ctx.dualView.pairShown = false;
    DualView::ReleaseTransitionHold(ctx);
    if (repaint) Repaint(ctx);
    DualView::EnsureRightPage(ctx);
  }
  if (ctx.quadView.active) {
    QuadView::ReleaseAuxPages(ctx);
    if (ctx.currentIndex >= 0) QuadView::RequestNextAuxPage(ctx);
  }
  GridView::RemapSelection(ctx, true);
  FilmStrip::RemapAfterListChange(ctx, true);
}

void ResyncCurrentPanels(AppContext& ctx, const char* why) {
  if (ctx.currentIndex >= 0 || !ctx.docPath.empty()) ExifPanel::Update(ctx);
  if (ctx.currentIndex >= 0) {
    appwindow::RefreshGpsState(ctx, ctx.currentIndex, true);
  } else if (ctx.docPath.empty()) {
    ctx.opening.gpsState = appwindow::OpeningState::GpsState{};
  }
  perf::Log("exif-panel", "resync current why=%s idx=%d panel=%d gps-idx=%d", why ? why : "", ctx.currentIndex,
            ctx.exifPanel.visible ? 1 : 0, ctx.opening.gpsState.index);
}

void ClearShownDocument(AppContext& ctx) {
  ctx.currentIndex = -1;
  ctx.shown.tiledImage.Reset();
  ctx.shown = ShownPicture{};
  ctx.docPath.clear();
  ctx.shownPath.clear();
  if (ctx.slideshow.running) Slideshow::Stop(ctx);
}

void RemoveCurrentEntry(AppContext& ctx) {
  CancelShownImageTools(ctx);
  int a = ctx.currentIndex;
  if (a < 0) a = ctx.fileList.IndexOf(ctx.docPath);
  if (a < 0) {
    perf::Log("file", "remove-current not in list — list kept %s", Utf8(ctx.docPath).c_str());
  } else {
    const std::int32_t one = a;
    if (ctx.engine) ctx.engine->ArmListRemoval(&one, 1);
    ctx.fileList.RemoveAt(static_cast<std::uint64_t>(a));
  }
  RefreshViewsAfterListChange(ctx);
  NotifyListFollowers(ctx);
  const int n = static_cast<int>(ctx.fileList.Count());
  if (n == 0) {
    ClearShownDocument(ctx);
  } else {
    ShowAsCurrent(ctx, std::min(std::max(a, 0), n - 1));
  }
  ResyncCurrentPanels(ctx, "remove");
  RetitleCurrent(ctx);
  Repaint(ctx);
}

void RemoveEntriesFromList(AppContext& ctx, const std::vector<int>& indices) {
  if (indices.empty()) return;
  const int a = std::max(ctx.currentIndex, 0);
  const std::wstring keep = CurrentPath(ctx);
  const bool removedCurrent = std::binary_search(indices.begin(), indices.end(), a);
  if (removedCurrent) CancelShownImageTools(ctx);
  if (ctx.engine) ctx.engine->ArmListRemoval(indices.data(), indices.size());
  ctx.fileList.RemoveIndices(indices);
  RefreshViewsAfterListChange(ctx);
  NotifyListFollowers(ctx);
  const int n = static_cast<int>(ctx.fileList.Count());
  if (n > 0) {
    const auto below = std::lower_bound(indices.begin(), indices.end(), a) - indices.begin();
    const int shifted = a - static_cast<int>(below);
    int it = -1;
    if (!removedCurrent) {
      // The surviving entry moved down by the removed indices below it; the list is searched
      // only when it is not found there.
      it = shifted >= 0 && shifted < n && ctx.fileList.PathAtIs(static_cast<std::uint64_t>(shifted), keep)
               ? shifted
               : ctx.fileList.IndexOf(keep);
    }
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

bool IsTargetStillCurrent(AppContext& ctx, const CommandTarget& target) {
  if (target.fromGrid) return TargetCellStillNamesIt(ctx, target);
  return ctx.currentIndex == target.index && target.openGeneration == static_cast<int>(ctx.openGeneration) &&
         vrellcore::SamePathExactly(CurrentPath(ctx), target.path);
}

bool IsListPending(AppContext& ctx) {
  if (ctx.currentIndex < 0) return true;
  if (!ctx.opening.anchorWait) return false;
  return ctx.fileList.AnchorIndex() < 0;
}

void NoteGridNeighbour(AppContext& ctx, int index) {
  const int n = static_cast<int>(ctx.fileList.Count());
  std::wstring neighbour;
  if (index + 1 < n) neighbour = ctx.fileList.PathAt(static_cast<std::uint64_t>(index + 1));
  else if (index - 1 >= 0 && index - 1 < n) neighbour = ctx.fileList.PathAt(static_cast<std::uint64_t>(index - 1));
  if (ctx.gridView.active) ctx.gridView.pendingPath = neighbour;
}

void RemoveTargetFromList(AppContext& ctx, const CommandTarget& target) {
  const int cur = ctx.currentIndex;
  if (target.fromGrid) {
    const int idx = TargetCellStillNamesIt(ctx, target) ? target.index : ctx.fileList.IndexOf(target.path);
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
  const int idx = ctx.fileList.IndexOf(target.path);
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
