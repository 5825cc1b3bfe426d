// Where an editor window stands: the placement record per monitor saved at the end of a move
// or size, found again (or inherited) at the first show, and the cascade from the other editor
// windows of this and the other editor processes.
#include <algorithm>
#include <cstdio>

#include "editor/base/editor_log.h"
#include "editor/base/editor_settings.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/window_utils.h"

namespace {

// data is the vector to fill; TRUE keeps the enumeration going.
BOOL CollectMonitor(HMONITOR monitor, void*, RECT*, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

bool IntersectsRect(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Writes one record, device|width x height|DPI|left|top|maximized, with lengths scaled to 96 DPI
// and the position relative to the work area. A window of 1500 x 900 at 144 DPI, 150 from the work
// area's left, is stored as 1000x600, 144 and 100.
void CEditorWindow::SavePlacement() {
  if (!hwnd || !prefs || !placementReady) return;
  if (normalRect.right <= normalRect.left || normalRect.bottom <= normalRect.top) return;
  // The restored rectangle picks the monitor and the size, so a maximized window is stored with
  // the size it will return to.
  const HMONITOR monitor = MonitorFromRect(&normalRect, MONITOR_DEFAULTTONEAREST);
  const std::wstring device = editorplace::DeviceName(monitor);
  if (device.empty()) return;
  const int md = static_cast<int>(editorplace::MonitorDpiOr96(monitor));
  const RECT work = uikit::MonitorRect(monitor);
  // A minimized window does not count as zoomed, so the last known state is used for it.
  const bool maximized = IsIconic(hwnd) ? lastMaximized : IsZoomed(hwnd) != FALSE;
  if (plat::WindowPlacementIgnored()) {
    // The compositor places the windows: only the size and the maximised state are kept.
    wchar_t buffer[192];
    std::swprintf(buffer, 192, L"%ls|%dx%d|%d|%d|%d|%d", device.c_str(), MulDiv(normalRect.right - normalRect.left, 96, md),
                  MulDiv(normalRect.bottom - normalRect.top, 96, md), md, 0, 0, maximized ? 1 : 0);
    prefs->SaveWindowPlace(buffer);
    return;
  }
  wchar_t buffer[192];
  std::swprintf(buffer, 192, L"%ls|%dx%d|%d|%d|%d|%d", device.c_str(), MulDiv(normalRect.right - normalRect.left, 96, md),
                MulDiv(normalRect.bottom - normalRect.top, 96, md), md, MulDiv(normalRect.left - work.left, 96, md),
                MulDiv(normalRect.top - work.top, 96, md), maximized ? 1 : 0);
  prefs->SaveWindowPlace(buffer);
}

// Looks first for a record of a present monitor, the cursor's before the others. Only if no
// monitor has one is the first record of the list carried over to the cursor's monitor. out and
// maximized are written only on success.
bool CEditorWindow::FindSavedPlacement(RECT& out, bool& maximized) {
  if (!prefs) return false;
  std::vector<HMONITOR> monitors;
  const HMONITOR cursor = editorplace::CursorMonitor();
  monitors.push_back(cursor);
  std::vector<HMONITOR> all;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&all));
  for (HMONITOR m : all) {
    // Compared by device name, so the cursor's monitor, already first in the list, is not tried
    // twice.
    if (editorplace::DeviceName(m) != editorplace::DeviceName(cursor)) monitors.push_back(m);
  }
  bool anyRecord = false;
  for (HMONITOR candidate : monitors) {
    const std::wstring device = editorplace::DeviceName(candidate);
    if (device.empty()) continue;
    const std::wstring record = editorsettings::FindRecord(prefs->windowPlaceCache, device);
    if (record.empty()) continue;
    anyRecord = true;
    editorplace::PlacementRecord parsed;
    if (!editorplace::ParsePlacement(record, parsed)) continue;
    const HMONITOR monitor = editorplace::MonitorOfDevice(parsed.device);
    if (!monitor) continue;
    RECT rect = editorplace::PlacementRect(monitor, parsed.width, parsed.height, parsed.left, parsed.top);
    // Where the compositor places the windows the record has no real position, so the saved size
    // is centred in the work area.
    if (plat::WindowPlacementIgnored()) {
      const RECT work = uikit::MonitorRect(monitor);
      const int w = rect.right - rect.left, h = rect.bottom - rect.top;
      rect = RECT{work.left + ((work.right - work.left) - w) / 2, work.top + ((work.bottom - work.top) - h) / 2, 0, 0};
      rect.right = rect.left + w;
      rect.bottom = rect.top + h;
    }
    if (!IntersectsRect(rect, uikit::MonitorRect(monitor))) continue;
    out = rect;
    maximized = parsed.maximized;
    placementSource = L"복원";
    return true;
  }
  // A record that exists but could not be used ends the search; inheriting is only for monitors
  // that have none.
  if (anyRecord) return false;
  std::vector<std::wstring> records;
  editorsettings::SplitList(prefs->windowPlaceCache, records);
  if (records.empty()) return false;
  editorplace::PlacementRecord parsed;
  if (!editorplace::ParsePlacement(records.front(), parsed)) return false;
  RECT rect = editorplace::PlacementRect(cursor, parsed.width, parsed.height, parsed.left, parsed.top);
  // The position was made for another monitor, so it may lie partly outside this one.
  uikit::ShiftInside(rect, uikit::MonitorRect(cursor));
  out = rect;
  maximized = parsed.maximized;
  placementSource = L"이어받음";
  editorlog::Log(L"[Editor] 창 위치 이어받음 %s → %s %dx%d", parsed.device.c_str(), editorplace::DeviceName(cursor).c_str(),
                 static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top));
  return true;
}

// Shifts rect diagonally until its corner is more than 8 pixels, on either axis, from the corner
// of each other editor window. With others at 100,100 and 132,132, a start at 100,100 ends at
// 164,164 at 96 DPI. Returns whether rect moved.
bool CEditorWindow::CascadeFromOthers(RECT& rect, HMONITOR monitor) {
  editorplace::CollectRequest request;
  request.self = hwnd;
  EnumWindows(editorplace::CollectEditorWindow, reinterpret_cast<LPARAM>(&request));
  for (const RECT& r : plat::OtherProcessWindowRects(kEditorWindowClass)) request.rects.push_back(r);
  if (request.rects.empty()) return false;
  const int step = MulDiv(32, static_cast<int>(editorplace::MonitorDpiOr96(monitor)), 96);
  const RECT work = uikit::MonitorRect(monitor);
  bool moved = false;
  // The bound ends the search even if every step lands on another window.
  for (std::size_t round = 0; round <= request.rects.size(); ++round) {
    const bool taken = std::any_of(request.rects.begin(), request.rects.end(), [&](const RECT& o) {
      return std::abs(o.left - rect.left) <= 8 && std::abs(o.top - rect.top) <= 8;
    });
    if (!taken) break;
    RECT candidate{rect.left + step, rect.top + step, rect.right + step, rect.bottom + step};
    moved = true;
    if (candidate.right <= work.right && candidate.bottom <= work.bottom) {
      rect = candidate;
      continue;
    }
    // At the edge of the work area the window is pushed back inside and the search stops, even if
    // that place is taken.
    uikit::ShiftInside(candidate, work);
    rect = candidate;
    break;
  }
  return moved;
}
