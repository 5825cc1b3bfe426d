// The overlays of the canvas as the pointer handlers reach them: the recent-files panel, the
// region tip, the minimap's box, the text layer's Alt-drag start and its gesture endings.
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/region/region_tools.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/nav_map.h"
#include "viewer/views/notification.h"
#include "viewer/views/recent_panel.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/window/app_window.h"
#include "viewer/window/input/pointer.h"
#include "viewer/window/opening/opening_state.h"
#include "viewer/window/window_host.h"

using app::AppContext;
using foundation::Lang;
using views::RecentPanel;

namespace window {

using views::GridView;
using views::NavMap;
using views::NavMapLayout;
using views::Notification;
using views::WebtoonView;

// Tests and handles the pointer over the canvas's overlays and closes the text layer's gestures.
// The press functions return whether they took the press, the hover functions whether something
// changed and a repaint is due; both rely on the same shown and contains tests, so a hidden panel
// neither takes presses nor lights up. AltDragStart, TextLayerRelease and TextGestureClear share
// one gesture record in which kind 0 means idle. The rectangle test they build on counts all four
// edges as inside and rejects empty rectangles, so an element without a layout is never hit.
bool InRect(const plat::gfx::RectF& r, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return r.right > r.left && r.bottom > r.top && fx >= r.left && fx <= r.right && fy >= r.top && fy <= r.bottom;
}

// A pending start-up open keeps the panel away although nothing is loaded yet, so it cannot take a
// press meant for the coming picture.
bool RecentPanelShown(AppContext& ctx) {
  const auto& v = window::host::SettingsOf(ctx).values;
  return !window::host::OpeningOf(ctx).startOpenPending && !window::host::ShownOf(ctx).shownBitmap &&
         window::host::DocPath(ctx).empty() && window::host::FileListOf(ctx).Count() == 0 && v.ShowRecentPanel &&
         v.RecentFilesEnabled;
}

bool RecentPanelContains(AppContext& ctx, int x, int y) {
  return RecentPanelShown(ctx) && InRect(window::host::RecentPanelOf(ctx).panelRect, x, y);
}

// Tries the close box, then a row's remove button, then the row itself, so the small targets win
// over the row they may lie on. A press elsewhere in the panel is swallowed. A double click can
// remove an entry but neither closes the panel nor opens a file. A panel without rows lets the
// press through.
bool RecentPanelPress(AppContext& ctx, HWND hwnd, int x, int y, bool doubleClick) {
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  RecentPanel& panel = window::host::RecentPanelOf(ctx);
  if (!RecentPanelContains(ctx, x, y) || panel.rows.empty()) return false;
  const int remove = panel.RemoveButtonAt(x, y);
  if (!doubleClick && InRect(panel.closeRect, x, y)) {
    settings.values.ShowRecentPanel = false;
    settings.Save();
    perf::Log("recent", "panel close -> ShowRecentPanel=0");
  } else if (remove >= 0 && static_cast<size_t>(remove) < panel.rows.size()) {
    foundation::recentdb::Remove(panel.rows[static_cast<size_t>(remove)].path);
    // The refresh may rebuild the rows, so the index found above must not be used after this.
    panel.Refresh(hwnd);
  } else if (!doubleClick) {
    const int row = panel.RowAt(x, y);
    if (row >= 0 && static_cast<size_t>(row) < panel.rows.size()) {
      // The open may rebuild the rows: keep the path apart.
      const std::wstring path = panel.rows[static_cast<size_t>(row)].path;
      commands::OpenRecent(ctx, path);
    }
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

// A panel that is not shown yields row -1 and no hot buttons, so highlights left from when it was
// visible are cleared and reported as one change.
bool RecentPanelHover(AppContext& ctx, int x, int y) {
  RecentPanel& panel = window::host::RecentPanelOf(ctx);
  const bool shown = RecentPanelShown(ctx);
  const int row = shown ? panel.RowAt(x, y) : -1;
  const bool closeHot = shown && InRect(panel.closeRect, x, y);
  const bool removeHot = shown && panel.RemoveButtonAt(x, y) >= 0;
  // Compared before the new values are stored; the other way round nothing would ever count as
  // changed.
  const bool changed = row != panel.hoveredRow || closeHot != panel.closeHot || removeHot != panel.removeHot;
  panel.hoveredRow = row;
  panel.closeHot = closeHot;
  panel.removeHot = removeHot;
  return changed;
}

namespace {
// Widens a small target: 100 to 116 grown by 4 becomes 96 to 120. An empty rectangle is returned
// as it is, since growing one at the origin would give -4 to 4 and make a missing box clickable.
plat::gfx::RectF Grown(const plat::gfx::RectF& r, float by) {
  if (r.right <= r.left || r.bottom <= r.top) return r;
  return plat::gfx::RectF{r.left - by, r.top - by, r.right + by, r.bottom + by};
}
}  // namespace

bool RegionTipContains(AppContext& ctx, int x, int y) {
  region::search::RegionTip& regionTip = window::host::RegionTipOf(ctx);
  return regionTip.showing && InRect(regionTip.box, x, y);
}

// The whole tip takes the press, but only its close box, widened by 4 pixels, dismisses it. The
// dismissal is saved in the settings as well as clearing the showing state.
bool RegionTipPress(AppContext& ctx, HWND hwnd, int x, int y) {
  vrellcore::Settings& settings = window::host::SettingsOf(ctx);
  region::search::RegionTip& tip = window::host::RegionTipOf(ctx);
  if (!RegionTipContains(ctx, x, y)) return false;
  if (InRect(Grown(tip.closeBox, 4.0f), x, y)) {
    settings.values.RegionTipDismissed = true;
    settings.Save();
    tip.showing = false;
    tip.hovered = false;
    tip.closeHovered = false;
    perf::Log("region", "tip close -> RegionTipDismissed=1");
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  return true;
}

bool RegionTipHover(AppContext& ctx, int x, int y) {
  region::search::RegionTip& tip = window::host::RegionTipOf(ctx);
  const bool hovered = RegionTipContains(ctx, x, y);
  const bool closeHovered = tip.showing && InRect(Grown(tip.closeBox, 4.0f), x, y);
  const bool changed = hovered != tip.hovered || closeHovered != tip.closeHovered;
  tip.hovered = hovered;
  tip.closeHovered = closeHovered;
  return changed;
}

bool ComicCropShown(AppContext& ctx) {
  float crop[4];
  return ComicCropRect(ctx, crop);
}

// The right and bottom edges are outside here, unlike in InRect: with a map from 100 to 200, x =
// 200 misses. The layout is computed afresh for each call, so the test follows the map's present
// place.
bool MinimapHit(AppContext& ctx, int x, int y) {
  if (!NavMap::IsShown(ctx)) return false;
  const NavMapLayout layout = NavMap::ComputeLayout(ctx);
  const plat::gfx::RectF& r = layout.mapRect;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return layout.shown && fx >= r.left && fx < r.right && fy >= r.top && fy < r.bottom;
}

// Returns true even when it refuses, so an Alt press that only brought up a notice does not go on
// to become a pan, a window drag or a click.
bool AltDragStart(AppContext& ctx, HWND hwnd, int x, int y) {
  if (IsErrorPageCurrent(ctx)) {
    Notification::Show(hwnd, Lang("Ocr.ErrNoImage"), 2500, Notification::Ordinary);
    perf::Log("ocr", "altdrag refused (load-error page) msg=Ocr.ErrNoImage");
    return true;
  }
  if (region::ocr::RecognitionBusy(ctx)) {
    Notification::Show(hwnd, Lang("Ocr.Busy"), 2500, Notification::Ordinary);
    return true;
  }
  region::ocr::Gesture& g = window::host::TextGestureOf(ctx);
  g.kind = 3;
  // Both corners start at the press, so the rectangle is empty until the pointer moves.
  g.altStart = g.altEnd = POINT{x, y};
  g.dragLatch = false;
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

// Ends whichever text gesture the press began. A chip press is just consumed. A click without a
// drag selects the word's whole line for kind 1 and clears the selection for kind 2; kind 3
// finishes the Alt-drag. With no gesture it returns false and the release goes on.
bool TextLayerRelease(AppContext& ctx, HWND hwnd, int x, int y) {
  region::ocr::Gesture& g = window::host::TextGestureOf(ctx);
  if (g.chipPress) {
    g.chipPress = false;
    return true;
  }
  if (g.kind == 0) return false;
  // Copied before the capture is let go: ReleaseCapture sends WM_CAPTURECHANGED before it returns,
  // and OnCaptureChanged resets these fields through TextGestureClear.
  const int kind = g.kind;
  const bool dragged = g.dragLatch;
  g.kind = 0;
  g.dragLatch = false;
  if (GetCapture() == hwnd) ReleaseCapture();
  if (kind == 1 && !dragged && g.anchor >= 0) {
    int first = -1, last = -1;
    if (region::ocr::LineOfWord(ctx, g.anchor, first, last)) region::ocr::SetSelection(ctx, first, last);
  } else if (kind == 2 && !dragged) {
    int first = -1, last = -1;
    region::ocr::Selection(ctx, first, last);
    if (first >= 0) {
      region::ocr::SetSelection(ctx, -1, -1);
      g.hoverChip = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  } else if (kind == 3) {
    // OnAltDragEnd receives only the context, so the final corner has to be in the record before
    // the call.
    g.altEnd = POINT{x, y};
    region::ocr::OnAltDragEnd(ctx);
  }
  return true;
}

// Abandons a gesture when capture is lost: no selection changes and no Alt-drag is completed. The
// anchor is left alone, which TextLayerRelease needs because it reads it after releasing the
// capture.
void TextGestureClear(AppContext& ctx) {
  region::ocr::Gesture& g = window::host::TextGestureOf(ctx);
  g.kind = 0;
  g.dragLatch = false;
  g.chipPress = false;
}

bool EndStripDrags(AppContext& ctx, HWND hwnd) {
  GridView& gridView = window::host::GridViewOf(ctx);
  WebtoonView& webtoonView = window::host::WebtoonViewOf(ctx);
  bool ended = false;
  if (gridView.thumbDragging) gridView.thumbDragging = false, ended = true;
  if (webtoonView.thumbDragging || webtoonView.handDragging) {
    webtoonView.thumbDragging = false;
    webtoonView.handDragging = false;
    ended = true;
  }
  // Capture is released only if a drag ended here and this window holds it, so a plain release
  // does not disturb another gesture's capture.
  if (ended && GetCapture() == hwnd) ReleaseCapture();
  return ended;
}

}  // namespace window
