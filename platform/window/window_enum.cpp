// The windows of the process as a whole (EnumWindows, WindowFromPoint), shutdown block
// reasons, the activation messages, and the top-level windows of the program's other
// processes as the X display lists them.
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

#include "platform/text/text.h"
#include "platform/window/window_core.h"

using namespace plat::detail;

namespace {

// Enumeration copies the matching handles while the table lock is held and calls back once it is
// released. MarkWindowClass and OtherProcessWindowRects are two ends of one X property: the first
// writes a window's class name on it as UTF-8, the second compares that text on the display's
// windows and leaves out those carrying this process's pid. Shutdown reasons have a map and mutex
// of their own, apart from the window table. The X queries wait for their replies, so each one
// costs a round trip to the server.
std::mutex g_blockMutex;
// Built on first use; callers hold g_blockMutex for as long as they use the map or an iterator
// into it.
std::map<HWND, std::wstring>& BlockReasons() {
  static std::map<HWND, std::wstring> m;
  return m;
}

constexpr const char* kClassProperty = "_PELLAVO_WINDOW_CLASS";

// The 0 (only_if_exists) lets the server create a name it does not know yet, so XCB_ATOM_NONE here
// means the request failed.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

// The property's bytes (at most 64 KiB); empty when missing.
std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  // The length counts 32-bit units: 16384 * 4 = 65536 bytes. Anything beyond that is cut off, not
  // fetched by a second request.
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 16384), nullptr);
  std::string out;
  // Format 0 is the server's answer for a property the window does not have.
  if (r && r->format != 0) {
    const int len = xcb_get_property_value_length(r);
    if (len > 0) out.assign(static_cast<const char*>(xcb_get_property_value(r)), static_cast<std::size_t>(len));
  }
  std::free(r);
  return out;
}

}  // namespace

namespace plat::detail {

void SendActivate(HWND hwnd, WPARAM state, LPARAM other) {
  if (state == WA_INACTIVE) {
    // The capture goes with the activation, as on the other system: a window or dialog that
    // takes over ends a drag with WM_CAPTURECHANGED.
    const HWND capture = GetCapture();
    if (capture && (capture == hwnd || IsChild(hwnd, capture))) ReleaseCapture();
  }
  SendOnOwnThread(hwnd, WM_NCACTIVATE, state != WA_INACTIVE ? TRUE : FALSE, 0);
  // The procedure may destroy the window while handling WM_NCACTIVATE, so the handle is checked
  // again.
  if (IsWindow(hwnd)) SendOnOwnThread(hwnd, WM_ACTIVATE, state, other);
}

}  // namespace plat::detail

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> handles;
  {
    // The lock ends with this block because the callback may itself create, destroy or look up
    // windows, and the mutex is not recursive.
    std::lock_guard<std::mutex> lock(TableMutex());
    for (auto& obj : AllWindowsLocked())
      if (obj->queue && !obj->remote && !(obj->style & WS_CHILD) && !obj->messageOnly) handles.push_back(obj->handle);
  }
  // An earlier callback may destroy a later window: if the call for A destroys B, B is skipped and
  // C still follows.
  for (HWND h : handles)
    if (IsWindow(h) && !proc(h, lParam)) break;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc || !IsWindow(parent)) return FALSE;
  std::vector<HWND> handles;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    for (auto& obj : AllWindowsLocked()) {
      if (!(obj->style & WS_CHILD)) continue;
      // Up the parent chain to the window asked for.
      auto up = obj;
      // Finds descendants at any depth: for a grandchild, the first step compares its direct
      // parent, the second that parent's own parent. The climb ends at the first window without
      // WS_CHILD, so owners are not followed, and 256 steps bound it should the parent links form
      // a loop.
      for (int guard = 0; up && (up->style & WS_CHILD) && guard < 256; ++guard) {
        if (up->parent == parent) {
          handles.push_back(obj->handle);
          break;
        }
        up = LookupLocked(up->parent);
      }
    }
  }
  for (HWND h : handles)
    if (IsWindow(h) && !proc(h, lParam)) break;
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  if (!qApp) return nullptr;
  // Screen points are physical pixels; the widgets' coordinates are Qt's.
  QWidget* any = QApplication::topLevelAt(QPoint(point.x, point.y));
  // With a ratio of 2, the physical point 800,600 becomes 400,300 for widgetAt.
  const double r = any ? any->devicePixelRatioF() : 1.0;
  QWidget* w = QApplication::widgetAt(QPoint(static_cast<int>(point.x / r), static_cast<int>(point.y / r)));
  for (; w; w = w->parentWidget()) {
    if (HWND h = HwndOfWidget(w)) return h;
  }
  return nullptr;
}

BOOL ShutdownBlockReasonCreate(HWND hwnd, LPCWSTR reason) {
  if (!IsWindow(hwnd) || !reason) return FALSE;
  std::lock_guard<std::mutex> lock(g_blockMutex);
  // A second call for the same window replaces its reason.
  BlockReasons()[hwnd] = reason;
  return TRUE;
}

BOOL ShutdownBlockReasonDestroy(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_blockMutex);
  return BlockReasons().erase(hwnd) ? TRUE : FALSE;
}

namespace plat {

// Returns a copy, so the text stays valid after the lock is released; empty when the window has no
// reason.
std::wstring ShutdownBlockReason(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_blockMutex);
  const auto it = BlockReasons().find(hwnd);
  return it == BlockReasons().end() ? std::wstring() : it->second;
}

void MarkWindowClass(HWND hwnd) {
  xcb_connection_t* c = X11Connection();
  auto obj = Lookup(hwnd);
  if (!c || !obj || !obj->cls) return;
  QWidget* w = obj->widget.data();
  // Checking windowHandle() first matters: winId() on a widget without a native window would
  // create one.
  if (!w || !w->isWindow() || !w->windowHandle()) return;
  const std::string name = plat::WideToUtf8(obj->cls->name);
  const xcb_atom_t property = Atom(c, kClassProperty), utf8 = Atom(c, "UTF8_STRING");
  if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(w->winId()), property, utf8, 8,
                      static_cast<uint32_t>(name.size()), name.data());
  // The property change waits for no reply, so without the flush it could stay in xcb's output
  // buffer.
  xcb_flush(c);
}

std::vector<RECT> OtherProcessWindowRects(const std::wstring& className) {
  std::vector<RECT> out;
  xcb_connection_t* c = X11Connection();
  if (!c) return out;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return out;
  const xcb_atom_t property = Atom(c, kClassProperty), clientList = Atom(c, "_NET_CLIENT_LIST"),
                   pidAtom = Atom(c, "_NET_WM_PID"), stateAtom = Atom(c, "_NET_WM_STATE"),
                   hidden = Atom(c, "_NET_WM_STATE_HIDDEN");
  std::vector<xcb_window_t> windows;
  const std::string list = clientList != XCB_ATOM_NONE ? Property(c, screen->root, clientList, XCB_ATOM_WINDOW) : std::string();
  if (!list.empty()) {
    // Window ids take 4 bytes each: a 12-byte list gives 3 windows.
    windows.resize(list.size() / 4);
    std::memcpy(windows.data(), list.data(), windows.size() * 4);
  } else if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr)) {
    // No window manager lists its clients: the root's children are the top-level windows.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    windows.assign(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
  }
  const std::string wanted = plat::WideToUtf8(className);
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (xcb_window_t window : windows) {
    if (Property(c, window, property, XCB_ATOM_ANY) != wanted) continue;
    const std::string pid = Property(c, window, pidAtom, XCB_ATOM_CARDINAL);
    // A window that states no pid cannot be recognised as this process's own and stays in the
    // search.
    if (pid.size() >= 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, pid.data(), 4);
      if (value == self) continue;
    }
    const std::string states = Property(c, window, stateAtom, XCB_ATOM_ATOM);
    bool minimised = false;
    for (std::size_t i = 0; i + 4 <= states.size(); i += 4) {
      xcb_atom_t a;
      std::memcpy(&a, states.data() + i, 4);
      if (a == hidden) minimised = true;
    }
    if (minimised) continue;
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // Viewable means that the window and all its ancestors are mapped. A window that vanished
    // since it was listed gives no reply and is dropped here.
    const bool mapped = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attrs);
    if (!mapped) continue;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's 0,0 is translated to the root instead. An origin of 100,50 and a size
    // of 640x480 give the rectangle 100,50,740,530.
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
    if (g && t) out.push_back(RECT{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height});
    std::free(g);
    std::free(t);
  }
  return out;
}

}  // namespace plat
