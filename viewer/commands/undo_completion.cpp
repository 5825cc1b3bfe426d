// Applying a restore batch's result when its worker is done: held back while a modal dialog, a
// drag, a slider drag or (for at most 5 s) an enumeration is under way, then reported through the
// undo's result step, handed to the caller's callback, and the window's topmost state put back.
#include <string>
#include <vector>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/delete_commands.h"
#include "viewer/commands/path_utils.h"
#include "viewer/explorer/explorer_frame.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"

using app::AppContext;

namespace commands {
namespace {

// Finishes a restore batch in two stages. A call with polling 0 only notes when the result was
// first seen and starts a 10 ms timer; a call with nonzero polling, treated as the timer's, either
// waits another 100 ms because the interface is busy or takes the result and applies it. Both
// public functions share the one PendingUndo record: RaiseBusyUndoBatch notes there that it took
// the window out of the topmost band, and the completion reads that note to put it back.
HWND TopLevelWindow(AppContext& ctx) {
  return views::host::Framed(ctx) && views::host::FrameHwnd(ctx) ? views::host::FrameHwnd(ctx) : views::host::Hwnd(ctx);
}

constexpr UINT kFlagsNoMove = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;

}  // namespace

void OnUndoBatchDone(AppContext& ctx, int polling) {
  const bool fromTimer = polling != 0;
  // A late message or timer tick can find no ready result; stopping the timer here keeps it from
  // firing on with nothing to do.
  if (!commands::BatchRunning() || !commands::ResultReady()) {
    KillTimer(views::host::Hwnd(ctx), window::kTimerUndoBatch);
    return;
  }
  PendingUndo& pending = PendingUndoRecord();
  // Zero means not seen yet, so later polls keep the first time and the enumeration limit below
  // does not start over.
  if (pending.firstDoneMs == 0) pending.firstDoneMs = perf::NowMs();
  if (!fromTimer) {
    SetTimer(views::host::Hwnd(ctx), window::kTimerUndoBatch, 10, nullptr);
    return;
  }
  const char* why = nullptr;
  if (!IsWindowEnabled(views::host::Hwnd(ctx)) || !IsWindowEnabled(TopLevelWindow(ctx))) {
    why = "modal";
  } else if (commands::host::DragDropActive(ctx)) {
    why = "drag";
  } else if (views::host::ControlBarOf(ctx).Dragging()) {
    why = "slider";
  } else if (views::host::FileListOf(ctx).IsEnumerating()) {
    // Only this wait has a limit: a result first seen at 2000 ms is held until 6999 ms and goes
    // ahead from 7000 ms. The three cases above hold it for as long as they last.
    if (perf::NowMs() - pending.firstDoneMs < 5000)
      why = "enum";
    else
      perf::Log("file", "undo-batch done proceed (enum wait cap)");
  }
  if (why) {
    if (!pending.deferredLogged) {
      pending.deferredLogged = true;
      perf::Log("file", "undo-batch done deferred why=%s", why);
    }
    SetTimer(views::host::Hwnd(ctx), window::kTimerUndoBatch, 100, nullptr);
    return;
  }
  KillTimer(views::host::Hwnd(ctx), window::kTimerUndoBatch);
  commands::UndoResult result;
  if (!commands::TakeResult(result)) return;
  // The record is moved out and reset before the result step and the callback run, so whatever
  // they store in the shared record is not wiped afterwards.
  const PendingUndo record = std::move(pending);
  pending = PendingUndo{};
  const bool previousFlag = UndoInProgress();
  UndoInProgress() = true;
  const char* keep = nullptr;
  // The first reason that matches wins. Any reason makes the callback's last argument false; an
  // empty shownPath skips the path comparison.
  if (commands::host::OpenGeneration(ctx) != record.openGeneration)
    keep = "opened-other";
  else if (views::host::WebtoonViewOf(ctx).active)
    keep = "webtoon";
  else if (!record.shownPath.empty() && record.shownPath != CurrentPath(ctx))
    keep = "moved";
  const double uiStart = perf::NowMs();
  std::vector<std::wstring> restored;
  ApplyUndoResult(ctx, result, &restored, keep);
  if (record.callback) record.callback(ctx, restored, keep == nullptr);
  if (record.topmostDropped) {
    // The band is chosen from the present setting, not from the state when it was dropped: with 2,
    // a window that has left fullscreen meanwhile goes to HWND_NOTOPMOST.
    const int onTop = views::host::SettingsOf(ctx).values.AlwaysOnTop;
    const bool topmost = onTop == 1 || (onTop == 2 && views::host::Fullscreen(ctx));
    SetWindowPos(TopLevelWindow(ctx), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, kFlagsNoMove);
    perf::Log("delundo", "undo batch topmost restored");
  }
  perf::Log("file", "undo-batch done total_ms=%.1f ui_ms=%.1f deferred=%d list=%d keep=%s",
            perf::NowMs() - record.startMs, perf::NowMs() - uiStart, record.deferredLogged ? 1 : 0,
            record.callback ? 1 : 0, keep ? keep : "retarget");
  UndoInProgress() = previousFlag;
}

void RaiseBusyUndoBatch(AppContext& ctx) {
  if (commands::BatchRunning() && commands::ResultReady())
    PostMessageW(views::host::Hwnd(ctx), window::kMsgUndoBatchDone, 0, 0);
  HWND shell = explorer::FindShellOperationWindow(commands::WorkerThreadId());
  if (!shell) {
    perf::Log("delundo", "undo batch busy raise shellwin=0 topmostDropped=0");
    return;
  }
  PendingUndo& pending = PendingUndoRecord();
  HWND top = TopLevelWindow(ctx);
  // HWND_TOP cannot lift an ordinary window above a topmost one, so the viewer has to leave that
  // band first.
  if (GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST) {
    SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, kFlagsNoMove);
    pending.topmostDropped = true;
  }
  // The asynchronous flag posts the request to the thread that owns the window, so this thread
  // does not wait while that one is busy.
  SetWindowPos(shell, HWND_TOP, 0, 0, 0, 0, SWP_ASYNCWINDOWPOS | kFlagsNoMove);
  perf::Log("delundo", "undo batch busy raise shellwin=1 topmostDropped=%d", pending.topmostDropped ? 1 : 0);
}

}  // namespace commands
