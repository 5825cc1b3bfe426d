// The toolkit's X connection, and DwmFlush: the display server's drawing of what was
// presented. A present hands the frame to the X server and returns; the reply to a request
// sent after it comes once the server has handled the frame.
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/window/window_core.h"

namespace plat::detail {

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace plat::detail

HRESULT DwmFlush() {
  xcb_connection_t* c = plat::detail::X11Connection();
  if (!c) return S_OK;
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return S_OK;
}
