// The folder tree's keys: Alt+Left and Alt+Right go through the history, Escape closes the
// browser, Ctrl+B hides the tree, Tab gives the tiles the focus, F5 refreshes and Backspace
// goes up; every other message goes to the tree control's own procedure.
#include "platform/window/messages.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/browser/browser_host.h"
#include "viewer/browser/browser_window.h"

using app::AppContext;

namespace browser {

namespace {

constexpr wchar_t kContextProperty[] = L"PellavoBrowserTreeContext";
constexpr wchar_t kPreviousProperty[] = L"PellavoBrowserTreeProc";

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// True when the key is one of the browser's and was handled.
bool OnTreeKey(AppContext& ctx, UINT msg, WPARAM vk) {
  BrowserWindow& b = browser::host::Browser(ctx);
  if (msg == WM_SYSKEYDOWN) {
    if (vk == VK_LEFT) BrowserWindow::GoBack(ctx);
    else if (vk == VK_RIGHT) BrowserWindow::GoForward(ctx);
    else return false;
    return true;
  }
  switch (vk) {
    case VK_ESCAPE:
      if (b.frameWnd) DestroyWindow(b.frameWnd);
      return true;
    case 'B':
      if (!Down(VK_CONTROL) || Down(VK_SHIFT) || Down(VK_MENU)) return false;
      BrowserWindow::ToggleTree(ctx);
      return true;
    case VK_TAB:
      if (b.viewWnd) SetFocus(b.viewWnd);
      return true;
    case VK_F5: BrowserWindow::RefreshAll(ctx); return true;
    case VK_BACK: BrowserWindow::GoUp(ctx); return true;
  }
  return false;
}

}  // namespace

void InstallBrowserTreeKeys(HWND tree, AppContext* ctx) {
  if (!tree || !ctx || GetPropW(tree, kContextProperty)) return;
  SetPropW(tree, kContextProperty, reinterpret_cast<HANDLE>(ctx));
  const LONG_PTR previous = SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BrowserTreeKeyProc));
  SetPropW(tree, kPreviousProperty, reinterpret_cast<HANDLE>(previous));
}

LRESULT BrowserTreeKeyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* ctx = reinterpret_cast<AppContext*>(GetPropW(hwnd, kContextProperty));
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kPreviousProperty));
  if (msg == WM_NCDESTROY) {
    RemovePropW(hwnd, kContextProperty);
    RemovePropW(hwnd, kPreviousProperty);
    if (previous) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  } else if (ctx && (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && OnTreeKey(*ctx, msg, wParam)) {
    return 0;
  }
  return previous ? CallWindowProcW(previous, hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace browser
