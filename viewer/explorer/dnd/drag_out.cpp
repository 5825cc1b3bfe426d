// Selected files dragged out of the pane: when a drag may start, the watch that sees a drop
// target move the files away (the drag itself gives no answer for that, and a target may finish
// the move after the drag returned), the moved entries leaving the viewer's list, and the close
// of the frame held back while a drag runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/base/perf_log.h"
#include "platform/shell/shell_files.h"
#include "platform/text/text.h"
#include "platform/window/vkeys.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/delete_undo.h"
#include "viewer/commands/file_lists.h"
#include "viewer/commands/file_op_worker.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/commands/list_commands.h"
#include "viewer/explorer/details/details_view.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/explorer/grid/grid_view.h"
#include "viewer/explorer/pane/dump_file.h"
#include "viewer/explorer/pane/explorer_paths.h"
#include "viewer/explorer/pane/pane_dnd.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_lists.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace explorer {
namespace {

// A single hit is enough for BeginDragOut to refuse the whole selection.
std::size_t CountArchiveEntries(const std::vector<std::wstring>& paths) {
  return static_cast<std::size_t>(std::count_if(paths.begin(), paths.end(), commands::IsArchiveEntryPath));
}

bool LocationIsArchive(const PaneState& pane) { return !pane.arc.empty() || pane.loc.find(L"::") != std::wstring::npos; }

// The vector owns its raw pointers, so each object is deleted here; clearing it keeps a later call
// from deleting them again.
void Release(std::vector<IDataObject*>& objects) {
  for (IDataObject* o : objects) delete o;
  objects.clear();
}

// Returns nothing so that a caller can leave with "return Skip(pane)". The operation's window is
// raised just for the busy case, where it shows what the drag is waiting for.
void Skip(const PaneState& pane) {
  perf::Log("explorer", "dragout skipped created=%d loading=%d dragging=%d busy=%d", pane.created ? 1 : 0,
            pane.loading ? 1 : 0, pane.dragging ? 1 : 0, pane.fileOpBusy ? 1 : 0);
  if (pane.fileOpBusy) RaiseShellOperationWindow();
}

}  // namespace

// Frees the data objects still held and zeroes the count. The poll timer is not touched:
// PollDragOut kills it before it calls this.
void ClearDragOutWatch() {
  PaneState& pane = Pane();
  Release(pane.dragOutObjects);
  pane.dragOutPaths.clear();
  pane.dragOutAsync = false;
  pane.dragOutMoved = 0;
}

void BeginDragOut(AppContext&) {
  PaneState& pane = Pane();
  ExpGridView& grid = Grid();
  // A rename open in either view is committed first, as leaving its box does: the drag then
  // carries the file by the name the person gave it, never by a name about to change.
  ExpDetailsView& details = Details();
  HWND labelEdit = details.window ? reinterpret_cast<HWND>(SendMessageW(details.window, LVM_GETEDITCONTROL, 0, 0)) : nullptr;
  if (grid.renameEdit || labelEdit) {
    if (!pane.created) return Skip(pane);
    grid.EndRename(1);
    // Sent rather than posted, so the rename has been handled before the pane's state is tested
    // and the selected paths are read below.
    if (labelEdit) SendMessageW(labelEdit, WM_KEYDOWN, VK_RETURN, 0);
  }
  if (!pane.created || pane.loading || pane.dragging || pane.fileOpBusy) return Skip(pane);
  const std::vector<std::wstring> paths = SelectedPaths();
  if (paths.empty()) {
    perf::Log("explorer", "dragout denied:nosel");
    return;
  }
  const std::size_t virtualCount = CountArchiveEntries(paths);
  // Mixed selections are not split: five files with one archive entry among them start no drag at
  // all.
  if (virtualCount > 0 || LocationIsArchive(pane)) {
    perf::Log("explorer", "dragout denied:archive n=%zu virtual=%zu", paths.size(), virtualCount);
    PaneToastKey("Explorer.ArchiveEntryReadOnly");
    return;
  }
  // The X server maps swapped buttons itself: the left button is always the logical first one.
  constexpr bool swapped = false;
  // The button may have come up since the gesture began, for instance while a rename was
  // committed; a drag started now would have no held button to end it.
  if ((GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0) {
    perf::Log("explorer", "dragout skipped button-up n=%zu swapped=%d", paths.size(), swapped ? 1 : 0);
    return;
  }
  if (!commands::EnsureOleInitialized()) {
    perf::Log("explorer", "dragout unavailable (ole off, apartment=%s) n=%zu", commands::ApartmentName(), paths.size());
    return;
  }
  // While this is set a second drag is skipped and the pane's own drop targets refuse the files,
  // RefusalNow answering "own".
  pane.dragging = true;
  // The timer is stopped and an earlier watch moved into locals, so no poll works on those lists
  // while the drag runs.
  if (pane.frameWindow) KillTimer(pane.frameWindow, kDragOutTimer);
  std::vector<std::wstring> oldPaths = std::move(pane.dragOutPaths);
  std::vector<IDataObject*> oldObjects = std::move(pane.dragOutObjects);
  // A moved-from vector is valid but its content is unspecified; clear makes it certainly empty.
  pane.dragOutPaths.clear();
  pane.dragOutObjects.clear();
  // The count restarts only when no earlier watch is open. If that one has already seen 2 files go
  // and this drag moves 3 more, the final toast says 5.
  if (oldPaths.empty() && oldObjects.empty()) {
    pane.dragOutMoved = 0;
    pane.dragOutAsync = false;
  }
  perf::Log("explorer", "dragout begin n=%zu view=%d merged=%zu", paths.size(), pane.viewMode, oldPaths.size());
  commands::DragOutResult result =
      commands::DragOutFiles(pane.viewMode != 0 ? pane.detailWindow : pane.gridWindow, paths);
  pane.dragging = false;
  // The frame can be gone once the drag returns. Nothing is left to run the timer then, so the
  // earlier objects are freed here and the watch is given up.
  if (!pane.frameWindow) {
    Release(oldObjects);
    return;
  }
  if (result.hr == DRAGDROP_S_DROP) {
    pane.dragOutPaths = paths;
    // Earlier paths join unless this drag carries them too: new {A, B} and old {B, C} give {A, B,
    // C}, so a file is not counted twice.
    for (const std::wstring& p : oldPaths)
      if (std::find(paths.begin(), paths.end(), p) == paths.end()) pane.dragOutPaths.push_back(p);
    pane.dragOutObjects = std::move(oldObjects);
    // Ownership passes from the result to the watch, which deletes the object once its transfer
    // has ended or the watch is cleared.
    if (result.data) pane.dragOutObjects.push_back(result.data.release());
    pane.dragOutAsync = pane.dragOutAsync || result.async;
    // Both clocks restart at this drop, so paths merged from an earlier watch get the full waiting
    // time again.
    pane.dragOutStartMs = pane.dragOutLastGoneMs = perf::NowMs();
    SetTimer(pane.frameWindow, kDragOutTimer, kDragOutPollMs, nullptr);
  } else if (!oldPaths.empty() || !oldObjects.empty()) {
    // This drag ended without a drop, so the earlier watch resumes with its start time, count and
    // async flag unchanged; its time limit still runs from its own drop.
    pane.dragOutPaths = std::move(oldPaths);
    pane.dragOutObjects = std::move(oldObjects);
    SetTimer(pane.frameWindow, kDragOutTimer, kDragOutPollMs, nullptr);
  }
  if (pane.closeAfterDrag) {
    pane.closeAfterDrag = false;
    perf::Log("uimode", "frame close resumed after drag");
    // Posted, so this function has returned before the frame handles the close; the flag is
    // cleared first so that it asks once.
    PostMessageW(pane.frameWindow, WM_CLOSE, 0, 0);
  }
}

// One timer tick: finished data objects are freed, a waiting close is served, vanished files leave
// the viewer's list, and then the watch either ends or waits for the next tick.
void PollDragOut(AppContext& app) {
  PaneState& pane = Pane();
  if (!pane.frameWindow) return;
  const double now = perf::NowMs();
  const double waited = now - pane.dragOutStartMs;
  bool inop = false;
  for (auto it = pane.dragOutObjects.begin(); it != pane.dragOutObjects.end();) {
    if (commands::IsAsyncDropInProgress(*it)) {
      inop = true;
      ++it;
    } else {
      delete *it;
      it = pane.dragOutObjects.erase(it);
    }
  }
  // A close waiting for an async drop gets at most 3000 ms from its own start: a transfer still
  // running at 2900 ms waits for another tick, at 3000 ms the frame closes regardless. The paths
  // are not looked at on this route.
  if (pane.closeDeferredPoll) {
    if (inop && now - pane.closeDeferredStartMs < 3000) return;
    KillTimer(pane.frameWindow, kDragOutTimer);
    perf::Log("explorer", "dragout done async=%d moved=%d wait_ms=%.0f inop=%d close_resumed=1 capped=%d",
              pane.dragOutAsync ? 1 : 0, static_cast<int>(pane.dragOutMoved), waited, inop ? 1 : 0, inop ? 1 : 0);
    ClearDragOutWatch();
    pane.closeDeferredPoll = false;
    perf::Log("uimode", "frame close resumed after async drop (waited_ms=%.0f)", now - pane.closeDeferredStartMs);
    PostMessageW(pane.frameWindow, WM_CLOSE, 0, 0);
    return;
  }
  // Each path on a mount that may stall is left alone; the others are asked for every tick.
  bool probed = false;
  std::vector<int> gone;
  filelist::FileList* list = pane.model.list;
  for (auto it = pane.dragOutPaths.begin(); it != pane.dragOutPaths.end();) {
    // Such a path stays in the watch unasked. When no other kind is left, probed stays false and
    // the watch ends below.
    if (IsSlowDrivePath(*it)) {
      ++it;
      continue;
    }
    probed = true;
    if (plat::ShellPathAttributes(*it) != INVALID_FILE_ATTRIBUTES) {
      ++it;
      continue;
    }
    // Indices are collected first and removed together after the loop, because each removal would
    // shift the ones behind it. A file missing from the list still counts as moved.
    const int index = list ? list->IndexOf(*it) : -1;
    if (index >= 0) gone.push_back(index);
    it = pane.dragOutPaths.erase(it);
    ++pane.dragOutMoved;
    pane.dragOutLastGoneMs = now;
  }
  if (!gone.empty()) {
    // Gives the removal ascending indices without repeats.
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    commands::RemoveEntriesFromList(app, gone);
  }
  // Without an async transfer the watch lasts at least 1000 ms and until 400 ms have passed since
  // the last file went. With one gone at 900 ms, a tick at 1000 goes on and one at 1300 ends it;
  // with none gone it ends at 1000.
  const bool ended = pane.dragOutPaths.empty() || !probed || waited >= commands::kAsyncDropCapMs ||
                     (!inop && waited >= 1000 && now - pane.dragOutLastGoneMs >= 400);
  if (!ended) return;
  KillTimer(pane.frameWindow, kDragOutTimer);
  perf::Log("explorer", "dragout done async=%d moved=%d wait_ms=%.0f inop=%d probed=%d", pane.dragOutAsync ? 1 : 0,
            static_cast<int>(pane.dragOutMoved), waited, inop ? 1 : 0, probed ? 1 : 0);
  if (pane.dragOutMoved > 0) {
    const std::wstring text =
        std::wstring(Lang("Explorer.DragMovedOut")) + L" (" + std::to_wstring(pane.dragOutMoved) + L")";
    PaneToastText(text);
    pane.undoNoticeArmed = true;
    pane.undoNoticeMark = commands::Generation();
  }
  // Last, because the log line and the toast above still read the count.
  ClearDragOutWatch();
}

// Answers whether a drag would be allowed, without starting one, and writes the findings to a dump
// file. The archive test comes before the empty selection here, so an archive with nothing
// selected reports "archive".
void ProbeDragOut() {
  PaneState& pane = Pane();
  const std::vector<std::wstring> sel = SelectedPaths();
  const std::size_t virtualCount = CountArchiveEntries(sel);
  const bool denied = virtualCount > 0 || LocationIsArchive(pane);
  std::string text = "sel=" + std::to_string(sel.size()) + "\nvirtual=" + std::to_string(virtualCount) +
                     "\nview=" + std::to_string(pane.viewMode) + "\ncom=" + commands::ApartmentName() +
                     "\nole=" + std::to_string(commands::OleState().load()) +
                     "\ndropMode=" + std::to_string(pane.dropMode) + "\ndenied=" +
                     (denied        ? "archive"
                      : sel.empty() ? "nosel"
                                    : "none") +
                     "\n";
  bool dumped = false;
  if (denied) {
    perf::Log("explorer", "dragout denied:archive n=%zu virtual=%zu (probe)", sel.size(), virtualCount);
    PaneToastKey("Explorer.ArchiveEntryReadOnly");
  } else if (!sel.empty() && commands::EnsureOleInitialized()) {
    std::unique_ptr<IDataObject> data(commands::DataObjectForPaths(sel));
    if (data) {
      text += commands::DescribeDataObject(data.get());
      text += "dropSourceProbe=1\n";
      dumped = true;
    }
  }
  DumpFile dump(L"xq-uimode-dragout.txt");
  if (dump.Ok()) {
    std::fwrite("\xEF\xBB\xBF", 1, 3, dump.File());
    std::fwrite(text.data(), 1, text.size(), dump.File());
    dump.Commit();
  }
  perf::Log("explorer", "dragout probe sel=%zu virtual=%zu denied=%d dumped=%d", sel.size(), virtualCount,
            denied ? 1 : 0, dumped ? 1 : 0);
}

// Builds and frees the selection's data object 1 to 1000 times and logs the time. Archive entries
// are left out instead of refusing the run.
void ProbeDragOutCycles(int cycles) {
  PaneState& pane = Pane();
  const int n = std::clamp(cycles, 1, 1000);
  std::vector<std::wstring> paths;
  for (const std::wstring& p : SelectedPaths())
    if (!commands::IsArchiveEntryPath(p)) paths.push_back(p);
  // OLE is not initialised when there is no path to use.
  const bool ole = !paths.empty() && commands::EnsureOleInitialized();
  if (!ole) {
    perf::Log("explorer", "dragout probe cycles skipped n=%zu ole=%d", paths.size(), commands::OleState().load());
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  int ok = 0;
  for (int i = 1; i <= n; ++i) {
    // Set while the object is built, as during a real drag, so the pane's other code sees the same
    // state.
    pane.dragging = true;
    std::unique_ptr<IDataObject> data(commands::DataObjectForPaths(paths));
    pane.dragging = false;
    // Logs every tenth cycle and the last: 25 cycles log 10, 20 and 25.
    if (i == n || i % 10 == 0) perf::Log("explorer", "dragout probe cycle %d/%d", i, n);
    if (data) ++ok;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  perf::Log("explorer", "dragout probe cycles n=%d ok=%d ms=%.1f", n, ok, ms);
}

}  // namespace explorer
