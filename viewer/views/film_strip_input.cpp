// The film strip's motion: the scroll bar's geometry, following the current entry (snap or
// an 83 ms ease-out), the mouse (jump, drag, thumb drag, wheel, hover and its tooltip delay)
// and the tick timer 164 with its period rule.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/sys/metrics.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace views {

namespace {

using plat::gfx::RectF;

// Index changes closer together than this count as rapid navigation: FollowCurrent snaps instead
// of animating, and the tick waits this long after the last change before it polls failures or
// repaints for deferred work.
constexpr double kRapidMs = 150;
// The delay is checked on a 100 ms tick, so the tip appears on the first tick at or after 300 ms.
constexpr double kTipDelayMs = 300;

float Dip(AppContext& ctx, float n) { return static_cast<float>(views::host::Dpi(ctx)) * n / 96.0f; }
float R(AppContext& ctx, float n) { return std::round(Dip(ctx, n)); }

// Measured in client pixels along the strip's own axis: y for the column, x otherwise.
struct Track {
  float start, length, thumb;
};

// The horizontal track is taken from the strip's rectangle less its padding, because in the bottom
// layout viewStart and viewEnd span the full client width.
Track TrackOf(AppContext& ctx, const FilmStripLayout& l) {
  const float start = l.vertical ? l.viewStart : l.left + l.padding;
  const float end = l.vertical ? l.viewEnd : l.right - l.padding;
  const float length = std::max(1.0f, end - start);
  // The thumb takes the share of the track that the view takes of the content: a view of 600 over
  // content of 3000 on a 600 track gives 120.
  float thumb = length * l.viewLength / std::max(1.0f, l.contentLength);
  // The lower bound is itself capped at the track length, because std::clamp is undefined when its
  // low bound exceeds its high one, as it would on a track shorter than 24.
  thumb = std::clamp(thumb, std::min(R(ctx, 24), length), length);
  return {start, length, thumb};
}

void Repaint(AppContext& ctx) {
  if (views::host::Hwnd(ctx)) InvalidateRect(views::host::Hwnd(ctx), nullptr, FALSE);
}

}  // namespace

// Leaves hoverInStrip and hoverOnScrollBar alone, since the pointer may still be over the strip
// when the cells move beneath it. The next mouse move finds the cell again and restarts the tip
// delay.
void FilmStrip::DropHover() {
  hoveredIdx = -1;
  tipIdx = -1;
  tipShown = false;
}

void FilmStrip::ClearHoverAndTooltip() {
  DropHover();
  hoverInStrip = false;
  hoverOnScrollBar = false;
  tipLayoutIdx = -1;
}

// A pair counts only when the right page is the entry directly after the current one; the count
// check rejects an index past the end of the list.
bool FilmStrip::PairShown(AppContext& ctx) {
  const DualView& d = views::host::DualViewOf(ctx);
  const int cur = views::host::CurrentIndex(ctx);
  return d.active && cur >= 0 && d.rightIndex == cur + 1 && d.rightPage.IsValid() &&
         cur + 1 < static_cast<int>(views::host::FileListOf(ctx).Count());
}

// The band that takes the mouse is 8 units deep at the strip's outer edge, more than the 2 or 4
// units of the thumb itself. The floating layout has no scroll bar.
bool FilmStrip::IsOnScrollBar(AppContext& ctx, const FilmStripLayout& l, int x, int y) {
  if (!l.scrollable || l.floating) return false;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (l.vertical)
    return fx >= l.right - R(ctx, 8) && fx < l.right && fy >= l.viewStart &&
           fy < l.viewStart + std::max(1.0f, l.viewEnd - l.viewStart);
  return fy >= l.bottom - R(ctx, 8) && fy < l.bottom && fx >= l.left + l.padding && fx < l.right - l.padding;
}

// Maps the scroll position onto the travel left beside the thumb: with a track of 600, a thumb of
// 120 and the scroll at half of maxScroll, the thumb starts 240 into the track. The wide flag
// changes thickness only, so hit tests along the axis hold for both.
RectF FilmStrip::ThumbRect(AppContext& ctx, const FilmStripLayout& l, bool wide) {
  const float k = wide ? R(ctx, 4) : R(ctx, 2);
  const Track t = TrackOf(ctx, l);
  const float pos = views::host::FilmStripOf(ctx).scrollPos;
  const float f = l.maxScroll > 0 ? std::clamp(pos / l.maxScroll, 0.0f, 1.0f) : 0.0f;
  const float start = t.start + (t.length - t.thumb) * f;
  const float i = R(ctx, 3);
  if (l.vertical) return RectF{l.right - i - k, start, l.right - i, start + t.thumb};
  return RectF{start, l.bottom - i - k, start + t.thumb, l.bottom - i};
}

// The inverse of ThumbRect. grabOffset must be set first, as it keeps the grabbed point of the
// thumb under the pointer; the divisor is at least 1 for a thumb that fills its track.
float FilmStrip::ScrollFromThumb(AppContext& ctx, const FilmStripLayout& l, float p) {
  if (!l.scrollable) return 0;
  const Track t = TrackOf(ctx, l);
  const float f = (p - t.start - views::host::FilmStripOf(ctx).grabOffset) / std::max(1.0f, t.length - t.thumb);
  return std::clamp(f * l.maxScroll, 0.0f, l.maxScroll);
}

// Finds the scroll position that centres the cell, or both cells of a shown pair. With pitch 68,
// cell 64, origin 8 and a view of 0 to 800, index 10 has its centre at 720 and gives 320. Near the
// ends the clamp leaves the cell off centre.
float FilmStrip::FollowTarget(AppContext& ctx, const FilmStripLayout& l, int i) {
  if (!l.scrollable || i < 0) return 0;
  const float centre = i == views::host::CurrentIndex(ctx) && PairShown(ctx)
                           ? i * l.pitch + l.origin + (l.pitch + l.cell) / 2
                           : i * l.pitch + l.origin + l.cell / 2;
  return std::clamp(centre - (l.viewStart + l.viewEnd) / 2, 0.0f, l.maxScroll);
}

// Rounds the scroll the way CellOffset does, so the test matches the cells' real pixel positions;
// the half pixel absorbs fractional view edges. A shown pair must fit as a whole.
bool FilmStrip::IsCurrentFullyVisible(AppContext& ctx, const FilmStripLayout& l, float pos) {
  const int cur = views::host::CurrentIndex(ctx);
  if (cur < 0 || cur >= l.count) return false;
  if (!l.scrollable) return true;
  const float s = std::round(std::clamp(pos, 0.0f, l.maxScroll));
  const float start = cur * l.pitch + l.origin - s;
  const float extra = PairShown(ctx) ? l.pitch : 0.0f;
  return start >= l.viewStart - 0.5f && start + extra + l.cell <= l.viewEnd + 0.5f;
}

// Returns true only when it has set a position or started an animation. While the list has no
// cells yet, firstFollowPending stays set, so a later call with the same index still does the
// first follow.
bool FilmStrip::FollowCurrent(AppContext& ctx, const FilmStripLayout& l, double now) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  const int cur = views::host::CurrentIndex(ctx), last = s.lastFollowedIdx;
  if (cur == last) {
    if (!s.firstFollowPending) return false;
  } else {
    // Gaining or losing the current entry is not a navigation step. The time goes far into the
    // past so that the next change cannot count as rapid.
    if (last < 0 || cur < 0 || s.firstFollowPending) {
      s.rapid = false;
      s.lastIndexChangeMs = -1e9;
    } else {
      // Changes at 1000 and 1100 ms are rapid; at 1000 and 1150 ms they are not.
      s.rapid = now - s.lastIndexChangeMs < kRapidMs;
      s.lastIndexChangeMs = now;
      s.direction = last < cur ? 1 : -1;
    }
    s.lastFollowedIdx = cur;
  }
  if (l.count < 1 || cur < 0 || cur >= l.count) return false;
  if (!l.scrollable) {
    s.scrollPos = 0;
    s.animating = false;
    s.firstFollowPending = false;
    return true;
  }
  const float target = FollowTarget(ctx, l, cur);
  // A target more than one view length away is jumped to, not swept across.
  const bool far = std::fabs(target - s.scrollPos) > l.viewLength;
  const bool snap = s.firstFollowPending || s.rapid || !s.motionOn || far;
  const char* why = s.firstFollowPending ? "first" : s.rapid ? "rapid" : !s.motionOn ? "motion" : far ? "far" : "near";
  // Cleared only now, because the snap choice and the logged reason both read it.
  s.firstFollowPending = false;
  // The cells are about to move under the pointer. During an animation the comparison is with its
  // destination, so following to the same place again keeps the hover.
  if (std::fabs(target - (s.animating ? s.animTo : s.scrollPos)) >= 0.5f) s.DropHover();
  if (snap) {
    s.scrollPos = target;
    s.animating = false;
  } else {
    // Starts from wherever the strip is now, so a new target in mid-animation causes no jump.
    s.animFrom = s.scrollPos;
    s.animTo = target;
    s.animStartMs = now;
    s.animating = true;
  }
  perf::Log("filmstrip", "follow idx=%d target=%.0f mode=%s why=%s", cur, target, snap ? "snap" : "anim", why);
  return true;
}

// A failed query counts as animations on, the same as the value set before the call.
void FilmStrip::RefreshMotionPreference(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  BOOL value = TRUE;
  const bool ok = SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &value, 0) != FALSE;
  const bool on = !ok || value != FALSE;
  if (!s.motionKnown || on != s.motionOn) perf::Log("filmstrip", "motion on=%d", on ? 1 : 0);
  s.motionKnown = true;
  s.motionOn = on;
}

// One timer serves several needs and the fastest wins: 16 ms for animation or prebake, 100 ms
// while a tip is due, 200 ms for the failure poll alone, and 0 for no timer.
void FilmStrip::ChooseTickPeriod(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  int p;
  if (SuppressReason(ctx) != 0)
    p = 0;
  else if (s.animating || s.prebakeActive)
    p = 16;
  else if (s.hoveredIdx < 0 || s.tipShown)
    p = s.pending > 0 && !s.pollStopped ? 200 : 0;
  else
    p = 100;
  // Setting a timer again restarts its countdown, so an unchanged period must not reach SetTimer,
  // or frequent mouse moves would keep putting the tick off. Without a window tickPeriod stays as
  // it is, and a later call tries again.
  if (p == s.tickPeriod || !views::host::Hwnd(ctx)) return;
  if (p == 0)
    KillTimer(views::host::Hwnd(ctx), window::kTimerFilmTick);
  else
    SetTimer(views::host::Hwnd(ctx), window::kTimerFilmTick, static_cast<UINT>(p), nullptr);
  s.tickPeriod = p;
}

void FilmStrip::OnTickTimer(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  const double now = perf::NowMs();
  if (SuppressReason(ctx) != 0 || (views::host::Hwnd(ctx) && IsIconic(views::host::Hwnd(ctx)))) {
    // Read before the prebake is stopped, so that one cut short is marked to start again.
    if (s.prebakeActive) s.prebakeRearm = true;
    StopPrebake(ctx, "hide", -1);
    // Killed here and not through ChooseTickPeriod, which does not look at the minimized state and
    // could keep the timer running.
    if (s.tickPeriod != 0 && views::host::Hwnd(ctx)) {
      KillTimer(views::host::Hwnd(ctx), window::kTimerFilmTick);
      s.tickPeriod = 0;
    }
    return;
  }
  // The tick does not advance scrollPos itself; while an animation runs it only asks for a
  // repaint.
  bool repaint = s.animating;
  if (s.hoveredIdx >= 0 && !s.tipShown && now - s.hoverStartMs >= kTipDelayMs) {
    s.tipShown = true;
    s.tipIdx = s.hoveredIdx;
    perf::Log("filmstrip", "tip idx=%d", s.tipIdx);
    repaint = true;
  }
  if (s.deferred && now - s.lastIndexChangeMs >= kRapidMs) repaint = true;
  // The failure poll, while visible cells wait and navigation has settled.
  if (s.pending > 0 && !s.pollStopped && (!s.rapid || now - s.lastIndexChangeMs >= kRapidMs)) {
    if (PollFailures(ctx)) {
      s.pollProgressMs = now;
      s.pollStopped = false;
      repaint = true;
    } else if (!s.deferred && now - s.pollProgressMs >= 30000) {
      // After 30 seconds without progress the poll gives up, and ChooseTickPeriod can then let the
      // timer stop.
      s.pollStopped = true;
      perf::Log("filmstrip", "fail poll stop pending=%d idle_ms=%.0f", s.pending, now - s.pollProgressMs);
    }
  }
  if (s.prebakeActive) PrebakeStep(ctx, repaint);
  if (repaint) Repaint(ctx);
  // Comes last because the steps above change its inputs: once the tip shows, for example, the 100
  // ms period is no longer needed.
  ChooseTickPeriod(ctx);
}

// Begins either a thumb drag or a press. OnMouseMove may turn the press into a drag; otherwise
// OnLButtonUp may turn it into a jump.
bool FilmStrip::OnLButtonDown(AppContext& ctx, int x, int y) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!HitTest(ctx, x, y)) return false;
  const FilmStripLayout l = CurrentLayout(ctx);
  s.DropHover();
  s.animating = false;
  const float p = static_cast<float>(l.vertical ? y : x);
  if (IsOnScrollBar(ctx, l, x, y)) {
    const RectF t = ThumbRect(ctx, l, true);
    const float start = l.vertical ? t.top : t.left, end = l.vertical ? t.bottom : t.right;
    // A press on the thumb keeps the grabbed point; elsewhere on the bar the thumb is centred on
    // the pointer. For a thumb at 100 to 220, a press at 130 gives 30, and a press at 400 gives 60
    // and moves the thumb's start to 340, if the track allows it.
    s.grabOffset = p >= start && p <= end ? p - start : (end - start) / 2;
    s.thumbDragging = true;
    s.scrollPos = ScrollFromThumb(ctx, l, p);
  } else {
    s.pressed = true;
    s.dragging = false;
    s.pressCoord = l.vertical ? y : x;
    s.scrollAtPress = s.scrollPos;
    s.pressedIdx = s.CellAt(l, x, y);
    // The path is kept with the index so that the release can tell whether the list changed in
    // between.
    s.pressedPath =
        s.pressedIdx >= 0 ? views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(s.pressedIdx)) : std::wstring();
  }
  // With the capture, moves and the release still arrive when the pointer leaves the window.
  if (views::host::Hwnd(ctx)) SetCapture(views::host::Hwnd(ctx));
  Repaint(ctx);
  return true;
}

// Returns whether anything changed. Both drags return before the hit test, so they go on outside
// the strip.
bool FilmStrip::OnMouseMove(AppContext& ctx, int x, int y) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  // A strip that has been turned off still passes here while hover or drag state remains, so that
  // the code below can clear it.
  if (!IsOn(ctx) && !s.Busy() && !s.hoverInStrip && s.hoveredIdx == -1 && s.tipIdx == -1) return false;
  const double now = perf::NowMs();
  const auto dragged = [&] {
    s.animating = false;
    // Where the strip's visibility follows the control bar, each drag step renews the peek.
    if (DependsOnBar(ctx)) ControlBar::Peek(views::host::Hwnd(ctx), 500);
    return true;
  };
  if (s.thumbDragging) {
    const FilmStripLayout l = CurrentLayout(ctx);
    s.scrollPos = ScrollFromThumb(ctx, l, static_cast<float>(l.vertical ? y : x));
    return dragged();
  }
  const int p = Layout(ctx) == 2 ? y : x;
  if (s.pressed && !s.dragging && std::abs(p - s.pressCoord) > static_cast<int>(R(ctx, 4))) {
    s.dragging = true;
    s.DropHover();
  }
  if (s.dragging) {
    const FilmStripLayout l = CurrentLayout(ctx);
    // Computed from the press, not from the last move, so no error builds up: pressed at 500 with
    // scroll 200, a pointer at 450 gives 250.
    s.scrollPos = std::clamp(s.scrollAtPress - static_cast<float>(p - s.pressCoord), 0.0f, l.maxScroll);
    return dragged();
  }
  const bool inside = HitTest(ctx, x, y);
  int idx = -1;
  bool onBar = false, changed = false;
  if (inside) {
    const FilmStripLayout l = CurrentLayout(ctx);
    idx = s.CellAt(l, x, y);
    onBar = IsOnScrollBar(ctx, l, x, y);
  } else if (s.tipShown) {
    // Dropping tipShown on the way out makes the next entry wait for the full delay again.
    s.tipShown = false;
    changed = true;
  }
  if (idx != s.hoveredIdx) {
    s.hoveredIdx = idx;
    if (idx < 0) {
      // tipShown survives a gap between cells, so the tip appears at once on the next cell.
      s.tipIdx = -1;
    } else if (s.tipShown) {
      s.tipIdx = idx;
      perf::Log("filmstrip", "tip idx=%d", idx);
    } else {
      s.tipIdx = -1;
      s.hoverStartMs = now;
    }
    changed = true;
  }
  if (inside != s.hoverInStrip || onBar != s.hoverOnScrollBar) {
    s.hoverInStrip = inside;
    s.hoverOnScrollBar = onBar;
    changed = true;
  }
  if (!changed) return false;
  ChooseTickPeriod(ctx);
  return true;
}

bool FilmStrip::OnLButtonUp(AppContext& ctx, int x, int y) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (s.thumbDragging) {
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns.
    s.thumbDragging = false;
    const FilmStripLayout l = CurrentLayout(ctx);
    perf::Log("filmstrip", "scroll src=sb pos=%.0f max=%.0f", s.scrollPos, l.maxScroll);
    perf::Log("filmstrip", "drag end why=up");
    ReleaseCapture();
    Repaint(ctx);
    return true;
  }
  if (!s.pressed && !s.dragging) return false;
  const bool wasDragging = s.dragging;
  const int p = Layout(ctx) == 2 ? y : x;
  // The distance is checked here too, for a release that no mouse move came before.
  const bool moved = s.dragging || std::abs(p - s.pressCoord) > static_cast<int>(R(ctx, 4));
  const int idx = s.pressedIdx;
  const std::wstring path = std::move(s.pressedPath);
  s.pressed = s.dragging = false;
  s.pressedIdx = -1;
  s.pressedPath.clear();
  ReleaseCapture();
  if (wasDragging) {
    const FilmStripLayout l = CurrentLayout(ctx);
    perf::Log("filmstrip", "scroll src=drag pos=%.0f max=%.0f", s.scrollPos, l.maxScroll);
    perf::Log("filmstrip", "drag end why=up");
  } else if (!moved && idx >= 0 && idx != views::host::CurrentIndex(ctx) &&
             !(idx == views::host::CurrentIndex(ctx) + 1 && PairShown(ctx))) {
    // The index may name another file by now, so the jump needs the same non-empty path as at the
    // press.
    const std::wstring now = views::host::FileListOf(ctx).PathAt(static_cast<uint64_t>(idx));
    if (!now.empty() && now == path) {
      perf::Log("mode", "filmstrip jump idx=%d", idx);
      commands::NavigateTo(ctx, idx);
    } else {
      perf::Log("mode", "filmstrip jump stale idx=%d", idx);
    }
  }
  Repaint(ctx);
  return true;
}

// A strip with nothing to scroll still consumes the wheel, so the event does not go on to the
// image.
bool FilmStrip::OnMouseWheel(AppContext& ctx, int delta, int x, int y) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!HitTest(ctx, x, y)) return false;
  const FilmStripLayout l = CurrentLayout(ctx);
  if (!l.scrollable || delta == 0) return true;
  // Building on the running animation's destination lets quick notches add up.
  const float base = s.animating ? s.animTo : s.scrollPos;
  // One notch of 120 moves three cells: a delta of -120 with pitch 68 scrolls forward by 204.
  const float pos = std::clamp(base + (static_cast<float>(delta) / -120.0f) * 3 * l.pitch, 0.0f, l.maxScroll);
  // Deltas finer than a notch, as from a touchpad, are applied directly.
  const bool animate = std::abs(delta) >= 120 && s.motionOn;
  if (animate) {
    s.animFrom = s.scrollPos;
    s.animTo = pos;
    s.animStartMs = perf::NowMs();
    s.animating = true;
  } else {
    s.scrollPos = pos;
    s.animating = false;
  }
  s.DropHover();
  perf::Log("filmstrip", "scroll src=wheel pos=%.0f max=%.0f mode=%s", pos, l.maxScroll, animate ? "anim" : "snap");
  ChooseTickPeriod(ctx);
  Repaint(ctx);
  return true;
}

bool FilmStrip::OnMouseLeave(AppContext& ctx) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if ((!s.hoverInStrip && s.hoveredIdx == -1 && s.tipIdx == -1) || s.Busy()) return false;
  // A leave reported while the cursor is still over the strip (the toolkit's leave of a
  // child or an overlay) keeps the hover.
  POINT pt{};
  RECT client{};
  // WM_NCHITTEST takes screen coordinates, so the point is converted to client coordinates only
  // after it.
  if (views::host::Hwnd(ctx) && GetCursorPos(&pt) && GetClientRect(views::host::Hwnd(ctx), &client) &&
      SendMessageW(views::host::Hwnd(ctx), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) == HTCLIENT) {
    POINT at = pt;
    ScreenToClient(views::host::Hwnd(ctx), &at);
    if (at.x >= client.left && at.x < client.right && at.y >= client.top && at.y < client.bottom &&
        HitTest(ctx, at.x, at.y))
      return false;
  }
  s.ClearHoverAndTooltip();
  ChooseTickPeriod(ctx);
  return true;
}

// Ends a press or drag without a jump and leaves the scroll position where it is.
void FilmStrip::EndDrag(AppContext& ctx, const char* why) {
  FilmStrip& s = views::host::FilmStripOf(ctx);
  if (!s.Busy()) return;
  // Read before the flags are cleared, so a plain press logs no drag end.
  const bool drag = s.dragging || s.thumbDragging;
  s.pressed = s.dragging = s.thumbDragging = false;
  s.pressedIdx = -1;
  s.pressedPath.clear();
  if (drag) perf::Log("filmstrip", "drag end why=%s", why);
  // Another window may hold the capture by now; only this window's own is released.
  if (views::host::Hwnd(ctx) && GetCapture() == views::host::Hwnd(ctx)) ReleaseCapture();
}

}  // namespace views
