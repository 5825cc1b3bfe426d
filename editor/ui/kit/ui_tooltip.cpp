// The editor's tooltip: a topmost popup that never takes the activation or the mouse, placed
// below the point (above it near the bottom of the work area) and kept on the work area.
#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/ui/kit/editor_diag.h"
#include "editor/ui/kit/ui_kit.h"

namespace uikit {

namespace {

// Creates one popup window per Tooltip record, sizes and places it on each Show, and paints it
// from the record's text. Create passes the record's address to the window, which keeps it in its
// user data, so a paint reads the same text, theme and DPI pointers that Create and Show stored.
// The record must therefore keep its address while the window lives. Show and the paint step have
// to agree on font style, padding and text flags, or the text no longer fits its box.
constexpr const wchar_t* kTooltipClass = L"PellavoEditor_ToolTip";

// Read through the owner's pointer at each use, so a changed DPI counts from the next Show or
// paint; a null pointer or a stored 0 gives 96.
UINT DpiOf(const Tooltip& t) { return t.dpi && *t.dpi ? *t.dpi : 96; }

UINT TextFormat() { return DT_NOPREFIX | (editorlang::IsRtl() ? DT_RTLREADING : 0); }

void PaintTooltip(Tooltip& t, HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  MemoryDC buffer;
  // Without a buffer the drawing goes straight to the window, and the copy at the end is skipped.
  HDC target = buffer.Ensure(client.right, client.bottom, dc) ? buffer.dc : dc;
  const COLORREF back = t.theme ? ThemeColor(*t.theme, 1) : RGB(27, 29, 38);
  const COLORREF border = t.theme ? ThemeColor(*t.theme, 8) : RGB(74, 76, 89);
  const COLORREF text = t.theme ? ThemeColor(*t.theme, 11) : RGB(243, 244, 248);
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(target, &client, brush);
  DeleteObject(brush);
  OutlineRect(target, client, border);
  const UINT dpi = DpiOf(t);
  RECT box{client.left + Dip(8, dpi), client.top + Dip(5, dpi), client.right - Dip(8, dpi), client.bottom - Dip(5, dpi)};
  DrawLabel(target, box, t.text, text, CreateUiFont(1, dpi), TextFormat());
  if (target != dc) BitBlt(dc, 0, 0, client.right, client.bottom, target, 0, 0, SRCCOPY);
  buffer.Release();
  EndPaint(hwnd, &ps);
}

LRESULT TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before this one find no record and get the default handling.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* t = static_cast<Tooltip*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t));
    if (t) t->hwnd = hwnd;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* t = reinterpret_cast<Tooltip*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_PAINT:
      if (t) {
        PaintTooltip(*t, hwnd);
        return 0;
      }
      break;
    // The paint fills the whole client area, so claiming the background is erased avoids a flash.
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

bool Tooltip::Create(HWND ownerWindow, const EditorTheme* themeRecord, const UINT* ownerDpi) {
  owner = ownerWindow;
  theme = themeRecord;
  dpi = ownerDpi;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TooltipProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kTooltipClass;
  RegisterClassExW(&wc);  // a class already registered serves as well
  hwnd = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, kTooltipClass, L"",
                         WS_POPUP, 0, 0, 100, 30, owner, nullptr, nullptr, this);
  if (!hwnd) return false;
  editordiag::ExcludeFromCapture(hwnd);
  return true;
}

void Tooltip::Show(int x, int y, const std::wstring& tipText) {
  // An empty text changes nothing: a tip already on screen stays with its old text.
  if (!hwnd || tipText.empty()) return;
  text = tipText;
  const UINT d = DpiOf(*this);
  HDC measure = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(measure, CreateUiFont(1, d));
  RECT box{0, 0, 0, 0};
  DrawTextW(measure, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | TextFormat());
  SelectObject(measure, old);
  DeleteDC(measure);
  const int width = (box.right - box.left) + 2 * Dip(8, d);
  const int height = (box.bottom - box.top) + 2 * Dip(5, d);
  const RECT work = MonitorRect(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST));
  if (x + width > work.right) x = work.right - width;
  // At 96 dpi, a tip 25 high for y = 1050 on a work area ending at 1080 would reach 1095, so it
  // goes above the point, to 1050 - 25 - 4 = 1021.
  if (y + Dip(20, d) + height > work.bottom) {
    y = y - height - Dip(4, d);
  } else {
    y = y + Dip(20, d);
  }
  // The left and top limits come last, so a tip larger than the work area keeps its beginning
  // visible.
  x = std::max<int>(x, work.left);
  y = std::max<int>(y, work.top);
  SetWindowPos(hwnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  visible = true;
  // A new text of the same size in the same place causes no repaint by itself.
  InvalidateRect(hwnd, nullptr, FALSE);
}

void Tooltip::Destroy() {
  // The system destroys an owned popup together with its owner, so the handle may already be dead
  // here.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
  visible = false;
  text.clear();
}

}  // namespace uikit
