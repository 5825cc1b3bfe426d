// The browser frame's window procedure: its messages, its timers 140 to 144 and the test
// requests WM_APP+2 (frame capture) and WM_APP+22 (automation).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/sys/hooks.h"
#include "platform/sys/metrics.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/command_ids.h"
#include "viewer/views/popup_menu.h"

using app::AppContext;

namespace browser {

namespace {

// Takes the frame window's messages and passes them to the browser, to the view child or to
// DefWindowProcW. BrowserFrameProc stores the AppContext pointer in the window's user data at
// WM_NCCREATE and reads it back through ContextOf for later messages; the browser state is reached
// from that context. The helpers above it do the work that takes more than one call, such as
// painting the background, shifting mouse points into the view and following a dpi change. A test
// record arrives through WM_COPYDATA, is posted back to the frame and then comes in as an ordinary
// message.
AppContext* ContextOf(HWND hwnd) { return reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

// Adding 0.5 before the cast rounds the non-negative sizes used here to the nearest pixel: 30 DIP
// at 120 dpi is 37.5 and gives 38.
int Px(const BrowserWindow& b, int dip) { return static_cast<int>(dip * b.dpi / 96.0 + 0.5); }

void OnTimer(AppContext& ctx, HWND hwnd, UINT_PTR id) {
  switch (id) {
    case 140:
      // A window timer repeats until it is killed, so 140, 143 and 144 are stopped to fire once
      // per start. Killing before the call also lets the called code start the same timer again
      // without losing it. 141 and 142 are left running here.
      KillTimer(hwnd, 140);
      BrowserWindow::FollowCurrentImage(ctx);
      break;
    case 141: BrowserWindow::ResendShowRequest(ctx); break;
    case 142: BrowserWindow::TreeNavThrottle(ctx); break;
    case 143:
      KillTimer(hwnd, 143);
      BrowserWindow::RefreshQueuedTreeFolders(ctx);
      break;
    case 144:
      KillTimer(hwnd, 144);
      BrowserWindow::OnPendingTimeout(ctx);
      break;
  }
}

void Automation(AppContext& ctx, WPARAM what, LPARAM lParam) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // Keeps the low 32 bits with their sign, so a negative argument stays negative and fails the
  // range tests below.
  const int arg = static_cast<int>(static_cast<std::int32_t>(lParam & 0xFFFFFFFF));
  switch (what) {
    case 0:
      if (!b.playlistView && !b.filterFocused && b.frameWnd) {
        b.filterFocused = true;
        InvalidateRect(b.viewWnd, nullptr, FALSE);
        perf::Log("browser", "filter-focus %d", 1);
      }
      break;
    case 1: BrowserWindow::WriteStateDump(ctx); break;
    case 2: BrowserWindow::ToggleTree(ctx); break;
    case 3:
      if (b.treeVisible) BrowserWindow::SyncTreeToPath(ctx, BrowserWindow::CurrentFolder(ctx));
      break;
    case 4:
      // Arguments 0 to 3 become commands 6 to 9; other values are dropped.
      if (arg >= 0 && arg < 4) BrowserWindow::OnCommand(ctx, 6 + arg);
      break;
    case 5: {
      // With a filter text the argument counts among the tiles the filter left, so the bound is
      // taken from that list.
      const int visible = static_cast<int>(b.filterText.empty() ? b.folderTiles.size() : b.visibleFolderTiles.size());
      if (!b.playlistView && arg >= 0 && arg < visible) {
        BrowserWindow::FocusTile(ctx, arg);
        // The index is read from focusedFolderTile and not taken from arg: EnterFolderTile indexes
        // the full folderTiles, while arg can count filtered ones.
        if (b.focusedFolderTile >= 0) BrowserWindow::EnterFolderTile(ctx, b.focusedFolderTile);
      }
      break;
    }
    case 6:
      // The argument packs one key press: bits 0 to 15 the key, 16 to 18 the modifiers, 24 the
      // repeat flag. 0x01020025 gives key 0x25, modifiers 2 and a repeat. Both fields are reset
      // after OnKeyDown, so a later key press does not inherit them.
      b.injectedModifiers = static_cast<int>((arg >> 16) & 7);
      b.keyIsRepeat = ((arg >> 24) & 1) != 0;
      BrowserWindow::OnKeyDown(ctx, arg & 0xFFFF);
      b.keyIsRepeat = false;
      b.injectedModifiers = -1;
      break;
  }
}

void EraseBackground(AppContext& ctx, HWND hwnd, HDC dc) {
  BrowserWindow& b = browser::host::Browser(ctx);
  // Made on first use and kept in the browser state, so repeated erasing creates no further
  // brushes.
  if (!b.stripBrush) b.stripBrush = CreateSolidBrush(RGB(0x43, 0x43, 0x43));
  RECT client{};
  GetClientRect(hwnd, &client);
  const int strip = std::max(1, Px(b, 30));
  // The strip is cut at the client's bottom, so the two rectangles meet without overlap even in a
  // tiny window: 20 pixels of height at 96 dpi give 0 to 20 for the strip and an empty rest.
  RECT top{client.left, client.top, client.right, std::min<LONG>(client.bottom, client.top + strip)};
  FillRect(dc, &top, b.stripBrush);
  RECT rest{client.left, top.bottom, client.right, client.bottom};
  // The class brush's colour, made once for the process as the class brush is.
  static const HBRUSH seam = CreateSolidBrush(RGB(0x23, 0x23, 0x23));
  FillRect(dc, &rest, seam);
}

// A mouse message right of the tree pane and below the top strip goes to the view in its
// own coordinates.
void ForwardPointer(AppContext& ctx, UINT msg, WPARAM wParam, LPARAM lParam) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.viewWnd) return;
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  const int left = b.ViewLeft(), top = std::max(1, Px(b, 30));
  if (x < left || y < top) return;
  POINT origin{0, 0};
  ClientToScreen(b.viewWnd, &origin);
  // Going through the screen spares an assumption about where the view sits in the frame. With the
  // frame's client origin at (100,100) and the view's at (300,130), frame point (250,50) is screen
  // (350,150) and view (50,20).
  POINT p{x, y};
  ClientToScreen(b.frameWnd, &p);
  SendMessageW(b.viewWnd, msg, wParam, MAKELPARAM(p.x - origin.x, p.y - origin.y));
}

// A test driver's record from another process ("PTQX": u32 message, i64 wParam, i64 lParam):
// with the test hooks on, WM_APP+2 and WM_APP+22 are posted to the frame itself.
constexpr ULONG_PTR kTestMessageMagic = 0x58515450;

LRESULT OnTestRecord(HWND hwnd, const COPYDATASTRUCT* cds) {
  // 20 bytes are 4 + 8 + 8, the record packed without padding; a shorter one is not read.
  if (!plat::TestHooksOn() || !cds || cds->dwData != kTestMessageMagic || !cds->lpData || cds->cbData < 20) return 0;
  const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
  std::uint32_t msg = 0;
  std::int64_t w = 0, l = 0;
  // The fields are copied out because offsets 4 and 12 do not suit the alignment of a 64-bit
  // integer.
  std::memcpy(&msg, bytes, 4);
  std::memcpy(&w, bytes + 4, 8);
  std::memcpy(&l, bytes + 12, 8);
  if (msg != WM_APP + 2 && msg != WM_APP + 22) return 0;
  perf::Log("browser", "test message WM_APP+%u w=%lld l=%lld", msg - WM_APP, static_cast<long long>(w),
            static_cast<long long>(l));
  // Posting returns at once, so the sender, which waits inside its WM_COPYDATA call, is not held
  // while the request runs. It gets 1 only when the message was queued.
  return PostMessageW(hwnd, msg, static_cast<WPARAM>(w), static_cast<LPARAM>(l)) ? 1 : 0;
}

// The owner-drawn navigation buttons and popup-menu items; true when one was drawn.
bool OnDrawItem(AppContext& ctx, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // A button that DrawNavButton declines still goes on to views::DrawItem.
  if (item && item->CtlType == ODT_BUTTON && BrowserWindow::DrawNavButton(ctx, item)) return true;
  return item && views::DrawItem(reinterpret_cast<void*>(lParam));
}

// The browser's own commands and the sort commands it shares with the viewer; true when the
// id was one of them.
bool OnCommand(AppContext& ctx, WPARAM wParam) {
  const int id = LOWORD(wParam);
  if ((id >= 1 && id <= 17 && id != 15) || (id >= 100 && id <= 131)) {
    BrowserWindow::OnCommand(ctx, id);
    return true;
  }
  // The range test relies on the ids from kSortName to kSortReverse being contiguous; an id added
  // between them is accepted without a change here.
  if ((id >= static_cast<int>(cmdid::kSortName) && id <= static_cast<int>(cmdid::kSortReverse)) ||
      id == static_cast<int>(cmdid::kSortRating)) {
    browser::host::ExecuteCommand(ctx, static_cast<unsigned>(id));
    return true;
  }
  return false;
}

void OnGetMinMaxInfo(const BrowserWindow& b, LPARAM lParam) {
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  // The smallest size is given in DIP and scaled: 480 by 360 pixels at 144 dpi.
  if (info) info->ptMinTrackSize = POINT{MulDiv(320, b.dpi, 96), MulDiv(240, b.dpi, 96)};
}

// The thumbnails were made for the old display or dpi: they are made again.
void OnDisplayChange(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  BrowserWindow::ClearThumbnailCache(ctx);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
}

void OnDpiChanged(AppContext& ctx, HWND hwnd, WPARAM wParam, LPARAM lParam) {
  BrowserWindow& b = browser::host::Browser(ctx);
  BrowserWindow::ClearThumbnailCache(ctx);
  // Set before metrics and layout are redone, so that they are worked out at the new scale; a zero
  // keeps the old value.
  if (HIWORD(wParam) != 0) b.dpi = HIWORD(wParam);
  perf::Log("browser", "dpi-changed dpi=%d", b.dpi);
  BrowserWindow::ApplyDpiMetrics(ctx);
  if (const auto* r = reinterpret_cast<const RECT*>(lParam))
    SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
  // SetWindowPos brings a WM_SIZE, and with it a layout, only when the size changes; this call
  // covers the other cases, such as a null rectangle.
  BrowserWindow::LayoutChildren(ctx);
  if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
}

// The test's frame capture: the view's next frame goes to "browser-frame.png".
void CaptureFrame(BrowserWindow& b) {
  if (!b.gfx) return;
  const std::wstring folder = plat::AppDataDir();
  plat::CreateFolders(folder);
  // The path is set first because RDW_UPDATENOW paints before RedrawWindow returns; set
  // afterwards, it would miss this frame.
  browser::host::SetCapturePath(*b.gfx, folder + L"/browser-frame.png");
  RedrawWindow(b.viewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

}  // namespace

// A case that returns has finished its message; one that breaks leaves it to DefWindowProcW at the
// end.
LRESULT BrowserFrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (cs) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  AppContext* ctx = ContextOf(hwnd);
  // Some messages, WM_GETMINMAXINFO among them, can reach a window before WM_NCCREATE has stored
  // the context.
  if (!ctx) return DefWindowProcW(hwnd, msg, wParam, lParam);
  BrowserWindow& b = browser::host::Browser(*ctx);
  switch (msg) {
    case WM_DESTROY: BrowserWindow::Close(*ctx); return 0;
    case WM_SIZE:
      // A minimized window reports a client size of zero, which is no size to lay the children out
      // in.
      if (wParam != SIZE_MINIMIZED) BrowserWindow::LayoutChildren(*ctx);
      return 0;
    case WM_SETFOCUS:
      if (b.viewWnd) SetFocus(b.viewWnd);
      return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ERASEBKGND: EraseBackground(*ctx, hwnd, reinterpret_cast<HDC>(wParam)); return 1;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
      BrowserWindow::ApplyTreeTheme(*ctx);
      break;
    case WM_SETCURSOR:
      if (BrowserWindow::SplitterSetCursor(*ctx)) return 1;
      break;
    case WM_DRAWITEM:
      if (OnDrawItem(*ctx, lParam)) return 1;
      break;
    case WM_MEASUREITEM:
      if (views::MeasureItem(reinterpret_cast<void*>(lParam))) return 1;
      break;
    case WM_NOTIFY: return BrowserWindow::OnTreeNotify(*ctx, lParam);
    case WM_CTLCOLORSTATIC:
      if (HBRUSH brush = BrowserWindow::AddressStaticColors(*ctx, reinterpret_cast<HDC>(wParam),
                                                            reinterpret_cast<HWND>(lParam)))
        return reinterpret_cast<LRESULT>(brush);
      break;
    case WM_DEVICECHANGE: BrowserWindow::OnDeviceChange(*ctx, wParam, lParam); return 1;
    case WM_APP + 24: BrowserWindow::OnShellNotify(*ctx, wParam, lParam); return 0;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(b, lParam); return 0;
    case WM_DISPLAYCHANGE: OnDisplayChange(*ctx); return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return b.viewWnd ? SendMessageW(b.viewWnd, msg, wParam, lParam) : 0;
    case WM_COMMAND:
      if (OnCommand(*ctx, wParam)) return 0;
      break;
    case WM_TIMER:
      if (wParam >= 140 && wParam <= 144) {
        OnTimer(*ctx, hwnd, wParam);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONUP:
      // The splitter sees the mouse first; the view gets only what it declines.
      if (!BrowserWindow::OnSplitterMouse(*ctx, msg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
        ForwardPointer(*ctx, msg, wParam, lParam);
      return 0;
    // Capture can be lost without a button-up message, so a drag has to end here as well.
    case WM_CAPTURECHANGED: b.splitterDragging = false; return 0;
    case WM_DPICHANGED: OnDpiChanged(*ctx, hwnd, wParam, lParam); return 0;
    case WM_APP + 2: CaptureFrame(b); return 0;
    case WM_APP + 9:
      BrowserWindow::UpdateTitle(*ctx);
      if (b.viewWnd) InvalidateRect(b.viewWnd, nullptr, FALSE);
      return 0;
    // Setting a timer that is already running restarts its 100 ms, so a burst of requests leads to
    // one FollowCurrentImage call after the last of them.
    case WM_APP + 10: SetTimer(hwnd, 140, 100, nullptr); return 0;
    case WM_APP + 22: Automation(*ctx, wParam, lParam); return 0;
    case WM_APP + 23: BrowserWindow::OnWorkerResults(*ctx); return 0;
    case WM_COPYDATA: return OnTestRecord(hwnd, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace browser
