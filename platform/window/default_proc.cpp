// The default window procedure: the duties Windows performs for a window that does not
// handle a message itself.
#include <QWidget>

#include "platform/win/last_error.h"
#include "platform/window/menu_core.h"
#include "platform/window/window_core.h"

using namespace plat::detail;

namespace {

HCURSOR CursorForHit(LRESULT hit, HCURSOR classCursor) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursorW(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursorW(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursorW(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursorW(nullptr, IDC_SIZENESW);
    case HTCLIENT: return classCursor;
    default: return LoadCursorW(nullptr, IDC_ARROW);
  }
}

// WM_NCCREATE keeps the creation name; WM_SETTEXT replaces the text and the widget's title.
LRESULT HandleTextMessage(HWND hwnd, WindowObj& obj, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> lock(TableMutex());
        obj.text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      {
        std::lock_guard<std::mutex> lock(TableMutex());
        obj.text = text ? text : L"";
      }
      if (QWidget* w = obj.widget.data()) {
        const std::wstring t = obj.text;
        w->setWindowTitle(QString::fromStdU32String(std::u32string(t.begin(), t.end())));
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<wchar_t*>(lParam);
      return GetWindowTextW(hwnd, buf, static_cast<int>(wParam));
    }
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(hwnd);
    default:
      return 0;
  }
}

// WM_PAINT validates the window; WM_ERASEBKGND fills it with the class background.
LRESULT HandlePaintMessage(HWND hwnd, const WindowObj& obj, UINT msg, WPARAM wParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps{};
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  HBRUSH brush = obj.cls ? obj.cls->background : nullptr;
  if (!brush) return 0;
  RECT r{};
  GetClientRect(hwnd, &r);
  FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
  return 1;
}

// WM_NCHITTEST and WM_SETCURSOR: where the pointer is and which cursor it shows there.
LRESULT HandleHitAndCursor(HWND hwnd, const WindowObj& obj, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCHITTEST) {
    // Our windows are all client area; a procedure that draws its own frame answers the
    // border and caption codes itself.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT w{};
    GetWindowRect(hwnd, &w);
    return (p.x >= w.left && p.x < w.right && p.y >= w.top && p.y < w.bottom) ? HTCLIENT : HTNOWHERE;
  }
  // A child asks its parent first, as on Windows.
  if ((obj.style & WS_CHILD) && obj.parent) {
    if (SendMessageW(obj.parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  }
  const LRESULT hit = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
  HCURSOR c = CursorForHit(hit, obj.cls ? obj.cls->cursor : nullptr);
  if (hit == HTCLIENT && !c) return FALSE;
  SetCursor(c);
  return TRUE;
}

// The wheel and the context menu: a child passes them to its parent; a right-button release
// asks for the context menu at the pointer.
LRESULT HandleWheelAndContextMenu(HWND hwnd, const WindowObj& obj, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
      if ((obj.style & WS_CHILD) && obj.parent) return SendMessageW(obj.parent, msg, wParam, lParam);
      return 0;
    case WM_RBUTTONUP: {
      // The context menu follows the release of the right button.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_NCRBUTTONUP:
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
      return 0;
    default:
      return 0;
  }
}

bool IsMoveOrSizeHit(LRESULT hit) {
  switch (hit) {
    case HTCAPTION:
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTBOTTOM:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT: return true;
    default: return false;
  }
}

// A press on the caption or a border moves or sizes the window (a maximized one only moves);
// a double click on the caption maximizes or restores it.
LRESULT HandleFrameClick(HWND hwnd, const WindowObj& obj, UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto hit = static_cast<LRESULT>(wParam);
  if (msg == WM_NCLBUTTONDOWN) {
    if (IsMoveOrSizeHit(hit) && (!obj.maximized || wParam == static_cast<WPARAM>(HTCAPTION))) {
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ArmSystemMoveResize(hwnd, GetAncestor(hwnd, GA_ROOT), hit, at);
    }
    return 0;
  }
  if (hit == HTCAPTION && (obj.style & WS_MAXIMIZEBOX)) {
    SendMessageW(hwnd, WM_SYSCOMMAND, obj.maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
  }
  return 0;
}

// Alt+F4 closes the top-level window; Shift+F10 and the menu key ask for the context menu.
LRESULT HandleKeyboardShortcut(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSKEYDOWN) {
    if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT)) {
      SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (wParam == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000)) {
      // Shift+F10: the context menu from the keyboard (no point).
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
    } else if (wParam == VK_F10) {
      // F10: the top-level window's menu bar, its first entry open.
      OpenMenuBarFromKey(GetAncestor(hwnd, GA_ROOT), 0, true);
    }
    return 0;
  }
  if (msg == WM_SYSCHAR) {
    // Alt with a letter: the menu bar entry whose mnemonic it is.
    OpenMenuBarFromKey(GetAncestor(hwnd, GA_ROOT), static_cast<char32_t>(wParam), false);
    return 0;
  }
  // The menu key: the context menu from the keyboard (no point).
  if (wParam == VK_APPS) SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1));
  return 0;
}

LRESULT HandleSystemCommand(HWND hwnd, WPARAM wParam) {
  switch (wParam & 0xFFF0) {
    case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_MOVE: StartSystemMoveResize(GetAncestor(hwnd, GA_ROOT), HTCAPTION); break;
    case SC_SIZE: StartSystemMoveResize(GetAncestor(hwnd, GA_ROOT), HTBOTTOMRIGHT); break;
    default: break;
  }
  return 0;
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote) return 0;
  switch (msg) {
    case WM_NCCREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: return HandleTextMessage(hwnd, *obj, msg, wParam, lParam);
    case WM_PAINT:
    case WM_ERASEBKGND: return HandlePaintMessage(hwnd, *obj, msg, wParam);
    case WM_NCHITTEST:
    case WM_SETCURSOR: return HandleHitAndCursor(hwnd, *obj, msg, wParam, lParam);
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_CONTEXTMENU: return HandleWheelAndContextMenu(hwnd, *obj, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: return HandleFrameClick(hwnd, *obj, msg, wParam, lParam);
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
    case WM_KEYUP: return HandleKeyboardShortcut(hwnd, msg, wParam, lParam);
    case WM_SYSCOMMAND: return HandleSystemCommand(hwnd, wParam);
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_NCACTIVATE: return TRUE;
    case WM_MOUSEACTIVATE: return 1;  // MA_ACTIVATE
    case WM_NCCALCSIZE:
    case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    default: return 0;
  }
}
