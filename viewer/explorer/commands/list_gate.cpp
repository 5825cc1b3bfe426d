// The list state's command gate: every viewer command passes it while the frame shows the
// list. It refuses what would act on the wrong file or at the wrong time, turns delete, copy,
// cut, paste and print of a selection into list operations, and tells the user once that a
// move or copy cannot be undone.
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/chrome/chrome_state.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_host.h"
#include "viewer/explorer/pane/pane_navigate.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"
#include "viewer/output/print_multi.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {

using namespace cmdid;

namespace {

// Both ends count, so a family of commands tested this way must have consecutive numbers between
// its first and last name.
bool In(unsigned id, unsigned first, unsigned last) { return id >= first && id <= last; }

// Returns true, the gate's sign for "handled here", so a caller can return this call directly and
// the command goes no further. The format needs one %d for the id. The route is kept as a bare
// pointer in cmdRoute and read after this call, so it has to be a literal or other text that
// outlives it.
bool Refuse(AppContext& ctx, const char* route, const char* key, const char* format, unsigned id) {
  (void)ctx;
  perf::Log("uimode", format, static_cast<int>(id));
  PaneToast(key);
  Pane().cmdRoute = route;
  return true;
}

// Busy: the toast, the raise of the progress window, "denied:busy".
bool RefuseBusy(unsigned id) {
  perf::Log("uimode", "list cmd denied:busy id=%d", static_cast<int>(id));
  PaneToast("Explorer.FileOpBusy");
  RaiseShellOperationWindow();
  Pane().cmdRoute = "denied:busy";
  return true;
}

// Undo has its own path through the gate because it does not depend on the selection. The checks
// run from busy, through the notice about the last move or copy, to the webtoon lock, and then the
// undo itself starts. Apart from a pane not yet created, each outcome is consumed.
bool UndoDelete(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.created) return false;
  if (PaneBusy()) return RefuseBusy(kUndoDelete);
  if (pane.undoNoticeArmed) {
    // Disarmed before the comparison, so the notice appears at most once for each arming and the
    // next undo goes through to the delete stack.
    pane.undoNoticeArmed = false;
    // The mark tells whether the delete stack has changed since the notice was armed. With a mark
    // of 4 and a generation still at 4 the user is told that the move cannot be undone; at 5 the
    // stack has changed since, so the undo below is carried out.
    if (commands::Generation() == pane.undoNoticeMark) {
      PaneToast("Explorer.UndoNotForMove");
      perf::Log("uimode", "list undo notice (last op was move/copy)");
      pane.cmdRoute = "consumed:undo-notice";
      return true;
    }
    perf::Log("uimode", "list undo notice skipped (delete-undo stack changed since move/copy)");
  }
  if (host::WebtoonActive(ctx)) {
    PaneToast("Cmd.WebtoonListLocked");
    perf::Log("webtoon", "blocked list-mutating cmd id=%d", static_cast<int>(kUndoDelete));
    pane.cmdRoute = "denied:webtoon";
    return true;
  }
  std::vector<std::wstring> restored;
  // The restore may finish within this call or go on as a batch. In the batch case the local list
  // is gone by the time it completes, so the callback captures nothing and reselects from the
  // paths it is handed.
  const bool started = commands::UndoLastDelete(
      ctx, &restored, [](AppContext& app, const std::vector<std::wstring>& paths, bool) {
        ApplyUndoResult(app, paths, true);
      });
  // While the batch runs, the restored entries are left to the callback. Applying the result here
  // would work on a list that is not yet complete.
  if (started && commands::BatchRunning()) {
    perf::Log("uimode", "list undo started async (reselect at completion)");
    pane.cmdRoute = "consumed:undo";
  } else if (started) {
    ApplyUndoResult(ctx, restored, true);
    pane.cmdRoute = "consumed:undo";
  } else {
    perf::Log("uimode", "list undo had=0 restored=0");
    pane.cmdRoute = "consumed:undo-nothing";
  }
  return true;
}

// The destination is the pane's own location, so that is settled first: it must be loaded and not
// empty, not waiting on a typed path, not a shell location and not inside an archive. The busy
// check has already been made by FilterListCommand.
bool Paste(AppContext& ctx) {
  PaneState& pane = Pane();
  if (!pane.created || pane.loading || pane.loc.empty()) {
    perf::Log("uimode", "list cmd denied:noloc id=%d loading=%d", static_cast<int>(kExplorerPasteFiles),
              pane.loading ? 1 : 0);
    PaneToast("Explorer.PasteNoFolder");
    pane.cmdRoute = "denied:noloc";
    return true;
  }
  // A typed path is still being checked, so the folder shown now may be about to be replaced.
  if (!pane.pending.text.empty())
    return Refuse(ctx, "denied:pending", "Explorer.PathChecking", "list cmd denied:pending id=%d", kExplorerPasteFiles);
  if (IsShellLocation(pane.loc))
    return Refuse(ctx, "denied:virtual", "Explorer.VirtualFolderDenied", "list cmd denied:virtual id=%d",
                  kExplorerPasteFiles);
  if (!pane.arc.empty() || pane.loc.find(L"::") != std::wstring::npos)
    return Refuse(ctx, "denied:archive", "Explorer.ArchiveEntryReadOnly", "list cmd denied:archive id=%d",
                  kExplorerPasteFiles);
  pane.cmdRoute = RunListMultiCommand(ctx, kExplorerPasteFiles);
  return true;
}

}  // namespace

// Brings the viewer level with the list before a command compares the two. Without it, a command
// pressed right after a selection change would find the previous image still current and be
// refused. With several files selected the viewer is left where it is, but the retry timer and the
// throttle are cleared in either case.
void FlushShow(AppContext& ctx) {
  constexpr unsigned kShowRetryTimer = 150;
  PaneState& pane = Pane();
  if (pane.wantShow >= 0 && pane.wantShow != explorer::host::CurrentIndex(ctx) && SelectedFileCount() <= 1)
    SyncViewerToPendingSelection(ctx);
  if (pane.frameWindow) KillTimer(pane.frameWindow, kShowRetryTimer);
  pane.throttle = false;
}

// Loading is not part of this, unlike the rename's own busy test; Paste and the multiple print
// test it themselves and answer with another toast.
bool PaneBusy() {
  const PaneState& pane = Pane();
  return pane.fileOpBusy || pane.pendingDrop || commands::BatchRunning() || pane.dragging;
}

void PaneToastText(const std::wstring& text) {
  if (text.empty()) return;
  // The context is set by the first command or key that reaches the pane; until there is one, the
  // toast goes through the status route.
  if (AppContext* app = Pane().ctx)
    explorer::host::ShowToast(*app, text.c_str(), 2200);
  else
    explorer::ShowStatusToast(text.c_str(), 2200);
}

void PaneToastKey(const char* key) { PaneToastText(Lang(key)); }

// Copy, print and open external belong here too, since they also need a definite file. Paste and
// undo are absent because FilterListCommand deals with them before relying on this answer.
bool IsListMutatingCommand(unsigned id) {
  return In(id, kRatingNone, kRatingReject) || id == kCopyImage || id == kFileDelete || id == kDeletePerm ||
         id == kFileRename || id == kOpenExternal || id == kSetWallpaper || id == kPrint || In(id, kGpsKakao, kGpsNaver) ||
         id == kAlbumSave1 || id == kAlbumSave2 || id == kEditDate || id == kEditGps || id == kCopyFile ||
         id == kEditImage || id == kExplorerCut;
}

// FilterListCommand does not consult this table, so a caller wanting these commands refused has to
// ask here first, as HandleListKey does.
bool IsListRefusedViewCommand(unsigned id) {
  static const unsigned kView[] = {
      kNavPrev, kNavNext, kNavFirst, kNavLast, kJumpBack10, kJumpFwd10, kRandomPrev, kRandomNext, kZoomReset, kZoom100,
      kZoomIn, kZoomOut, kZoomInFine, kZoomOutFine, kRotateNone, kRotate180, kRotateLeft, kRotateRight, kRotateCcwKey,
      kRotateCwKey, kRotateCw90, kRotateCcw90, kRotateRight10, kRotateLeft10, kFlipHorizontal, kFlipVertical, kViewReset,
      kAdjustPanel, kAnimPlayPause, kAnimStepBack, kAnimStepFwd, kAnimSpeedQuarter, kAnimSpeedHalf, kAnimSpeedNormal,
      kAnimSpeedDouble, kAnimSpeedFourfold, kAnimFrameSave, kRegionSearch, kTextLayer, kColorPicker, kGridView,
      kCloseImage,
      // The view's own layout and panels.
      kViewFit1, kViewUpscaleSmall, kViewOriginal, kDualView, kFilmstrip, kDualCoverAlone, kNavmapToggle, kKeepZoom,
      kViewFitHeight, kTranspCycle, kViewFitWidth, kWebtoonToggle, kTitleBarPin, kNavPrevPath, kNavNextPath,
      kDualUnassigned, kDualSmartRtl, kDualSmartLtr, kControlBarHide, kViewExif, kFitWindowToImage, kExifCopy,
      kGroupCycle, kHdrCycle};
  for (unsigned v : kView)
    if (v == id) return true;
  return false;
}

// True means the command was carried out or refused here and must go no further; false lets the
// caller run it as usual. On true, cmdRoute holds the reason for the key log.
bool FilterListCommand(AppContext& ctx, unsigned id) {
  PaneState& pane = Pane();
  // Cleared first, so that a route left by an earlier command is not reported for this one.
  pane.cmdRoute = nullptr;
  pane.ctx = &ctx;
  if (id == kUndoDelete) return UndoDelete(ctx);
  const bool mutating = IsListMutatingCommand(id);
  // Paste is named separately because it is not in the mutating set, yet must not start beside a
  // running operation.
  if ((id == kExplorerPasteFiles || mutating) && PaneBusy()) return RefuseBusy(id);
  if (id == kExplorerPasteFiles) return Paste(ctx);
  if (!mutating) return false;

  // Must come before the selection is compared with the current index further down.
  if (pane.created) FlushShow(ctx);
  const int n = pane.created ? SelectedFileCount() : 0;
  if (id == kPrint && n >= 2) {
    if (pane.loading) {
      perf::Log("uimode", "list cmd denied:loading id=%d sel=%d", static_cast<int>(id), n);
      PaneToast("Common.Loading");
      pane.cmdRoute = "denied:loading";
      return true;
    }
    std::vector<std::wstring> paths = SelectedPaths();
    perf::Log("uimode", "list cmd consumed:print-multi id=%d sel=%d n=%zu", static_cast<int>(id), n, paths.size());
    CancelTreeLabelEdit(ctx, "modal");
    output::printmgr::PrintFiles(ctx, std::move(paths), "explorer");
    pane.cmdRoute = "consumed:print-multi";
    return true;
  }
  // A single file is left out on purpose: it falls to the comparison below and, if it is the shown
  // one, goes on to the viewer's own command.
  if ((id == kFileDelete || id == kDeletePerm || id == kCopyFile || id == kExplorerCut) && n >= 2) {
    pane.cmdRoute = RunListMultiCommand(ctx, id);
    perf::Log("uimode", "list cmd %s id=%d sel=%d", pane.cmdRoute, static_cast<int>(id), n);
    return true;
  }
  const int single = pane.created ? SingleSelectedFileIndex() : -1;
  // Rename works on the selected index itself, so it does not need the viewer to show that file
  // and is settled before the comparison.
  if (id == kFileRename && n == 1 && single >= 0) {
    pane.cmdRoute = BeginInlineRename() ? "consumed:rename-inline" : "denied:rename";
    return true;
  }
  const int nav = explorer::host::CurrentIndex(ctx);
  // The viewer's commands act on its current image, so they pass only when that is the one
  // selected file. With file 7 selected and 7 current the command goes on; with 3 current it would
  // hit the wrong file and is refused.
  if (pane.created && !pane.loading && n == 1 && single >= 0 && single == nav) return false;
  // One selected file that is not the current one, or a list still loading, also counts as
  // "nosel"; the numbers in the log tell these cases apart.
  const char* why = n < 2 ? "nosel" : "multi";
  perf::Log("uimode", "list cmd denied:%s id=%d sel=%d sole=%d nav=%d loading=%d", why, static_cast<int>(id), n, single,
            nav, pane.loading ? 1 : 0);
  PaneToast(id == kPrint && n == 0 ? "Explorer.PrintNoSelection" : "Explorer.NoFileSelected");
  pane.cmdRoute = n < 2 ? "denied:nosel" : "denied:multi";
  return true;
}

}  // namespace explorer
