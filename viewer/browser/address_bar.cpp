// The dark bar across the top of the browser frame: back, forward and up as owner-drawn
// buttons with a hover state, the caption, and the location shortened in its middle with the
// whole text in a tooltip.
#include <algorithm>
#include <string>

#include "platform/window/common_controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/menu.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"
#include "viewer/foundation/lang.h"

using app::AppContext;
using foundation::Lang;

namespace browser {

namespace {

constexpr COLORREF kBar = RGB(0x43, 0x43, 0x43);
constexpr COLORREF kPathText = RGB(0xE8, 0xE8, 0xE8);
constexpr COLORREF kCaptionText = RGB(0xB8, 0xB8, 0xB8);
constexpr COLORREF kHoverFill = RGB(0x55, 0x55, 0x55);
constexpr COLORREF kPressedFill = RGB(0x62, 0x62, 0x62);
constexpr COLORREF kOutline = RGB(0x6E, 0x6E, 0x6E);
constexpr COLORREF kButtonText = RGB(0xE8, 0xE8, 0xE8);
constexpr COLORREF kDisabledText = RGB(0x77, 0x77, 0x77);
constexpr UINT_PTR kHoverSubclass = 2;

int Px(const BrowserWindow& b, int dip) { return static_cast<int>(dip * b.dpi / 96.0 + 0.5); }

HBRUSH StripBrush(BrowserWindow& b) {
  if (!b.stripBrush) b.stripBrush = CreateSolidBrush(kBar);
  return b.stripBrush;
}

// The language file's text with its first tab (before the shortcut) made a blank.
std::wstring TipText(const char* key) {
  std::wstring text = Lang(key);
  const std::size_t tab = text.find(L'\t');
  if (tab != std::wstring::npos) text[tab] = L' ';
  return text;
}

void AddTool(HWND tip, HWND owner, HWND tool, const std::wstring& text) {
  if (!tip || !tool) return;
  TOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = owner;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  std::wstring copy = text;
  ti.lpszText = copy.data();
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

HWND NavButton(AppContext& ctx, const wchar_t* caption, int id) {
  HWND button = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0,
                                browser::host::Browser(ctx).frameWnd,
                                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  if (button) SetWindowSubclass(button, &NavButtonHoverProc, kHoverSubclass, reinterpret_cast<DWORD_PTR>(&ctx));
  return button;
}

}  // namespace

LRESULT NavButtonHoverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* ctx = reinterpret_cast<AppContext*>(data);
  if (ctx) {
    BrowserWindow& b = browser::host::Browser(*ctx);
    switch (msg) {
      case WM_MOUSEMOVE: {
        if (b.hoverButton != hwnd) {
          HWND previous = b.hoverButton;
          b.hoverButton = hwnd;
          if (previous) InvalidateRect(previous, nullptr, FALSE);
          InvalidateRect(hwnd, nullptr, FALSE);
        }
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = hwnd;
        TrackMouseEvent(&tme);
        break;
      }
      case WM_MOUSELEAVE:
        if (b.hoverButton == hwnd) {
          b.hoverButton = nullptr;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
      case WM_NCDESTROY:
        if (b.hoverButton == hwnd) b.hoverButton = nullptr;
        RemoveWindowSubclass(hwnd, &NavButtonHoverProc, kHoverSubclass);
        break;
    }
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

void BrowserWindow::CreateAddressBar(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.frameWnd || b.addressPath) return;
  b.backButton = NavButton(ctx, L"\u2190", 6);
  b.forwardButton = NavButton(ctx, L"\u2192", 7);
  b.upButton = NavButton(ctx, L"\u2191", 8);
  b.addressLabel = CreateWindowExW(0, L"STATIC", Lang("Browser.AddressLabel"),
                                   WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE | SS_LEFTNOWORDWRAP, 0, 0, 0, 0, b.frameWnd,
                                   nullptr, nullptr, nullptr);
  b.addressPath = CreateWindowExW(0, L"STATIC", L"",
                                  WS_CHILD | WS_VISIBLE | SS_PATHELLIPSIS | SS_CENTERIMAGE | SS_LEFTNOWORDWRAP, 0, 0, 0,
                                  0, b.frameWnd, nullptr, nullptr, nullptr);
  b.addressTooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     0, 0, 0, 0, b.frameWnd, nullptr, nullptr, nullptr);
  AddTool(b.addressTooltip, b.frameWnd, b.addressPath, L"");
  AddTool(b.addressTooltip, b.frameWnd, b.backButton, TipText("Browser.NavBack"));
  AddTool(b.addressTooltip, b.frameWnd, b.forwardButton, TipText("Browser.NavForward"));
  AddTool(b.addressTooltip, b.frameWnd, b.upButton, TipText("Browser.NavUp"));
  if (b.addressTooltip) SendMessageW(b.addressTooltip, TTM_SETMAXTIPWIDTH, 0, 600);
  BrowserWindow::UpdateNavButtons(ctx);
}

void BrowserWindow::UpdateNavButtons(AppContext& ctx) {
  BrowserWindow& b = browser::host::Browser(ctx);
  const bool back = b.historyPos > 0;
  const bool forward = b.historyPos >= 0 && b.historyPos + 1 < static_cast<int>(b.history.size());
  const bool up = !b.upTarget.empty();
  const struct {
    HWND button;
    bool on;
  } states[] = {{b.backButton, back}, {b.forwardButton, forward}, {b.upButton, up}};
  for (const auto& s : states) {
    if (!s.button) continue;
    if ((IsWindowEnabled(s.button) != FALSE) != s.on) EnableWindow(s.button, s.on ? TRUE : FALSE);
    InvalidateRect(s.button, nullptr, FALSE);
  }
}

void BrowserWindow::SetAddressText(AppContext& ctx, const std::wstring& text) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!b.addressPath) return;
  std::wstring shown = text;
  if (shown.empty())
    shown = b.playlistView ? BrowserWindow::PlaylistAddressText(ctx) : BrowserWindow::CurrentLocation(ctx);
  if (shown == b.addressText) return;
  b.addressText = shown;
  SetWindowTextW(b.addressPath, shown.c_str());
  if (b.addressTooltip) {
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = b.frameWnd;
    ti.uId = reinterpret_cast<UINT_PTR>(b.addressPath);
    ti.lpszText = shown.data();
    SendMessageW(b.addressTooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

bool BrowserWindow::DrawNavButton(AppContext& ctx, const DRAWITEMSTRUCT* item) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!item || !item->hwndItem) return false;
  HWND button = item->hwndItem;
  if (button != b.backButton && button != b.forwardButton && button != b.upButton) return false;
  HDC dc = item->hDC;
  RECT rc = item->rcItem;
  FillRect(dc, &rc, StripBrush(b));
  const bool enabled = !(item->itemState & ODS_DISABLED) && IsWindowEnabled(button);
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  if (enabled && (pressed || b.hoverButton == button)) {
    HBRUSH fill = CreateSolidBrush(pressed ? kPressedFill : kHoverFill);
    HPEN pen = CreatePen(PS_SOLID, 1, kOutline);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int corner = 2 * std::max(2, Px(b, 4));
    RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, corner, corner);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(fill);
  }
  wchar_t caption[16] = {};
  GetWindowTextW(button, caption, 16);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled ? kButtonText : kDisabledText);
  HGDIOBJ oldFont = b.uiFont ? SelectObject(dc, b.uiFont) : nullptr;
  RECT text = rc;
  DrawTextW(dc, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (oldFont) SelectObject(dc, oldFont);
  if ((item->itemState & ODS_FOCUS) && enabled) {
    RECT focus{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    DrawFocusRect(dc, &focus);
  }
  return true;
}

HBRUSH BrowserWindow::AddressStaticColors(AppContext& ctx, HDC dc, HWND control) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (!control || (control != b.addressPath && control != b.addressLabel)) return nullptr;
  SetBkColor(dc, kBar);
  SetTextColor(dc, control == b.addressLabel ? kCaptionText : kPathText);
  return StripBrush(b);
}

}  // namespace browser
