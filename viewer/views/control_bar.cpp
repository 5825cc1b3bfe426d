// The control bar's geometry, hit tests and its show/fade state machine on timer 104.
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/views/control_bar.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace views {

namespace {

// Computes where the bar and its numbered elements sit, maps points to elements or track
// positions, and animates opacity, hover scale and press feedback. The geometry builds up in one
// direction: UsableWidth limits SliderWidth, both place BarRect, and ElementRect measures from
// there, so the hit tests share one layout. Hit tests and event handlers find the bar through the
// AppContext in the window's user data and give up when there is none. Wake, Peek and hover
// changes set the state and start the timer; OnFadeTimer advances that state and stops the timer
// once nothing is left to animate or watch.
constexpr UINT_PTR kFadeTimer = 104;
constexpr UINT kFadeMs = 16;

float Dip(float n, int dpi) { return n * static_cast<float>(dpi) / 96.0f; }

AppContext* ContextOf(HWND hwnd) {
  return hwnd ? reinterpret_cast<AppContext*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

bool Contains(const plat::gfx::RectF& r, float x, float y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool ClientSize(HWND hwnd, float& w, float& h) {
  RECT rc{};
  if (!GetClientRect(hwnd, &rc)) return false;
  w = static_cast<float>(rc.right - rc.left);
  h = static_cast<float>(rc.bottom - rc.top);
  return true;
}

// The line below which the pointer wakes the bar. With 1000 px of height at 96 dpi and no inset or
// extra it is y = 890, which is 26 above the bar's top at 916.
float TriggerLine(const ControlBar& bar, float clientHeight, int dpi) {
  return clientHeight - bar.bottomInset - Dip(110, dpi) - bar.triggerExtra;
}

// The cursor in client coordinates when it is over the window's client area.
bool CursorInClient(HWND hwnd, POINT& p) {
  if (!GetCursorPos(&p) || !ScreenToClient(hwnd, &p)) return false;
  RECT rc{};
  GetClientRect(hwnd, &rc);
  return p.x >= 0 && p.y >= 0 && p.x < rc.right && p.y < rc.bottom;
}

// Index at x over a track from left + 8 DIP to right - 8 DIP with count positions.
int TrackIndex(const plat::gfx::RectF& r, int dpi, float x, std::uint64_t count) {
  // No positions means no index; this also keeps count - 1, which is unsigned, from wrapping.
  if (count == 0) return -1;
  const float start = r.left + Dip(8, dpi), length = (r.right - Dip(8, dpi)) - start;
  float fraction = length > 0 ? (x - start) / length : 0.0f;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  // Rounds to the nearest position, the first and last lying on the track's ends. With five
  // positions, 0.4 of the track gives 0.4 * 4 + 0.5 = 2.1, index 2.
  const auto index = static_cast<std::int64_t>(fraction * static_cast<float>(count - 1) + 0.5f);
  return static_cast<int>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count - 1)));
}

}  // namespace

// ---------------------------------------------------------------- geometry

float ControlBar::UsableWidth(float clientWidth, int dpi) const {
  if (rightInset <= 0) return clientWidth;
  const float x = SectionShows() ? 206.0f : 0.0f;
  const float left = clientWidth - rightInset;
  // The right inset is respected only while the bar still fits beside it with its shortest slider
  // and 8 DIP at each side. At 96 dpi without the section that takes 798: a client of 1200 with an
  // inset of 300 leaves 900, which is used, but an inset of 450 leaves 750 and the bar centres on
  // the full 1200.
  return left - 2 * Dip(8, dpi) >= Dip(694 + x + 88, dpi) ? left : clientWidth;
}

// The slider takes up what the fixed 694 DIP (900 with the section) leave over, within 88 to 180.
// At 96 dpi a usable width of 800 gives 800 - 16 - 694 = 90.
float ControlBar::SliderWidth(float clientWidth, int dpi) const {
  const float x = SectionShows() ? 206.0f : 0.0f;
  const float s = UsableWidth(clientWidth, dpi) - 2 * Dip(8, dpi) - Dip(694 + x, dpi);
  return std::clamp(s, Dip(88, dpi), Dip(180, dpi));
}

plat::gfx::RectF ControlBar::BarRect(float clientWidth, float clientHeight, int dpi) const {
  const float x = SectionShows() ? 206.0f : 0.0f;
  const float width = Dip(694 + x, dpi) + SliderWidth(clientWidth, dpi);
  const float usable = UsableWidth(clientWidth, dpi);
  const float left = (usable - width) / 2;
  // The bar is 52 DIP high and floats 32 above the bottom inset.
  const float bottom = clientHeight - bottomInset - Dip(32, dpi);
  return plat::gfx::RectF{left, bottom - Dip(52, dpi), left + width, bottom};
}

// The same left, top and bottom as the bar, but 74 DIP shorter, so it ends exactly where element
// 16 begins.
plat::gfx::RectF ControlBar::PillRect(float clientWidth, float clientHeight, int dpi) const {
  plat::gfx::RectF r = BarRect(clientWidth, clientHeight, dpi);
  const float x = SectionShows() ? 206.0f : 0.0f;
  r.right = r.left + Dip(620 + x, dpi) + SliderWidth(clientWidth, dpi);
  return r;
}

plat::gfx::RectF ControlBar::ElementRect(float clientWidth, float clientHeight, int dpi, int element) const {
  // An empty rectangle stands for numbers without an element, and below for the section's two
  // elements while the section is off.
  if (element < 0 || element > 19 || element == 15 || element == 19) return {};
  if ((element == 17 || element == 18) && !SectionShows()) return {};
  const plat::gfx::RectF bar = BarRect(clientWidth, clientHeight, dpi);
  // Back to DIP, because the offsets below pass through Dip once more; a pixel value would be
  // scaled twice at higher dpi.
  const float s = SliderWidth(clientWidth, dpi) * 96.0f / static_cast<float>(dpi);  // in DIP
  const float x = SectionShows() ? 206.0f : 0.0f;
  float l = 0, r = 0;
  // Buttons are 42 DIP wide and adjoin: element 0 spans 16 to 58, element 5 spans 226 to 268. The
  // slider follows with 10 DIP of air at both ends, and element 7 starts at 268 + s. Elements 17
  // and 18 come after 14 and push 16 to the right by x.
  if (element <= 5) {
    l = 16 + 42.0f * element;
    r = 58 + 42.0f * element;
  } else if (element == 6) {
    l = 278;
    r = 258 + s;
  } else if (element <= 14) {
    l = 268 + s + 42.0f * (element - 7);
    r = 310 + s + 42.0f * (element - 7);
  } else if (element == 16) {
    l = 620 + s + x;
    r = 662 + s + x;
  } else if (element == 17) {
    l = 604 + s;
    r = 646 + s;
  } else {
    l = 646 + s;
    r = 746 + s;
  }
  return plat::gfx::RectF{bar.left + Dip(l, dpi), bar.top + Dip(5, dpi), bar.left + Dip(r, dpi), bar.top + Dip(47, dpi)};
}

// ---------------------------------------------------------------- hit tests

int ControlBar::ButtonAt(HWND hwnd, int dpi, int x, int y) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return -1;
  const ControlBar& bar = views::host::ControlBarOf(*ctx);
  float w = 0, h = 0;
  if (bar.Hidden() || !bar.Wanted() || !ClientSize(hwnd, w, h)) return -1;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // Rejects points off the bar before walking the elements. A point on the bar but between
  // elements also ends as -1, so use IsOverBar to ask about the bar itself.
  if (!Contains(bar.BarRect(w, h, dpi), fx, fy)) return -1;
  for (int e = 0; e < 20; ++e) {
    // 15 and 19 are numbers of no element (no rectangle, nothing drawn): the view-mode
    // popup that a release on 19 would toggle is never reached from the bar.
    if (e == 15 || e == 19) continue;
    if ((e == 17 || e == 18) && !bar.SectionShows()) continue;
    if (Contains(bar.ElementRect(w, h, dpi, e), fx, fy)) return e;
  }
  return -1;
}

bool ControlBar::IsOverBar(HWND hwnd, int dpi, int x, int y) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return false;
  const ControlBar& bar = views::host::ControlBarOf(*ctx);
  float w = 0, h = 0;
  if (bar.Hidden() || !bar.Wanted() || !ClientSize(hwnd, w, h)) return false;
  return Contains(bar.BarRect(w, h, dpi), static_cast<float>(x), static_cast<float>(y));
}

bool ControlBar::IsEngaged(HWND hwnd, int dpi) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return false;
  const ControlBar& bar = views::host::ControlBarOf(*ctx);
  // A drag or a held press counts wherever the pointer is; otherwise the bar must be at least
  // partly visible and under the cursor. Callers use this to hold back an inset change that would
  // move the bar during use.
  if (bar.scrubbing || bar.frameScrubbing || bar.pressedElement >= 0) return true;
  if (bar.opacity <= 0) return false;
  POINT p{};
  return CursorInClient(hwnd, p) && IsOverBar(hwnd, dpi, p.x, p.y);
}

void ControlBar::ScrubTo(HWND hwnd, int x, int dpi, int count) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  ControlBar& bar = views::host::ControlBarOf(*ctx);
  float w = 0, h = 0;
  ClientSize(hwnd, w, h);
  // Only records the position under the pointer and repaints; going to that entry is not done
  // here. Points beyond the track clamp to its first or last position, and an empty list gives -1.
  bar.scrubIndex = count > 0 ? TrackIndex(bar.ElementRect(w, h, dpi, 6), dpi, static_cast<float>(x),
                                          static_cast<std::uint64_t>(count))
                             : -1;
  bar.sliderHoverX = static_cast<float>(x);
  InvalidateRect(hwnd, nullptr, FALSE);
}

int ControlBar::CounterIndexAt(HWND hwnd, int dpi, int x) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return -1;
  const ControlBar& bar = views::host::ControlBarOf(*ctx);
  if (!bar.SectionShows() || bar.animationFrameCount == 0) return -1;
  float w = 0, h = 0;
  ClientSize(hwnd, w, h);
  // Element 18 doubles as a track over the frames. Only x counts, so the caller decides whether
  // the pointer is on it.
  return TrackIndex(bar.ElementRect(w, h, dpi, 18), dpi, static_cast<float>(x), bar.animationFrameCount);
}

// ---------------------------------------------------------------- showing and fading

void ControlBar::StartTimer(HWND hwnd, const char* source) {
  if (Hidden() || !hwnd) return;
  // Recorded even while the timer runs, since ApplyHiddenSetting kills it through this window. The
  // early return below keeps the tick count of a running timer.
  timerWindow = hwnd;
  if (timerRunning) return;
  SetTimer(hwnd, kFadeTimer, kFadeMs, nullptr);
  timerRunning = true;
  timerTicks = 0;
  perf::Log("shell", "controlbar timer start src=%s pinned=%d summoned=%d op=%.2f", source, pinned ? 1 : 0,
            summoned ? 1 : 0, static_cast<double>(opacity));
}

void ControlBar::Wake(HWND hwnd, const char* src) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  ControlBar& bar = views::host::ControlBarOf(*ctx);
  if (bar.Hidden()) return;
  bar.shown = true;
  // A fully opaque bar that is pinned or summoned has nothing to fade and is exempt from
  // auto-hide, so it needs no timer. In other cases the timer must run, if only to notice the
  // pointer leaving.
  if (!(bar.opacity >= 1.0f && (bar.pinned || bar.summoned))) bar.StartTimer(hwnd, src);
}

std::uint32_t ControlBar::Peek(HWND hwnd, unsigned ms) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return 0;
  ControlBar& bar = views::host::ControlBarOf(*ctx);
  // A hidden bar starts no peek and returns the deadline it already had.
  if (bar.Hidden()) return bar.peekDeadline;
  bar.shown = true;
  bar.StartTimer(hwnd, "peek");
  if (!bar.peekActive || bar.peekMs != ms) perf::Log("shell", "controlbar peek ms=%lu", static_cast<unsigned long>(ms));
  bar.peekActive = true;
  // A further peek replaces the deadline, so a shorter one can also bring the end forward.
  bar.peekDeadline = GetTickCount() + ms;
  bar.peekMs = ms;
  return bar.peekDeadline;
}

void ControlBar::RefreshHover(HWND hwnd, int dpi) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  ControlBar& bar = views::host::ControlBarOf(*ctx);
  const int before = bar.hovered;
  POINT p{};
  // Asks for the real cursor position, for changes that happen under a resting pointer. p is read
  // for the slider only when the hover test has succeeded, hence when it is valid.
  bar.hovered = CursorInClient(hwnd, p) ? ButtonAt(hwnd, dpi, p.x, p.y) : -1;
  bar.sliderHoverX = bar.hovered == 6 ? static_cast<float>(p.x) : -1.0f;
  InvalidateRect(hwnd, nullptr, FALSE);
  if (bar.hovered != before && !bar.Hidden()) bar.StartTimer(hwnd, "refresh");
}

bool ControlBar::OnMouseMove(HWND hwnd, int x, int y, int dpi, int count) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return false;
  ControlBar& bar = views::host::ControlBarOf(*ctx);
  // During a drag the move belongs to the slider alone: hover and waking are skipped, even when
  // the pointer has left the bar.
  if (bar.scrubbing) {
    ScrubTo(hwnd, x, dpi, count);
    return true;
  }
  float w = 0, h = 0;
  ClientSize(hwnd, w, h);
  if (static_cast<float>(y) > TriggerLine(bar, h, dpi) || IsOverBar(hwnd, dpi, x, y) || bar.pinned) Wake(hwnd, "move");
  const int before = bar.hovered;
  const float beforeX = bar.sliderHoverX;
  bar.hovered = ButtonAt(hwnd, dpi, x, y);
  bar.sliderHoverX = bar.hovered == 6 ? static_cast<float>(x) : -1.0f;
  if (bar.hovered != before) bar.StartTimer(hwnd, "hover");
  // A change of section or insets that waits for the bar to be free also asks for a repaint, but
  // not while the bar is engaged.
  const bool pending = (bar.animationPresent != bar.animationSectionShown || bar.wantedBottomInset != bar.bottomInset ||
                        bar.wantedRightInset != bar.rightInset) &&
                       !IsEngaged(hwnd, dpi);
  return bar.hovered != before || bar.sliderHoverX != beforeX || pending;
}

void ControlBar::ApplyHiddenSetting(HWND hwnd, const char* source) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  ControlBar& bar = views::host::ControlBarOf(*ctx);
  const bool hidden = bar.Hidden();
  // Acts only on a change of the setting, so the fade timer can call it on each tick at no cost.
  if (hidden == bar.appliedHidden) return;
  bar.appliedHidden = hidden;
  if (hidden) {
    bar.shown = false;
    // Hiding skips the fade: opacity drops to 0 at once, and hover, ripple and peek are reset so
    // that nothing stale shows when the bar returns.
    bar.opacity = 0;
    bar.hovered = -1;
    bar.sliderHoverX = -1;
    bar.rippleElement = -1;
    bar.rippleScale = 1;
    bar.rippleAlpha = 0;
    std::fill(std::begin(bar.hoverScale), std::end(bar.hoverScale), 1.0f);
    bar.peekActive = false;
    if (bar.timerRunning) {
      KillTimer(bar.timerWindow ? bar.timerWindow : hwnd, kFadeTimer);
      bar.timerRunning = false;
      perf::Log("shell", "controlbar timer stop why=hidden ticks=%u", bar.timerTicks);
    }
  } else if (bar.pinned || bar.summoned) {
    bar.shown = true;
    bar.StartTimer(hwnd, "unhide");
  }
  perf::Log("shell", "controlbar hidden=%d pinned=%d summoned=%d src=%s", hidden ? 1 : 0, bar.pinned ? 1 : 0,
            bar.summoned ? 1 : 0, source);
  InvalidateRect(hwnd, nullptr, FALSE);
}

void ControlBar::Restore(ControlBar& bar, HWND hwnd, bool pinnedState) {
  // Set before ApplyHiddenSetting, whose unhide branch reads pinned to decide whether to show the
  // bar.
  bar.pinned = pinnedState;
  ApplyHiddenSetting(hwnd, "restore");
  perf::Log("shell", "controlbar restore pinned=%d hidden=%d", bar.pinned ? 1 : 0, bar.Hidden() ? 1 : 0);
  if (bar.Hidden()) return;
  if (bar.pinned) {
    bar.shown = true;
    if (bar.opacity < 1.0f) bar.StartTimer(hwnd, "restore");
  } else if (bar.shown || bar.opacity > 0) {
    bar.StartTimer(hwnd, "restore");
  }
}

void ControlBar::OnFadeTimer(HWND hwnd, int dpi) {
  AppContext* ctx = ContextOf(hwnd);
  if (!ctx) return;
  ControlBar& bar = views::host::ControlBarOf(*ctx);
  // Comes first, because it may stop the timer; the park step at the end then sees timerRunning
  // false and returns.
  ApplyHiddenSetting(hwnd, "timer");
  if (bar.timerRunning) ++bar.timerTicks;
  bool changed = false;
  // Fade: in after two ticks, out after three.
  const bool fadingOut = bar.Hidden() || !bar.Wanted();
  if (fadingOut) {
    if (bar.opacity > 0) {
      // From 1 the opacity goes to 0.65, 0.30 and then 0, where the clamp makes the test below
      // exact.
      bar.opacity = std::max(0.0f, bar.opacity - 0.35f);
      changed = true;
      if (bar.opacity <= 0) {
        KillTimer(hwnd, kFadeTimer);
        bar.timerRunning = false;
        perf::Log("shell", "controlbar timer stop why=faded ticks=%u", bar.timerTicks);
        bar.hovered = -1;
        bar.sliderHoverX = -1;
      }
    }
  } else if (bar.opacity < 1) {
    bar.opacity = std::min(1.0f, bar.opacity + 0.65f);
    changed = true;
  }
  // Peek end.
  if (bar.peekActive && static_cast<std::int32_t>(GetTickCount() - bar.peekDeadline) >= 0) bar.peekActive = false;
  // Auto-hide.
  if (bar.shown && !bar.pinned && !bar.scrubbing && !bar.frameScrubbing && !bar.summoned && !bar.peekActive &&
      bar.pressedElement < 0) {
    float w = 0, h = 0;
    ClientSize(hwnd, w, h);
    POINT p{};
    const bool cursor = GetCursorPos(&p) && ScreenToClient(hwnd, &p);
    // The band runs over the full client width from the trigger line to the bottom. If the cursor
    // cannot be read it counts as outside. Clearing shown comes after this tick's fade step, so it
    // affects the fade from the next tick on.
    const bool inBand = cursor && p.x >= 0 && static_cast<float>(p.x) < w &&
                        static_cast<float>(p.y) > TriggerLine(bar, h, dpi) && static_cast<float>(p.y) < h;
    if (!inBand && !(cursor && IsOverBar(hwnd, dpi, p.x, p.y))) bar.shown = false;
  }
  // Hover scale.
  bool scalesSettled = true;
  for (int e = 0; e < 20; ++e) {
    // The two tracks, 6 and 18, do not grow. A button goes from 1 to 1.15 and on to 1.3 in about
    // two ticks; the tolerance below lets a rounding remainder count as settled.
    const float target = (e == bar.hovered && e != 6 && e != 18) ? 1.3f : 1.0f;
    float& s = bar.hoverScale[e];
    if (s < target) s = std::min(target, s + 0.15f), changed = true;
    else if (s > target) s = std::max(target, s - 0.15f), changed = true;
    if (std::fabs(s - target) > 1e-4f) scalesSettled = false;
  }
  // Press feedback.
  if (bar.rippleElement >= 0) {
    // Cleared one tick after both values reach their limits, so the final step is still painted.
    if (bar.rippleAlpha <= 0 && bar.rippleScale >= 1) {
      bar.rippleElement = -1;
    } else {
      bar.rippleScale = std::min(1.0f, bar.rippleScale + 0.08f);
      bar.rippleAlpha = std::max(0.0f, bar.rippleAlpha - 0.15f);
      changed = true;
    }
  }
  // Pending insets.
  const bool insetPending = bar.wantedBottomInset != bar.bottomInset || bar.wantedRightInset != bar.rightInset;
  const bool engaged = insetPending && IsEngaged(hwnd, dpi);
  if (insetPending && !engaged) changed = true;
  if (changed) InvalidateRect(hwnd, nullptr, FALSE);
  // Park.
  if (!bar.timerRunning) return;
  // Evaluated anew instead of reusing fadingOut, as auto-hide may have changed the answer in this
  // tick. With the old value a bar at opacity 1 would count as finished and the timer would stop
  // before fading it out.
  const bool fadeDone = (bar.Hidden() || !bar.Wanted()) ? bar.opacity <= 0 : bar.opacity >= 1;
  // While shown but neither pinned nor summoned, the bar keeps the timer alive, since this tick is
  // what detects that the pointer has left.
  const bool autoHideWatch = bar.shown && !bar.pinned && !bar.summoned;
  if (fadeDone && scalesSettled && bar.rippleElement < 0 && !engaged && !bar.peekActive && !autoHideWatch) {
    KillTimer(hwnd, kFadeTimer);
    bar.timerRunning = false;
    perf::Log("shell", "controlbar timer park ticks=%u hover=%d pinned=%d summoned=%d op=%.2f", bar.timerTicks,
              bar.hovered, bar.pinned ? 1 : 0, bar.summoned ? 1 : 0, static_cast<double>(bar.opacity));
  }
}

}  // namespace views
