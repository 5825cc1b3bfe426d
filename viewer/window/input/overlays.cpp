// The overlays of the canvas as the pointer handlers reach them: the recent-files panel, the
// region tip, the minimap's box, the text layer's Alt-drag start and its gesture endings.
#include "core/base/perf_log.h"
#include "viewer/app/app_context.h"
#include "viewer/commands/dispatcher_callees.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/recentdb.h"
#include "viewer/region/region_tools.h"
#include "viewer/window/app_window.h"
#include "viewer/window/input/pointer.h"

namespace appwindow {

bool InRect(const plat::gfx::RectF& r, int x, int y) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return r.right > r.left && r.bottom > r.top && fx >= r.left && fx <= r.right && fy >= r.top && fy <= r.bottom;
}

bool RecentPanelShown(AppContext& ctx) {
  const auto& v = ctx.settings.values;
  return !ctx.opening.startOpenPending && !ctx.shown.shownBitmap && ctx.docPath.empty() && ctx.fileList.Count() == 0 &&
         v.ShowRecentPanel && v.RecentFilesEnabled;
}

bool RecentPanelContains(AppContext& ctx, int x, int y) {
  return RecentPanelShown(ctx) && InRect(ctx.recentPanel.panelRect, x, y);
}

bool RecentPanelPress(AppContext& ctx, HWND hwnd, int x, int y, bool doubleClick) {
  RecentPanel& panel = ctx.recentPanel;
  if (!RecentPanelContains(ctx, x, y) || panel.rows.empty()) return false;
  const int remove = panel.RemoveButtonAt(x, y);
  if (!doubleClick && InRect(panel.closeRect, x, y)) {
    ctx.settings.values.ShowRecentPanel = false;
    ctx.settings.Save();
    perf::Log("recent", "panel close -> ShowRecentPanel=0");
  } else if (remove >= 0 && static_cast<size_t>(remove) < panel.rows.size()) {
    recentdb::Remove(panel.rows[static_cast<size_t>(remove)].path);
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

bool RecentPanelHover(AppContext& ctx, int x, int y) {
  RecentPanel& panel = ctx.recentPanel;
  const bool shown = RecentPanelShown(ctx);
  const int row = shown ? panel.RowAt(x, y) : -1;
  const bool closeHot = shown && InRect(panel.closeRect, x, y);
  const bool removeHot = shown && panel.RemoveButtonAt(x, y) >= 0;
  const bool changed = row != panel.hoveredRow || closeHot != panel.closeHot || removeHot != panel.removeHot;
  panel.hoveredRow = row;
  panel.closeHot = closeHot;
  panel.removeHot = removeHot;
  return changed;
}

namespace {
plat::gfx::RectF Grown(const plat::gfx::RectF& r, float by) {
  if (r.right <= r.left || r.bottom <= r.top) return r;
  return plat::gfx::RectF{r.left - by, r.top - by, r.right + by, r.bottom + by};
}
}  // namespace

bool RegionTipContains(AppContext& ctx, int x, int y) {
  return ctx.regionTip.showing && InRect(ctx.regionTip.box, x, y);
}

bool RegionTipPress(AppContext& ctx, HWND hwnd, int x, int y) {
  regionsearch::RegionTip& tip = ctx.regionTip;
  if (!RegionTipContains(ctx, x, y)) return false;
  if (InRect(Grown(tip.closeBox, 4.0f), x, y)) {
    ctx.settings.values.RegionTipDismissed = true;
    ctx.settings.Save();
    tip.showing = false;
    tip.hovered = false;
    tip.closeHovered = false;
    perf::Log("region", "tip close -> RegionTipDismissed=1");
    InvalidateRect(hwnd, nullptr, FALSE);
  }
  return true;
}

bool RegionTipHover(AppContext& ctx, int x, int y) {
  regionsearch::RegionTip& tip = ctx.regionTip;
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

bool MinimapHit(AppContext& ctx, int x, int y) {
  if (!NavMap::IsShown(ctx)) return false;
  const NavMapLayout layout = NavMap::ComputeLayout(ctx);
  const plat::gfx::RectF& r = layout.mapRect;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  return layout.shown && fx >= r.left && fx < r.right && fy >= r.top && fy < r.bottom;
}

bool AltDragStart(AppContext& ctx, HWND hwnd, int x, int y) {
  if (IsErrorPageCurrent(ctx)) {
    Notification::Show(hwnd, Lang("Ocr.ErrNoImage"), 2500, Notification::Ordinary);
    perf::Log("ocr", "altdrag refused (load-error page) msg=Ocr.ErrNoImage");
    return true;
  }
  if (textocr::RecognitionBusy(ctx)) {
    Notification::Show(hwnd, Lang("Ocr.Busy"), 2500, Notification::Ordinary);
    return true;
  }
  textocr::Gesture& g = ctx.textGesture;
  g.kind = 3;
  g.altStart = g.altEnd = POINT{x, y};
  g.dragLatch = false;
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

bool TextLayerRelease(AppContext& ctx, HWND hwnd, int x, int y) {
  textocr::Gesture& g = ctx.textGesture;
  if (g.chipPress) {
    g.chipPress = false;
    return true;
  }
  if (g.kind == 0) return false;
  const int kind = g.kind;
  const bool dragged = g.dragLatch;
  g.kind = 0;
  g.dragLatch = false;
  if (GetCapture() == hwnd) ReleaseCapture();
  if (kind == 1 && !dragged && g.anchor >= 0) {
    int first = -1, last = -1;
    if (textocr::LineOfWord(ctx, g.anchor, first, last)) textocr::SetSelection(ctx, first, last);
  } else if (kind == 2 && !dragged) {
    int first = -1, last = -1;
    textocr::Selection(ctx, first, last);
    if (first >= 0) {
      textocr::SetSelection(ctx, -1, -1);
      g.hoverChip = -1;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  } else if (kind == 3) {
    g.altEnd = POINT{x, y};
    textocr::OnAltDragEnd(ctx);
  }
  return true;
}

void TextGestureClear(AppContext& ctx) {
  textocr::Gesture& g = ctx.textGesture;
  g.kind = 0;
  g.dragLatch = false;
  g.chipPress = false;
}

bool EndStripDrags(AppContext& ctx, HWND hwnd) {
  bool ended = false;
  if (ctx.gridView.thumbDragging) ctx.gridView.thumbDragging = false, ended = true;
  if (ctx.webtoonView.thumbDragging || ctx.webtoonView.handDragging) {
    ctx.webtoonView.thumbDragging = false;
    ctx.webtoonView.handDragging = false;
    ended = true;
  }
  if (ended && GetCapture() == hwnd) ReleaseCapture();
  return ended;
}

}  // namespace appwindow
