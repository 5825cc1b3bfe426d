// The frame's normal rectangle and maximised state under the Explorer key: read when the frame
// is made, saved 700 ms after the last move or size, at the end of a move loop, on Detach and
// when the frame goes.
#include <algorithm>

#include "core/base/perf_log.h"
#include "core/base/regsettings.h"
#include "platform/sys/metrics.h"
#include "platform/sys/monitors.h"
#include "platform/window/window.h"
#include "viewer/explorer/explorer_host.h"
#include "viewer/explorer/explorer_settings.h"
#include "viewer/explorer/frame/frame_host.h"
#include "viewer/explorer/frame/frame_state.h"

using app::AppContext;

namespace explorer {
namespace {

// In pixels of the outer window. SavePlacement writes nothing for a smaller rectangle, so the
// values stored earlier stay.
constexpr LONG kMinSavedWidth = 400, kMinSavedHeight = 300;
// Saved positions beyond any desktop are brought into this range before the rectangle is
// formed, so that no sum overflows; the pull onto a screen then places the frame.
constexpr LONG kPositionLimit = 1 << 20;

}  // namespace

// On false `out` is untouched, but `maximized` has been set all the same. On true `out` is in
// screen coordinates, already pulled onto a work area.
bool ReadSavedPlacement(RECT& out, bool& maximized) {
  FrameState& f = Frame();
  SavedPlacement saved;
  const bool ok = ReadSavedPlacementValues(saved);
  maximized = saved.maximized;
  if (!ok) return false;
  const POINT offset = host::PrimaryWorkAreaOffset();
  LONG left = 0, top = 0;
  if (saved.positioned) {
    const LONG x = std::clamp<LONG>(saved.x, -kPositionLimit, kPositionLimit);
    const LONG y = std::clamp<LONG>(saved.y, -kPositionLimit, kPositionLimit);
    // Stored positions are workspace coordinates, which start at the primary work area's corner.
    // With a taskbar 60 pixels wide on the left, a saved x of 100 becomes 160 on the screen.
    left = x + offset.x;
    top = y + offset.y;
    f.lastSavedRect = RECT{saved.x, saved.y, saved.x + saved.width, saved.y + saved.height};
    f.lastSavedMaximized = maximized;
    // A position that had to be clamped is not taken as the last saved one, so the next save is
    // not skipped as unchanged.
    f.lastSavedValid = saved.x == x && saved.y == y;
  } else {
    RECT wa{0, 0, 0, 0};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
    // A size without a position is centred in the primary work area: 1000 wide in one from 0 to
    // 1920 gives left = 460.
    left = wa.left + (wa.right - saved.width - wa.left) / 2;
    top = wa.top + (wa.bottom - saved.height - wa.top) / 2;
  }
  RECT rect{left, top, left + saved.width, top + saved.height};
  // The monitor is needed for its dpi, on which the minimum size and frame margins depend. A
  // rectangle that touches no monitor takes the primary one's.
  HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONULL);
  if (!monitor) monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY);
  const UINT dpi = host::DpiForMonitor(monitor);
  const SIZE min = MinTrackSize(static_cast<int>(dpi), false);
  const RECT before = rect;
  if (host::PullRectIntoWorkArea(rect, RECT{0, 0, 0, 0}, min.cx, min.cy, host::ResizeFrameMargins(dpi))) {
    perf::Log("uimode", "frame restore pulled (%ld,%ld %ldx%ld)->(%ld,%ld %ldx%ld)", static_cast<long>(before.left),
              static_cast<long>(before.top), static_cast<long>(before.right - before.left),
              static_cast<long>(before.bottom - before.top), static_cast<long>(rect.left),
              static_cast<long>(rect.top), static_cast<long>(rect.right - rect.left),
              static_cast<long>(rect.bottom - rect.top));
  }
  out = rect;
  return true;
}

void SavePlacement(AppContext& ctx) {
  FrameState& f = Frame();
  // A frame that has never been shown is not saved, so the stored placement is not replaced by its
  // initial one.
  if (!f.frameWindow || !IsWindow(f.frameWindow) || !f.shownOnce) return;
  if (!host::Settings(ctx).rememberWindowPos || regsettings::WritesSuppressed()) return;
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  RECT rect{};
  // In fullscreen the window's own rectangle is the screen's, so the placement taken on entry is
  // saved instead; without one nothing is written.
  if (*host::Link(ctx).framed && host::Fullscreen(ctx)) {
    if (!host::FullscreenPlacement(ctx, wp)) return;
    rect = wp.rcNormalPosition;
  } else {
    if (!GetWindowPlacement(f.frameWindow, &wp)) return;
    rect = wp.rcNormalPosition;
    RECT window{};
    // For a snapped window rcNormalPosition still holds the rectangle from before the snap, so a
    // normally shown frame is measured directly. GetWindowRect gives screen coordinates;
    // subtracting the offset turns them into workspace ones, the reverse of the addition in
    // ReadSavedPlacement. Minimised and maximised frames keep rcNormalPosition, which is in
    // workspace coordinates already.
    if (wp.showCmd == SW_SHOWNORMAL && GetWindowRect(f.frameWindow, &window) && window.right > window.left &&
        window.bottom > window.top) {
      const POINT offset = host::PrimaryWorkAreaOffset();
      rect = RECT{window.left - offset.x, window.top - offset.y, window.right - offset.x, window.bottom - offset.y};
    }
  }
  if (rect.right - rect.left < kMinSavedWidth || rect.bottom - rect.top < kMinSavedHeight) return;
  const bool maximized = RestoresMaximized(wp);
  // Several events lead here, often with nothing moved; an identical rectangle and state cause no
  // second write to the settings.
  if (f.lastSavedValid && f.lastSavedMaximized == maximized && f.lastSavedRect.left == rect.left &&
      f.lastSavedRect.top == rect.top && f.lastSavedRect.right == rect.right && f.lastSavedRect.bottom == rect.bottom)
    return;
  SavedPlacement saved;
  saved.x = rect.left;
  saved.y = rect.top;
  saved.width = rect.right - rect.left;
  saved.height = rect.bottom - rect.top;
  saved.maximized = maximized;
  WriteSavedPlacementValues(saved);
  // Kept in workspace coordinates, like the stored values, so that the comparison above and the
  // record made in ReadSavedPlacement agree.
  f.lastSavedRect = rect;
  f.lastSavedMaximized = maximized;
  f.lastSavedValid = true;
  perf::Log("uimode", "frame placement saved (%ld,%ld %ldx%ld) max=%d", static_cast<long>(rect.left),
            static_cast<long>(rect.top), static_cast<long>(saved.width), static_cast<long>(saved.height),
            maximized ? 1 : 0);
}

}  // namespace explorer
