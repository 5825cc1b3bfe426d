// Frame, placement, size, monitor and DPI handling of the captionless main window.
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/folders/folders.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/text/text.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/engine/engine.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/attach_state.h"
#include "viewer/window/mw/mw_hit_test.h"
#include "viewer/window/mw/window_state.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::DpiForSystem;
using foundation::DpiForWindow;
using render::GfxDevice;
using render::Viewport;

namespace window {

using views::FilmStrip;
using views::GridView;

namespace {

// Answers the main window's hit-test, sizing, moving, DPI and display messages. A maximised window
// is kept on the work area in stages: HandleGetMinMaxInfo proposes the size, ClampMaximizedPos
// corrects a pending position, and ResnapMaximized moves a window that still misses it, with
// OnMaximizeBackstop limiting the retries. These stages share the MaximizeFix state, which
// DumpMaxRectState prints. HandleSize and LayoutClientSize share the last real client size, so
// layout keeps working while the window is iconic. A framed window skips most of this and only
// follows its size, monitor and DPI.
MaximizeFix& MaximizeOf(AppContext& ctx) { return window::host::WindowOf(ctx).maximize; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// When framed, the iconic state has to be asked of frameHwnd; while that handle is still null the
// window itself is used.
HWND TopLevel(AppContext& ctx, HWND hwnd) {
  return window::host::AttachOf(ctx).framed && window::host::AttachOf(ctx).frameHwnd
             ? window::host::AttachOf(ctx).frameHwnd
             : hwnd;
}

// Gate for saving the placement, restoring focus and rotating automatically. Either host mode or
// framing alone turns these off.
bool StandAlone(const AppContext& ctx) {
  return !window::host::AttachOf(ctx).hostMode && !window::host::AttachOf(ctx).framed;
}

// The two floats are only out-parameters; the returned flag alone decides. Setting a timer with
// the same id restarts it, so a series of resizes leads to one check 150 ms after the last call.
void ArmZoomUpgradeCheck(AppContext& ctx, HWND hwnd) {
  float upscale = 1.0f, displayScale = 1.0f;
  if (window::DisplayUpscale(ctx, upscale, displayScale)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
}

void ClearGridAndStripCaches(AppContext& ctx) {
  window::host::GridViewOf(ctx).cells.clear();
  FilmStrip::ResetRequests(ctx);
}

// The boost is updated before the output mode, in the same order as in HandleMove and
// HandleDisplayChange. Nothing happens when the refresh reports no change, so frequent calls cause
// no repaint.
void HdrUpdatesAfterCapsChange(AppContext& ctx, bool force) {
  if (window::host::GfxOf(ctx).RefreshDisplayCaps(force)) {
    UpdateHdrDecodeBoost(ctx);
    ApplyHdrOutputMode(ctx, true);
    if (window::host::Hwnd(ctx)) InvalidateRect(window::host::Hwnd(ctx), nullptr, FALSE);
  }
}

}  // namespace

LRESULT HitTestFrame(AppContext* ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  // The coordinates are read as signed values because a monitor to the left of or above the
  // primary one has negative screen positions.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd, &pt);
  RECT client{};
  GetClientRect(hwnd, &client);
  FrameHitFacts f;
  f.x = pt.x;
  f.y = pt.y;
  f.width = client.right;
  f.height = client.bottom;
  // Hit tests can arrive before the window has its context, so each use of ctx here has a
  // fallback.
  f.dpi = ctx ? window::host::Dpi(*ctx) : static_cast<int>(DpiForWindow(hwnd));
  f.framed = ctx && window::host::AttachOf(*ctx).framed;
  const bool fullscreen = ctx && window::host::WindowOf(*ctx).fullscreen;
  f.fullscreenOrMaximized = fullscreen || IsZoomed(hwnd);
  const bool pinned = ctx && window::host::SettingsOf(*ctx).values.TitleBarPinned;
  LRESULT code = HTCLIENT;
  // A framed window keeps HTCLIENT for every point, so it offers no title buttons and no sizing
  // borders of its own.
  if (!f.framed) {
    f.titleButton = TitleBarButtonAt(hwnd, f.x, f.y, f.dpi, pinned, f.fullscreenOrMaximized && fullscreen);
    // The default answer is computed from the original screen coordinates in lParam, not from the
    // converted pt, and is one of the facts HitTestFrameAt weighs.
    f.defaultAnswer = DefWindowProcW(hwnd, WM_NCHITTEST, wParam, lParam);
    // A docked film strip whose cells overflow keeps its inner border pixels (f.scrollingStrip).
    code = HitTestFrameAt(f);
  }
  const bool over = code == HTMAXBUTTON;
  // Hit tests come with nearly every mouse move. Comparing with the stored flag logs only the
  // entering and the leaving of the maximise button.
  if (ctx && over != MaximizeOf(*ctx).overMaxButton) {
    MaximizeOf(*ctx).overMaxButton = over;
    perf::Log("shell", "nchittest HTMAXBUTTON %s", over ? "enter" : "leave");
  }
  return code;
}

LRESULT HandleGetMinMaxInfo(AppContext* ctx, HWND hwnd, MINMAXINFO* info) {
  if (!info) return 0;
  // Fullscreen and framed windows are not bound to the work area, so they get the default limits
  // instead of those below.
  if (ctx && (window::host::WindowOf(*ctx).fullscreen || window::host::AttachOf(*ctx).framed))
    return DefWindowProcW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
  const int dpi = ctx ? window::host::Dpi(*ctx) : static_cast<int>(DpiForSystem());
  // The minimum is 320x240 at 96 DPI and scales with the DPI; at 144 it becomes 480x360.
  info->ptMinTrackSize = POINT{MulDiv(320, dpi, 96), MulDiv(240, dpi, 96)};
  MONITORINFO mi{};
  // GetMonitorInfoW fails unless cbSize is filled in first.
  mi.cbSize = sizeof mi;
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  if (monitor && GetMonitorInfoW(monitor, &mi)) {
    // Before the window has its state (the messages of CreateWindow) no bias is set yet.
    const MaximizeFix unset;
    const MaximizeFix& m = ctx ? MaximizeOf(*ctx) : unset;
    // ptMaxPosition counts from the monitor's own corner, not from the desktop origin. With a
    // monitor starting at x=1920 and a work area starting at 1980, the result is 60 plus the bias.
    info->ptMaxPosition = POINT{m.maxPosBias.x + mi.rcWork.left - mi.rcMonitor.left,
                                m.maxPosBias.y + mi.rcWork.top - mi.rcMonitor.top};
    info->ptMaxSize = POINT{m.maxSizeBias.x + mi.rcWork.right - mi.rcWork.left,
                            m.maxSizeBias.y + mi.rcWork.bottom - mi.rcWork.top};
    if (ctx) {
      // Kept only so that DumpMaxRectState can show what was last answered.
      MaximizeOf(*ctx).lastMaxSize = info->ptMaxSize;
      MaximizeOf(*ctx).lastMaxPos = info->ptMaxPosition;
    }
  }
  return 0;
}

// Finds the work area a maximised window belongs to. The candidates are the monitor Windows picks
// for the whole rectangle and the one under its top-left corner; the work area whose corner is
// nearer wins. Example: monitors at x=0 (1280 wide) and x=1280 (1920 wide), rectangle from 0 to
// 3000. The second has the larger overlap but is 1280 away, the first is 0 away, so the first is
// chosen.
bool MaximizedWorkArea(const RECT& rect, RECT& work) {
  HMONITOR m1 = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
  // Null when the corner lies on no monitor; the first candidate then stands alone.
  HMONITOR m2 = MonitorFromPoint(POINT{rect.left, rect.top}, MONITOR_DEFAULTTONULL);
  MONITORINFO i1{}, i2{};
  i1.cbSize = i2.cbSize = sizeof(MONITORINFO);
  const bool ok1 = m1 && GetMonitorInfoW(m1, &i1);
  const bool ok2 = m2 && GetMonitorInfoW(m2, &i2);
  const MONITORINFO* chosen = ok1 ? &i1 : nullptr;
  if (m2 && m2 != m1) {
    auto distance = [&rect](const MONITORINFO& i) {
      return static_cast<long long>(std::labs(i.rcWork.top - rect.top)) + std::labs(rect.left - i.rcWork.left);
    };
    // A monitor whose data could not be read gets the largest distance, so it loses to one that
    // could. On a tie the monitor under the corner wins.
    const long long d1 = ok1 ? distance(i1) : LLONG_MAX;
    const long long d2 = ok2 ? distance(i2) : LLONG_MAX;
    if (ok2 && d2 <= d1) chosen = &i2;
  }
  if (!chosen) return false;
  work = chosen->rcWork;
  // An empty work area gives false although work has already been written, so callers must test
  // the result before using it.
  return work.right > work.left && work.bottom > work.top;
}

// Edits the pending WINDOWPOS in place, so the window goes straight to the right spot without a
// second move. The default handling runs first because it may query the min/max limits and change
// pos itself; the clamp must have the last word.
LRESULT ClampMaximizedPos(AppContext* ctx, HWND hwnd, WPARAM wParam, WINDOWPOS* pos) {
  const LRESULT result = DefWindowProcW(hwnd, WM_WINDOWPOSCHANGING, wParam, reinterpret_cast<LPARAM>(pos));
  if (!ctx || !pos || window::host::WindowOf(*ctx).fullscreen || window::host::AttachOf(*ctx).framed ||
      !IsZoomed(hwnd) || IsIconic(hwnd))
    return result;
  // A window manager keeps the maximised window on its work area itself.
  if (plat::WindowManagerPlacesWindows()) return result;
  // Neither a move nor a resize is pending, for example when only the z-order changes, so there is
  // nothing to correct.
  if ((pos->flags & SWP_NOSIZE) && (pos->flags & SWP_NOMOVE)) return result;
  RECT current{};
  GetWindowRect(hwnd, &current);
  RECT proposed = current;
  // Position fields under SWP_NOMOVE and size fields under SWP_NOSIZE carry no meaning, so those
  // parts come from the current rectangle. Example: current (0,0)-(1920,1080) with SWP_NOSIZE and
  // x=y=-8 proposes (-8,-8)-(1912,1072).
  if (!(pos->flags & SWP_NOMOVE)) {
    proposed.left = pos->x;
    proposed.top = pos->y;
  }
  const int cx = (pos->flags & SWP_NOSIZE) ? current.right - current.left : pos->cx;
  const int cy = (pos->flags & SWP_NOSIZE) ? current.bottom - current.top : pos->cy;
  proposed.right = proposed.left + cx;
  proposed.bottom = proposed.top + cy;
  MaximizeFix& m = MaximizeOf(*ctx);
  // Recorded before the decision, so the dump shows the last proposal even when it needed no clamp
  // or the clamp is switched off.
  m.lastProposed = proposed;
  m.lastProposedFlags = pos->flags;
  RECT work{};
  if (MaximizedWorkArea(proposed, work) && !m.off && !SameRect(work, proposed)) {
    // Both flags must be cleared, or Windows would ignore the new position or size. With a work
    // area of (0,0)-(1920,1040), the proposal above becomes 0,0 with 1920x1040.
    pos->flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
    pos->x = work.left;
    pos->y = work.top;
    pos->cx = work.right - work.left;
    pos->cy = work.bottom - work.top;
    ++m.clampCount;
    perf::Log("shell", "maximize clamp (%d,%d)-(%d,%d) -> (%d,%d)-(%d,%d) flags=0x%X", proposed.left,
              proposed.top, proposed.right, proposed.bottom, work.left, work.top, work.right, work.bottom,
              m.lastProposedFlags);
  }
  return result;
}

// Returns true when a correction was issued, not when the window is known to have arrived.
// OnMaximizeBackstop counts these results, and HandleDpiChanged does its own layout when the
// answer is false. A null ctx is accepted, which HandleSettingChange relies on.
bool ResnapMaximized(AppContext* ctx, HWND hwnd, const char* reason) {
  if (!ctx || MaximizeOf(*ctx).off || window::host::WindowOf(*ctx).fullscreen || !IsZoomed(hwnd) || IsIconic(hwnd) ||
      window::host::AttachOf(*ctx).framed)
    return false;
  // A window manager keeps the maximised window on its work area; resizing it would make the
  // manager take the window out of the maximised state.
  if (plat::WindowManagerPlacesWindows()) return false;
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  RECT work{};
  if (!MaximizedWorkArea(rect, work) || SameRect(work, rect)) return false;
  ++MaximizeOf(*ctx).resnapCount;
  perf::Log("shell", "maximize re-snap (%s) (%d,%d)-(%d,%d) -> (%d,%d)-(%d,%d)", reason, rect.left, rect.top,
            rect.right, rect.bottom, work.left, work.top, work.right, work.bottom);
  // The z-order and activation stay as they are, so a display change does not bring a background
  // window forward. This call also passes through WM_WINDOWPOSCHANGING, where the clamp applies
  // again.
  SetWindowPos(hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return true;
}

// Stops an endless loop of corrections when the window refuses to settle. Two corrections in a row
// raise backstopMisses to 2; after that no more moves are made, only measurements. A check that
// needs no correction in between sets the count back to 0.
void OnMaximizeBackstop(AppContext* ctx, HWND hwnd) {
  if (!ctx || window::host::AttachOf(*ctx).framed) return;
  MaximizeFix& m = MaximizeOf(*ctx);
  if (m.backstopMisses < 2) {
    if (ResnapMaximized(ctx, hwnd, "backstop")) {
      // The flag is not cleared here, so later pauses add no further log lines.
      if (++m.backstopMisses == 2 && !m.backstopPausedLogged) {
        m.backstopPausedLogged = true;
        perf::Log("shell", "maximize re-snap no-converge - backstop paused");
      }
    } else {
      m.backstopMisses = 0;
    }
    return;
  }
  RECT rect{}, work{};
  GetWindowRect(hwnd, &rect);
  // While paused, only a window found exactly on its work area re-enables the backstop.
  if (MaximizedWorkArea(rect, work) && SameRect(rect, work)) m.backstopMisses = 0;
}

// Each call restarts the timer, so dragging or resizing leads to one save after the window has
// rested for the delay.
void ArmPlacementSave(AppContext& ctx, HWND hwnd) {
  if (StandAlone(ctx) && window::host::SettingsOf(ctx).values.RememberWindowPos)
    SetTimer(hwnd, kTimerPlacementSave, kPlacementSaveDelayMs, nullptr);
}

// Turns the picture by 90 degrees when its shape and the window's shape differ, and by 0
// otherwise. Square windows and square pictures both count as landscape.
void UpdateAutoRotation(AppContext& ctx) {
  Viewport& viewport = window::host::ViewportOf(ctx);
  const ClientSize client = LayoutClientSize(ctx);
  const vrellcore::ImageData& img = window::host::ShownOf(ctx).shownImage;
  // The source size is preferred; the decoded size stands in when the source size is zero.
  std::uint32_t w = img.srcWidth ? img.srcWidth : img.width;
  std::uint32_t h = img.srcHeight ? img.srcHeight : img.height;
  // Orientations 5 to 8 include a quarter turn, so the sides swap. A 4000x3000 picture with
  // orientation 6 counts as 3000x4000, a portrait, and is rotated in a landscape window.
  if (img.orientation >= 5 && img.orientation <= 8) std::swap(w, h);
  const bool landscape = client.width >= client.height;
  // HandleSize compares against this value, so it recomputes the rotation only when the window
  // changes shape class.
  window::host::WindowOf(ctx).landscapeWindow = landscape;
  const bool portraitPicture = h > w;
  const bool rotate = landscape ? portraitPicture : !portraitPicture;
  viewport.autoRotated = rotate;
  viewport.SetRotation(rotate ? 90 : 0);
}

// Tracks the minimise and maximise transitions first, then does the work common to all sizes.
// Minimising returns before the common part, so its empty size neither replaces the last client
// size nor reaches the swap chain. Framed windows skip the transitions, since those states are not
// expected of them.
LRESULT HandleSize(AppContext& ctx, HWND hwnd, WPARAM type, LPARAM lParam) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  std::unique_ptr<engine::Engine>& engine = window::host::EngineOf(ctx);
  GfxDevice& gfx = window::host::GfxOf(ctx);
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  ArmPlacementSave(ctx, hwnd);
  const int w = LOWORD(static_cast<std::uintptr_t>(lParam));
  const int h = HIWORD(static_cast<std::uintptr_t>(lParam));
  bool commonOnly = false;
  if (attach.framed) {
    if (type == SIZE_MINIMIZED || type == SIZE_MAXIMIZED)
      perf::Log("uimode", "framed-violation wm_size %s", type == SIZE_MINIMIZED ? "minimized" : "maximized");
    if (type == SIZE_MINIMIZED) return 0;
    commonOnly = true;
  }
  if (!commonOnly) {
    if (type == SIZE_MINIMIZED) {
      window::host::WindowOf(ctx).wasMinimized = true;
      // Focus is not touched now; the next restored or maximised size consumes this flag once.
      window::host::WindowOf(ctx).restoreFocusPending = true;
      return 0;
    }
    if (window::host::WindowOf(ctx).restoreFocusPending && (type == SIZE_MAXIMIZED || type == SIZE_RESTORED)) {
      window::host::WindowOf(ctx).restoreFocusPending = false;
      if (StandAlone(ctx)) RestoreFocusIfLost(hwnd, "restore");
    }
    const vrellcore::SettingsValues& v = settings.values;
    if (type == SIZE_MAXIMIZED) {
      window::host::WindowOf(ctx).wasMaximized = true;
      window::host::WindowOf(ctx).wasMinimized = false;
      // Posted rather than called, so the check measures the window after the current size change
      // has finished.
      if (!window::host::WindowOf(ctx).fullscreen) PostMessageW(hwnd, kMsgMaximizeBackstop, 0, 0);
    } else if (type == SIZE_RESTORED && window::host::WindowOf(ctx).wasMaximized) {
      // This branch comes before the minimised one. Minimising leaves wasMaximized set, so going
      // from maximised to minimised to normal counts as leaving the maximised state, and both
      // flags are cleared here.
      window::host::WindowOf(ctx).wasMaximized = false;
      window::host::WindowOf(ctx).wasMinimized = false;
      if (!window::host::WindowOf(ctx).fullscreen) {
        if (v.AutoFitWindow) {
          // Both paths are emptied before eligibility is asked, and unmaximizePath receives the
          // shown picture only afterwards. The unminimise branch keeps both paths.
          commands::AutoFitState(ctx).lastFittedPath.clear();
          commands::AutoFitState(ctx).unmaximizePath.clear();
        }
        const bool eligible = commands::CanAutoFitWindow(ctx);
        // The fit waits for a 120 ms timer instead of resizing the window from inside its own size
        // message.
        if (eligible) SetTimer(hwnd, kTimerAutoFit, 120, nullptr);
        perf::Log("autofit", "rearm why=%s eligible=%d%s", "unmaximize", eligible ? 1 : 0, "");
        if (v.AutoFitWindow) commands::AutoFitState(ctx).unmaximizePath = window::host::ShownPath(ctx);
      }
    } else if (type == SIZE_RESTORED && window::host::WindowOf(ctx).wasMinimized) {
      window::host::WindowOf(ctx).wasMinimized = false;
      if (!window::host::WindowOf(ctx).fullscreen && v.AutoFitWindow) {
        const bool eligible = commands::CanAutoFitWindow(ctx);
        if (eligible) SetTimer(hwnd, kTimerAutoFit, 120, nullptr);
        perf::Log("autofit", "rearm why=%s eligible=%d%s", "unminimize", eligible ? 1 : 0, " keep-doc");
      }
    }
  }
  // The common part.
  if (!IsIconic(TopLevel(ctx, hwnd)) && w > 0 && h > 0) {
    // LayoutClientSize returns these values while the window is iconic. Clearing iconicLogged
    // allows one new log line for the next iconic period.
    window::host::WindowOf(ctx).lastClientW = static_cast<float>(w);
    window::host::WindowOf(ctx).lastClientH = static_cast<float>(h);
    window::host::WindowOf(ctx).lastClientValid = true;
    window::host::WindowOf(ctx).iconicLogged = false;
  }
  if (engine && w > 0 && h > 0) {
    if (attach.framed) {
      UpdateDecodeTargetSize(ctx);
    } else {
      // The sizes must be stored before UpdateTargetSize, which is not given them as arguments.
      engine->clientWidth = static_cast<std::uint32_t>(w);
      engine->clientHeight = static_cast<std::uint32_t>(h);
      engine->UpdateTargetSize(1, "size");
    }
  }
  const vrellcore::ImageData& img = window::host::ShownOf(ctx).shownImage;
  // Rotation is recomputed only when the window crosses between landscape and portrait. Going from
  // 1200x800 to 700x800 triggers it; going from 1200x800 to 1000x800 does not.
  if (settings.values.FitMonitorOrientation && StandAlone(ctx) && w > 0 && h > 0 &&
      (w >= h) != window::host::WindowOf(ctx).landscapeWindow && img.IsValid() &&
      window::host::OpeningOf(ctx).errorPagePath.empty()) {
    UpdateAutoRotation(ctx);
    perf::Log("view", "rotation=%d (auto, window %ux%u)", window::host::ViewportOf(ctx).rotation,
              static_cast<unsigned>(w), static_cast<unsigned>(h));
  }
  // The remaining steps need a device and a non-empty surface, so early size messages end here.
  if (!gfx.context || w == 0 || h == 0) return 0;
  // The buffers are resized first, then the grid is laid out, and only then is the window painted,
  // so an immediate paint already sees the new size.
  gfx.ResizeBuffers(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
  GridView::Relayout(ctx);
  // Live resizing shows the picture at the new size at once; a hidden window is drawn when it
  // is shown (or by whoever resized it and shows it), never for nobody to see.
  RedrawWindow(hwnd, nullptr, nullptr, IsWindowVisible(hwnd) ? RDW_UPDATENOW | RDW_INVALIDATE : RDW_INVALIDATE);
  ArmZoomUpgradeCheck(ctx, hwnd);
  window::ArmDwell(ctx, perf::NowMs());
  return 0;
}

// A move can carry the window to another monitor, so profile and display capabilities are checked
// again, without force because moves arrive in quick succession.
LRESULT HandleMove(AppContext& ctx, HWND hwnd) {
  window::WindowState& window = window::host::WindowOf(ctx);
  ArmPlacementSave(ctx, hwnd);
  commands::ResnapFullscreen(ctx, false);
  // A framed window updates its decode target only when the nearest monitor differs from the
  // remembered one, not on every step of a drag.
  if (window::host::AttachOf(ctx).framed &&
      MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST) != window.lastDecodeMonitor) {
    UpdateDecodeTargetSize(ctx);
    window.lastDecodeMonitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  }
  UpdateMonitorProfile(ctx, false);
  if (window::host::GfxOf(ctx).RefreshDisplayCaps(false)) {
    UpdateHdrDecodeBoost(ctx);
    ApplyHdrOutputMode(ctx, true);
  }
  return 0;
}

// Passes true to the refreshes, unlike HandleMove, because a monitor can change its mode while the
// window stays where it is. The window is put in place first, so the later steps work from its
// final position.
LRESULT HandleDisplayChange(AppContext& ctx, HWND hwnd) {
  commands::ResnapFullscreen(ctx, true);
  ResnapMaximized(&ctx, hwnd, "display");
  if (window::host::AttachOf(ctx).framed) UpdateDecodeTargetSize(ctx);
  ClearGridAndStripCaches(ctx);
  UpdateMonitorProfile(ctx, true);
  if (window::host::GfxOf(ctx).RefreshDisplayCaps(true)) {
    UpdateHdrDecodeBoost(ctx);
    ApplyHdrOutputMode(ctx, true);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

void HandleSettingChange(AppContext* ctx, HWND hwnd, WPARAM wParam) {
  // Stands before the null check because ResnapMaximized handles a null ctx itself.
  if (wParam == SPI_SETWORKAREA) ResnapMaximized(ctx, hwnd, "workarea");
  if (!ctx) return;
  if (window::host::FilmStripOf(*ctx).motionKnown) FilmStrip::RefreshMotionPreference(*ctx);
  // Runs for any setting, not just the work area. The forced refresh asks again, but decoding and
  // output change only if the capabilities did.
  if (window::host::GfxOf(*ctx).context) HdrUpdatesAfterCapsChange(*ctx, true);
}

// The new DPI is stored before anything moves the window, since a move sends messages such as the
// min/max query that read it. A zero DPI keeps the old value.
LRESULT HandleDpiChanged(AppContext& ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  if (window::host::AttachOf(ctx).framed) return OnDpiChangedAfterParent(ctx, hwnd);
  const int dpi = HIWORD(static_cast<std::uintptr_t>(wParam));
  if (dpi != 0) window::host::Dpi(ctx) = dpi;
  ClearGridAndStripCaches(ctx);
  // Fullscreen ignores the rectangle Windows suggests and snaps to the monitor again.
  if (window::host::WindowOf(ctx).fullscreen) {
    commands::ResnapFullscreen(ctx, true);
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
  }
  if (!IsZoomed(hwnd) || IsIconic(hwnd)) {
    // The suggested rectangle keeps the apparent size: a 1000x700 window going from 96 to 144 DPI
    // is typically offered 1500x1050. A maximised window does not use it.
    if (const auto* r = reinterpret_cast<const RECT*>(lParam))
      SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOACTIVATE | SWP_NOZORDER);
  } else if (!ResnapMaximized(&ctx, hwnd, "dpi")) {
    // No correction was needed, so no size message may follow; the layout for the new DPI has to
    // be done here.
    GridView::Relayout(ctx);
    ArmZoomUpgradeCheck(ctx, hwnd);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return 0;
}

// This notification carries no DPI in its parameters, so it is read from the window. The parent
// controls the size, so no move is made.
LRESULT OnDpiChangedAfterParent(AppContext& ctx, HWND hwnd) {
  const int dpi = static_cast<int>(DpiForWindow(hwnd));
  if (dpi > 0) window::host::Dpi(ctx) = dpi;
  ClearGridAndStripCaches(ctx);
  GridView::Relayout(ctx);
  ArmZoomUpgradeCheck(ctx, hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  perf::Log("uimode", "dpi afterparent dpi=%d", window::host::Dpi(ctx));
  return 0;
}

// Gives the size that layout should use. An iconic window has no useful client area, so the last
// real size is returned for it; otherwise the window is measured and a non-empty result
// remembered.
ClientSize LayoutClientSize(AppContext& ctx) {
  window::AttachState& attach = window::host::AttachOf(ctx);
  window::WindowState& window = window::host::WindowOf(ctx);
  HWND top = attach.framed && attach.frameHwnd ? attach.frameHwnd : window::host::Hwnd(ctx);
  RECT client{};
  if (window::host::Hwnd(ctx)) GetClientRect(window::host::Hwnd(ctx), &client);
  if (top && IsIconic(top)) {
    if (window.lastClientValid) {
      if (!window.iconicLogged) {
        window.iconicLogged = true;
        perf::Log("ui", "iconic layout uses last client %.0fx%.0f", window.lastClientW, window.lastClientH);
      }
      return ClientSize{window.lastClientW, window.lastClientH};
    }
    // No real size has been seen yet, so the measured one is returned even if it is empty, and
    // callers must cope with zero.
    if (!window.iconicLogged) {
      window.iconicLogged = true;
      perf::Log("ui", "iconic layout uses last client %dx%d (none)", client.right, client.bottom);
    }
    return ClientSize{static_cast<float>(client.right), static_cast<float>(client.bottom)};
  }
  if (client.right > 0 && client.bottom > 0) {
    window.lastClientW = static_cast<float>(client.right);
    window.lastClientH = static_cast<float>(client.bottom);
    window.lastClientValid = true;
    window.iconicLogged = false;
  }
  return ClientSize{static_cast<float>(client.right), static_cast<float>(client.bottom)};
}

// The placement is captured first and stored second; if either step fails, nothing is logged. The
// log line reads the settings, so it shows the captured values.
void SaveWindowPlacement(AppContext& ctx, HWND hwnd, const char* reason) {
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  if (!CaptureWindowPlacement(&ctx, hwnd)) return;
  if (!settings.SaveWindowPlacement()) return;
  const vrellcore::SettingsValues& v = settings.values;
  perf::Log("shell", "window placement saved (%s) %d,%d %dx%d max=%d", reason, v.WindowX, v.WindowY, v.WindowW,
            v.WindowH, v.WindowMaximized ? 1 : 0);
}

void DumpMaxRectState(AppContext* ctx, HWND hwnd) {
  const std::wstring path = TestDumpPath(L"xq-maxrect-state.txt");
  // An empty dump path or a file that cannot be opened ends the dump silently.
  FILE* f = path.empty() ? nullptr : std::fopen(plat::WideToUtf8(path).c_str(), "w");
  if (!f) return;
  RECT window{}, client{};
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  MONITORINFO mi{}, pi{};
  mi.cbSize = pi.cbSize = sizeof(MONITORINFO);
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &pi);
  RECT target{};
  // Uses the same function as the clamp, so the target line shows where a correction would put the
  // window. Its first number tells whether that rectangle is valid.
  const bool targetOk = MaximizedWorkArea(window, target);
  std::fprintf(f, "zoomed=%d iconic=%d fs=%d dpi=%d\n", IsZoomed(hwnd) ? 1 : 0, IsIconic(hwnd) ? 1 : 0,
               ctx && window::host::WindowOf(*ctx).fullscreen ? 1 : 0,
               ctx ? window::host::Dpi(*ctx) : static_cast<int>(DpiForWindow(hwnd)));
  std::fprintf(f, "window=%d,%d,%d,%d\n", window.left, window.top, window.right, window.bottom);
  std::fprintf(f, "client=%d,%d\n", client.right, client.bottom);
  std::fprintf(f, "monitor=%d,%d,%d,%d\n", mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right,
               mi.rcMonitor.bottom);
  std::fprintf(f, "work=%d,%d,%d,%d\n", mi.rcWork.left, mi.rcWork.top, mi.rcWork.right, mi.rcWork.bottom);
  std::fprintf(f, "primary=%d,%d,%d,%d\n", pi.rcMonitor.left, pi.rcMonitor.top, pi.rcMonitor.right,
               pi.rcMonitor.bottom);
  std::fprintf(f, "target=%d,%d,%d,%d,%d\n", targetOk ? 1 : 0, target.left, target.top, target.right,
               target.bottom);
  const MaximizeFix unset;
  const MaximizeFix& m = ctx ? MaximizeOf(*ctx) : unset;
  std::fprintf(f, "lastMaxSize=%d,%d\n", m.lastMaxSize.x, m.lastMaxSize.y);
  std::fprintf(f, "lastMaxPos=%d,%d\n", m.lastMaxPos.x, m.lastMaxPos.y);
  std::fprintf(f, "lastProposed=%d,%d,%d,%d flags=0x%X\n", m.lastProposed.left, m.lastProposed.top,
               m.lastProposed.right, m.lastProposed.bottom, m.lastProposedFlags);
  std::fprintf(f, "bias=%d,%d pos=%d,%d\n", m.maxSizeBias.x, m.maxSizeBias.y, m.maxPosBias.x, m.maxPosBias.y);
  std::fprintf(f, "clamps=%d\n", m.clampCount);
  std::fprintf(f, "resnaps=%d\n", m.resnapCount);
  std::fprintf(f, "fixOff=%d\n", m.off ? 1 : 0);
  std::fclose(f);
}

// Hook 0 dumps the state and works without a context; 1 and 2 set the size and position bias, and
// 3 switches the corrections. A new bias takes effect at the next min/max query.
void HandleMaxRectHook(AppContext* ctx, HWND hwnd, WPARAM hook, LPARAM value) {
  const auto word = static_cast<std::uintptr_t>(value);
  // Each half of the value is read as a signed 16-bit number: 0x0010FFF8 gives x=-8 and y=16.
  const POINT signedWords{static_cast<short>(LOWORD(word)), static_cast<short>(HIWORD(word))};
  if (hook == 0) {
    DumpMaxRectState(ctx, hwnd);
    return;
  }
  if (!ctx) return;
  MaximizeFix& m = MaximizeOf(*ctx);
  switch (hook) {
    case 1:
      m.maxSizeBias = signedWords;
      break;
    case 2:
      m.maxPosBias = signedWords;
      break;
    case 3:
      // Zero switches the clamp and the re-snap off; any other value switches them on again.
      m.off = value == 0;
      break;
    default:
      break;
  }
}

}  // namespace window
