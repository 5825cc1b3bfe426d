/*
 * Copies an ICC profile from a property of the X11 root window, through libX11 entry points looked
 * up at run time. The entry points are resolved once per process, while a display connection is
 * opened and closed within each query. A query that fails returns false with the output empty.
 */
#include "platform/sys/monitor_icc.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

struct X11Api {
  void* lib = nullptr;
  decltype(&XOpenDisplay) openDisplay = nullptr;
  decltype(&XCloseDisplay) closeDisplay = nullptr;
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&XFree) free = nullptr;
  bool ok = false;
};

// The static is filled once, so a failed load is not tried again. Callers must test ok before
// using a pointer: one missing entry is enough to clear it.
const X11Api& Api() {
  static const X11Api api = [] {
    X11Api a;
    a.lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!a.lib) return a;
    a.openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(a.lib, "XOpenDisplay"));
    a.closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(a.lib, "XCloseDisplay"));
    a.internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(a.lib, "XInternAtom"));
    a.getWindowProperty = reinterpret_cast<decltype(&XGetWindowProperty)>(dlsym(a.lib, "XGetWindowProperty"));
    a.free = reinterpret_cast<decltype(&XFree)>(dlsym(a.lib, "XFree"));
    a.ok = a.openDisplay && a.closeDisplay && a.internAtom && a.getWindowProperty && a.free;
    return a;
  }();
  return api;
}

}  // namespace

bool QueryRootWindowIccProfile(std::vector<uint8_t>& bytes) { return QueryScreenIccProfile(0, bytes); }

std::string ScreenIccPropertyName(int screen) {
  return screen <= 0 ? std::string("_ICC_PROFILE") : "_ICC_PROFILE_" + std::to_string(screen);
}

// The root window is the default screen's for every number; the number only picks the property
// name.
bool QueryScreenIccProfile(int screen, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (screen < 0) return false;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  const X11Api& x = Api();
  if (!x.ok) return false;
  Display* dpy = x.openDisplay(nullptr);
  if (!dpy) return false;
  bool ok = false;
  // True asks for an existing atom only: None means that the server does not know the name, and
  // none is created.
  const Atom atom = x.internAtom(dpy, ScreenIccPropertyName(screen).c_str(), True);
  if (atom != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Up to 64 MiB (the length is counted in 32-bit units).
    if (x.getWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 0x1000000, False, AnyPropertyType, &type,
                            &format, &count, &after, &data) == Success &&
        data) {
      // Bytes left over in `after` mean that the profile was cut at the limit, and part of a
      // profile is refused.
      if (format == 8 && count > 0 && after == 0) {
        bytes.assign(data, data + count);
        ok = true;
      }
      x.free(data);
    }
  }
  x.closeDisplay(dpy);
  return ok;
}

}  // namespace plat
