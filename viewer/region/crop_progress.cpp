// Crop admission and progress: one job at a time, feedback for a press while it runs, the
// "Common.Loading" toast of a slow job and its watch (timer 163), and the worker's shutdown.
#include <chrono>

#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/crop_pipeline.h"
#include "viewer/region/region_input.h"
#include "viewer/region/crop_rules.h"
#include "viewer/region/region_state.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

// Serves both as the longest life of a progress toast and as the point where the watch gives up.
constexpr std::uint32_t kBudgetMs = 60000;
constexpr UINT_PTR kWatchTimer = 163;
constexpr UINT kWatchPeriodMs = 100;
constexpr unsigned long kMinReshowMs = 2000;
constexpr unsigned long kOtherImageMs = 3000;
constexpr UINT_PTR kToastTimer = 100;

std::wstring LoadingText() { return Lang("Common.Loading"); }

void ShowTransient(AppContext& ctx, const std::wstring& text, unsigned long ms) {
  Notification::Show(region::host::Window(ctx), text, ms, Notification::Transient);
}

// A toast shows while the notification's toast timer runs.
bool ToastShowing(AppContext& ctx) {
  const Notification& n = region::host::Notices(ctx);
  return n.toastTimerArmed && !n.toastText.empty();
}

// Compares the text itself, so a toast with another message is not taken for the progress toast.
bool LoadingToastShowing(AppContext& ctx) {
  return ToastShowing(ctx) && region::host::Notices(ctx).toastText == LoadingText();
}

// Empties a transient "Common.Loading" toast.
void DropLoadingToast(AppContext& ctx) {
  Notification& n = region::host::Notices(ctx);
  if (n.toastText.empty() || n.toastCategory != Notification::Transient || n.toastText != LoadingText()) return;
  n.toastText.clear();
  HWND hwnd = region::host::Window(ctx);
  // The timer is killed along with the text, since an armed timer is half of what ToastShowing
  // tests.
  if (n.toastTimerArmed) {
    if (hwnd) KillTimer(hwnd, kToastTimer);
    n.toastTimerArmed = false;
  }
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

// A negative index and an entry with an empty path both fall back to the path being opened.
std::wstring CurrentEntryPath(AppContext& ctx) {
  const int cur = region::host::CurrentIndex(ctx);
  filelist::FileList& list = region::host::List(ctx);
  if (cur >= 0) {
    std::wstring p = list.PathAt(static_cast<std::uint64_t>(cur));
    if (!p.empty()) return p;
  }
  return region::host::OpeningPath(ctx);
}

// Takes the same three values that CropContextMatches later compares; a value added here needs its
// comparison there.
CropContext ContextNow(AppContext& ctx) {
  return CropContext{region::host::OpenGeneration(ctx), CurrentEntryPath(ctx), ShownPath(ctx)};
}

// Paths compare exactly: a.jpg and A.jpg are two files.
bool CropContextMatches(AppContext& ctx, const CropContext& context) {
  return context.openGeneration == region::host::OpenGeneration(ctx) && context.currentPath == CurrentEntryPath(ctx) &&
         context.shownPath == ShownPath(ctx);
}

// Only reads the busy id and claims nothing: false means the caller may go on, and setting busyId
// is left to it. Each true return has shown a toast or kept the one on screen.
bool AdmitOrAnswerBusy(AppContext& ctx, const char* actionName) {
  const std::uint32_t busy = CropSlot().busyId.load(std::memory_order_acquire);
  if (busy == 0) return false;
  RegionState& s = Region();
  // The running job belongs to a picture the screen has left, so the toast names that picture.
  // Returning here also keeps the watch from starting, as its next tick would find the context
  // stale.
  if (busy == s.lastJobId && !CropContextMatches(ctx, s.lastJobContext)) {
    ClearLoadingToast(ctx);
    ShowTransient(ctx, Lang("Region.OutputPending") + NameTail(s.lastOwnerLabel), kOtherImageMs);
    perf::Log("region", "crop busy action=%s pending=%u toast=other ms=%lu name=%ls", actionName, busy, kOtherImageMs,
              s.lastOwnerLabel.c_str());
    return true;
  }
  // StartSlowProgress sets the owner, so a job not yet reported as slow fails this test and gets
  // the short toast without a watch.
  const bool owner = busy == s.progressOwner;
  const bool keep = owner && LoadingToastShowing(ctx);
  // Unsigned subtraction survives the wrap of the tick count: a start of 0xFFFFFF00 and a present
  // tick of 0x100 give 512 ms.
  const std::uint32_t elapsed = GetTickCount() - s.progressStartTick;
  bool reshow = false;
  if (owner && elapsed < kBudgetMs) {
    // Called even when the toast stays, because the watch may have stopped since; for a running
    // watch it refreshes the remembered window and path.
    StartCropProgressWatch(ctx, busy);
    reshow = true;
  }
  const char* value = "keep";
  if (!keep && reshow) {
    // After 12000 ms the toast gets the remaining 48000; after 59000 ms the remaining 1000 is
    // raised to 2000 so that it can be read.
    ShowTransient(ctx, LoadingText(), std::max<unsigned long>(kMinReshowMs, kBudgetMs - elapsed));
    perf::Log("region", "crop progress reshow id=%u why=busy", busy);
    value = "reshow";
  } else if (!keep) {
    ShowTransient(ctx, LoadingText(), kMinReshowMs);
    value = "show";
  }
  perf::Log("region", "crop busy action=%s pending=%u toast=%s", actionName, busy, value);
  return true;
}

void StartSlowProgress(AppContext& ctx, CropJob& job) {
  RegionState& s = Region();
  // Flag, owner and start tick are set before the context test, so even when the toast is skipped
  // a later press can show it for the rest of the budget.
  job.progressShown = true;
  s.progressOwner = job.id;
  s.progressStartTick = GetTickCount();
  if (CropContextMatches(ctx, job.context)) {
    ShowTransient(ctx, LoadingText(), kBudgetMs);
    StartCropProgressWatch(ctx, job.id);
  } else {
    perf::Log("region", "crop progress skip id=%u why=context", job.id);
  }
}

void StartCropProgressWatch(AppContext& ctx, std::uint32_t id) {
  RegionState& s = Region();
  // One watch exists at a time. Stopping the old one resets watchId, so the new id counts as a
  // fresh start below and gets its own log line and cleared pause.
  if (s.watchId != 0 && s.watchId != id) StopCropProgressWatch("done");
  const bool wasRunning = s.watchId != 0;
  s.watchId = id;
  s.watchWindow = region::host::Window(ctx);
  s.watchGeneration = region::host::OpenGeneration(ctx);
  s.watchPath = CurrentEntryPath(ctx);
  // SetTimer with the same window and id replaces the running timer, so repeated calls do not
  // stack ticks.
  if (s.watchWindow) SetTimer(s.watchWindow, kWatchTimer, kWatchPeriodMs, nullptr);
  if (!wasRunning) {
    s.watchPause = 0;
    perf::Log("region", "crop progress watch start id=%u", id);
  }
}

// Does nothing when no watch runs, so callers need not check first. The timer is killed on the
// window remembered at the start, and the id is logged before it is cleared.
void StopCropProgressWatch(const char* why) {
  RegionState& s = Region();
  if (s.watchId == 0) return;
  if (s.watchWindow) KillTimer(s.watchWindow, kWatchTimer);
  perf::Log("region", "crop progress watch stop id=%u why=%s", s.watchId, why);
  s.watchId = 0;
  s.watchWindow = nullptr;
  s.watchPath.clear();
  s.watchPause = 0;
}

// Both steps are needed: with the watch still running, a later tick could put the toast back.
void ClearLoadingToast(AppContext& ctx) {
  DropLoadingToast(ctx);
  StopCropProgressWatch("context");
}

// One tick of the watch. The reasons to end it (job over, budget spent, screen moved on) come
// before the pause test, so a minimized window still lets the watch stop.
void UpdateCropProgressWatch(AppContext& ctx) {
  RegionState& s = Region();
  HWND hwnd = region::host::Window(ctx);
  // A timer message already queued survives KillTimer, so a tick can arrive after the stop.
  if (s.watchId == 0) {
    if (hwnd) KillTimer(hwnd, kWatchTimer);
    return;
  }
  if (s.watchId != CropSlot().busyId.load(std::memory_order_acquire)) {
    StopCropProgressWatch("done");
    return;
  }
  const std::uint32_t now = GetTickCount();
  if (now - s.progressStartTick >= kBudgetMs) {
    StopCropProgressWatch("cap");
    return;
  }
  // The last test also notices a changed shown path, which the current entry's path alone would
  // miss.
  const bool stale = region::host::OpenGeneration(ctx) != s.watchGeneration || CurrentEntryPath(ctx) != s.watchPath ||
                     (s.watchId == s.lastJobId && !CropContextMatches(ctx, s.lastJobContext));
  if (stale) {
    ClearLoadingToast(ctx);
    return;
  }
  const HWND top = region::host::TopLevelWindow(ctx);
  // 1 is minimized, 2 is hidden, 0 is visible; minimized wins when both hold.
  const std::int32_t pause = top && IsIconic(top) ? 1 : hwnd && !IsWindowVisible(hwnd) ? 2 : 0;
  // Logs only when the state changes, not every 100 ms. A change back to 0 falls through, so the
  // toast can return in the same tick.
  if (pause != s.watchPause) {
    s.watchPause = pause;
    if (pause != 0) {
      perf::Log("region", "crop progress watch pause id=%u why=%s", s.watchId, pause == 1 ? "minimized" : "hidden");
      return;
    }
    perf::Log("region", "crop progress watch resume id=%u", s.watchId);
  } else if (pause != 0) {
    return;
  }
  // Another message is left to finish; the progress toast returns on a tick after it.
  if (ToastShowing(ctx)) return;
  // Started at 1000 and now at 21000, the toast gets 40000 ms. The cap test above keeps this at 1
  // or more.
  ShowTransient(ctx, LoadingText(), s.progressStartTick + kBudgetMs - now);
  // If the call left no toast showing, the watch ends instead of trying again at every tick.
  if (ToastShowing(ctx)) perf::Log("region", "crop progress reshow id=%u why=idle", s.watchId);
  else StopCropProgressWatch("redirect");
}

void SettleProgressForResult(AppContext& ctx, const CropResult& result) {
  RegionState& s = Region();
  std::uint32_t expected = result.id;
  // Frees the slot only if it still holds this job's id, so a late result cannot clear a newer
  // job's. A failed exchange overwrites `expected`, hence the local copy.
  CropSlot().busyId.compare_exchange_strong(expected, 0);
  if (s.progressOwner == result.id) s.progressOwner = 0;
  if (s.watchId == result.id) StopCropProgressWatch("done");
  if (result.progressShown && LoadingToastShowing(ctx)) DropLoadingToast(ctx);
}

void ShutdownCropWorker() {
  CropWorkerSlot& slot = CropSlot();
  StopCropProgressWatch("shutdown");
  // Posting is switched off and the cancel counter moved before the join, so the worker can see
  // both while this thread waits for it.
  slot.postingAllowed.store(false);
  slot.cancelCounter.fetch_add(1);
  vrellcore::WakeArchiveReaders();
  if (slot.thread.joinable()) {
    // A thread that joins itself would deadlock, which std::thread reports by throwing.
    if (slot.thread.get_id() == std::this_thread::get_id()) {
      perf::Log("region", "out shutdown join refused (own thread)");
    } else {
      const double t0 = perf::NowMs();
      slot.thread.join();
      const double ms = perf::NowMs() - t0;
      if (ms > 1.0) perf::Log("region", "out shutdown join %.0fms", ms);
    }
  }
  slot.busyId.store(0);
}

void StopWorkersForShutdown() {
  region::ai::Shutdown();
  region::ocr::Shutdown();
  ShutdownCropWorker();
  region::colorpicker::Shutdown();
  FreeZoomCursors();
}

}  // namespace region::search
