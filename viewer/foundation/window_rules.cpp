/*
 * Answers a window's DPI and work-area questions and brings a window rectangle back onto the
 * screen. The DPI lookups fall back from window or monitor to the system value, which is itself
 * never 0. PullRectIntoWorkArea first sums what the monitors show of the rectangle and leaves it
 * alone when nothing is hidden; otherwise it picks one work area and clamps each axis into it. The
 * two frame functions at the end do nothing.
 */
#include "viewer/foundation/window_rules.h"

#include <algorithm>

#include "platform/sys/metrics.h"
#include "platform/window/window.h"

namespace foundation {

// Never 0, because ResizeFrameMargins divides by it and the lookups below end here.
UINT DpiForSystem() {
  const UINT dpi = GetDpiForSystem();
  return dpi >= 1 ? dpi : 96;
}

UINT DpiForWindow(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return DpiForSystem();
  const UINT dpi = GetDpiForWindow(hwnd);
  return dpi ? dpi : DpiForSystem();
}

UINT DpiForMonitor(HMONITOR monitor) {
  if (!monitor) return DpiForSystem();
  const UINT dpi = plat::MonitorDpi(monitor);
  return dpi ? dpi : DpiForSystem();
}

bool WindowWorkArea(HWND hwnd, RECT& work) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  work = info.rcWork;
  // An empty area gives false although `work` has already been overwritten; without a monitor
  // `work` keeps its old value.
  return work.right > work.left && work.bottom > work.top;
}

POINT PrimaryWorkAreaOffset() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!primary || !GetMonitorInfoW(primary, &info)) return POINT{0, 0};
  // With a 40 pixel panel along the top of the primary monitor this is {0, 40}.
  return POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

RECT ResizeFrameMargins(UINT dpi) {
  // The layer's frameless windows have no invisible frame: the metrics answer 0.
  int m = MulDiv(GetSystemMetrics(SM_CXPADDEDBORDER) + GetSystemMetrics(SM_CXFRAME), static_cast<int>(dpi),
                 static_cast<int>(DpiForSystem()));
  // MulDiv answers -1 on failure, which must not become a negative margin.
  if (m < 0) m = 0;
  return RECT{m, 0, m, m};
}

namespace {

struct VisibleSum {
  RECT visible;
  long long area = 0;
};

// Called once per monitor; TRUE keeps the enumeration going even when a monitor gives no
// information.
BOOL AddVisiblePart(HMONITOR monitor, void*, RECT*, LPARAM data) {
  auto* sum = reinterpret_cast<VisibleSum*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  const long long w = std::min(sum->visible.right, info.rcWork.right) - std::max(sum->visible.left, info.rcWork.left);
  const long long h = std::min(sum->visible.bottom, info.rcWork.bottom) - std::max(sum->visible.top, info.rcWork.top);
  // Both sides are tested because two negative lengths would multiply to a positive area.
  if (w > 0 && h > 0) sum->area += w * h;
  return TRUE;
}

// One axis: shrink to the allowed span (never below the minimum unless the span is
// smaller), grow to the minimum, then slide inside.
void ClampAxis(LONG& start, LONG& end, LONG allowedStart, LONG allowedEnd, int minimum) {
  // With 0..1000 allowed and a minimum of 300, 900..1300 keeps its size and slides to 600..1000,
  // while -100..1100 shrinks to 0..1000.
  const long span = allowedEnd - allowedStart;
  long size = end - start;
  if (size > span) size = std::max<long>(span, std::min<long>(minimum, size));
  if (size < minimum) size = std::min<long>(span, minimum);
  end = start + size;
  if (end > allowedEnd) {
    start = allowedEnd - size;
    end = allowedEnd;
  }
  if (start < allowedStart) {
    start = allowedStart;
    end = start + size;
  }
}

}  // namespace

// `margins` is the part of `rect` that is not seen, so visibility is judged without it. The result
// tells whether `rect` was changed.
bool PullRectIntoWorkArea(RECT& rect, const RECT& fallback, int minWidth, int minHeight, const RECT& margins) {
  const RECT before = rect;
  const RECT visible{rect.left + margins.left, rect.top + margins.top, rect.right - margins.right,
                     rect.bottom - margins.bottom};
  if (rect.right - rect.left >= minWidth && rect.bottom - rect.top >= minHeight && visible.left < visible.right &&
      visible.top < visible.bottom) {
    VisibleSum sum{visible};
    EnumDisplayMonitors(nullptr, nullptr, AddVisiblePart, reinterpret_cast<LPARAM>(&sum));
    const long long visibleArea =
        static_cast<long long>(visible.right - visible.left) * (visible.bottom - visible.top);
    // A window half on each of two monitors adds up to its full area and stays where it is.
    if (sum.area >= visibleArea) return false;
  }
  RECT work{};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
  if (monitor && GetMonitorInfoW(monitor, &info)) {
    work = info.rcWork;
  } else {
    // The rectangle touches no monitor, so it is centred at its old size, 800 wide in 0..1920
    // starting at 560; the clamping below shrinks it if needed.
    work = fallback;
    if (work.right <= work.left || work.bottom <= work.top) SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const LONG w = rect.right - rect.left;
    const LONG h = rect.bottom - rect.top;
    rect.left = work.left + (work.right - work.left - w) / 2;
    rect.top = work.top + (work.bottom - work.top - h) / 2;
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
  }
  // Widened by the margins, so that the visible edge and not the unseen frame meets the edge of
  // the work area.
  const RECT allowed{work.left - margins.left, work.top - margins.top, work.right + margins.right,
                     work.bottom + margins.bottom};
  ClampAxis(rect.left, rect.right, allowed.left, allowed.right, minWidth);
  ClampAxis(rect.top, rect.bottom, allowed.top, allowed.bottom, minHeight);
  return rect.left != before.left || rect.top != before.top || rect.right != before.right ||
         rect.bottom != before.bottom;
}

// The frameless Qt window has no DWM frame to darken, round or extend: nothing to set.
void ApplyDarkWindowFrame(HWND) {}
void ApplyCornerStyle(HWND, int) {}

}  // namespace foundation
