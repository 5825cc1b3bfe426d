// The UI kit's system side: a window's DPI, a monitor's work area, a window kept inside a work
// area or centred over its owner, message boxes, the dialogs' brush, the size text and the dark
// theming of controls and captions.
#include <algorithm>
#include <cwctype>

#include "editor/ui/kit/ui_kit.h"
#include "platform/sys/message_box.h"
#include "platform/window/tree_view.h"

namespace uikit {

bool WindowDpi(UINT* dpi, HWND hwnd) {
  if (!dpi || !hwnd) return false;
  UINT value = GetDpiForWindow(hwnd);
  if (value < 48 || value > 960) value = GetDpiForSystem();
  if (value < 48 || value > 960) value = 96;
  if (value == *dpi) return false;
  *dpi = value;
  return true;
}

namespace {

BOOL UniteMonitor(HMONITOR, void*, RECT* rect, LPARAM data) {
  RECT& all = *reinterpret_cast<RECT*>(data);
  if (all.right <= all.left) {
    all = *rect;
  } else {
    all = RECT{std::min(all.left, rect->left), std::min(all.top, rect->top), std::max(all.right, rect->right),
               std::max(all.bottom, rect->bottom)};
  }
  return TRUE;
}

}  // namespace

RECT MonitorRect(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
  // The virtual screen: every monitor's rectangle together.
  RECT all{0, 0, 0, 0};
  EnumDisplayMonitors(nullptr, nullptr, UniteMonitor, reinterpret_cast<LPARAM>(&all));
  if (all.right <= all.left) all = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return all;
}

// No per-window dark-mode export exists on these desktops: nothing to look up.
void EnsureDarkModeApi() {}

void ApplyDarkControlTheme(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return;
  EnsureDarkModeApi();
  const bool dark = ActiveTheme && ActiveTheme->dark;
  wchar_t cls[33] = {};
  GetClassNameW(hwnd, cls, 32);
  std::wstring name(cls);
  for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
  const bool combo = name == L"combobox";
  // A combo box's edit field and list are parts of its one window: its theme reaches them.
  SetWindowTheme(hwnd, dark ? (combo ? L"DarkMode_CFD" : L"DarkMode_Explorer") : nullptr, nullptr);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// The frameless window draws its own caption and border: no frame attributes to set.
void ApplyTitleBarTheme(const EditorTheme&, HWND) {}

HBRUSH ActiveDialogBrush = nullptr;

std::wstring FormatSize(int w, int h) { return std::to_wstring(w) + L" × " + std::to_wstring(h); }

void ShiftInside(RECT& rect, const RECT& work) {
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  int left = std::min<int>(rect.left, work.right - w);
  left = std::max<int>(left, work.left);
  int top = std::min<int>(rect.top, work.bottom - h);
  top = std::max<int>(top, work.top);
  rect = RECT{left, top, left + w, top + h};
}

void CenterOverOwner(HWND window, HWND owner) {
  if (!window || !owner || !IsWindow(owner) || IsIconic(owner) || !IsWindowVisible(owner)) return;
  RECT w{}, o{};
  if (!GetWindowRect(window, &w) || !GetWindowRect(owner, &o)) return;
  const int width = w.right - w.left, height = w.bottom - w.top;
  if (width <= 0 || height <= 0) return;
  RECT r{o.left + ((o.right - o.left) - width) / 2, o.top + ((o.bottom - o.top) - height) / 2, 0, 0};
  r.right = r.left + width;
  r.bottom = r.top + height;
  ShiftInside(r, MonitorRect(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)));
  SetWindowPos(window, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The layer's message box opens over its owner's window, centred on it, without a hook.
int MessageBoxCentered(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  return MessageBoxW(owner, text, caption, type);
}

}  // namespace uikit
