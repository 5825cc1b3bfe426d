/*
 * Maps Win32-style monitor calls onto Qt's screen list. A rectangle, point or window becomes a
 * RECT in device pixels that is matched against the screens, and the position of the chosen one
 * becomes the handle. The other calls turn a handle back into a screen through ScreenOf, which
 * gives null once the position is out of range. After a screen is added or removed the same handle
 * can mean another screen, so handles should not be kept for long.
 */
#include "platform/sys/monitors.h"

#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <cmath>
#include <cwchar>
#include <cstdint>

#include "platform/window/window.h"

namespace {

// A monitor handle is the screen's 1-based position in the screen list at the time of
// the call; screens come and go, so every use looks the position up again.
QList<QScreen*> Screens() { return QGuiApplication::instance() ? QGuiApplication::screens() : QList<QScreen*>(); }

// One is added so that the first screen's handle is not null; -1, for no screen, becomes the null
// handle.
HMONITOR HandleOf(int position) {
  return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(position + 1));
}

QScreen* ScreenOf(HMONITOR monitor) {
  const auto position = static_cast<long long>(reinterpret_cast<std::uintptr_t>(monitor)) - 1;
  const QList<QScreen*> screens = Screens();
  if (position < 0 || position >= screens.size()) return nullptr;
  return screens[static_cast<int>(position)];
}

RECT DeviceRect(const QRect& r, qreal ratio) {
  const int left = qRound(r.x() * ratio);
  const int top = qRound(r.y() * ratio);
  return RECT{left, top, left + qRound(r.width() * ratio), top + qRound(r.height() * ratio)};
}

RECT MonitorRect(QScreen* s) { return DeviceRect(s->geometry(), s->devicePixelRatio()); }

// Right and bottom edges are exclusive, so rectangles that only touch share 0.
long long Intersection(const RECT& a, const RECT& b) {
  const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The + 1 keeps touching apart from overlapping, which alone counts 0 on an axis. A window
// starting at x = 1950 beside a monitor ending at 1920 has dx = 31, hence 961 if they overlap
// vertically.
long long DistanceSquared(const RECT& r, const RECT& m) {
  const long long dx = r.right <= m.left ? m.left - r.right + 1 : (r.left >= m.right ? r.left - m.right + 1 : 0);
  const long long dy = r.bottom <= m.top ? m.top - r.bottom + 1 : (r.top >= m.bottom ? r.top - m.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

int PrimaryPosition() {
  const QList<QScreen*> screens = Screens();
  QScreen* primary = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
  for (int i = 0; i < screens.size(); ++i)
    if (screens[i] == primary) return i;
  // -1 stands for an empty list; a primary screen that is not listed falls back to the first.
  return screens.isEmpty() ? -1 : 0;
}

// The monitor sharing the largest area with the rectangle; else by `flags` the nearest
// or the primary one, or none.
HMONITOR FromRect(const RECT& rect, DWORD flags) {
  const QList<QScreen*> screens = Screens();
  if (screens.isEmpty()) return nullptr;
  int best = -1;
  long long bestArea = 0;
  for (int i = 0; i < screens.size(); ++i) {
    const long long area = Intersection(rect, MonitorRect(screens[i]));
    // Strictly greater, so equal shares go to the earlier screen. A window from 1800 to 2100 over
    // a seam at 1920 has 120 columns left and 180 right, and goes right.
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (best >= 0) return HandleOf(best);
  // An empty rectangle (a point) inside a monitor counts as on it.
  for (int i = 0; i < screens.size(); ++i) {
    const RECT m = MonitorRect(screens[i]);
    // The test is half-open: a point at x = 1920 belongs to the monitor that starts there, not to
    // the one that ends there.
    if (rect.left >= m.left && rect.left < m.right && rect.top >= m.top && rect.top < m.bottom &&
        (rect.right <= rect.left || rect.bottom <= rect.top))
      return HandleOf(i);
  }
  if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(PrimaryPosition());
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  long long bestDistance = LLONG_MAX;
  for (int i = 0; i < screens.size(); ++i) {
    const long long d = DistanceSquared(rect, MonitorRect(screens[i]));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return HandleOf(best);
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) return nullptr;
  return FromRect(*rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  const RECT r{point.x, point.y, point.x, point.y};
  return FromRect(r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r{};
  // Without a window rectangle there is nothing to measure from, so a request for the nearest
  // monitor gets the primary one too.
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : HandleOf(PrimaryPosition());
  return FromRect(r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  QScreen* s = ScreenOf(monitor);
  // cbSize is an input: it must be set before the call, and it also decides whether szDevice is
  // written.
  if (!s || !info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  info->rcMonitor = MonitorRect(s);
  info->rcWork = DeviceRect(s->availableGeometry(), s->devicePixelRatio());
  info->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize >= sizeof(MONITORINFOEXW)) {
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    // A display server that names no outputs (the offscreen one) gets the screen's number.
    std::wstring name = s->name().toStdWString().substr(0, CCHDEVICENAME - 1);
    if (name.empty()) name = L"DISPLAY" + std::to_wstring(plat::MonitorScreenNumber(monitor) + 1);
    // The name has at most CCHDEVICENAME - 1 characters, so the zero fill leaves a terminator.
    std::wmemset(ex->szDevice, 0, CCHDEVICENAME);
    std::wmemcpy(ex->szDevice, name.data(), name.size());
  }
  return TRUE;
}

BOOL EnumDisplayMonitors(void*, const RECT*, MONITORENUMPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  const QList<QScreen*> screens = Screens();
  for (int i = 0; i < screens.size(); ++i) {
    RECT r = MonitorRect(screens[i]);
    // A false from proc ends the walk, and the result is still TRUE.
    if (!proc(HandleOf(i), nullptr, &r, data)) break;
  }
  return TRUE;
}

namespace plat {

// The screen is looked up first so that a handle past the end of the list gives -1; handle 1 is
// screen 0.
int MonitorScreenNumber(HMONITOR monitor) {
  QScreen* s = ScreenOf(monitor);
  if (!s) return -1;
  return static_cast<int>(reinterpret_cast<std::uintptr_t>(monitor)) - 1;
}

std::wstring MonitorName(HMONITOR monitor) {
  QScreen* s = ScreenOf(monitor);
  return s ? s->name().toStdWString() : std::wstring();
}

UINT MonitorDpi(HMONITOR monitor) {
  QScreen* s = ScreenOf(monitor);
  if (!s) return 0;
  // A logical 96 dpi at a ratio of 1.5 gives 144.
  const double dpi = s->logicalDotsPerInch() * s->devicePixelRatio();
  return dpi >= 1 ? static_cast<UINT>(std::lround(dpi)) : 0;
}

// Wayland leaves the position of top-level windows to the compositor. The prefix test also matches
// names such as wayland-egl.
bool WindowPlacementIgnored() {
  return QGuiApplication::instance() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace plat
