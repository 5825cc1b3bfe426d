// Automatic window fitting: timer 134 fits the window to each newly shown picture, waiting
// while the user moves the window or a menu is open, and leaving a snapped window alone when
// the same picture comes back after an un-maximise. The switch can return the window to where
// it was before fitting began.
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/commands/window_commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::Lang;
using foundation::PullRectIntoWorkArea;
using foundation::ResizeFrameMargins;
using views::Notification;

namespace {

// Sizing runs through one 120 ms timer: requests arm it, and AutoFitWindowToImage tests
// eligibility, open menu loops, staleness and snapping, in that order, before it touches the
// window. What was last fitted, the un-maximise path and the rectangle from before fitting live in
// the host's window shape state, which the functions here share. A rearm therefore works by
// clearing that memory and starting the timer again. The switch records the window's rectangle
// before a first fit and, when turned off, compares the window with the size of the last fit to
// decide whether to go back to it.
constexpr DWORD kGuiInMoveSize = 0x00000002;
constexpr DWORD kGuiInMenuMode = 0x00000004;
// Covers bits 0x02 to 0x10 and leaves out 0x01, the caret-blinking flag, so a blinking text caret
// does not hold up a fit.
constexpr DWORD kGuiLoopMask = 0x1E;  // move/size, menu mode, system menu, popup menu

bool AnyMultiView(AppContext& ctx) {
  return views::host::GridViewOf(ctx).active || views::host::WebtoonViewOf(ctx).active ||
         views::host::DualViewOf(ctx).active || views::host::QuadViewOf(ctx).active;
}

// Leaves fittedWindowW/H and preFitRect alone, so after a rearm the switch can still recognise a
// window that has its fitted size.
void ClearFittedMemory(AppContext& ctx) {
  AutoFitState(ctx).lastFittedPath.clear();
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  s.fittedSourceW = s.fittedSourceH = 0;
}

}  // namespace

// A reference into the window shape state: what is written through it is also seen as
// WindowShapeOf(ctx).autoFit.
AutoFitMemory& AutoFitState(AppContext& ctx) { return commands::host::WindowShapeOf(ctx).autoFit; }

// Null means that nothing stands in the way. Move/size wins when both kinds of loop are open: 0x6
// gives "movesize", 0x4 gives "menu", and 0x1 is masked to 0 and gives null.
const char* AutoFitDeferReason(DWORD guiThreadFlags) {
  const DWORD loops = guiThreadFlags & kGuiLoopMask;
  if (!loops) return nullptr;
  return (loops & kGuiInMoveSize) ? "movesize" : "menu";
}

// The layer has no modal move/size loop (a move or resize started by the window manager
// returns at once), so only the menu loop, which the main window counts, is known here.
DWORD GuiThreadLoopFlags(AppContext& ctx) { return commands::host::MenuLoopDepth(ctx) > 0 ? kGuiInMenuMode : 0; }

// Asked both when the timer is armed and when it ticks, because the window may be maximised or
// change its view in between.
bool CanAutoFitWindow(AppContext& ctx) {
  HWND hwnd = views::host::Hwnd(ctx);
  return views::host::SettingsOf(ctx).values.AutoFitWindow && hwnd && !IsZoomed(hwnd) && !IsIconic(hwnd) &&
         !ExplorerUiMode(ctx) && !views::host::Framed(ctx) && !views::host::Fullscreen(ctx) && !AnyMultiView(ctx);
}

void RearmWindowAutoFit(AppContext& ctx, const char* why) {
  if (!views::host::SettingsOf(ctx).values.AutoFitWindow) return;
  // Cleared before eligibility is known: a rearm in fullscreen starts no timer but still forgets
  // the last fitted picture.
  ClearFittedMemory(ctx);
  AutoFitState(ctx).unmaximizePath.clear();
  const bool eligible = CanAutoFitWindow(ctx);
  // Setting a timer that is already running under this id restarts its 120 ms, so a burst of
  // rearms ends in one fit.
  if (eligible) SetTimer(views::host::Hwnd(ctx), window::kTimerAutoFit, 120, nullptr);
  perf::Log("autofit", "rearm why=%s eligible=%d%s", why, eligible ? 1 : 0, "");
}

void AutoFitWindowToImage(AppContext& ctx) {
  HWND hwnd = views::host::Hwnd(ctx);
  if (!hwnd) return;
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  AutoFitMemory& memory = AutoFitState(ctx);
  // 1.
  if (!CanAutoFitWindow(ctx)) {
    KillTimer(hwnd, window::kTimerAutoFit);
    s.autofitDeferredLogged = false;
    // A minimised window keeps the path, so step 5 can still use it once the window is restored;
    // the other ineligible states forget it.
    if (!IsIconic(hwnd)) memory.unmaximizePath.clear();
    return;
  }
  // 2. The timer keeps running until the loop ends.
  if (const char* reason = AutoFitDeferReason(GuiThreadLoopFlags(ctx))) {
    // The timer keeps ticking while the loop lasts; the flag limits the log to one line per
    // deferral.
    if (!s.autofitDeferredLogged) {
      perf::Log("autofit", "deferred (%s)", reason);
      s.autofitDeferredLogged = true;
    }
    return;
  }
  // 3.
  s.autofitDeferredLogged = false;
  // Timers repeat until killed. From here on the outcome is final for this arming, so a tick
  // skipped as stale below is not retried until something sets the timer again.
  KillTimer(hwnd, window::kTimerAutoFit);
  // 4. A publish that is no longer the current entry, or only its first stage.
  const int idx = views::host::CurrentIndex(ctx), shown = commands::host::LastShownIndex(ctx);
  bool stale = commands::host::Stage1Shown(ctx);
  // Differing indexes alone prove nothing, since a re-sorted list can hold the same file at 7 that
  // was shown as 5. The paths decide, and an entry without a path counts as stale.
  if (!stale && idx >= 0 && shown >= 0 && idx != shown) {
    const std::wstring current = views::host::FileListOf(ctx).PathAt(static_cast<std::uint64_t>(idx));
    stale = current.empty() || !SamePath(current, views::host::ShownPath(ctx));
  }
  if (stale) {
    perf::Log("autofit", "skip stale shown=%d idx=%d thumb=%d", shown, idx, commands::host::Stage1Shown(ctx) ? 1 : 0);
    return;
  }
  // 5. The same picture after an un-maximise that Snap arranged: keep the arrangement.
  if (!memory.unmaximizePath.empty()) {
    const bool same = SamePath(memory.unmaximizePath, views::host::ShownPath(ctx));
    // Used up by the first fit that gets this far, whether it matches or not, so a snapped window
    // is spared once per un-maximise.
    memory.unmaximizePath.clear();
    if (same && IsWindowArranged(hwnd)) {
      const plat::gfx::SizeF src = window::ShownSourceSize(ctx);
      // Recorded as if this picture had been fitted, but fittedWindowW/H stay as they were because
      // the window was not resized.
      memory.lastFittedPath = views::host::ShownPath(ctx);
      s.fittedSourceW = static_cast<int>(std::lround(src.width));
      s.fittedSourceH = static_cast<int>(std::lround(src.height));
      perf::Log("autofit", "skip arranged (unmaximize) idx=%d", idx);
      return;
    }
  }
  // 6.
  const double t0 = perf::NowMs();
  if (FitWindowToPicture(ctx, false)) {
    const vrellcore::ImageData& img = views::host::ShownOf(ctx).shownImage;
    perf::Log("autofit", "resize idx=%d img=%ux%u %.2fms", idx, img.width, img.height, perf::NowMs() - t0);
  }
}

void ToggleAutoFitWindow(AppContext& ctx) {
  HWND hwnd = views::host::Hwnd(ctx);
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  AutoFitMemory& memory = AutoFitState(ctx);
  // 1.
  if (ExplorerUiMode(ctx) || views::host::Framed(ctx)) {
    perf::Log("autofit", "toggle denied (framed)");
    return;
  }
  vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  // Until the settings are loaded the switch does nothing, so the Save below cannot store values
  // that were never read.
  if (!settings.savedValid) {
    perf::Log("autofit", "toggle ignored (settings not loaded)");
    return;
  }
  // 2.
  vrellcore::SettingsValues& v = settings.values;
  v.AutoFitWindow = !v.AutoFitWindow;
  settings.Save();
  window::Rearm(ctx, "autofit", 0);
  // 3.
  const bool minimized = hwnd && IsIconic(hwnd);
  // Being maximised is kept out of modeOk, because step 4 has a separate answer for it.
  const bool modeOk = !views::host::Fullscreen(ctx) && !minimized && !AnyMultiView(ctx);
  const bool zoomed = hwnd && IsZoomed(hwnd);
  perf::Log("autofit", "toggle=%d modeOk=%d zoomed=%d", v.AutoFitWindow ? 1 : 0, modeOk ? 1 : 0, zoomed ? 1 : 0);
  if (v.AutoFitWindow) {
    // 4.
    ClearFittedMemory(ctx);
    // No window is 0 by 0 in normal use, so switching off again before a fit finds no match and
    // leaves the window where it is.
    s.fittedWindowW = s.fittedWindowH = 0;
    memory.unmaximizePath.clear();
    RECT r{};
    if (modeOk && !zoomed && hwnd && GetWindowRect(hwnd, &r)) {
      s.preFitRect = r;
      s.preFitValid = true;
      if (CanAutoFitWindow(ctx)) SetTimer(hwnd, window::kTimerAutoFit, 120, nullptr);
    } else {
      s.preFitValid = false;
      if (modeOk && zoomed) {
        // Fitted directly: CanAutoFitWindow refuses a maximised window, so a timer tick would end
        // without a fit. There is also no normal rectangle to remember here.
        FitWindowToPicture(ctx, false);
      } else if (CanAutoFitWindow(ctx)) {
        // When modeOk is false CanAutoFitWindow is false as well, so this is reached only if
        // GetWindowRect failed; the fit still runs, but with no rectangle to go back to.
        SetTimer(hwnd, window::kTimerAutoFit, 120, nullptr);
      }
    }
  } else {
    // 5. The window goes back only when it still has the size the last fit gave it.
    if (hwnd) KillTimer(hwnd, window::kTimerAutoFit);
    s.autofitDeferredLogged = false;
    memory.unmaximizePath.clear();
    RECT now{};
    // Size alone is compared. After a fit to 1280x800, a window merely dragged elsewhere still
    // counts as untouched, while one resized to 1300x800 stays as the user left it.
    const bool untouched = hwnd && GetWindowRect(hwnd, &now) && now.right - now.left == s.fittedWindowW &&
                           now.bottom - now.top == s.fittedWindowH;
    if (s.preFitValid && modeOk && !zoomed && untouched) {
      RECT r = s.preFitRect;
      // Stands in as the work area if the monitor query fails.
      RECT work = r;
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) work = info.rcWork;
      const int dpi = views::host::Dpi(ctx);
      // The remembered monitor layout may have changed, so the rectangle is pulled back into view.
      // The minimum size is given at 96 dpi: at 144 dpi, 320x240 becomes 480x360.
      PullRectIntoWorkArea(r, work, MulDiv(320, dpi, 96), MulDiv(240, dpi, 96),
                           ResizeFrameMargins(static_cast<UINT>(dpi)));
      SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      perf::Log("autofit", "off restore (%ld,%ld %ldx%ld)", static_cast<long>(r.left), static_cast<long>(r.top),
                static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top));
    } else {
      perf::Log("autofit", "off keep");
    }
    // Dropped whether or not it was used; the next switch-on records a new one.
    s.preFitValid = false;
  }
  // 6.
  Notification::Show(hwnd, Lang(v.AutoFitWindow ? "Cmd.AutoFitWindowOn" : "Cmd.AutoFitWindowOff"), 1500,
                     Notification::Ordinary);
}

}  // namespace commands
