// The frame window's procedure: the chrome and the pane see each message first; the frame
// keeps its placement, refuses or defers closing while files are dragged or copied, and hands
// the viewer child what belongs to it.
#include <algorithm>
#include <iterator>

#include "core/base/perf_log.h"
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/explorer/chrome/chrome_entries.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"
#include "viewer/explorer/frame/view_only_commands.h"
#include "viewer/explorer/pane/pane_entries.h"
#include "viewer/explorer/pane/pane_state.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;
using views::UiState;

namespace explorer {
namespace {

// WM_MOVE and WM_SIZE set this timer again under the same id, which restarts the 700 ms, so a run
// of moves ends in one save.
constexpr UINT_PTR kPlacementTimer = 160;
constexpr UINT kPlacementDelayMs = 700;
constexpr UINT_PTR kCloseDeferTimer = 156;
constexpr UINT kCloseDeferPollMs = 200;
// A close is forced when the file operation has been busy for 30 s and the last refusal is no more
// than 5 s old. With a refusal at 31 s, a close at 35 s goes through; one at 37 s is refused and
// starts a new 5 s window.
constexpr double kCloseArmMs = 30000;
constexpr double kCloseAgainWindowMs = 5000;

// Accepts a null app. IsWindow also rejects a handle whose window is already destroyed, so true
// means the viewer can be sent messages.
bool ViewerFramed(AppContext* app) {
  if (!app) return false;
  HWND viewer = host::ViewerWindow(*app);
  return *host::Link(*app).framed && viewer && IsWindow(viewer);
}

// Sends rather than posts, so the viewer has finished with the message on return and its result
// can become the frame's. It tests nothing itself: callers first make sure the viewer is framed.
LRESULT Forward(AppContext& app, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(host::ViewerWindow(app), msg, wParam, lParam);
}

// A mask of 1 for Ctrl, 2 for Shift and 4 for Alt, so Ctrl+Shift gives 3. GetKeyState is negative
// while a key is down.
unsigned Modifiers() {
  unsigned m = 0;
  if (GetKeyState(VK_CONTROL) < 0) m |= 1;
  if (GetKeyState(VK_SHIFT) < 0) m |= 2;
  if (GetKeyState(VK_MENU) < 0) m |= 4;
  return m;
}

// Until the frame has been shown once, no save is scheduled, so the moves and sizes of setting the
// window up cannot overwrite the stored placement.
void ArmPlacementSave(HWND hwnd) {
  if (Frame().shownOnce) SetTimer(hwnd, kPlacementTimer, kPlacementDelayMs, nullptr);
}

// The frame's own focus when nothing has it after a restore.
void RestoreFocus(HWND hwnd, const char* why) {
  // GetFocus sees only this thread's windows, so a null result may also mean that another program
  // has the focus. The test of the active window keeps the frame from taking it then.
  if (GetFocus() || GetActiveWindow() != GetAncestor(hwnd, GA_ROOT) || IsIconic(hwnd)) return;
  SetFocus(hwnd);
  perf::Log("shell", "focus restore why=%s ok=%d", why, GetFocus() ? 1 : 0);
}

// What the frame writes before it goes: its placement, the pane's last folder, and the path
// edit box put away.
void SaveBeforeLeaving(AppContext& app) {
  SavePlacement(app);
  explorer::SaveLastFolder();
  HWND edit = explorer::Pane().pathEdit;
  if (edit && IsWindowVisible(edit)) ShowWindow(edit, SW_HIDE);
}

bool IsImageCommand(unsigned id) {
  return IsViewOnlyCommand(id);
}

void RefuseForFileOp(AppContext* app) {
  if (app) host::ShowToast(*app, Lang("Explorer.FileOpBusy"), 2200);
  explorer::RaiseShellOperationWindow();
}

// The cases are tested in order: drag, asynchronous drop, file operation. Returning 0 is what
// keeps the frame open, as DefWindowProcW would destroy the window on WM_CLOSE.
LRESULT OnClose(HWND hwnd) {
  FrameState& f = Frame();
  explorer::PaneState& pane = explorer::Pane();
  if (pane.dragging) {
    pane.closeAfterDrag = true;
    perf::Log("uimode", "frame close deferred (drag in progress)");
    return 0;
  }
  if (host::AnyAsyncDrop(pane.dragOutObjects)) {
    // The start time is taken at the first deferral only, so further close requests while the drop
    // runs do not make the wait look younger.
    if (!pane.closeDeferredPoll) {
      pane.closeDeferredPoll = true;
      pane.closeDeferredStartMs = perf::NowMs();
    }
    // Ticks of this timer must be taken by the chrome or pane handler: the WM_TIMER case below
    // acts only on the placement timer.
    SetTimer(hwnd, kCloseDeferTimer, kCloseDeferPollMs, nullptr);
    perf::Log("uimode", "frame close deferred (async drop in flight, cap 3 s)");
    return 0;
  }
  if (pane.fileOpBusy) {
    const double now = perf::NowMs();
    // Without an active context the busy time counts as 0, so the close is never armed and is
    // refused for as long as fileOpBusy stays set.
    const double busyMs = pane.fileOpContext.active ? now - pane.fileOpContext.startMs : 0;
    const bool armed = busyMs >= kCloseArmMs;
    // A stored time of 0 means that no refusal is on record, which is why it is tested before the
    // difference is taken.
    if (armed && f.lastCloseRefusalMs > 0 && now - f.lastCloseRefusalMs <= kCloseAgainWindowMs) {
      perf::Log("uimode", "frame close forced (fileop busy ms=%.0f)", busyMs);
      if (f.app) host::ShowToast(*f.app, Lang("Explorer.FileOpAbandonedOnClose"), 2600);
      f.lastCloseRefusalMs = 0;
    } else {
      f.lastCloseRefusalMs = now;
      perf::Log("uimode", "frame close refused (fileop busy) ms=%.0f armed=%d", busyMs, armed ? 1 : 0);
      if (f.app) {
        host::ShowToast(*f.app, Lang(armed ? "Explorer.FileOpBusyCloseAgain" : "Explorer.FileOpBusy"),
                        armed ? 3200 : 2200);
      }
      explorer::RaiseShellOperationWindow();
      return 0;
    }
  }
  perf::Log("uimode", "frame close");
  // WM_DESTROY and WM_NCDESTROY are handled inside this call, so f.app is null once it returns.
  // Anything that needs the app has to come before it.
  DestroyWindow(hwnd);
  return 0;
}

LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  FrameState& f = Frame();
  explorer::PaneState& pane = explorer::Pane();
  const unsigned id = LOWORD(wParam);
  if (pane.dragging) {
    perf::Log("uimode", "frame command %d ignored (drag in progress)", static_cast<int>(id));
    return 0;
  }
  // A file operation blocks only the two mode commands; others go on to the tests below.
  if (pane.fileOpBusy && (id == cmdid::kUiModeToggle || id == cmdid::kUiModeViewer)) {
    perf::Log("uimode", "frame command %d refused (fileop busy)", static_cast<int>(id));
    RefuseForFileOp(f.app);
    return 0;
  }
  if (!ViewerFramed(f.app)) return DefWindowProcW(hwnd, WM_COMMAND, wParam, lParam);
  AppContext& app = *f.app;
  if (f.uiState == UiState::List) {
    if (IsImageCommand(id)) {
      perf::Log("uimode", "list cmd denied:view id=%d", static_cast<int>(id));
      return 0;
    }
    if (explorer::FilterListCommand(app, id)) return 0;
    if (pane.created) {
      // The viewer may lag behind the list's selection. It is brought up to date before the
      // command reaches it, unless several files are selected or wantShow is negative, meaning
      // nothing is pending.
      if (pane.wantShow >= 0 && pane.wantShow != host::CurrentIndex(app) && explorer::SelectedFileCount() <= 1)
        explorer::SyncViewerToPendingSelection(app);
      KillTimer(hwnd, 150);
      pane.throttle = false;
    }
  }
  const LRESULT result = Forward(app, WM_COMMAND, wParam, lParam);
  // The command may have closed the frame, so the window and f.app are read afresh here instead of
  // using the reference taken before the send.
  if (IsWindow(hwnd) && f.app) RefreshChrome(*f.app);
  return result;
}

// Keys in the list state go through the pane's routing; true when it consumed the key.
bool RouteListKey(AppContext& app, WPARAM key, unsigned mods) {
  return explorer::HandleListKey(app, static_cast<unsigned>(key), mods, "frame");
}

// Dereferences f.app without a test: the caller comes here only while the viewer is framed, which
// implies an app.
LRESULT OnSysKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  FrameState& f = Frame();
  AppContext& app = *f.app;
  if (f.uiState == UiState::Image) {
    SetFocus(host::ViewerWindow(app));
    return Forward(app, WM_SYSKEYDOWN, wParam, lParam);
  }
  // Bit 29 is set when Alt is held. Only Alt with Left, Up or Right is offered to the list; the
  // rest, such as Alt+F4 and Alt+Space, need DefWindowProcW to work.
  if (lParam & (1 << 29)) {
    if (wParam != VK_LEFT && wParam != VK_UP && wParam != VK_RIGHT)
      return DefWindowProcW(hwnd, WM_SYSKEYDOWN, wParam, lParam);
    return RouteListKey(app, wParam, Modifiers() | 4) ? 0 : DefWindowProcW(hwnd, WM_SYSKEYDOWN, wParam, lParam);
  }
  // With bit 29 clear the key came as a system key because no window had the focus, or because it
  // is F10, which opens the menu by default. In the first case the focus is restored and the key
  // routed like a plain one.
  if (wParam == VK_F10 || IsIconic(hwnd)) return DefWindowProcW(hwnd, WM_SYSKEYDOWN, wParam, lParam);
  RestoreFocus(hwnd, "frame-syskey");
  return RouteListKey(app, wParam, Modifiers()) ? 0 : DefWindowProcW(hwnd, WM_SYSKEYDOWN, wParam, lParam);
}

LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  FrameState& f = Frame();
  if (wParam == SIZE_MINIMIZED) {
    f.minimized = true;
  } else {
    if (f.app) Layout(*f.app);
    // SIZE_RESTORED also arrives for ordinary resizing, so the minimized flag is what singles out
    // a return from the minimised state.
    if (f.minimized && (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)) {
      f.minimized = false;
      RestoreFocus(hwnd, "frame-restore");
      if (ViewerFramed(f.app) && f.uiState == UiState::Image) host::ArmDwell(*f.app, perf::NowMs());
    }
  }
  ArmPlacementSave(hwnd);
  return DefWindowProcW(hwnd, WM_SIZE, wParam, lParam);
}

// WM_DESTROY reaches the frame before its children are destroyed, so the placement, the folder and
// the pane's windows can still be read here. f.app stays set until OnNcDestroy.
LRESULT OnDestroy(HWND hwnd) {
  FrameState& f = Frame();
  KillTimer(hwnd, kPlacementTimer);
  if (f.app) {
    SaveBeforeLeaving(*f.app);
    explorer::DestroyPane();
  }
  return DefWindowProcW(hwnd, WM_DESTROY, 0, 0);
}

// The last message of the window. The FrameState outlives it, so the handle, the app and the
// posted flag are reset by hand for a frame created later.
LRESULT OnNcDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  FrameState& f = Frame();
  DestroyChrome();
  f.frameWindow = nullptr;
  f.paneStartPosted = false;
  if (f.app) {
    // The link holds pointers, so writing through them changes the viewer's side. This has to
    // happen while f.app is still set.
    const host::Attachment link = host::Link(*f.app);
    *link.topLevelWindow = nullptr;
    *link.framed = false;
    host::SetToastRedirect(*f.app, nullptr);
  }
  f.app = nullptr;
  return DefWindowProcW(hwnd, WM_NCDESTROY, wParam, lParam);
}

LRESULT OnDpiChanged(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  FrameState& f = Frame();
  // The high word is the new DPI: 0x00900090 gives 144. The chrome receives it before Layout,
  // which depends on the band heights.
  f.frameDpi = HIWORD(wParam);
  OnChromeDpiChanged(f.frameDpi);
  // In fullscreen the rectangle suggested by the system is passed over, since applying it would
  // pull the frame off the monitor's bounds.
  if (f.app && host::Fullscreen(*f.app) && ViewerFramed(f.app)) {
    host::ResnapFullscreen(*f.app);
  } else if (const RECT* r = reinterpret_cast<const RECT*>(lParam)) {
    SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (f.app) Layout(*f.app);
  InvalidateRect(hwnd, nullptr, FALSE);
  perf::Log("uimode", "frame dpi %d", f.frameDpi);
  return 0;
}

// Where a message goes: the viewer child while it is framed, by the state the frame shows.
struct FrameRoute {
  AppContext* app = nullptr;
  bool framed = false;
  bool image = false;
  bool list = false;
};

// A zero wParam means that the session is not ending after all, so nothing is done. Otherwise the
// process may be ended once this returns, with no WM_DESTROY, so saving cannot wait.
LRESULT OnEndSession(const FrameRoute& to, WPARAM wParam, LPARAM lParam) {
  if (wParam && to.app) {
    if (to.framed) SaveBeforeLeaving(*to.app);
    SendMessageW(host::ViewerWindow(*to.app), WM_ENDSESSION, wParam, lParam);
  }
  return 0;
}

LRESULT OnMove(HWND hwnd, const FrameRoute& to, WPARAM wParam, LPARAM lParam) {
  const FrameState& f = Frame();
  if (f.frameWindow && f.shownOnce) SetTimer(hwnd, kPlacementTimer, kPlacementDelayMs, nullptr);
  // A child gets no WM_MOVE when only its parent moves, so the viewer is told here. The zeros are
  // not a position.
  if (to.framed) Forward(*to.app, WM_MOVE, 0, 0);
  return DefWindowProcW(hwnd, WM_MOVE, wParam, lParam);
}

LRESULT OnExitSizeMove(HWND hwnd, const FrameRoute& to, WPARAM wParam, LPARAM lParam) {
  // The save below makes the pending one needless.
  KillTimer(hwnd, kPlacementTimer);
  if (to.framed) SavePlacement(*to.app);
  return DefWindowProcW(hwnd, WM_EXITSIZEMOVE, wParam, lParam);
}

LRESULT OnPlacementTimer(HWND hwnd, const FrameRoute& to) {
  // A window timer repeats until it is killed, so this makes it fire once.
  KillTimer(hwnd, kPlacementTimer);
  if (to.framed && IsWindowVisible(hwnd)) SavePlacement(*to.app);
  return 0;
}

// Windows sends this message before WM_NCCREATE too, so the first call works with the DPI already
// in the record, 96 at the start.
LRESULT OnGetMinMaxInfo(LPARAM lParam) {
  const FrameState& f = Frame();
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  const SIZE min = MinTrackSize(f.frameDpi, f.fullscreenLayout);
  if (info) info->ptMinTrackSize = POINT{min.cx, min.cy};
  return 0;
}

LRESULT OnPaint(HWND hwnd) {
  PAINTSTRUCT ps{};
  if (HDC dc = BeginPaint(hwnd, &ps)) {
    RECT client{};
    GetClientRect(hwnd, &client);
    PaintChrome(dc, client, ps.rcPaint);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

// The frame's focus goes on to the viewer in the image state and to the shown list in the
// list state; true when it went.
bool PassFocusOn(const FrameRoute& to) {
  if (to.image) {
    SetFocus(host::ViewerWindow(*to.app));
    return true;
  }
  const explorer::PaneState& pane = explorer::Pane();
  if (to.list && pane.visible && pane.created) {
    explorer::FocusList();
    return true;
  }
  return false;
}

// A key down in the list state goes through the pane's routing; every key message in the
// image state goes to the viewer, which takes the focus. False when the frame's default
// handling is left to do.
bool OnKey(HWND hwnd, const FrameRoute& to, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* out) {
  if (msg == WM_KEYDOWN && to.list) {
    *out = RouteListKey(*to.app, wParam, Modifiers()) ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
    return true;
  }
  if (!to.image) return false;
  SetFocus(host::ViewerWindow(*to.app));
  *out = Forward(*to.app, msg, wParam, lParam);
  return true;
}

// A restore asked of the fullscreen top-level frame is ignored: true when it was.
bool IgnoreFullscreenRestore(HWND hwnd, AppContext* app, WPARAM wParam) {
  // The system uses the low four bits of wParam, hence the mask: 0xF122 becomes 0xF120, which is
  // SC_RESTORE. A minimised frame is let through so that it can still come back.
  if ((wParam & 0xFFF0) != SC_RESTORE || !app || !host::Fullscreen(*app) || *host::Link(*app).topLevelWindow != hwnd ||
      IsIconic(hwnd))
    return false;
  perf::Log("shell", "fullscreen syscommand restore ignored (zoomed=%d)", IsZoomed(hwnd) ? 1 : 0);
  return true;
}

LRESULT OnCopyData(const FrameRoute& to, WPARAM wParam, LPARAM lParam) {
  if (explorer::Pane().dragging) {
    perf::Log("uimode", "frame copydata refused (drag in progress)");
    return 0;
  }
  return to.framed ? Forward(*to.app, WM_COPYDATA, wParam, lParam) : 0;
}

}  // namespace

// Handlers can run modal loops that call this procedure again, so a nested message sees a depth of
// 2 or more. The record is static, which keeps the decrement valid after the window is gone.
LRESULT FrameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  FrameState& frame = Frame();
  const int depth = ++frame.messageDepth;
  host::NoteReentrantMessage(msg, depth);
  const LRESULT result = HandleFrameMessage(hwnd, msg, wParam, lParam);
  --frame.messageDepth;
  return result;
}

LRESULT HandleFrameMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  FrameState& f = Frame();
  // Comes before the chrome and the pane because it supplies the app they and the routing rely on.
  // The creation parameter must be an AppContext pointer.
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    f.app = cs ? static_cast<AppContext*>(cs->lpCreateParams) : nullptr;
    f.frameWindow = hwnd;
    f.frameDpi = static_cast<int>(host::DpiForWindow(hwnd));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  LRESULT out = 0;
  if (HandleChromeMessage(hwnd, msg, wParam, lParam, &out)) return out;
  if (explorer::HandleHostMessage(hwnd, msg, wParam, lParam, &out)) return out;

  // Built after the two handlers, so a state they changed without consuming the message is seen.
  // While the viewer is not framed, image and list are both false.
  FrameRoute to;
  to.app = f.app;
  to.framed = ViewerFramed(to.app);
  to.image = to.framed && f.uiState == UiState::Image;
  to.list = to.framed && f.uiState == UiState::List;
  switch (msg) {
    case WM_NCDESTROY: return OnNcDestroy(hwnd, wParam, lParam);
    case WM_DESTROY: return OnDestroy(hwnd);
    case WM_CLOSE: return OnClose(hwnd);
    case WM_ENDSESSION: return OnEndSession(to, wParam, lParam);
    case WM_MOVE: return OnMove(hwnd, to, wParam, lParam);
    case WM_SIZE: return OnSize(hwnd, wParam, lParam);
    case WM_EXITSIZEMOVE: return OnExitSizeMove(hwnd, to, wParam, lParam);
    case WM_TIMER:
      if (wParam != kPlacementTimer) break;
      return OnPlacementTimer(hwnd, to);
    case WM_GETMINMAXINFO: return OnGetMinMaxInfo(lParam);
    case WM_DPICHANGED: return OnDpiChanged(hwnd, wParam, lParam);
    case WM_PAINT: return OnPaint(hwnd);
    // Claims the erase as done, so no background is filled in before OnPaint draws, which would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) break;
      [[fallthrough]];
    case WM_SETFOCUS:
      // Returning 0 skips DefWindowProcW, which on activation would set the focus to the frame
      // itself.
      if (PassFocusOn(to)) return 0;
      break;
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
      // The system sends these to top-level windows only, so a framed viewer would otherwise miss
      // them.
      if (to.framed) Forward(*to.app, msg, wParam, lParam);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (OnKey(hwnd, to, msg, wParam, lParam, &out)) return out;
      break;
    case WM_SYSKEYDOWN:
      if (to.framed) return OnSysKeyDown(hwnd, wParam, lParam);
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      if (to.image) return Forward(*to.app, msg, wParam, lParam);
      break;
    case WM_COMMAND: return OnCommand(hwnd, wParam, lParam);
    case WM_SYSCOMMAND:
      if (IgnoreFullscreenRestore(hwnd, to.app, wParam)) return 0;
      break;
    case WM_COPYDATA: return OnCopyData(to, wParam, lParam);
    case WM_APP + 2:
    case WM_APP + 21:
    case WM_APP + 25:
    case WM_APP + 44:
      if (to.framed) return Forward(*to.app, msg, wParam, lParam);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace explorer
