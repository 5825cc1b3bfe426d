// Fullscreen on the window's monitor: entering saves the style and placement and covers the
// monitor; leaving gives both back. Also the re-snap after monitor changes and the dropped
// system restore while fullscreen.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/monitors.h"
#include "platform/window/window.h"
#include "viewer/commands/commands.h"
#include "viewer/commands/commands_host.h"
#include "viewer/commands/window_commands.h"
#include "viewer/commands/window_fit_state.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/foundation/window_rules.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace commands {

using foundation::ApplyCornerStyle;
using views::UiState;

namespace {

// The bits removed while fullscreen. WS_MINIMIZEBOX is not among them, so a window that had it
// keeps it.
constexpr DWORD kFullscreenDroppedStyle = WS_CAPTION | WS_THICKFRAME | WS_MAXIMIZEBOX;
constexpr int kCornerDoNotRound = 1;  // the CornerStyle value that maps to "do not round"

// Zero-sized and inverted rectangles both count, which covers the all-zero result MonitorRect
// gives on failure.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The monitor's full rectangle; empty when its information cannot be read.
RECT MonitorRect(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return RECT{0, 0, 0, 0};
  return info.rcMonitor;
}

// Turns the explorer frame into a bare picture. From the list it opens the selection first, and
// switches to the image state itself if that activation fails.
void EnterFramedFullscreen(AppContext& ctx) {
  if (explorer::CurrentState(ctx) == UiState::List && !explorer::ActivateSelection(ctx, "fullscreen"))
    explorer::SetState(ctx, UiState::Image, "fullscreen");
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  // Records whether this entry hid the tree. It is cleared first so that a tree the user had
  // already closed is not opened on leaving.
  s.imageTreeHiddenForFullscreen = false;
  explorer::PaneState& pane = explorer::Pane();
  if (pane.imageTreeShown) {
    pane.imageTreeShown = false;
    explorer::UpdatePaneVisibility();
    s.imageTreeHiddenForFullscreen = true;
    perf::Log("shell", "list image-tree shown=%d loc=%ls", 0, pane.loc.c_str());
  }
  explorer::SetChromeHidden(true);
  s.framedTitleSuppressed = false;
  if (views::host::FrameHwnd(ctx)) InvalidateRect(views::host::FrameHwnd(ctx), nullptr, FALSE);
}

// Undoes EnterFramedFullscreen, except that the state stays Image even when fullscreen was entered
// from the list. The tree returns only if entering hid it and the picture is still shown.
void LeaveFramedFullscreen(AppContext& ctx) {
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  explorer::SetChromeHidden(false);
  if (explorer::CurrentState(ctx) == UiState::Image && s.imageTreeHiddenForFullscreen) {
    explorer::ShowImageTree(ctx, true);
  }
  // Cleared even when the tree was not brought back, so the record cannot carry over into a later
  // exit.
  s.imageTreeHiddenForFullscreen = false;
  s.framedTitleSuppressed = true;
  if (views::host::Hwnd(ctx)) window::TitleBarClearHover(ctx, views::host::Hwnd(ctx));
  if (views::host::FrameHwnd(ctx)) InvalidateRect(views::host::FrameHwnd(ctx), nullptr, FALSE);
}

// The style and placement must be read before anything below changes them, since Leave restores
// exactly these values. The monitor is also taken from the window's position before it moves.
void Enter(AppContext& ctx, HWND w, bool framed) {
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  // 1. What leaving gives back, and the monitor to cover.
  s.fullscreenStyle = static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE));
  WINDOWPLACEMENT& placement = commands::host::FullscreenPlacement(ctx);
  placement = WINDOWPLACEMENT{};
  // GetWindowPlacement requires the length to be filled in beforehand.
  placement.length = sizeof(WINDOWPLACEMENT);
  GetWindowPlacement(w, &placement);
  HMONITOR monitor = MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST);
  const RECT rect = MonitorRect(monitor);
  s.fullscreenMonitor = monitor;
  // Set before the layout, style and position calls, so whatever runs during them already sees the
  // fullscreen state.
  commands::host::Fullscreen(ctx) = true;
  // 2. The frame shows the image alone.
  if (framed && explorer::FrameExists(ctx)) EnterFramedFullscreen(ctx);
  // 3-4. No caption or sizing frame; the monitor covered. Without monitor information the
  // window keeps its place rather than shrinking to nothing.
  const DWORD style = s.fullscreenStyle & ~kFullscreenDroppedStyle;
  SetWindowLongPtrW(w, GWL_STYLE, static_cast<LONG_PTR>(style));
  // Any nonzero setting puts the window on top here, while Leave keeps that only for 1. With 2 the
  // window is topmost during fullscreen and ordinary afterwards.
  const bool topmost = v.AlwaysOnTop != 0;
  // SWP_FRAMECHANGED makes the system recompute the frame; without it the style written above
  // would not fully take effect.
  UINT flags = SWP_NOOWNERZORDER | SWP_FRAMECHANGED;
  if (Empty(rect)) flags |= SWP_NOMOVE | SWP_NOSIZE;
  // Monitor coordinates need not start at zero: a second monitor spanning 1920 to 4480 gives left
  // 1920 and width 2560.
  SetWindowPos(w, topmost ? HWND_TOPMOST : HWND_TOP, rect.left, rect.top, rect.right - rect.left,
               rect.bottom - rect.top, flags);
  if (framed) explorer::Layout(ctx);
  // 5-6.
  ApplyCornerStyle(w, kCornerDoNotRound);
  // Runs every two seconds until Leave stops it under the same identifier.
  if (views::host::Hwnd(ctx)) SetTimer(views::host::Hwnd(ctx), window::kTimerIdleCursor, 2000, nullptr);
  // 7.
  perf::Log("shell", "fullscreen enter (topmost=%d framed=%d)", topmost ? 1 : 0, framed ? 1 : 0);
  perf::Log("shell", "fullscreen style enter 0x%08lX -> 0x%08lX minbox=%d", static_cast<unsigned long>(s.fullscreenStyle),
            static_cast<unsigned long>(style), (style & WS_MINIMIZEBOX) ? 1 : 0);
  window::ShowMiniTitle(ctx, views::host::CurrentIndex(ctx));
}

// Reverses Enter using the values it saved, so it relies on Enter having run before. The flag is
// cleared first, so the layout and window calls below already run as not fullscreen.
void Leave(AppContext& ctx, HWND w, bool framed) {
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  const vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  // 1.
  commands::host::Fullscreen(ctx) = false;
  s.fullscreenMonitor = nullptr;
  // 2.
  if (framed && explorer::FrameExists(ctx)) LeaveFramedFullscreen(ctx);
  // 3. Style and placement back; a maximised window is restored to its normal rectangle
  // first so that it un-maximises to the right place later.
  SetWindowLongPtrW(w, GWL_STYLE, static_cast<LONG_PTR>(s.fullscreenStyle));
  // Works on a copy, so changing showCmd below leaves the stored placement as it was.
  WINDOWPLACEMENT wp = commands::host::FullscreenPlacement(ctx);
  wp.length = sizeof(WINDOWPLACEMENT);
  if (wp.showCmd == SW_SHOWMAXIMIZED) {
    wp.showCmd = SW_RESTORE;
    SetWindowPlacement(w, &wp);
    ShowWindow(w, SW_SHOWMAXIMIZED);
  } else {
    SetWindowPlacement(w, &wp);
  }
  // Moves nothing and keeps the order; its purpose is to have the frame recomputed for the
  // restored style.
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  if (framed) explorer::Layout(ctx);
  // 4. AlwaysOnTop 2 means only while fullscreen.
  const bool topmost = v.AlwaysOnTop == 1;
  SetWindowPos(w, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // 5-6.
  ApplyCornerStyle(w, v.CornerStyle);
  if (views::host::Hwnd(ctx)) KillTimer(views::host::Hwnd(ctx), window::kTimerIdleCursor);
  // Stopping the timer does not bring back a cursor that is already hidden, so it is shown
  // explicitly.
  if (commands::host::CursorHidden(ctx)) window::UnhideCursor(ctx);
  // 7.
  const DWORD now = static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE));
  perf::Log("shell", "fullscreen exit (topmost=%d framed=%d)", topmost ? 1 : 0, framed ? 1 : 0);
  // The style is read back from the window after all the steps, so same=0 shows that it ended up
  // different from the one saved on entry.
  perf::Log("shell", "fullscreen style exit 0x%08lX entry=0x%08lX same=%d", static_cast<unsigned long>(now),
            static_cast<unsigned long>(s.fullscreenStyle), now == s.fullscreenStyle ? 1 : 0);
  // 8.
  if (v.AutoFitWindow) RearmWindowAutoFit(ctx, "fullscreen-exit");
}

}  // namespace

// Returns the state after the call, 1 for fullscreen and 0 for not. Without a valid window nothing
// changes and the current state is reported.
int ToggleFullscreen(AppContext& ctx) {
  HWND w = ShapeWindow(ctx);
  if (!w || !IsWindow(w)) return views::host::Fullscreen(ctx) ? 1 : 0;
  const bool framed = ExplorerUiMode(ctx);
  if (!views::host::Fullscreen(ctx)) {
    Enter(ctx, w, framed);
  } else {
    Leave(ctx, w, framed);
  }
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
  return views::host::Fullscreen(ctx) ? 1 : 0;
}

// Fits the window to its monitor again and returns true only if it was actually moved. The stored
// monitor acts as a gate: unless forced, nothing happens while the window is still on it.
bool ResnapFullscreen(AppContext& ctx, bool force) {
  if (!views::host::Fullscreen(ctx) || !views::host::Hwnd(ctx)) return false;
  HWND w = ShapeWindow(ctx);
  WindowShapeState& s = commands::host::WindowShapeOf(ctx);
  // A minimised window has no useful position to measure. Clearing the stored monitor lets the
  // first call after it is restored pass the gate, even on the same monitor.
  if (IsIconic(w)) {
    if (s.fullscreenMonitor) {
      s.fullscreenMonitor = nullptr;
      perf::Log("shell", "fullscreen iconic: snap gate cleared (force=%d)", force ? 1 : 0);
    }
    return false;
  }
  HMONITOR monitor = MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST);
  if (!force && monitor == s.fullscreenMonitor) return false;
  // Stored before the comparison, so a window that already fits is not measured again until its
  // monitor changes or the caller forces it.
  s.fullscreenMonitor = monitor;
  const RECT target = MonitorRect(monitor);
  RECT now{};
  if (Empty(target) || !GetWindowRect(w, &now) || SameRect(now, target)) return false;
  // The stacking order and the active window are left alone, so a monitor change does not pull the
  // focus here.
  SetWindowPos(w, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top,
               SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOZORDER);
  perf::Log("shell", "fullscreen re-snap (%ld,%ld)-(%ld,%ld) from (%ld,%ld)-(%ld,%ld)", static_cast<long>(target.left),
            static_cast<long>(target.top), static_cast<long>(target.right), static_cast<long>(target.bottom),
            static_cast<long>(now.left), static_cast<long>(now.top), static_cast<long>(now.right),
            static_cast<long>(now.bottom));
  return true;
}

// True means the restore command is to be dropped. The low four bits of a system command are used
// internally by Windows and are masked off: 0xF122 & 0xFFF0 is 0xF120, SC_RESTORE.
bool SwallowFullscreenRestore(AppContext& ctx, HWND hwnd, unsigned systemCommand) {
  if ((systemCommand & 0xFFF0) != SC_RESTORE || !views::host::Fullscreen(ctx)) return false;
  HWND w = ShapeWindow(ctx);
  // A minimised window must still accept the restore, or it could not be brought back this way;
  // commands for other windows pass as well.
  if (!w || hwnd != w || IsIconic(w)) return false;
  perf::Log("shell", "fullscreen syscommand restore ignored (zoomed=%d)", IsZoomed(w) ? 1 : 0);
  return true;
}

}  // namespace commands
