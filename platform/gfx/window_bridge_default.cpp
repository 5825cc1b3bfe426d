/*
 * Connects the bridge's function pointers to the real window calls through thin wrappers that turn
 * integer results into bool. The table is filled by position, so its entries must keep the field
 * order of WindowBridge. Monitor handles are QScreen pointers chosen by geometry.
 */
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/gfx/window_bridge.h"
#include "platform/window/present.h"
#include "platform/window/window.h"

namespace plat::gfx {

namespace {

bool ClientSize(HWND hwnd, int& w, int& h) { return plat::detail::ClientPixelSize(hwnd, w, h); }

bool ScreenRect(HWND hwnd, RECT& r) { return GetWindowRect(hwnd, &r) != FALSE; }

// The screen under the window's centre, else the nearest one.
MonitorHandle MonitorOf(HWND hwnd) {
  RECT r{};
  // Without an application object there are no screens to ask, so the answer is null, as for an
  // unreadable window rectangle.
  if (!QGuiApplication::instance() || !GetWindowRect(hwnd, &r)) return nullptr;
  const QPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  if (QScreen* s = QGuiApplication::screenAt(centre)) return s;
  QScreen* best = nullptr;
  qint64 bestDist = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    // Distance to the screen along this axis, 0 inside its span: a centre at x = -50 is 50 away
    // from a screen starting at 0.
    const qint64 dx = std::max({g.left() - centre.x(), 0, centre.x() - g.right()});
    const qint64 dy = std::max({g.top() - centre.y(), 0, centre.y() - g.bottom()});
    const qint64 d = dx * dx + dy * dy;
    if (!best || d < bestDist) best = s, bestDist = d;
  }
  return best;
}

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }
bool Iconic(HWND hwnd) { return IsIconic(hwnd) != FALSE; }
bool StartTimer(HWND hwnd, UINT_PTR id, UINT period, TimerCallback cb) { return SetTimer(hwnd, id, period, cb) != 0; }
void StopTimer(HWND hwnd, UINT_PTR id) { KillTimer(hwnd, id); }
bool Present(HWND hwnd, const QImage& frame) { return plat::detail::PresentToWindow(hwnd, frame, false); }

}  // namespace

const WindowBridge& DefaultWindowBridge() {
  static const WindowBridge bridge{ClientSize, ScreenRect, MonitorOf, Invalidate,
                                   Iconic,     StartTimer, StopTimer, Present};
  return bridge;
}

}  // namespace plat::gfx
