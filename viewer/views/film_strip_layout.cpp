// The film strip's placement: whether it can show, its geometry in each layout, the space
// it keeps free, hit testing, the show and hide transitions and the toggle command.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/frame_entries.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace views {

namespace {

using plat::gfx::RectF;
using plat::gfx::SizeF;

// Belongs to the window stored in requestTimerWindow, so the KillTimer calls below pass that
// handle and not the host's.
constexpr UINT_PTR kTimerFilmRequest = 165;

// The size limits in SuppressReason use this unrounded value; the strip's edges and cells mostly
// use R, which rounds to whole pixels.
float Dip(AppContext& ctx, float n) { return static_cast<float>(views::host::Dpi(ctx)) * n / 96.0f; }
float R(AppContext& ctx, float n) { return std::round(Dip(ctx, n)); }

// The in-canvas title bar is shown: pinned, not full screen, not in the explorer frame.
bool TitleBarShown(AppContext& ctx) {
  return views::host::SettingsOf(ctx).values.TitleBarPinned && !views::host::Fullscreen(ctx) &&
         !views::host::Framed(ctx);
}

SizeF ClientSizeOf(AppContext& ctx) {
  const window::ClientSize s = window::LayoutClientSize(ctx);
  return {s.width, s.height};
}

// One of the control bar's two insets, held while the user works the bar.
void ApplyBarInset(AppContext& ctx, float want, float& wanted, float& applied, bool& held, const char* holdText,
                   const char* applyText) {
  ControlBar& bar = views::host::ControlBarOf(ctx);
  // The wanted inset is recorded at once, while the applied one follows only when the bar is not
  // engaged, so the bar does not move while it is being used.
  wanted = want;
  // The wish may return to the applied value during a hold; then nothing is left to apply and the
  // hold ends.
  if (want == applied) {
    held = false;
    return;
  }
  if (ControlBar::IsEngaged(views::host::Hwnd(ctx), views::host::Dpi(ctx))) {
    // Logs the hold once, though this function runs again while it lasts.
    if (!held) {
      held = true;
      perf::Log("shell", holdText, want, applied);
    }
    bar.StartTimer(views::host::Hwnd(ctx), "hold");
    return;
  }
  if (held) {
    held = false;
    perf::Log("shell", applyText, want);
  }
  applied = want;
  // The new inset can move a visible bar away from or under a resting pointer, so its hover is
  // worked out again.
  if (bar.opacity > 0) ControlBar::RefreshHover(views::host::Hwnd(ctx), views::host::Dpi(ctx));
}

}  // namespace

// An archive session can turn the strip on without touching the saved setting.
bool FilmStrip::IsOn(AppContext& ctx) {
  return views::host::SettingsOf(ctx).values.ShowFilmstrip || views::host::FilmStripOf(ctx).sessionActive;
}

// 0 is the floating strip, 2 the right column and 1 the bottom row. Other stored values fall back
// to 1, so 7 behaves as 1.
int FilmStrip::Layout(AppContext& ctx) {
  const int l = views::host::SettingsOf(ctx).values.FilmstripLayout;
  return l == 0 || l == 2 ? l : 1;
}

// A docked strip shows without the bar being wanted. The column is docked in every case, the
// bottom row only while the bar is pinned or hidden.
bool FilmStrip::Docked(AppContext& ctx) {
  const int l = Layout(ctx);
  return l == 2 || (l == 1 && (views::host::ControlBarOf(ctx).pinned || views::host::ControlBarOf(ctx).Hidden()));
}

// The exact opposite of Docked for each of the three layouts, so a change to one condition must be
// made in the other.
bool FilmStrip::DependsOnBar(AppContext& ctx) {
  const int l = Layout(ctx);
  return l == 0 || (l == 1 && !views::host::ControlBarOf(ctx).pinned && !views::host::ControlBarOf(ctx).Hidden());
}

// Returns 0 when the strip may show, otherwise the first reason that applies; the order decides
// which one is logged. The numbers index the table in ReasonName, and 6 is also tested by the
// inset functions below, so they must change together.
int FilmStrip::SuppressReason(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!IsOn(ctx)) return 1;
  if (views::host::GridViewOf(ctx).active) return 2;
  const int l = Layout(ctx);
  // The webtoon view leaves room only for the column.
  if (views::host::WebtoonViewOf(ctx).active && l != 2) return 3;
  if (views::host::Framed(ctx) && explorer::CurrentState(ctx) == UiState::List) return 4;
  // While the list is awaited, the docked layouts pass with fewer than two entries. ComputeLayout
  // then gives no cells, and the empty strip holds its place until the list arrives.
  if (!(s.awaitingList && l != 0) && views::host::FileListOf(ctx).Count() < 2) return 5;
  const SizeF size = ClientSizeOf(ctx);
  // The column needs width and the other layouts need height: at 144 DPI the limits are 1080 and
  // 540 pixels.
  if (l == 2 ? size.width < Dip(ctx, 720) : size.height < Dip(ctx, 360)) return 6;
  return 0;
}

const char* FilmStrip::ReasonName(int reason) {
  static const char* const kNames[] = {"ok", "off", "grid", "webtoon", "list", "count", "small"};
  return reason >= 0 && reason <= 6 ? kNames[reason] : "?";
}

// Says whether a permitted strip is on screen at this moment; SuppressReason says whether it is
// permitted at all. HitTest needs both.
bool FilmStrip::IsVisible(AppContext& ctx) {
  const ControlBar& bar = views::host::ControlBarOf(ctx);
  return Layout(ctx) == 2 || bar.Hidden() || bar.Wanted();
}

// Width taken from the image. It must equal the width in ColumnRect, or the image and the column
// would overlap or leave a gap.
float FilmStrip::RightInset(AppContext& ctx) {
  return IsOn(ctx) && Layout(ctx) == 2 && SuppressReason(ctx) == 0 ? R(ctx, 104) : 0.0f;
}

// Uses the docked condition of the bottom row: when the row comes and goes with the bar it lies
// over the image and takes no space. The 88 matches the height in ComputeLayout and HitTest.
float FilmStrip::BottomInset(AppContext& ctx) {
  const ControlBar& bar = views::host::ControlBarOf(ctx);
  return IsOn(ctx) && Layout(ctx) == 1 && (bar.pinned || bar.Hidden()) && SuppressReason(ctx) == 0 ? R(ctx, 88)
                                                                                                       : 0.0f;
}

// Answers for a window that does not have this size yet. Reason 6 is accepted because it speaks of
// the present size, and the width limit is tested against the content plus the column: at 96 DPI a
// content width of 616 reaches 720 and gets the inset, while 615 does not.
float FilmStrip::RightInsetForContentWidth(AppContext& ctx, float contentWidth) {
  const int reason = SuppressReason(ctx);
  return IsOn(ctx) && views::host::SettingsOf(ctx).values.FilmstripLayout == 2 && (reason == 0 || reason == 6) &&
                 Dip(ctx, 720) <= R(ctx, 104) + contentWidth
             ? R(ctx, 104)
             : 0.0f;
}

// The same question when the given width already includes the column, so 720 at 96 DPI is enough.
float FilmStrip::RightInsetForClientWidth(AppContext& ctx, float clientWidth) {
  const int reason = SuppressReason(ctx);
  return IsOn(ctx) && views::host::SettingsOf(ctx).values.FilmstripLayout == 2 && (reason == 0 || reason == 6) &&
                 Dip(ctx, 720) <= clientWidth
             ? R(ctx, 104)
             : 0.0f;
}

float FilmStripRightInsetForClientWidth(AppContext& ctx, float clientWidth) {
  return FilmStrip::RightInsetForClientWidth(ctx, clientWidth);
}
float FilmStripRightInsetForContentWidth(AppContext& ctx, float contentWidth) {
  return FilmStrip::RightInsetForContentWidth(ctx, contentWidth);
}
// Bottom edge of the floating strip: 8 units above the control bar, or 32 above the client's lower
// edge when the bar is hidden.
float FilmStrip::BottomLimit(AppContext& ctx, SizeF size) {
  if (views::host::ControlBarOf(ctx).Hidden()) return size.height - R(ctx, 32);
  return std::floor(views::host::ControlBarOf(ctx).BarRect(size.width, size.height, views::host::Dpi(ctx)).top -
                    R(ctx, 8));
}

RectF FilmStrip::FloatingRect(AppContext& ctx, SizeF size, int n) {
  const float p = R(ctx, 8);
  // The last cell has no gap after it, hence the subtraction. Ten cells at 96 DPI take 10 * 60 - 4
  // = 596.
  const float content = n < 1 ? 0 : n * (std::max(1.0f, R(ctx, 56)) + R(ctx, 4)) - R(ctx, 4);
  const float wanted = 2 * p + content;
  // Capped at 80 percent of the client: twenty cells want 1212 pixels but get 800 in a client 1000
  // wide, and the strip then scrolls.
  const float width = std::max(0.0f, std::min(wanted, std::floor(size.width * 0.8f)));
  RectF r;
  r.left = std::floor((size.width - width) * 0.5f);
  r.right = r.left + width;
  r.bottom = BottomLimit(ctx, size);
  // The height of 72 is the cell of 56 with 8 of padding above and below.
  r.top = r.bottom - R(ctx, 72);
  return r;
}

RectF FilmStrip::ColumnRect(AppContext& ctx, SizeF size) {
  const float titleInset = TitleBarShown(ctx) ? static_cast<float>(views::host::Dpi(ctx)) * 58.0f / 144.0f : 0.0f;
  return RectF{size.width - R(ctx, 104), titleInset, size.width, size.height};
}

// Holds the geometry that scrolling, hit testing and logging share. It does not depend on
// scrollPos, so a layout stays valid while the strip scrolls, but not after a change of size, DPI,
// list or control bar.
FilmStripLayout FilmStrip::ComputeLayout(AppContext& ctx, SizeF size) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  FilmStripLayout l;
  l.border = std::max(1.0f, R(ctx, 3));
  const int listCount = static_cast<int>(views::host::FileListOf(ctx).Count());
  // While the list is awaited there are no cells, though the floating rectangle below is still
  // sized by the real list count.
  l.count = s.awaitingList ? 0 : listCount;
  const int setting = views::host::SettingsOf(ctx).values.FilmstripLayout;
  // Call only once count, pitch, gap and viewLength are set, and before reading scrollable for the
  // origin.
  const auto content = [&l] {
    l.contentLength = l.count < 1 ? 0 : l.count * l.pitch - l.gap;
    // The half pixel keeps a rounding remainder from making a list that fits scrollable.
    l.scrollable = l.contentLength > l.viewLength + 0.5f;
    l.maxScroll = l.scrollable ? l.contentLength - l.viewLength : 0;
  };
  // The raw setting is enough here, since values other than 0 and 2 reach the last branch, as they
  // do in Layout.
  if (setting == 0) {
    l.floating = true;
    l.cell = std::max(1.0f, R(ctx, 56));
    l.gap = R(ctx, 4);
    l.pitch = l.cell + l.gap;
    const RectF r = FloatingRect(ctx, size, listCount);
    l.left = r.left;
    l.top = r.top;
    l.right = r.right;
    l.bottom = r.bottom;
    l.padding = R(ctx, 8);
    l.viewStart = l.left + l.padding;
    // In a very narrow client the padding could exceed the width; this keeps the view length from
    // going negative.
    l.viewEnd = std::max(l.right - l.padding, l.viewStart);
    l.crossStart = l.top + l.padding;
    l.markerPos = l.crossStart + l.cell + R(ctx, 2);
    l.viewLength = l.viewEnd - l.viewStart;
    content();
    // No centring is needed, because the rectangle was sized to fit its cells.
    l.origin = l.viewStart;
  } else if (setting == 2) {
    l.vertical = true;
    const RectF r = ColumnRect(ctx, size);
    l.left = r.left;
    l.top = r.top;
    l.right = r.right;
    l.bottom = r.bottom;
    l.cell = std::max(1.0f, R(ctx, 80));
    l.gap = R(ctx, 4);
    l.pitch = l.cell + l.gap;
    l.padding = R(ctx, 12);
    l.crossStart = l.left + l.padding;
    // The marker sits on the image side of the column, to the left of the cells.
    l.markerPos = l.crossStart - R(ctx, 2) - l.border;
    // Outside the explorer frame the title bar's height is left free even when the bar is not
    // pinned, so pinning it moves the column's rectangle but not its cells.
    const float t = views::host::Framed(ctx) ? 0.0f : static_cast<float>(views::host::Dpi(ctx)) * 58.0f / 144.0f;
    l.viewStart = std::round(Dip(ctx, 12) + t);
    float e = size.height - R(ctx, 12);
    if (!views::host::ControlBarOf(ctx).Hidden()) {
      const RectF b = views::host::ControlBarOf(ctx).BarRect(size.width, size.height, views::host::Dpi(ctx));
      // The column is shortened only when the control bar reaches into it; a narrower bar leaves
      // it at full height.
      if (b.right > size.width - R(ctx, 104)) e = std::min(e, std::floor(b.top - R(ctx, 8)));
    }
    l.viewEnd = std::max(e, l.viewStart);
    l.viewLength = l.viewEnd - l.viewStart;
    content();
    // A short list is centred: four cells of 80 with gaps of 4 take 332, so in a view from 50 to
    // 850 the first starts at 284.
    l.origin = l.scrollable ? l.viewStart : std::floor((l.viewLength - l.contentLength) * 0.5f + l.viewStart);
  } else {
    l.left = 0;
    l.top = size.height - R(ctx, 88);
    l.right = size.width;
    l.bottom = size.height;
    // The view spans the full width while viewLength leaves out the padding on both sides. Cells
    // can therefore slide to the window's edge during a scroll, yet at either end of the range the
    // outermost cell rests 8 units inside it.
    l.viewStart = 0;
    l.viewEnd = size.width;
    l.cell = std::max(1.0f, R(ctx, 64));
    l.gap = R(ctx, 4);
    l.pitch = l.cell + l.gap;
    l.crossStart = l.top + R(ctx, 12);
    l.markerPos = l.crossStart + l.cell;
    l.padding = R(ctx, 8);
    l.viewLength = std::max(0.0f, size.width - 2 * l.padding);
    content();
    l.origin = l.scrollable ? l.left + l.padding : std::floor((size.width - l.contentLength) * 0.5f + l.left);
  }
  return l;
}

FilmStripLayout FilmStrip::CurrentLayout(AppContext& ctx) { return ComputeLayout(ctx, ClientSizeOf(ctx)); }

float FilmStrip::CellOffset(const FilmStripLayout& l, int i) const {
  // The scroll is rounded so that cells move by whole pixels. VisibleRange and CellAt round in the
  // same way and must keep doing so, or a click could land on the neighbouring cell.
  const float s = l.scrollable ? std::round(std::clamp(scrollPos, 0.0f, l.maxScroll)) : 0.0f;
  return i * l.pitch + l.origin - s;
}

// Gives an inclusive range of cells that are at least partly in view; 0 to -1 means none.
void FilmStrip::VisibleRange(const FilmStripLayout& l, int& first, int& last) const {
  first = 0;
  last = -1;
  if (l.count < 1 || l.pitch <= 0) return;
  const float s = l.scrollable ? std::round(std::clamp(scrollPos, 0.0f, l.maxScroll)) : 0.0f;
  // The first cell whose far edge lies past viewStart. With cell 64, pitch 68, origin 8, scroll
  // 200 and viewStart 0, 128 / 68 floors to 1 and gives cell 2, which spans -56 to 8.
  first = static_cast<int>(std::floor((l.viewStart - l.origin + s - l.cell) / l.pitch)) + 1;
  // The last cell that starts before viewEnd: with the same numbers and viewEnd 800, 992 / 68
  // rounds up to 15 and gives cell 14, which starts at 760.
  last = static_cast<int>(std::ceil((l.viewEnd - l.origin + s) / l.pitch)) - 1;
  first = std::clamp(first, 0, l.count - 1);
  last = std::clamp(last, 0, l.count - 1);
}

// Widens the visible range by its own length on both sides, within the list: 10 to 19 becomes 0 to
// 29. The result includes the visible cells, so callers must allow for the overlap.
void FilmStrip::SoonRange(const FilmStripLayout& l, int first, int last, int& soonFirst, int& soonLast) {
  if (first > last) {
    soonFirst = 0;
    soonLast = -1;
    return;
  }
  const int n = last - first + 1;
  soonFirst = std::max(0, first - n);
  soonLast = std::min(last + n, l.count - 1);
}

// The point must lie on a cell itself; padding and gaps give -1.
int FilmStrip::CellAt(const FilmStripLayout& l, int x, int y) const {
  if (l.count < 1) return -1;
  const float a = static_cast<float>(l.vertical ? y : x), c = static_cast<float>(l.vertical ? x : y);
  if (c < l.crossStart || c >= l.crossStart + l.cell || a < l.viewStart || a >= l.viewEnd) return -1;
  const float s = l.scrollable ? std::round(std::clamp(scrollPos, 0.0f, l.maxScroll)) : 0.0f;
  const float t = a - (l.origin - s);
  // A centred short list leaves empty space before its first cell.
  if (t < 0) return -1;
  const int i = static_cast<int>(std::floor(t / l.pitch));
  // The remainder tells cell from gap: with pitch 68 and cell 64, an offset of 66 falls in the gap
  // after cell 0.
  return i >= 0 && i < l.count && t - i * l.pitch < l.cell ? i : -1;
}

// Covers the whole rectangle with its padding and gaps, so a point can hit the strip without
// hitting a cell.
bool FilmStrip::HitTest(AppContext& ctx, int x, int y) {
  if (!IsOn(ctx) || SuppressReason(ctx) != 0 || !IsVisible(ctx)) return false;
  const SizeF size = ClientSizeOf(ctx);
  RectF r;
  const int setting = views::host::SettingsOf(ctx).values.FilmstripLayout;
  if (setting == 0)
    r = FloatingRect(ctx, size, static_cast<int>(views::host::FileListOf(ctx).Count()));
  else if (setting == 2)
    r = ColumnRect(ctx, size);
  else
    r = RectF{0, size.height - R(ctx, 88), size.width, size.height};
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (fx < r.left || fx >= r.right || fy < r.top || fy >= r.bottom) return false;
  const ControlBar& bar = views::host::ControlBarOf(ctx);
  // Where the two overlap, a control bar that is being shown gets the mouse first.
  if (!bar.Hidden() && bar.Wanted() && ControlBar::IsOverBar(views::host::Hwnd(ctx), views::host::Dpi(ctx), x, y))
    return false;
  return true;
}

// Compares the state wanted now with the one stored last time, so repeated calls without a change
// do little. Drags, requests and timers are wound down here when the strip hides or changes
// layout.
void FilmStrip::UpdateLayout(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  ControlBar& bar = views::host::ControlBarOf(ctx);
  const int reason = SuppressReason(ctx);
  const bool showing = reason == 0;
  const int l = Layout(ctx);
  const bool dock = Docked(ctx);
  const double now = perf::NowMs();
  // 2. A layout change starts the strip over.
  if (views::host::SettingsOf(ctx).savedValid) {
    // lastLayout is negative until settings are first seen as loaded, so adopting the saved layout
    // does not count as a change.
    if (s.lastLayout >= 0 && l != s.lastLayout) {
      perf::Log("filmstrip", "layout %d->%d", s.lastLayout, l);
      EndDrag(ctx, "layout");
      s.ClearHoverAndTooltip();
      ResetRequests(ctx);
      s.scrollPos = 0;
      s.animating = false;
      s.firstFollowPending = true;
      s.RestartFillClock(now);
      if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
    }
    s.lastLayout = l;
  }
  // 3-5. The control bar keeps clear of the strip.
  const float bottomWant = showing && l == 1 ? R(ctx, 88) - Dip(ctx, 24) : 0.0f;
  ApplyBarInset(ctx, bottomWant, bar.wantedBottomInset, bar.bottomInset, bar.bottomInsetHeld,
                "controlbar inset hold want=%.0f cur=%.0f", "controlbar inset apply bottom=%.0f held=1");
  // The floating strip extends the bar's trigger area by its own height and the gap, 80 pixels at
  // 96 DPI.
  bar.triggerExtra = showing && l == 0 ? R(ctx, 8) + R(ctx, 72) : 0.0f;
  const float rightWant = showing && l == 2 ? R(ctx, 104) : 0.0f;
  ApplyBarInset(ctx, rightWant, bar.wantedRightInset, bar.rightInset, bar.rightInsetHeld,
                "controlbar inset hold right want=%.0f cur=%.0f", "controlbar inset apply right=%.0f held=1");
  // 6. The area the strip takes from the image.
  const float areaBottom = showing && dock && l == 1 ? R(ctx, 88) : 0.0f;
  // These two area values are used only to log changes; the space itself comes from RightInset and
  // BottomInset.
  const float areaRight = showing && l == 2 ? R(ctx, 104) : 0.0f;
  if (bottomWant != s.loggedBarBottom || rightWant != s.loggedBarRight || bar.triggerExtra != s.loggedTrigger ||
      areaBottom != s.loggedAreaBottom || areaRight != s.loggedAreaRight) {
    s.loggedBarBottom = bottomWant;
    s.loggedBarRight = rightWant;
    s.loggedTrigger = bar.triggerExtra;
    s.loggedAreaBottom = areaBottom;
    s.loggedAreaRight = areaRight;
    perf::Log("filmstrip", "bar inset bottom=%.0f right=%.0f trigger=%.0f", bottomWant, rightWant, bar.triggerExtra);
    perf::Log("filmstrip", "area right=%.0f bottom=%.0f", areaRight, areaBottom);
  }
  if (showing && !s.shown) {
    // 7. Show.
    s.shown = true;
    // A last index below the first marks an empty range, so nothing counts as already requested
    // when the strip returns.
    s.issuedFirst = 0, s.issuedLast = -1, s.issuedSoonFirst = 0, s.issuedSoonLast = -1;
    s.deferred = false;
    if (s.requestTimerWindow) {
      KillTimer(s.requestTimerWindow, kTimerFilmRequest);
      s.requestTimerWindow = nullptr;
      perf::Log("filmstrip", "req timer off why=%s", "show");
    }
    // The first follow snaps, so the strip appears at the current entry and does not slide there.
    s.firstFollowPending = true;
    s.RestartFillClock(now);
    s.pollProgressMs = now;
    s.pollStopped = false;
    s.prebakeRearm = true;
    s.statFrames = 0, s.statTotalUs = 0, s.statMaxUs = 0, s.statUploads = 0;
    if (!s.motionKnown) RefreshMotionPreference(ctx);
    return;
  }
  if (!showing && s.shown) {
    // 8. Hide.
    s.shown = false;
    EndDrag(ctx, "hide");
    s.ClearHoverAndTooltip();
    s.animating = false;
    s.pending = 0;
    s.pollFirst = 0, s.pollLast = -1;
    StopPrebake(ctx, "hide", -1);
    if (s.requestTimerWindow) {
      KillTimer(s.requestTimerWindow, kTimerFilmRequest);
      s.requestTimerWindow = nullptr;
      perf::Log("filmstrip", "req timer off why=%s", "hide");
    }
    FlushStats(ctx);
    // Stopped directly, so the timer does not have to fire once more to find the strip hidden.
    if (s.tickPeriod != 0 && views::host::Hwnd(ctx)) {
      KillTimer(views::host::Hwnd(ctx), window::kTimerFilmTick);
      s.tickPeriod = 0;
    }
  }
  if (!showing) {
    // 9. The hidden state's line, once per change.
    if (s.lastLineShown || reason != s.loggedHiddenReason || l != s.loggedHiddenLayout ||
        dock != s.loggedHiddenDock) {
      s.lastLineShown = false;
      s.loggedHiddenReason = reason;
      s.loggedHiddenLayout = l;
      s.loggedHiddenDock = dock;
      perf::Log("filmstrip", "shown=0 why=%s layout=%d dock=%d", ReasonName(reason), l, dock ? 1 : 0);
    }
    // Thumbnails are dropped only when the strip is switched off. For the passing reasons, such as
    // the grid or a small window, they are kept for its return.
    if (reason == 1 && (!s.cells.empty() || !s.failed.empty())) ResetRequests(ctx);
  }
}

// Logs once per change of geometry; scrolling alone adds no line. lastLineShown is shared with the
// hidden line in UpdateLayout, so showing again after a logged hide is logged even at the same
// place.
void FilmStrip::LogShownLayout(AppContext& ctx, const FilmStripLayout& layout) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  const int l = Layout(ctx);
  const bool dock = Docked(ctx);
  const float rect[4] = {layout.left, layout.top, layout.right, layout.bottom};
  if (s.lastLineShown && s.loggedShownLayout == l && s.loggedShownDock == dock &&
      std::equal(rect, rect + 4, s.loggedRect) && s.loggedCell == layout.cell && s.loggedCount == layout.count &&
      s.loggedViewStart == layout.viewStart && s.loggedViewEnd == layout.viewEnd)
    return;
  s.lastLineShown = true;
  s.loggedShownLayout = l;
  s.loggedShownDock = dock;
  std::copy(rect, rect + 4, s.loggedRect);
  s.loggedCell = layout.cell;
  s.loggedCount = layout.count;
  s.loggedViewStart = layout.viewStart;
  s.loggedViewEnd = layout.viewEnd;
  int first = 0, last = -1;
  s.VisibleRange(layout, first, last);
  // The first cell's corner includes the scroll, so it can be negative when the strip is scrolled.
  const float x0 = layout.vertical ? layout.crossStart : s.CellOffset(layout, 0);
  const float y0 = layout.vertical ? s.CellOffset(layout, 0) : layout.crossStart;
  perf::Log("filmstrip",
            "shown=1 layout=%d dock=%d strip=(%.0f,%.0f,%.0f,%.0f) cell=%.0f pitch=%.0f x0=%.0f first=%d count=%d "
            "y0=%.0f view=%.0f..%.0f",
            l, dock ? 1 : 0, layout.left, layout.top, layout.right, layout.bottom, layout.cell, layout.pitch, x0,
            first, layout.count, y0, layout.viewStart, layout.viewEnd);
}

void FilmStrip::Toggle(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  vrellcore::SettingsValues& v = views::host::SettingsOf(ctx).values;
  // Until the settings are loaded, saving here would store values that did not come from the
  // user's file.
  if (!views::host::SettingsOf(ctx).savedValid) {
    perf::Log("mode", "filmstrip toggle ignored (settings not loaded)");
    return;
  }
  const ControlBar& bar = views::host::ControlBarOf(ctx);
  // A toggle changes the geometry that a running drag on the strip or the bar depends on, so it is
  // refused until that ends.
  if (s.Busy() || bar.sliderDrag || bar.animSliderDrag || bar.pressedElement >= 0) {
    perf::Log("mode", "filmstrip toggle ignored (busy)");
    return;
  }
  // Switches what is in effect: a strip shown only by an archive session is turned off, and the
  // session ends with it.
  const bool on = !(v.ShowFilmstrip || s.sessionActive);
  s.sessionActive = false;
  s.sessionKept = false;
  v.ShowFilmstrip = on;
  views::host::SettingsOf(ctx).Save();
  s.ClearHoverAndTooltip();
  const double now = perf::NowMs();
  // Must follow the changes above, since SuppressReason reads both the setting and the session
  // flag.
  const int reason = SuppressReason(ctx);
  if (!on) {
    ResetRequests(ctx);
    s.animating = false;
  } else {
    s.firstFollowPending = true;
    s.RestartFillClock(now);
    // A strip tied to the bar would otherwise stay out of sight after being turned on.
    if (reason == 0 && DependsOnBar(ctx) && !bar.Wanted()) ControlBar::Peek(views::host::Hwnd(ctx), 1500);
  }
  if (v.AutoFitWindow) commands::RearmWindowAutoFit(ctx, "filmstrip");
  if (on)
    perf::Log("mode", "filmstrip enter cells=%zu", static_cast<size_t>(views::host::FileListOf(ctx).Count()));
  else
    perf::Log("mode", "filmstrip exit");
  perf::Log("filmstrip", "toggle on=%d shown=%d why=%s layout=%d dock=%d", on ? 1 : 0, reason == 0 ? 1 : 0,
            ReasonName(reason), Layout(ctx), Docked(ctx) ? 1 : 0);
  ChooseTickPeriod(ctx);
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

// If the strip is already on, only the flags change, so its scroll position and loading carry on
// undisturbed.
void FilmStrip::StartArchiveSession(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!IsOn(ctx)) {
    s.sessionActive = true;
    s.sessionKept = false;
    s.firstFollowPending = true;
    s.RestartFillClock(perf::NowMs());
    perf::Log("mode", "filmstrip enter cells=%zu", static_cast<size_t>(views::host::FileListOf(ctx).Count()));
  } else {
    s.sessionActive = true;
    s.sessionKept = false;
  }
  perf::Log("filmstrip", "session on src=archive");
}

void FilmStrip::EndArchiveSessionForOptions(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  // ArchiveViewMode 1 lets the session continue after an options change.
  if (!s.sessionActive || views::host::SettingsOf(ctx).values.ArchiveViewMode == 1) return;
  s.sessionActive = false;
  s.sessionKept = false;
  // With the saved setting on, the strip stays after the session, so its cells and hover must be
  // kept.
  if (!views::host::SettingsOf(ctx).values.ShowFilmstrip) {
    s.ClearHoverAndTooltip();
    ResetRequests(ctx);
    perf::Log("mode", "filmstrip exit");
  }
  perf::Log("filmstrip", "session off why=options");
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

}  // namespace views
