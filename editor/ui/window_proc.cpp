// The editor window's message handling: shortcuts, the registered messages, the self-drawn
// caption, closing with the save question, the end of the session, timers, DPI and display
// changes, sizing limits, and the hand-over of WM_COPYDATA to the host.
#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/window_utils.h"
#include "platform/sys/message_box.h"

namespace {

// The bit of lParam with which Windows marks a forced end of session (ENDSESSION_CRITICAL).
constexpr LPARAM kEndSessionCritical = 0x40000000;

// The right and bottom edges are outside, so two rectangles that touch do not both claim a point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

POINT ClientPoint(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// WM_NCCREATE brings the object pointer given to CreateWindowExW; it is stored in the window and
// hwnd is set at once, so the further messages of the creation already reach WndProc. Messages
// before it find no pointer and get the default handling.
LRESULT CEditorWindow::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<CEditorWindow*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->hwnd = hwnd;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* self = reinterpret_cast<CEditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // After OnNcDestroy the stored pointer is zero, so late messages do not touch the object.
  if (self && self->hwnd) return self->WndProc(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CEditorWindow::HideCaptionTooltip() {
  if (captionTooltip.hwnd && captionTooltip.visible) {
    ShowWindow(captionTooltip.hwnd, SW_HIDE);
    captionTooltip.visible = false;
  }
  // Stops a tooltip that is still waiting, too; otherwise it would appear after the press or move
  // that hid this one.
  if (hwnd) KillTimer(hwnd, 3);
}

// The delay starts anew only when the pointer reaches another button, not with each move.
// tooltipButton is -1 when there is none, and nothing is started while a press holds the capture.
void CEditorWindow::UpdateTooltipHover() {
  if (titleBar.hover == tooltipButton) return;
  tooltipButton = titleBar.hover;
  HideCaptionTooltip();
  if (tooltipButton >= 0 && GetCapture() != hwnd) SetTimer(hwnd, 3, 450, nullptr);
}

void CEditorWindow::RepaintStatusBar() {
  if (hwnd) InvalidateRect(hwnd, &statusRect, FALSE);
}

void CEditorWindow::ZoomBy(bool in) { canvas.SetZoomPercent(editorwin::ZoomStepPercent(canvas.zoom, in)); }

// Serves the window's own key messages and the keys the canvas hands over. True means the key was
// used and must go no further.
bool CEditorWindow::HandleShortcut(WPARAM key) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0, alt = GetKeyState(VK_MENU) < 0;
  const editorwin::Shortcut s = editorwin::ShortcutFor(key, ctrl, shift, alt);
  switch (s.action) {
    case editorwin::KeyAction::None: return false;
    // Returns at once because the commands refresh what they change; the zoom actions below share
    // the repaint.
    case editorwin::KeyAction::Command: OnToolbarCommand(s.command); return true;
    case editorwin::KeyAction::Fit: canvas.FitToWindow(); break;
    case editorwin::KeyAction::Actual: canvas.SetZoomPercent(100); break;
    case editorwin::KeyAction::ZoomIn: ZoomBy(true); break;
    case editorwin::KeyAction::ZoomOut: ZoomBy(false); break;
  }
  RepaintStatusBar();
  return true;
}

void CEditorWindow::BlockShutdown(const wchar_t* reason) {
  // An earlier reason is taken away first, so the text shown is the present one and one removal is
  // enough later.
  if (shutdownBlocked) ShutdownBlockReasonDestroy(hwnd);
  shutdownBlocked = ShutdownBlockReasonCreate(hwnd, reason) != FALSE;
}

void CEditorWindow::UnblockShutdown() {
  if (shutdownBlocked) ShutdownBlockReasonDestroy(hwnd);
  shutdownBlocked = false;
}

void CEditorWindow::OnCloseMessage() {
  if (closing || saving) return;
  // Set before the question, because the message box keeps handling messages and a second WM_CLOSE
  // would otherwise ask again. Each way of calling off the close must clear it.
  closing = true;
  // Committed before the test, so a text still being typed counts as a change.
  canvas.CommitTextEdit(true);
  if (document.modified) {
    const int answer = uikit::MessageBoxCentered(hwnd, editorlang::Lang(L"Editor.ConfirmClose"),
                                                 editorlang::Lang(L"Editor.ConfirmCloseTitle"), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDYES) {
      OnToolbarCommand(2);
      // The modified flag tells how the save ended: still set means it failed or was called off,
      // and the window stays open.
      if (document.modified) {
        closing = false;
        return;
      }
    } else if (answer != IDNO) {
      // Only Yes and No lead on to closing; Cancel, or a box that could not be shown, keeps the
      // window.
      closing = false;
      return;
    }
  }
  LogCloseReason(L"close");
  RunClosingSteps();
}

// TRUE lets the session end and FALSE holds it up, with the blocking reason shown by Windows. A
// critical end is not refused, since there is no time left to ask.
LRESULT CEditorWindow::OnQueryEndSession(LPARAM flags) {
  const auto f = static_cast<unsigned long>(flags);
  if (saving) {
    BlockShutdown(editorlang::Lang(L"Editor.Saving"));
    editorlog::Log(L"[Editor] 세션 종료 질의 — 저장 중이라 거부 (flags=0x%lX)", f);
    return (flags & kEndSessionCritical) ? TRUE : FALSE;
  }
  // Done before the test, so a text in editing is not lost from the answer.
  canvas.CommitTextEdit(true);
  if (!document.modified) {
    UnblockShutdown();
    return TRUE;
  }
  if (flags & kEndSessionCritical) {
    editorlog::Log(L"[Editor] 세션 종료 질의 — 긴급 종료라 수정분을 묻지 못한다 (dirty=1, flags=0x%lX)", f);
    return TRUE;
  }
  BlockShutdown(editorlang::Lang(L"Editor.ShutdownBlocked"));
  editorlog::Log(L"[Editor] 세션 종료 질의 — 수정분이 있어 거부 (flags=0x%lX)", f);
  // Posted rather than asked here, because Windows waits for this answer. The prompt runs once the
  // query has returned; a close under way is already asking.
  if (!closing) PostMessageW(hwnd, editorwin::ShutdownPromptMessage(), 0, 0);
  return FALSE;
}

void CEditorWindow::OnShutdownPrompt() {
  // A disabled window has a modal dialog open, and a second question must not open over it.
  if (!hwnd || sessionEnding || closing || saving || !IsWindowEnabled(hwnd)) return;
  // The user is about to be asked directly, so the reason that held up the shutdown has served its
  // purpose.
  UnblockShutdown();
  canvas.CommitTextEdit(true);
  if (document.modified) {
    editorlog::Log(L"[Editor] 세션 종료 취소됨 — 저장 확인");
    Activate();
    // Goes through the normal close, which asks the save question and may leave the window open.
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
  }
}

void CEditorWindow::OnEndSession(WPARAM ending, LPARAM flags) {
  // Zero means the session goes on after all.
  if (!ending) return;
  sessionEnding = true;
  editorlog::Log(L"[Editor] 세션 종료 (dirty=%d, flags=0x%lX)", document.modified ? 1 : 0, static_cast<unsigned long>(flags));
  UnblockShutdown();
  if (!saving) {
    CloseForSessionEnd();
    return;
  }
  // With a save still running the window is not closed here; only the waiting styles and the
  // placement are written. Timer 1 is stopped because its work is done now.
  KillTimer(hwnd, 1);
  FlushPendingStyles();
  SavePlacement();
}

LRESULT CEditorWindow::HitTestNonClient(LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd, &p);
  RECT client{};
  GetClientRect(hwnd, &client);
  // The sizing border is 8 DIP wide and a caption button 38 DIP.
  const int b = MulDiv(8, static_cast<int>(dpi), 96);
  const bool maximized = IsZoomed(hwnd) != FALSE;
  const int bw = MulDiv(38, static_cast<int>(dpi), 96);
  auto captionButton = [&]() -> LRESULT {
    // Windows offers its snap layouts only over HTMAXBUTTON, so the second button from the right
    // reports it: x from 924 to 961 in a client 1000 wide at 96 DPI. The others count as client
    // area, and their clicks arrive as ordinary mouse messages.
    if (p.x >= client.right - 2 * bw && p.x < client.right - bw) return HTMAXBUTTON;
    return HTCLIENT;
  };
  const bool inTitle = Inside(titleBar.bounds, p);
  // Tested before the borders, so the buttons win over the top and right edges. The topmost rows,
  // 2 pixels at 96 DPI, stay a sizing border even above the buttons.
  if (!maximized && p.y >= std::max(2, b / 4) && inTitle && titleBar.ButtonAt(p.x, p.y) != -1) return captionButton();
  if (!maximized) {
    const bool left = p.x < b, right = p.x >= client.right - b, top = p.y < b, bottom = p.y >= client.bottom - b;
    // Corners come before the sides, since a point in a corner also lies on two sides.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // HTCAPTION leaves dragging and the double click on the title bar to Windows.
  if (inTitle) return titleBar.ButtonAt(p.x, p.y) != -1 ? captionButton() : HTCAPTION;
  return HTCLIENT;
}

void CEditorWindow::OnNcActivate(bool active) {
  if (titleBar.active == active) return;
  titleBar.active = active;
  if (titleBar.host) titleBar.host->Invalidate();
}

void CEditorWindow::OnNcMouseMove(LPARAM lParam) {
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd, &p);
  titleBar.OnMouseMove(p.x, p.y);
  UpdateTooltipHover();
  // TME_NONCLIENT asks for WM_NCMOUSELEAVE. A request is used up by one leave message, so it is
  // renewed with each move.
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_NONCLIENT, hwnd, 0};
  TrackMouseEvent(&tme);
}

// The maximize button is the only non-client part the window presses itself (`down`: the
// press, otherwise the release); false for the other parts, left to the default handling.
bool CEditorWindow::OnNcButton(bool down, WPARAM hit, LPARAM lParam) {
  if (hit != HTMAXBUTTON) return false;
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd, &p);
  if (down) {
    HideCaptionTooltip();
    // With the capture held, the release arrives as WM_LBUTTONUP even outside the button, and
    // OnLeftButtonUp finishes the press.
    if (titleBar.OnMouseDown(p.x, p.y)) SetCapture(hwnd);
  } else {
    titleBar.OnMouseUp(p.x, p.y);
  }
  return true;
}

// Leaving the non-client area into the client area keeps the caption's hover.
void CEditorWindow::OnNcMouseLeave() {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  RECT client{};
  GetClientRect(hwnd, &client);
  if (!Inside(client, p)) titleBar.OnMouseLeave();
  UpdateTooltipHover();
}

// The caption's hover (held while it has the capture) and the status bar's zoom buttons' hover.
void CEditorWindow::OnMouseMove(LPARAM lParam) {
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
  TrackMouseEvent(&tme);
  const POINT p = ClientPoint(lParam);
  if (GetCapture() == hwnd || Inside(titleBar.bounds, p)) {
    titleBar.OnMouseMove(p.x, p.y);
  } else {
    titleBar.OnMouseLeave();
  }
  UpdateTooltipHover();
  // The same numbers as the button order in PaintStatusBar; 0 is none.
  const int hover = Inside(zoomOutRect, p) ? 1 : Inside(zoomInRect, p) ? 2 : Inside(fitRect, p) ? 3 : 0;
  if (hover != statusHover) {
    statusHover = hover;
    RepaintStatusBar();
  }
}

// A press on the caption's buttons, or on the status bar's zoom buttons; the focus goes back
// to the canvas after any press outside the caption.
void CEditorWindow::OnLeftButtonDown(LPARAM lParam) {
  const POINT p = ClientPoint(lParam);
  if (Inside(titleBar.bounds, p)) {
    HideCaptionTooltip();
    if (titleBar.OnMouseDown(p.x, p.y)) SetCapture(hwnd);
    return;
  }
  if (Inside(zoomOutRect, p)) ZoomBy(false);
  else if (Inside(zoomInRect, p)) ZoomBy(true);
  else if (Inside(fitRect, p)) canvas.FitToWindow();
  RepaintStatusBar();
  if (canvas.hwnd) SetFocus(canvas.hwnd);
}

void CEditorWindow::OnLeftButtonUp(LPARAM lParam) {
  if (GetCapture() == hwnd) ReleaseCapture();
  const POINT p = ClientPoint(lParam);
  titleBar.OnMouseUp(p.x, p.y);
}

// The pointer may have left only into the non-client area, where the caption still hovers.
void CEditorWindow::OnMouseLeave() {
  POINT p{};
  GetCursorPos(&p);
  if (WindowFromPoint(p) == hwnd) {
    ScreenToClient(hwnd, &p);
    titleBar.OnMouseMove(p.x, p.y);
  } else {
    titleBar.OnMouseLeave();
  }
  UpdateTooltipHover();
  if (statusHover != 0) {
    statusHover = 0;
    RepaintStatusBar();
  }
}

// The wait cursor while saving, the hand over the caption's and the status bar's buttons;
// false leaves the cursor to the default handling.
bool CEditorWindow::OnSetCursor(LPARAM lParam) {
  // Read as a signed number because hit codes can be negative, such as HTTRANSPARENT at -1.
  const int hit = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  if (saving) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    return true;
  }
  // The maximize button is reported as non-client, so it must be let through for the hand to
  // appear there.
  if (hit != HTCLIENT && hit != HTMAXBUTTON) return false;
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  if (!titleBar.HitTest(p.x, p.y) && !Inside(zoomOutRect, p) && !Inside(zoomInRect, p) && !Inside(fitRect, p)) return false;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  return true;
}

// The one-shot timers: 1 the styles' save after the pause, 2 the width fitted to the toolbar
// after a restore, 3 the caption button's tooltip, 4 the end of the status bar's flash. False
// for a timer not of the window's own.
bool CEditorWindow::OnTimer(WPARAM id) {
  switch (id) {
    case 1:
      // A system timer repeats until it is killed, so each case kills its own first.
      KillTimer(hwnd, 1);
      FlushPendingStyles();
      return true;
    case 2:
      KillTimer(hwnd, 2);
      FitWidthToToolbar();
      return true;
    case 3: {
      KillTimer(hwnd, 3);
      if (saving) return true;
      POINT p{};
      GetCursorPos(&p);
      // The tooltip's text is looked up in client coordinates, but it is shown at the screen
      // position.
      POINT c = p;
      ScreenToClient(hwnd, &c);
      const std::wstring tip = titleBar.GetTooltip(c.x, c.y);
      if (!tip.empty()) captionTooltip.Show(p.x, p.y, tip);
      return true;
    }
    case 4:
      KillTimer(hwnd, 4);
      if (!statusFlash.empty()) {
        statusFlash.clear();
        RepaintStatusBar();
      }
      return true;
    default: return false;
  }
}

// Leaving the window saves what waits to be saved; coming back reads the styles another
// window may have changed.
void CEditorWindow::OnActivate(WPARAM state) {
  if (LOWORD(state) == WA_INACTIVE) {
    KillTimer(hwnd, 1);
    FlushPendingStyles();
    StoreFillSwitch();
    // Forgets the hovered button, so the tooltip can come up again after the window returns.
    tooltipButton = -1;
    HideCaptionTooltip();
  } else if (!saving) {
    ReloadStylesIfChanged();
  }
}

void CEditorWindow::OnSize(WPARAM kind) {
  tooltipButton = -1;
  HideCaptionTooltip();
  // A minimized size must not reach the layout, normalRect or lastMaximized; SavePlacement relies
  // on the last two while the window is minimized.
  if (kind == SIZE_MINIMIZED) return;
  const bool maximized = IsZoomed(hwnd) != FALSE;
  if (titleBar.maximized != maximized) {
    titleBar.maximized = maximized;
    if (titleBar.host) titleBar.host->Invalidate();
  }
  // Kept only from the restored state, so it remains the size to return to while the window is
  // maximized.
  if (!maximized) GetWindowRect(hwnd, &normalRect);
  Layout();
  InvalidateRect(hwnd, nullptr, FALSE);
  // The maximize and restore buttons end in no WM_EXITSIZEMOVE, so the change of state is saved
  // here.
  if (maximized != lastMaximized) {
    lastMaximized = maximized;
    SavePlacement();
  }
  if (!maximized && fitOnRestore) {
    fitOnRestore = false;
    // Put off to a timer because resizing from inside WM_SIZE would start another WM_SIZE before
    // this one is done.
    SetTimer(hwnd, 2, 0, nullptr);
  }
}

// The smallest size at the window's DPI; maximized, the work area of its monitor.
void CEditorWindow::OnGetMinMaxInfo(MINMAXINFO* mmi) {
  if (!mmi) return;
  // At 144 DPI this makes 1080 x 720 pixels.
  mmi->ptMinTrackSize = POINT{MulDiv(720, static_cast<int>(dpi), 96), MulDiv(480, static_cast<int>(dpi), 96)};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) {
    // The position counts from the monitor's own corner: a work area starting at 1980 on a monitor
    // starting at 1920 gives 60. Without these values a window with no system frame would cover
    // the taskbar.
    mmi->ptMaxPosition = POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
    mmi->ptMaxSize = POINT{info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
  }
}

void CEditorWindow::OnDpiChanged(WPARAM dpis, const RECT* suggested) {
  const UINT old = dpi;
  const UINT next = HIWORD(static_cast<std::uintptr_t>(dpis));
  // Set before the move below, whose WM_SIZE lays the window out with the new value. A value
  // outside 48 to 960 is ignored and the old DPI stays.
  if (next >= 48 && next <= 960 && next != dpi) dpi = next;
  if (suggested)
    SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  titleBar.Layout();
  // Called outright as well, since a move that leaves the size alone brings no WM_SIZE.
  Layout();
  InvalidateRect(hwnd, nullptr, FALSE);
  editorlog::Log(L"[Editor] DPI %u → %u", old, dpi);
}

// A window left off every screen by the change comes back onto the cursor's monitor.
void CEditorWindow::OnDisplayChange() {
  if (!IsZoomed(hwnd) && !IsIconic(hwnd)) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    if (!MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) {
      uikit::ShiftInside(r, uikit::MonitorRect(editorplace::CursorMonitor()));
      SetWindowPos(hwnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      editorlog::Log(L"[Editor] 표시 변경 — 화면 밖이라 커서 모니터로 끌어옴");
    }
  }
  Layout();
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The blocking reason goes while the window still exists. The tooltip is shut by hand, and both
// child parts are closed while their parent is still there.
void CEditorWindow::OnDestroy() {
  UnblockShutdown();
  if (captionTooltip.hwnd && IsWindow(captionTooltip.hwnd)) DestroyWindow(captionTooltip.hwnd);
  captionTooltip.hwnd = nullptr;
  captionTooltip.visible = false;
  canvas.Destroy();
  toolbar.Destroy();
}

// The window forgets its object before the host hears of its end (the host may free it).
void CEditorWindow::OnNcDestroy() {
  HWND gone = hwnd;
  // The order matters: the pointer is cleared, then hwnd, and the listener comes last. Nothing may
  // touch the object after that call.
  SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
  hwnd = nullptr;
  if (listener) listener->OnWindowDestroyed(this);
}

// The registered messages: the canvas's shortcut keys, a canvas operation that failed, and the
// shutdown prompt posted by the end-session query. False for every other message.
bool CEditorWindow::OnRegisteredMessage(UINT msg, WPARAM wParam, LRESULT& result) {
  result = 0;
  // The message number is 0 if its registration failed. The second test keeps a plain WM_NULL,
  // also 0, from being taken for it.
  if (msg == editorwin::EditorKeyMessage() && msg != 0) {
    // The 1 tells the sender that the key was used.
    result = HandleShortcut(wParam) ? 1 : 0;
    return true;
  }
  if (msg == editorwin::CanvasOpFailedMessage() && msg != 0) {
    if (hwnd)
      uikit::MessageBoxCentered(hwnd, editorlang::Lang(L"Editor.OpFailed"), editorlang::Lang(L"Editor.ConfirmCloseTitle"),
                                MB_OK | MB_ICONWARNING);
    return true;
  }
  if (msg == editorwin::ShutdownPromptMessage() && msg != 0) {
    OnShutdownPrompt();
    return true;
  }
  return false;
}

LRESULT CEditorWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // These numbers are known only at run time, so they cannot be case labels and are tested ahead
  // of the switch.
  if (LRESULT result = 0; OnRegisteredMessage(msg, wParam, result)) return result;
  switch (msg) {
    case WM_KEYDOWN:
      if (HandleShortcut(wParam)) return 0;
      break;
    case WM_CLOSE: OnCloseMessage(); return 0;
    case WM_QUERYENDSESSION: return OnQueryEndSession(lParam);
    case WM_ENDSESSION: OnEndSession(wParam, lParam); return 0;
    // The window draws its own caption and frame: the whole window is client area.
    case WM_NCCALCSIZE:
      if (wParam) return 0;
      break;
    case WM_NCPAINT: return 0;
    // PaintWindow fills the area itself; reporting the background as erased avoids a flash before
    // it.
    case WM_ERASEBKGND: return 1;
    // Answered without the default handling, which would draw the system's own caption over the
    // window's.
    case WM_NCACTIVATE: OnNcActivate(wParam != 0); return TRUE;
    case WM_NCHITTEST: return HitTestNonClient(lParam);
    case WM_NCMOUSEMOVE: OnNcMouseMove(lParam); break;
    case WM_NCLBUTTONDOWN:
    // A quick second click arrives as a double click; it counts as another press, so no click is
    // lost.
    case WM_NCLBUTTONDBLCLK:
      if (OnNcButton(true, wParam, lParam)) return 0;
      break;
    case WM_NCLBUTTONUP:
      if (OnNcButton(false, wParam, lParam)) return 0;
      break;
    case WM_NCMOUSELEAVE: OnNcMouseLeave(); break;
    case WM_MOUSEMOVE: OnMouseMove(lParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnLeftButtonDown(lParam); return 0;
    case WM_LBUTTONUP: OnLeftButtonUp(lParam); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(); return 0;
    case WM_SETCURSOR:
      if (OnSetCursor(lParam)) return TRUE;
      break;
    case WM_TIMER:
      if (OnTimer(wParam)) return 0;
      break;
    // Goes on to the default handling, which gives the window the focus; WM_SETFOCUS then passes
    // it to the canvas.
    case WM_ACTIVATE: OnActivate(wParam); break;
    case WM_SETFOCUS:
      if (canvas.hwnd && IsWindow(canvas.hwnd)) SetFocus(canvas.hwnd);
      return 0;
    case WM_MOVE:
      if (!IsZoomed(hwnd) && !IsIconic(hwnd)) GetWindowRect(hwnd, &normalRect);
      return 0;
    case WM_SIZE: OnSize(wParam); return 0;
    // Saved once at the end of a drag and not with each WM_MOVE or WM_SIZE in between.
    case WM_EXITSIZEMOVE: SavePlacement(); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_DPICHANGED: OnDpiChanged(wParam, reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_DISPLAYCHANGE: OnDisplayChange(); return 0;
    case WM_COPYDATA:
      // wParam is the sender's window. Without a listener, or when it declines, the default
      // handling answers.
      if (listener && lParam &&
          listener->OnCopyData(this, reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam)))
        return TRUE;
      break;
    case WM_PAINT: PaintWindow(); return 0;
    case WM_DESTROY: OnDestroy(); return 0;
    // Returns at once, because the object may be gone by now and the default call below would read
    // its hwnd.
    case WM_NCDESTROY: OnNcDestroy(); return 0;
    case kMsgTestCommand:
      if (saving) editorlog::Log(L"[Editor] (테스트) 명령 무시 — 저장 중");
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
