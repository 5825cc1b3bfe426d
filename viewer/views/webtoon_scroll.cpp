// Scrolling the continuous strip: the scroll keys, thumb and hand drags, jumps beyond the
// loaded pages, and keeping the reading position when the view width changes.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_geometry.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace views {

namespace {

// A waiting jump would later move the view away from where the user scrolled, so a user scroll
// drops it.
void CancelTarget(WebtoonView& v) {
  if (v.pendingTarget < 0) return;
  perf::Log("webtoon", "nav-pending cancel target=%d (user scroll)", v.pendingTarget);
  v.pendingTarget = -1;
}

void Invalidate(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

void RefreshTitles(AppContext& ctx) {
  window::UpdateWindowTitle(ctx, views::host::CurrentIndex(ctx));
  window::ShowMiniTitle(ctx, views::host::CurrentIndex(ctx));
}

}  // namespace

// Returns false for keys it does not handle, before any state is changed.
bool WebtoonView::OnScrollKey(AppContext& ctx, unsigned vk, unsigned modifiers) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active) return false;
  const views::Geometry g = views::Current(ctx);
  // One line is 100 pixels at 96 dpi, so 150 at 144 dpi.
  const float line = static_cast<float>(views::host::Dpi(ctx)) * 100.0f / 96.0f;
  const bool ctrl = (modifiers & 1) != 0;
  float y = v.scrollY;
  switch (vk) {
    case VK_NEXT:
      if (modifiers != 0) return false;
      // Fifty pixels of the old view stay in sight for orientation: a view 900 high moves by 850.
      y += g.viewHeight - 50;
      break;
    case VK_PRIOR:
      if (modifiers != 0) return false;
      y -= g.viewHeight - 50;
      break;
    case VK_END: y = MaxScroll(ctx); break;
    case VK_HOME: y = 0; break;
    case VK_DOWN: y += ctrl ? line : 0.75f * g.viewHeight; break;
    case VK_UP: y -= ctrl ? line : 0.75f * g.viewHeight; break;
    default: return false;
  }
  CancelTarget(v);
  v.scrollY = std::clamp(y, 0.0f, MaxScroll(ctx));
  const WebtoonPage* page = nullptr;
  // At either end the middle of the view can lie on another page when the end page is short, so
  // Home and End name their page outright.
  if (!v.pages.empty() && vk == VK_HOME) page = &v.pages.front();
  else if (!v.pages.empty() && vk == VK_END) page = &v.pages.back();
  FollowCenter(ctx, page);
  Invalidate(ctx);
  return true;
}

bool WebtoonView::OnScrollbarDrag(AppContext& ctx, int y) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (!v.active) return false;
  if (v.thumbDragging) {
    const float top = v.scrollbarRect.top, H = v.scrollbarRect.bottom - v.scrollbarRect.top;
    const views::Geometry g = views::Current(ctx);
    const float S = views::StackedHeight(v.pages, g.stripWidth, g.gap), V = g.viewHeight;
    const float max = std::max(0.0f, S - V);
    if (H > 0 && S > 0 && max > 0) {
      // The thumb is proportional to the view but at least 20 pixels at 96 dpi. With H = 800, V =
      // 1000 and S = 10000 it is 80 high; a pointer 440 below the top gives f = 400 / 720 and a
      // scroll position of 5000.
      const float T = std::max(static_cast<float>(views::host::Dpi(ctx)) * 20.0f / 96.0f, H * V / S);
      float f = H - T > 0 ? (static_cast<float>(y) - top - T / 2) / (H - T) : 0.0f;
      f = std::clamp(f, 0.0f, 1.0f);
      v.scrollY = max * f;
    } else {
      // Nothing can scroll, but the drag is still consumed, and a waiting jump is left alone.
      return true;
    }
  } else if (v.handDragging) {
    v.scrollY = std::clamp(v.scrollY - static_cast<float>(y - v.lastDragY), 0.0f, MaxScroll(ctx));
    // Updated even when the position was clamped, so reversing the drag at an end responds at
    // once.
    v.lastDragY = y;
  } else {
    return false;
  }
  CancelTarget(v);
  FollowCenter(ctx, nullptr);
  Invalidate(ctx);
  return true;
}

// Handles a jump past the loaded pages. The frontier is the page to show meanwhile, and a negative
// one leaves the position as it is. While pages are coming the target is kept for
// ResolvePendingTarget; otherwise the view settles on the frontier.
void WebtoonView::NavigateToPage(AppContext& ctx, int target, int frontier) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  const bool coming = v.moreBuffered || (views::host::EngineOf(ctx) && views::host::EngineOf(ctx)->StripLoading());
  if (coming) {
    v.pendingTarget = target;
    // The entry scroll is given up, or its page arriving later would pull the view away from this
    // jump.
    v.entryStart = -1;
    if (frontier >= 0) {
      // Set before RefreshTitles, which reads the current index.
      views::host::CurrentIndex(ctx) = frontier;
      ScrollToPage(ctx, frontier);
    }
    v.statusShown = true;
    v.statusFadeStartTick = 0;
    RefreshTitles(ctx);
    Invalidate(ctx);
    perf::Log("webtoon", "nav-pending target=%d frontier=%d (loading %d/%d)", target, frontier,
              views::host::EngineOf(ctx) ? views::host::EngineOf(ctx)->StripDelivered() : 0,
              views::host::EngineOf(ctx) ? views::host::EngineOf(ctx)->StripTotal() : 0);
    return;
  }
  v.pendingTarget = -1;
  if (frontier >= 0 && frontier != views::host::CurrentIndex(ctx)) {
    views::host::CurrentIndex(ctx) = frontier;
    ScrollToPage(ctx, frontier);
    RefreshTitles(ctx);
  }
  if (v.stopped) {
    v.statusShown = true;
    v.statusFadeStartTick = 0;
    // The flag shows that the timer already runs, so it is not set a second time.
    if (!v.scrollAnimating && views::host::Hwnd(ctx)) {
      SetTimer(views::host::Hwnd(ctx), window::kTimerWebtoonScroll, 16, nullptr);
      v.scrollAnimating = true;
    }
    perf::Log("webtoon", "stopped clamp target=%d frontier=%d", target, frontier);
  }
  Invalidate(ctx);
}

// Keeps the spot in the middle of the view in place while the pages scale with the width. Must run
// with scrollY still holding the position for the old size. Does nothing if v.width is not 0, the
// list is empty or the width is unchanged.
void WebtoonView::ReanchorAfterResize(AppContext& ctx, float oldWidth, float newWidth, float oldHeight,
                                      float newHeight, bool sideChanged) {
  WebtoonView& v = views::host::WebtoonViewOf(ctx);
  if (v.width != 0 || v.pages.empty() || !(newWidth > 0) || !(oldWidth > 0) || oldWidth == newWidth) return;
  const float gap = views::Current(ctx).gap;
  const float before = v.scrollY;
  const char* wait = nullptr;
  const std::vector<float> newTops = views::Tops(v.pages, newWidth, gap);
  // The last entry of the tops serves as the end of the strip.
  const float newMax = std::max(0.0f, newTops.back() - newHeight);
  if (v.pendingTarget >= 0) {
    // During a waiting jump the view is tied to the current page, so that page is shown again
    // instead of the old middle.
    ScrollToPage(ctx, views::host::CurrentIndex(ctx));
    wait = "target";
  } else {
    const std::vector<float> oldTops = views::Tops(v.pages, oldWidth, gap);
    const float oldMax = oldTops.back() - oldHeight;
    const float centre = before + oldHeight / 2;
    const int p = views::PageAt(v.pages, oldTops, oldWidth, centre);
    const WebtoonPage& page = v.pages[static_cast<size_t>(p)];
    const float oldH = views::ScaledHeight(page, oldWidth), newH = views::ScaledHeight(page, newWidth);
    // The distance into the page grows with the page: 400 into a page 1000 high becomes 600 when
    // it is 1500 high. A page of zero height keeps the distance unscaled.
    const float offset = (centre - oldTops[static_cast<size_t>(p)]) * (oldH > 0 ? newH / oldH : 1.0f);
    const bool atTop = before == 0;
    // The ends are kept as ends, since scaling around the middle would drift off them. Half a
    // pixel allows for float rounding, and a strip that fits entirely counts as at the top.
    const bool atBottom = !atTop && std::fabs(before - oldMax) <= 0.5f;
    if (atTop) v.scrollY = 0;
    else if (atBottom) v.scrollY = newMax;
    else v.scrollY = newTops[static_cast<size_t>(p)] + offset - newHeight / 2;
    v.scrollY = std::clamp(v.scrollY, 0.0f, newMax);
    // A pending entry scroll will still choose the position, so the current page is not changed
    // here.
    if (v.entryStart >= 0) {
      wait = "start";
    } else if (atTop || atBottom) {
      // The current entry stays when its page still shows; else the end the view is at.
      bool visible = false;
      // Compared by path, since the list index may no longer match the page's own. A negative
      // current index gives an empty path, which counts as not visible.
      const std::wstring current =
          views::host::CurrentIndex(ctx) >= 0
              ? views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(views::host::CurrentIndex(ctx)))
              : std::wstring();
      for (size_t i = 0; i < v.pages.size() && !current.empty(); ++i) {
        if (v.pages[i].path != current) continue;
        const float T = newTops[i], B = T + views::ScaledHeight(v.pages[i], newWidth);
        visible = B > v.scrollY && T < v.scrollY + newHeight;
        break;
      }
      if (!visible) FollowCenter(ctx, atTop ? &v.pages.front() : &v.pages.back());
    } else {
      FollowCenter(ctx, nullptr);
    }
  }
  perf::Log("webtoon", "side-inset reanchor w=%.0f->%.0f h=%.0f->%.0f scroll=%.0f->%.0f idx=%d why=%s%s%s",
            static_cast<double>(oldWidth), static_cast<double>(newWidth), static_cast<double>(oldHeight),
            static_cast<double>(newHeight), static_cast<double>(before), static_cast<double>(v.scrollY),
            views::host::CurrentIndex(ctx), sideChanged ? "side" : "size", wait ? " wait=" : "", wait ? wait : "");
}

}  // namespace views
