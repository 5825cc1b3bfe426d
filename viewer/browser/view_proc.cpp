// The tile view's window procedure: its device's frames, its keys, characters, presses,
// double clicks and wheel, and its toasts' timers.
#include <algorithm>

#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"

using app::AppContext;

namespace browser {

using views::Notification;

namespace {

// Turns the tile view window's messages into calls on the browser state and repaints when that
// state changes. WM_NCCREATE stores the creation parameter as the window's user data, where later
// messages find the context; until it is there, and until the browser's viewWnd names this window,
// messages go to DefWindowProcW. Wheel scrolling and resizing share one order: compute the tile
// layout, clamp scrollY to it, then request probes for the visible tiles. Layouts are locals,
// computed anew for the message at hand.
AppContext* ContextOf(HWND hwnd) { return reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void Reveal(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  // The clamp comes first because a larger view lowers the greatest offset: with content of 1000
  // in a view of 700, an offset of 400 becomes 300. Probes come last, so they follow any scrolling
  // done for the focused tile.
  b.scrollY = std::clamp(b.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.viewHeight));
  BrowserWindow::EnsureFocusVisible(ctx, l);
  BrowserWindow::RequestVisibleProbes(ctx, l);
}

void OnSize(AppContext& ctx, HWND hwnd, WPARAM kind, LPARAM size) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const UINT w = LOWORD(size), h = HIWORD(size);
  if (kind == SIZE_MINIMIZED || !b.gfx || w == 0 || h == 0) return;
  browser::host::ResizeBuffers(*b.gfx, w, h);
  // A thumb drag measures from where it began under the old size, so a resize ends it. The flag is
  // cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this window's procedure
  // at once.
  if (b.thumbDragging) {
    b.thumbDragging = false;
    ReleaseCapture();
  }
  if (b.opening) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  Reveal(ctx);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void OnDoubleClick(AppContext& ctx, int x, int y) {
  BrowserWindow& b = browser::host::Browser(ctx);
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  // Presses in the top band are ignored; at 144 dpi that is y below 72.
  if (static_cast<float>(y) < 48.0f * static_cast<float>(b.dpi) / 96.0f) return;
  const int t = BrowserWindow::TileAtPoint(ctx, l, x, y);
  if (t < 0) return;
  if (!b.multiSelection.empty()) {
    b.multiSelection.clear();
    BrowserWindow::UpdateTitle(ctx);
    InvalidateRect(b.viewWnd, nullptr, FALSE);
  }
  BrowserWindow::FocusTile(ctx, t);
  if (b.focusedFolderTile >= 0) BrowserWindow::EnterFolderTile(ctx, b.focusedFolderTile);
  else BrowserWindow::ShowAndClose(ctx);
}

// A wheel step is 120 units; with Ctrl a smaller delta still steps once in its direction.
void OnWheel(AppContext& ctx, WPARAM wParam, bool horizontal) {
  BrowserWindow& b = browser::host::Browser(ctx);
  int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  // A positive horizontal delta is a tilt to the right; negated, it scrolls toward the end of the
  // content.
  if (horizontal) delta = -delta;
  if (delta == 0) return;
  if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) {
    // A delta of -240 gives two steps down, while 60 divides to 0 and is raised to 1. The loop
    // tests frameWnd before each step and stops once it is null.
    int n = delta / WHEEL_DELTA;
    if (n == 0) n = delta > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(n) && b.frameWnd; ++i) BrowserWindow::StepThumbSize(ctx, delta > 0 ? 1 : -1);
    return;
  }
  TileLayout l;
  BrowserWindow::ComputeTileLayout(l, ctx);
  // One notch moves one and a half rows: with a rowPitch of 200, a delta of 120 takes 300 off
  // scrollY and a delta of 30 takes 75.
  b.scrollY -= static_cast<float>(delta) / WHEEL_DELTA * l.rowPitch * 1.5f;
  b.scrollY = std::clamp(b.scrollY, 0.0f, std::max(0.0f, l.contentHeight - l.viewHeight));
  BrowserWindow::RequestVisibleProbes(ctx, l);
  InvalidateRect(b.viewWnd, nullptr, FALSE);
}

}  // namespace

LRESULT BrowserViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (cs) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx || browser::host::Browser(*ctx).viewWnd != hwnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  BrowserWindow& b = browser::host::Browser(*ctx);
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (msg) {
    case WM_SIZE: OnSize(*ctx, hwnd, wParam, lParam); return 0;
    case WM_KILLFOCUS: BrowserWindow::LeaveFilter(*ctx); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // BeginPaint and EndPaint run even without a device, because they validate the region;
      // otherwise WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      if (b.gfx) browser::host::RenderFrame(*b.gfx, &BrowserRenderCallback, ctx);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: {
      // Here lParam carries a hit code and a message number, so the x and y above mean nothing and
      // the pointer's position is asked for.
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(hwnd, &p);
      TileLayout l;
      BrowserWindow::ComputeTileLayout(l, *ctx);
      const int element = BrowserWindow::HeaderHitTest(*ctx, l, p.x, p.y);
      if (element == 2 || element == 3) {
        SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
        return 1;
      }
      break;
    }
    case WM_KEYDOWN: {
      // Bit 30 is set when the key was already down. The flag holds for the OnKeyDown call alone
      // and is cleared right after it.
      b.keyIsRepeat = (lParam & (1 << 30)) != 0;
      const bool handled = BrowserWindow::OnKeyDown(*ctx, static_cast<int>(wParam));
      b.keyIsRepeat = false;
      if (handled) return 0;
      break;
    }
    case WM_CHAR: BrowserWindow::OnChar(*ctx, static_cast<unsigned>(wParam)); return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_LEFT) {
        BrowserWindow::GoBack(*ctx);
        return 0;
      }
      if (wParam == VK_RIGHT) {
        BrowserWindow::GoForward(*ctx);
        return 0;
      }
      break;
    case WM_TIMER:
      if (Notification::OnTimer(hwnd, wParam)) return 0;
      break;
    case WM_MOUSEMOVE:
      if (BrowserWindow::OnViewMouseMove(*ctx, static_cast<unsigned>(wParam), x, y))
        InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      if (!BrowserWindow::OnViewButtonDown(*ctx, static_cast<unsigned>(wParam), x, y) && b.frameWnd) {
        // A press the view did not handle drags the whole window, by telling the frame that its
        // caption was pressed. The frame's move loop needs the capture free, and the non-client
        // message takes screen coordinates.
        ReleaseCapture();
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        SendMessageW(b.frameWnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), MAKELPARAM(p.x, p.y));
      }
      return 0;
    case WM_LBUTTONUP: BrowserWindow::OnViewButtonUp(*ctx, static_cast<unsigned>(wParam), x, y); return 0;
    case WM_LBUTTONDBLCLK: OnDoubleClick(*ctx, x, y); return 0;
    case WM_RBUTTONUP: BrowserWindow::OnViewRightClick(*ctx, x, y); return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: OnWheel(*ctx, wParam, msg == WM_MOUSEHWHEEL); return 0;
    case WM_CAPTURECHANGED:
      // Once capture is gone the button's release may never arrive here, so both kinds of drag end
      // now.
      b.thumbDragging = false;
      BrowserWindow::CancelPlaylistDrag(*ctx);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace browser
