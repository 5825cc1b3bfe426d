// The overflow popup: its rows, size and place beside the More button, its paint, its keys
// and pointer, and the hand-back of a chosen row to the toolbar.
#include "editor/ui/toolbar/overflow_popup.h"

#include <algorithm>

#include "editor/base/editor_lang.h"
#include "editor/base/editor_log.h"
#include "editor/ui/toolbar/editor_toolbar.h"
#include "editor/ui/toolbar/toolbar_items.h"
#include "editor/ui/toolbar/toolbar_paint.h"
#include "platform/win/last_error.h"

namespace {

constexpr const wchar_t* kPopupClass = L"PellavoEditor_ToolbarOverflow";
constexpr UINT kMsgOverflowItem = WM_USER + 2;

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

ToolbarOverflowPopup::~ToolbarOverflowPopup() { Destroy(); }

bool ToolbarOverflowPopup::Create(HINSTANCE instance) {
  if (hwnd) return true;
  if (!toolbar || !toolbar->hwnd || !toolbar->theme) return false;
  hinstance = instance;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &ToolbarOverflowPopup::StaticWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  RegisterClassExW(&wc);
  HWND owner = GetAncestor(toolbar->hwnd, GA_ROOT);
  if (!owner) owner = toolbar->hwnd;
  // A frameless tool window: no taskbar entry, no caption; the 1-px border is painted.
  HWND created = CreateWindowExW(WS_EX_TOOLWINDOW, kPopupClass, L"", WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 10, 10, owner, nullptr,
                                 instance, this);
  if (!created) {
    editorlog::Log(L"[Editor] 도구바 오버플로 팝업 CreateWindowExW 실패 err=%lu", GetLastError());
    return false;
  }
  hwnd = created;
  return true;
}

void ToolbarOverflowPopup::Destroy() {
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  hwnd = nullptr;
  surface.Release();
}

bool ToolbarOverflowPopup::Visible() const { return hwnd && IsWindowVisible(hwnd); }

void ToolbarOverflowPopup::Invalidate() const {
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

bool ToolbarOverflowPopup::RowEnabled(int row) const {
  return row >= 0 && row < static_cast<int>(rows.size()) && toolbar->enabled[rows[static_cast<std::size_t>(row)].item];
}

int ToolbarOverflowPopup::RowAt(POINT p) const {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (Contains(rows[i].rect, p)) return static_cast<int>(i);
  return -1;
}

int ToolbarOverflowPopup::NextEnabledRow(int start, int step) const {
  const int n = static_cast<int>(rows.size());
  if (n == 0 || (step != 1 && step != -1)) return -1;
  int row = start;
  for (int i = 0; i < n; ++i) {
    row += step;
    if (row < 0) row = n - 1;
    if (row >= n) row = 0;
    if (RowEnabled(row)) return row;
  }
  return -1;
}

POINT ToolbarOverflowPopup::Place(const RECT& anchor, const RECT& work, int width, int height, int gap) {
  int y = anchor.bottom + gap;
  if (y + height > work.bottom) y = anchor.top - gap - height;
  int x = anchor.right - width;
  if (anchor.right > work.right) x = work.right - width;
  x = std::max<int>(x, work.left);
  if (y + height > work.bottom) y = work.bottom - height;
  y = std::max<int>(y, work.top);
  return POINT{x, y};
}

void ToolbarOverflowPopup::ShowAt(const RECT& anchor, int atDpi) {
  if (!hwnd) return;
  hoverRow = pressedRow = -1;
  dpi = atDpi > 0 ? atDpi : 96;
  rows.clear();
  for (int i = 0; i < 27; ++i) {
    if (!toolbar->inOverflow[i]) continue;
    Row row;
    row.item = i;
    row.separator = !rows.empty() && edtoolbar::kToolbarItems[i].separator;
    rows.push_back(row);
  }
  if (rows.empty()) return;

  HDC dc = GetDC(hwnd);
  int widestLabel = 0, widestShortcut = 0;
  for (const Row& row : rows) {
    widestLabel = std::max(widestLabel, uikit::TextWidth(dc, editorlang::Lang(edtoolbar::kToolbarItems[row.item].key),
                                                         uikit::CreateUiFont(0, static_cast<unsigned>(dpi))));
    widestShortcut = std::max(widestShortcut, uikit::TextWidth(dc, edtoolbar::ToolbarShortcutText(row.item),
                                                               uikit::CreateUiFont(1, static_cast<unsigned>(dpi))));
  }
  if (dc) ReleaseDC(hwnd, dc);
  const int p = Px(4);
  const int shortcutColumn = widestShortcut > 0 ? widestShortcut + Px(28) : 0;
  const int width = std::max(Px(180), Px(18) + shortcutColumn + Px(14) + 2 * p + Px(12) + Px(10) + widestLabel);
  int y = p;
  for (Row& row : rows) {
    const int top = y + (row.separator ? Px(9) : 0);
    row.rect = RECT{p, top, width - p, top + Px(32)};
    y = row.rect.bottom;
  }
  const int height = y + p;

  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  RECT work{};
  if (GetMonitorInfoW(MonitorFromRect(&anchor, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
  else work = uikit::MonitorRect(nullptr);
  const POINT at = Place(anchor, work, width, height, Px(4));
  SetWindowPos(hwnd, nullptr, at.x, at.y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
  if (toolbar->hwnd) InvalidateRect(toolbar->hwnd, &toolbar->moreRect, FALSE);
  toolbar->DumpLayout();
}

void ToolbarOverflowPopup::Hide() {
  if (!Visible()) return;
  hoverRow = pressedRow = -1;
  ShowWindow(hwnd, SW_HIDE);
  if (toolbar->hwnd) {
    InvalidateRect(toolbar->hwnd, &toolbar->moreRect, FALSE);
    // The keyboard goes back to the editor window.
    HWND root = GetAncestor(toolbar->hwnd, GA_ROOT);
    if (root && GetForegroundWindow() == hwnd) SetForegroundWindow(root);
    if (root && (GetFocus() == hwnd || GetFocus() == nullptr)) SetFocus(root);
  }
  toolbar->DumpLayout();
}

void ToolbarOverflowPopup::Activate(int row) {
  if (!RowEnabled(row)) return;
  const int item = rows[static_cast<std::size_t>(row)].item;
  Hide();
  if (toolbar->hwnd) PostMessageW(toolbar->hwnd, kMsgOverflowItem, static_cast<WPARAM>(item), 0);
}

void ToolbarOverflowPopup::SetHover(int row) {
  if (row == hoverRow) return;
  hoverRow = row;
  Invalidate();
}

void ToolbarOverflowPopup::Paint() {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  const int w = client.right, h = client.bottom;
  if (w > 0 && h > 0 && surface.Ensure(w, h, screen)) {
    HDC dc = surface.dc;
    const bool dark = toolbar->theme && toolbar->theme->dark;
    auto pick = [dark](COLORREF light, COLORREF darkValue) { return dark ? darkValue : light; };
    edtoolbar::FillSolid(dc, client, pick(RGB(0xFB, 0xFB, 0xFB), RGB(0x2D, 0x2D, 0x2D)));
    uikit::OutlineRect(dc, client, pick(RGB(0xA6, 0xA6, 0xAE), RGB(0x5A, 0x5A, 0x5A)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& row = rows[i];
      const int r = static_cast<int>(i);
      if (row.separator) {
        const int bottom = row.rect.top - Px(9) / 2;
        edtoolbar::FillSolid(dc, RECT{row.rect.left + Px(8), bottom - 1, row.rect.right - Px(8), bottom},
                             pick(RGB(0xE4, 0xE4, 0xE7), RGB(0x3A, 0x3A, 0x3A)));
      }
      const bool on = toolbar->enabled[row.item];
      const bool active = edtoolbar::ItemActive(row.item, toolbar->currentTool);
      const bool hovered = r == hoverRow && on;
      const bool pressed = hovered && r == pressedRow;
      COLORREF content = on ? pick(RGB(0x1B, 0x1B, 0x1D), RGB(0xE0, 0xE0, 0xE0)) : pick(RGB(0x8A, 0x8A, 0x90), RGB(0x8A, 0x8A, 0x8A));
      if (active) {
        uikit::FillStrokeRoundRect(dc, row.rect, Px(6), pick(RGB(0xD6, 0xE8, 0xF7), RGB(0x11, 0x32, 0x4A)),
                                   pick(RGB(0x00, 0x5F, 0xB8), RGB(0x00, 0x7A, 0xCC)), 1);
        content = pick(RGB(0x00, 0x5F, 0xB8), RGB(0x00, 0x7A, 0xCC));
      } else if (pressed) {
        uikit::FillRoundRect(dc, row.rect, Px(6), pick(RGB(0xDE, 0xDE, 0xE1), RGB(0x4D, 0x4D, 0x4D)));
      } else if (hovered) {
        uikit::FillRoundRect(dc, row.rect, Px(6), pick(RGB(0xE9, 0xE9, 0xEB), RGB(0x3D, 0x3D, 0x3D)));
      }
      const int cy = (row.rect.top + row.rect.bottom) / 2;
      if (toolbar->icons)
        toolbar->icons->DrawCentered(dc, static_cast<int>(edtoolbar::kToolbarItems[row.item].icon),
                                     row.rect.left + Px(12) + Px(18) / 2, cy, Px(18), content);
      const std::wstring shortcut = edtoolbar::ToolbarShortcutText(row.item);
      int end = row.rect.right - Px(14);
      if (!shortcut.empty()) {
        const COLORREF sc = active ? pick(RGB(0x00, 0x5F, 0xB8), RGB(0x00, 0x7A, 0xCC))
                            : on   ? pick(RGB(0x5C, 0x5C, 0x62), RGB(0xB0, 0xB0, 0xB0))
                                   : pick(RGB(0x8A, 0x8A, 0x90), RGB(0x8A, 0x8A, 0x8A));
        HFONT small = uikit::CreateUiFont(1, static_cast<unsigned>(dpi));
        uikit::DrawLabel(dc, RECT{row.rect.left, row.rect.top, row.rect.right - Px(14), row.rect.bottom}, shortcut, sc, small,
                         DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        end -= uikit::TextWidth(dc, shortcut, small) + Px(28);
      }
      const RECT label{row.rect.left + Px(12) + Px(18) + Px(10), row.rect.top, end, row.rect.bottom};
      if (label.right > label.left) {
        UINT format = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
        if (editorlang::IsRtl()) format |= DT_RTLREADING;
        uikit::DrawLabel(dc, label, editorlang::Lang(edtoolbar::kToolbarItems[row.item].key), content,
                         uikit::CreateUiFont(0, static_cast<unsigned>(dpi)), format);
      }
    }
    BitBlt(screen, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  }
  EndPaint(hwnd, &ps);
}

LRESULT ToolbarOverflowPopup::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<ToolbarOverflowPopup*>(cs->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    if (self) self->hwnd = hwnd;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* self = reinterpret_cast<ToolbarOverflowPopup*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (self) self->hwnd = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  if (self && self->hwnd) return self->WndProc(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT ToolbarOverflowPopup::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) Hide();
      return 0;
    case WM_PAINT: Paint(); return 0;
    case WM_CLOSE:
    case WM_DPICHANGED: Hide(); return 0;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && hoverRow >= 0) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_RETURN:
        case VK_SPACE:
          if (hoverRow >= 0) Activate(hoverRow);
          return 0;
        case VK_ESCAPE: Hide(); return 0;
        case VK_HOME: SetHover(NextEnabledRow(-1, 1)); return 0;
        case VK_END: SetHover(NextEnabledRow(static_cast<int>(rows.size()), -1)); return 0;
        case VK_UP: SetHover(NextEnabledRow(hoverRow < 0 ? static_cast<int>(rows.size()) : hoverRow, -1)); return 0;
        case VK_DOWN: SetHover(NextEnabledRow(hoverRow < 0 ? -1 : hoverRow, 1)); return 0;
        default: break;
      }
      break;
    case WM_MOUSEMOVE: {
      TRACKMOUSEEVENT tme{};
      tme.cbSize = sizeof tme;
      tme.dwFlags = TME_LEAVE;
      tme.hwndTrack = hwnd;
      TrackMouseEvent(&tme);
      const int row = RowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      SetHover(RowEnabled(row) ? row : -1);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const int row = RowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      pressedRow = RowEnabled(row) ? row : -1;
      Invalidate();
      return 0;
    }
    case WM_LBUTTONUP: {
      const int row = RowAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (row >= 0 && row == pressedRow && RowEnabled(row)) Activate(row);
      else Invalidate();
      return 0;
    }
    case WM_MOUSELEAVE:
      pressedRow = -1;
      SetHover(-1);
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
