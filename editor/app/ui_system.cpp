// The UI kit's system side: a window's DPI, a monitor's work area, and the dark theming of
// controls and captions.
#include <algorithm>
#include <cwctype>

#include "editor/app/ui_kit.h"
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

}  // namespace uikit
