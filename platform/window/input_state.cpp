// Capture, focus, key state and cursors of the calling thread.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QStyleHints>
#include <QWidget>

#include "platform/win/last_error.h"
#include "platform/window/gdi_dc.h"
#include "platform/window/icon_core.h"
#include "platform/window/window_core.h"


using namespace plat::detail;

// Only a window of the calling thread's own queue can take the capture. A remote window, one of
// another queue or an unknown handle sets the error and returns null, and the present holder keeps
// the capture.
HWND SetCapture(HWND hwnd) {
  auto obj = Lookup(hwnd);
  auto q = CurrentQueue();
  if (!obj || obj->remote || obj->queue != q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = q->capture;
  // Capturing again for the present holder returns here, so it gets no WM_CAPTURECHANGED for a
  // capture it never lost.
  if (old == hwnd) return old;
  // The new holder is stored before the old one is told, so GetCapture called from the old
  // window's WM_CAPTURECHANGED handler already answers the new window.
  q->capture = hwnd;
  if (old && IsWindow(old)) {
    if (QWidget* w = WidgetOf(old)) w->releaseMouse();
    SendOnOwnThread(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  // While a button is held Qt already routes the mouse to the pressed widget; a grab then
  // would fight that implicit grab, so it starts at the release (see the widget).
  if (QWidget* w = obj->widget.data(); w && w->isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton) {
    w->grabMouse();
  }
  return IsWindow(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
  auto q = CurrentQueueIfAny();
  if (!q || !q->capture) return TRUE;
  HWND old = q->capture;
  // Cleared before the message goes out: a handler of WM_CAPTURECHANGED that calls ReleaseCapture
  // again finds no holder and returns at once instead of recursing.
  q->capture = nullptr;
  if (IsWindow(old)) {
    if (QWidget* w = WidgetOf(old)) w->releaseMouse();
    SendOnOwnThread(old, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() {
  auto q = CurrentQueueIfAny();
  return q && IsWindow(q->capture) ? q->capture : nullptr;
}

HWND SetFocus(HWND hwnd) {
  auto q = CurrentQueue();
  // A focus handle whose window is gone counts as no focus: nobody is sent WM_KILLFOCUS and the
  // caller gets null.
  HWND old = IsWindow(q->focus) ? q->focus : nullptr;
  if (!hwnd) {
    q->focus = nullptr;
    if (old) SendOnOwnThread(old, WM_KILLFOCUS, 0, 0);
    return old;
  }
  auto obj = Lookup(hwnd);
  if (!obj || obj->remote || obj->queue != q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (old == hwnd) return old;
  // Stored before either message and before Qt's setFocus, so handlers that ask GetFocus see the
  // new window, and a nested SetFocus for the same window ends at the equality check above.
  q->focus = hwnd;
  if (old) SendOnOwnThread(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (QWidget* w = obj->widget.data()) w->setFocus(Qt::OtherFocusReason);
  // Checked again because the WM_KILLFOCUS handler or Qt's focus change may have destroyed the
  // window in the meantime.
  if (IsWindow(hwnd)) SendOnOwnThread(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  auto q = CurrentQueueIfAny();
  return q && IsWindow(q->focus) ? q->focus : nullptr;
}

// Reads the queue's key table, not the hardware; a thread without a queue sees every key up. Bit
// 0x80 of the entry becomes the sign bit of the result and bit 0x01 stays the toggle bit: an entry
// of 0x81 gives 0x8001, which is negative as a short.
short GetKeyState(int vk) {
  auto q = CurrentQueueIfAny();
  if (!q) return 0;
  const BYTE b = q->keyState[vk & 0xFF];
  short v = static_cast<short>((b & 0x80) ? 0x8000 : 0);
  if (b & 0x01) v |= 0x0001;
  return v;
}

// On the Qt GUI thread modifiers and mouse buttons come from Qt directly. Other threads and all
// other keys fall back to the queue's table, with the toggle bit masked off. Qt's modifiers do not
// tell left from right, so VK_LSHIFT and VK_RSHIFT both read as down when either Shift is held.
short GetAsyncKeyState(int vk) {
  if (!QtGuiThread()) return static_cast<short>(GetKeyState(vk) & 0x8000);
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  bool down = false;
  switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: case VK_LMENU: case VK_RMENU: down = mods & Qt::AltModifier; break;
    case VK_LWIN: case VK_RWIN: down = mods & Qt::MetaModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    case VK_XBUTTON1: down = buttons & Qt::XButton1; break;
    case VK_XBUTTON2: down = buttons & Qt::XButton2; break;
    default: return static_cast<short>(GetKeyState(vk) & 0x8000);
  }
  return static_cast<short>(down ? 0x8000 : 0);
}

// Only sets or clears a flag on the window; nothing is sent from here. TME_LEAVE picks the client
// flag, or the non-client one with TME_NONCLIENT, and TME_CANCEL beside it clears that flag. A
// request without TME_LEAVE changes nothing and still returns TRUE.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  auto obj = Lookup(tme->hwndTrack);
  if (!obj || obj->remote) return FALSE;
  const bool cancel = (tme->dwFlags & TME_CANCEL) != 0;
  if (tme->dwFlags & TME_LEAVE) {
    if (tme->dwFlags & TME_NONCLIENT) {
      obj->trackLeaveNc = !cancel;
    } else {
      obj->trackLeave = !cancel;
    }
  }
  return TRUE;
}

namespace {

// One object per id, made on first use and shared by all threads under the lock, so equal ids give
// equal handles. It has no custom picture, which is how DestroyCursor knows to leave it alone.
HICON__* StandardCursor(int id) {
  static std::mutex m;
  static std::map<int, HICON__*> cursors;
  std::lock_guard<std::mutex> lock(m);
  auto& c = cursors[id];
  if (!c) c = new HICON__{id, true};  // process-wide, like the system's shared cursors
  return c;
}

// An id without a case here, 0 included, shows the arrow.
Qt::CursorShape ShapeFor(int id) {
  switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

// The cursor and the show count belong to the thread, so SetCursor and ShowCursor apply them only
// to windows of the thread's own queue.
thread_local HCURSOR t_cursor = nullptr;
thread_local int t_showCount = 0;

}  // namespace

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  return StandardCursor(static_cast<int>(reinterpret_cast<std::uintptr_t>(name)));
}

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  // Program icons come from the desktop file on Linux; the handle only names the resource.
  static std::mutex m;
  // Keyed by the value of the pointer, not by the text: a resource number gives the same handle
  // each time, while the same string at two addresses gives two. String names carry id 0.
  static std::map<std::uintptr_t, HICON__*> icons;
  std::lock_guard<std::mutex> lock(m);
  const auto key = reinterpret_cast<std::uintptr_t>(name);
  auto& icon = icons[key];
  if (!icon) icon = new HICON__{IS_INTRESOURCE(name) ? static_cast<int>(key) : 0, false};
  return icon;
}

namespace plat::detail {
void ApplyCursorShape(HWND hwnd, HCURSOR cursor) {
  QWidget* w = WidgetOf(hwnd);
  if (!w) return;
  // A null cursor and a negative show count both blank the pointer. The count is tested first, so
  // setting a cursor while hidden does not bring it back.
  if (!cursor || t_showCount < 0) {
    w->setCursor(Qt::BlankCursor);
  } else if (cursor->custom) {
    w->setCursor(*cursor->custom);
  } else {
    w->setCursor(ShapeFor(cursor->resourceId));
  }
}
}  // namespace plat::detail

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = t_cursor;
  t_cursor = cursor;
  // The capture holder gets the mouse wherever it is, so its widget takes the shape before the one
  // under the pointer.
  HWND target = GetCapture();
  if (!target) target = HoverWindow();
  if (target && Lookup(target) && Lookup(target)->queue == CurrentQueueIfAny()) ApplyCursorShape(target, cursor);
  return old;
}

HCURSOR GetCursor() { return t_cursor; }

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info) return nullptr;
  const QImage* colour = BitmapImage(info->hbmColor);
  if (!colour || colour->isNull()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The colour rows are premultiplied: the same bytes read as the premultiplied format.
  QImage image(colour->constBits(), colour->width(), colour->height(), colour->bytesPerLine(),
               QImage::Format_ARGB32_Premultiplied);
  auto* icon = new HICON__{0, !info->fIcon};
  // The QImage above only borrows the bitmap's rows. The copy gives the picture its own pixels, so
  // the caller may delete the bitmap afterwards.
  icon->custom = new QCursor(QPixmap::fromImage(image.copy()), static_cast<int>(info->xHotspot),
                             static_cast<int>(info->yHotspot));
  return icon;
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (!cursor || !cursor->custom) return FALSE;  // the shared standard cursors are never freed
  // Forgotten before the delete, or a later ShowCursor on this thread would apply a freed cursor.
  if (t_cursor == cursor) t_cursor = nullptr;
  delete cursor->custom;
  delete cursor;
  return TRUE;
}

UINT GetDoubleClickTime() {
  if (!QGuiApplication::instance()) return 500;
  const int ms = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  return ms > 0 ? static_cast<UINT>(ms) : 500;
}

// The count adds up rather than switching: two hides take it from 0 to -2, and one show brings it
// to -1, still hidden. The pointer returns at 0.
int ShowCursor(BOOL show) {
  t_showCount += show ? 1 : -1;
  HWND target = HoverWindow();
  if (target && Lookup(target) && Lookup(target)->queue == CurrentQueueIfAny()) ApplyCursorShape(target, t_cursor);
  return t_showCount;
}
