// The slideshow's start, stop, pause, interval and steps (timer 120), and the power block
// that keeps the display awake while it runs.
#include <algorithm>
#include <random>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/sys/power_block.h"
#include "platform/window/window.h"
#include "viewer/filelist/file_list.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_host.h"
#include "viewer/output/slideshow_state.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/notification.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace output {

using foundation::Lang;
using render::KenBurnsPose;
using views::DualView;
using views::Notification;

namespace {

using output::ClampInterval;
using output::IntervalMs;

// The flag makes repeated calls harmless, so each way of stopping may switch the block off without
// asking first. ES_CONTINUOUS keeps a request in force until the next call, and alone it withdraws
// the display and system requests. Such a request belongs to the calling thread, so on and off
// must come from the same one.
void PowerBlock(AppContext& ctx, bool on) {
  bool& blocked = output::host::SlideshowOf(ctx).powerBlocked;
  if (on == blocked) return;
  blocked = on;
  const plat::EXECUTION_STATE previous = plat::SetThreadExecutionState(
      on ? plat::ES_CONTINUOUS | plat::ES_DISPLAY_REQUIRED | plat::ES_SYSTEM_REQUIRED : plat::ES_CONTINUOUS);
  perf::Log("slideshow", "power-block %s (prev=0x%08X)", on ? "on" : "off", previous);
}

void Toast(AppContext& ctx, const std::wstring& text, unsigned long ms) {
  Notification::Show(views::host::Hwnd(ctx), text, ms, Notification::Ordinary);
}

std::wstring IntervalText(const char* labelKey, int seconds) {
  return std::wstring(Lang(labelKey)) + L": " + std::to_wstring(seconds) + Lang("Common.UnitSec");
}

void Repaint(AppContext& ctx) {
  if (HWND hwnd = views::host::Hwnd(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// Must run before TakeSnapshots, since `from` is the index of the last snapshot.
void LogManualReset(AppContext& ctx, const char* why, std::uint32_t elapsed, bool paused) {
  const Slideshow& s = output::host::SlideshowOf(ctx);
  perf::Log("slideshow", "manual-nav reset why=%s idx=%d from=%d seq=%u elapsed=%ums paused=%d", why,
            views::host::CurrentIndex(ctx), s.indexSnapshot, output::EngineSequence(ctx), elapsed, paused ? 1 : 0);
}

// Resets the motion and the interval but not `paused`, relying on each stop to have cleared it.
// The snapshots are taken here so that navigation from before the start is not mistaken for the
// user's during the show. The gate starts at off, and the first tick works it out.
void Start(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  s.running = true;
  s.kenBurnsFrom = s.kenBurnsTo = 1.0f;
  s.segmentStartMs = s.segmentDurationMs = s.frozenElapsedMs = 0;
  s.captureHasPose = false;
  output::ClearPoseStatistics(s);
  s.kenBurnsFocalCounter = 3;
  s.kenBurnsSegment = 0;
  s.kenBurnsGate = -1;
  s.pollPeriod = 30;
  s.intervalStart = GetTickCount();
  output::TakeSnapshots(ctx);
  s.minimised = false;
  if (HWND hwnd = views::host::Hwnd(ctx)) SetTimer(hwnd, window::kTimerSlideshow, 30, nullptr);
  PowerBlock(ctx, true);
  SlideshowMusic::Start(ctx);
}

void StartedDone(AppContext& ctx) {
  window::Rearm(ctx, "slideshow-start", true);
  Repaint(ctx);
}

void StopByToggle(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  s.running = false;
  if (HWND hwnd = views::host::Hwnd(ctx)) KillTimer(hwnd, window::kTimerSlideshow);
  s.paused = false;
  PowerBlock(ctx, false);
  SlideshowMusic::Stop(ctx);
  Toast(ctx, Lang("Slideshow.Stopped"), 1000);
  perf::Log("slideshow", "stop");
  window::Rearm(ctx, "slideshow-stop", false);
  Repaint(ctx);
}

// Requests no repaint itself: when Tick led here, its own repaint at the end still follows unless
// the window is minimised.
void EndOfList(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  s.running = s.paused = false;
  if (HWND hwnd = views::host::Hwnd(ctx)) KillTimer(hwnd, window::kTimerSlideshow);
  PowerBlock(ctx, false);
  SlideshowMusic::Stop(ctx);
  Toast(ctx, Lang("Slideshow.Finished"), 1500);
  perf::Log("slideshow", "end (loop off)");
  window::Rearm(ctx, "slideshow-end", false);
}

// Seeded once, at the first random step, and then shared by all later shows.
std::mt19937& RandomSource() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

}  // namespace

void Slideshow::Toggle(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  if (s.running) {
    StopByToggle(ctx);
    return;
  }
  if (views::host::FileListOf(ctx).Count() == 0) return;
  Start(ctx);
  const vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  const auto& v = settings.values;
  Toast(ctx, Lang("Slideshow.Started"), 1000);
  perf::Log("slideshow", "start interval=%ds loop=%d random=%d effect=%d", ClampInterval(v.SlideshowInterval),
            v.SlideshowLoop ? 1 : 0, v.SlideshowRandom ? 1 : 0, output::Effect(settings));
  StartedDone(ctx);
}

void Slideshow::StartWithInterval(AppContext& ctx, int seconds) {
  if (output::host::SlideshowOf(ctx).running) {
    SetInterval(ctx, seconds);
    return;
  }
  // Checked before the setting is touched, so an empty list leaves the stored interval as it was.
  if (views::host::FileListOf(ctx).Count() == 0) return;
  vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  settings.values.SlideshowInterval = ClampInterval(seconds);
  settings.Save();
  Start(ctx);
  const auto& v = settings.values;
  Toast(ctx, IntervalText("Slideshow.Started", v.SlideshowInterval), 1200);
  perf::Log("slideshow", "start-interval %ds loop=%d random=%d effect=%d", v.SlideshowInterval, v.SlideshowLoop ? 1 : 0,
            v.SlideshowRandom ? 1 : 0, output::Effect(settings));
  StartedDone(ctx);
}

void Slideshow::SetInterval(AppContext& ctx, int seconds) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  settings.values.SlideshowInterval = ClampInterval(seconds);
  if (s.running) {
    RestartInterval(ctx, GetTickCount(), false, "interval");
    // Matters when paused: resuming then counts the new interval from zero instead of from the old
    // frozen part.
    s.elapsedAtPause = 0;
  }
  settings.Save();
  Toast(ctx, IntervalText("Slideshow.IntervalLabel", settings.values.SlideshowInterval), 1200);
}

// Unlike the toggle, this also drops a running transition with its captured picture and backdrop.
// Only the slideshow timer and the rearm depend on `running`; the rest is done even when the show
// has already stopped, so leftovers of a transition go too.
void Slideshow::Stop(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  if (s.running) {
    s.running = false;
    if (HWND hwnd = views::host::Hwnd(ctx)) KillTimer(hwnd, window::kTimerSlideshow);
    window::Rearm(ctx, "slideshow-stop", false);
  }
  s.paused = false;
  PowerBlock(ctx, false);
  SlideshowMusic::Stop(ctx);
  s.transitionActive = false;
  s.captureBitmap.reset();
  output::ReleaseBackdrop(views::host::RendererOf(ctx));
  if (HWND hwnd = views::host::Hwnd(ctx)) KillTimer(hwnd, window::kTimerTransition);
}

void Slideshow::TogglePause(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  if (!s.running) return;
  const std::uint32_t now = GetTickCount();
  if (!s.paused) {
    if (HWND hwnd = views::host::Hwnd(ctx)) KillTimer(hwnd, window::kTimerSlideshow);
    // With the timer gone, a navigation since the last tick would go unnoticed, so it is settled
    // now, before the elapsed time is frozen.
    if (const char* why = output::ManualNavigation(ctx)) {
      LogManualReset(ctx, why, now - s.intervalStart, false);
      RestartInterval(ctx, now, true, "manual");
    }
    output::TakeSnapshots(ctx);
    // Capped at one interval in case the tick is late. Paused 2000 ms into 5000, it keeps 2000,
    // and resuming sets the start to now - 2000, leaving 3000. The unsigned subtraction also holds
    // across the tick counter's wrap: from 4294967000 to 704 gives 1000 ms.
    s.elapsedAtPause = std::min(IntervalMs(views::host::SettingsOf(ctx)), now - s.intervalStart);
    // std::clamp needs an upper bound not below the lower one, hence the inner max.
    s.frozenElapsedMs = std::clamp(perf::NowMs() - s.segmentStartMs, 0.0, std::max(0.0, s.segmentDurationMs));
    s.paused = true;
    Toast(ctx, Lang("Slideshow.Paused"), 1000);
    perf::Log("slideshow", "pause elapsed=%ums", s.elapsedAtPause);
    if (s.kenBurnsGate != -1) {
      KenBurnsPose pose = output::RestPose();
      // The pose is computed only while the motion is live; a gate above 0 logs the rest pose.
      if (s.kenBurnsGate == 0) ComputeKenBurnsPose(ctx, pose);
      output::LogFreeze(s, pose);
    }
  } else {
    // Comes first because the segment restart and the timer period below both read the gate.
    UpdateKenBurnsGate(ctx, false);
    const char* why = output::ManualNavigation(ctx);
    const bool navigated = why != nullptr;
    // No tick runs during a pause, so a navigation made then is found only here; the new picture
    // gets a whole interval.
    if (navigated) {
      LogManualReset(ctx, why, s.elapsedAtPause, true);
      s.elapsedAtPause = 0;
    }
    output::TakeSnapshots(ctx);
    s.intervalStart = now - s.elapsedAtPause;
    // Moves the segment's start forward by the length of the pause, so the motion goes on from
    // where it froze instead of jumping.
    s.segmentStartMs = perf::NowMs() - s.frozenElapsedMs;
    // A picture chosen during the pause needs a new segment only if the old one had got under way
    // or started visibly enlarged; otherwise the untouched segment serves it.
    if (navigated && s.kenBurnsGate == 0 && (s.frozenElapsedMs > 0 || s.kenBurnsFrom > 1.0005f))
      RestartInterval(ctx, s.intervalStart, true, "manual");
    output::ClearPoseStatistics(s);
    // A live motion is polled every 10 ms for smoothness; without one 30 ms is enough.
    s.pollPeriod = s.kenBurnsGate == 0 ? 10 : 30;
    if (HWND hwnd = views::host::Hwnd(ctx)) SetTimer(hwnd, window::kTimerSlideshow, s.pollPeriod, nullptr);
    s.paused = false;
    Toast(ctx, Lang("Slideshow.Resumed"), 1000);
    perf::Log("slideshow", "resume elapsed=%ums", s.elapsedAtPause);
  }
  Repaint(ctx);
}

// Separates a mere shift of the index from a user's move that no tick has seen yet. Say the
// snapshot holds sequence 7, index 4. If removing an entry turns index 4 into 3 at sequence 7, the
// snapshot just follows to 3. If the user had first gone to index 6 at sequence 8, both values
// differ, so the old snapshot stays and the note is set.
void Slideshow::OnListRenumbered(AppContext& ctx, std::uint32_t sequenceBefore, int previousIndex) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  if (!s.running) return;
  const int current = views::host::CurrentIndex(ctx);
  if (s.lastShownIndex == previousIndex) s.lastShownIndex = current;
  if (sequenceBefore != s.sequenceSnapshot && previousIndex != s.indexSnapshot) {
    s.renumberNote = true;
    perf::Log("slideshow", "renumbered idx=%d from=%d (unseen nav before it kept as note)", current, previousIndex);
    return;
  }
  s.sequenceSnapshot = output::EngineSequence(ctx);
  s.indexSnapshot = current;
  perf::Log("slideshow", "renumbered idx=%d from=%d (not a manual nav)", current, previousIndex);
}

void Slideshow::Tick(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  if (!s.running || s.paused) return;
  const std::uint32_t now = GetTickCount();
  // Asked before the interval's end, so a picture the user has just chosen gets its own interval
  // instead of being stepped past at once.
  if (const char* why = output::ManualNavigation(ctx)) {
    LogManualReset(ctx, why, now - s.intervalStart, false);
    RestartInterval(ctx, now, true, "manual");
  } else if (now - s.intervalStart >= IntervalMs(views::host::SettingsOf(ctx))) {
    Advance(ctx);
  }
  // Must follow Advance: it records the show's own step, which the next tick would otherwise take
  // for the user's.
  output::TakeSnapshots(ctx);
  // Advance may have ended the show at the last picture.
  if (s.running) UpdateKenBurnsGate(ctx, false);
  const HWND hwnd = views::host::Hwnd(ctx);
  if (!hwnd) return;
  // The minimised state belongs to the top-level window, which need not be this one.
  HWND root = GetAncestor(hwnd, GA_ROOT);
  const bool iconic = IsIconic(root ? root : hwnd);
  // Only repaints are held back while minimised; the steps above go on. The change is logged once
  // each way, and a restored window falls through to a repaint.
  if (iconic != s.minimised) {
    s.minimised = iconic;
    if (iconic) {
      perf::Log("slideshow", "repaint paused (minimized)");
      return;
    }
    perf::Log("slideshow", "repaint resumed");
  } else if (iconic) {
    return;
  }
  Repaint(ctx);
}

void Slideshow::Advance(AppContext& ctx) {
  filelist::FileList& list = views::host::FileListOf(ctx);
  const vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  const bool dualActive = views::host::DualViewOf(ctx).active;
  const int n = static_cast<int>(list.Count());
  if (n <= 0) return;
  const int current = views::host::CurrentIndex(ctx);
  int idx = current;
  // Without a current picture the step is reckoned from the list's anchor, or from 0 if that is
  // negative.
  if (idx < 0) idx = std::max(0, list.AnchorIndex());
  const int last = n - 1;
  const bool random = settings.values.SlideshowRandom && n > 1;
  int step = 1;
  bool dualLastPairEnds = false;
  if (!random) {
    if (idx < last && current >= 0) {
      if (views::host::QuadViewOf(ctx).active) {
        step = 4;
      } else if (dualActive) {
        step = DualView::StepCount(ctx, +1);
      } else {
        perf::Log("slideshow", "advance next %d -> %d", idx, std::min(last, idx + 1));
        commands::NavigateBy(ctx, +1);
        RestartInterval(ctx, GetTickCount(), true, "advance");
        return;
      }
    }
    // With 10 entries, index 8 and step 2, 8 + 2 passes the last index 9. If both remaining
    // pictures are already on screen, the list counts as finished instead of stepping on to show
    // the last one again.
    if (step >= 2 && idx + step > last && dualActive) dualLastPairEnds = output::DualLastPairShown(ctx, idx, step);
  }
  if (idx >= last || dualLastPairEnds) {
    if (!settings.values.SlideshowLoop) {
      EndOfList(ctx);
      return;
    }
    perf::Log("slideshow", "advance wrap -> 0");
    commands::NavigateTo(ctx, 0);
  } else if (random) {
    std::uniform_int_distribution<int> pickOf(0, last);
    int pick = idx;
    // Redraws when the current picture comes up, but at most 8 times, so a repeat is possible, if
    // rare: with two entries the chance is 1 in 256.
    for (int i = 0; i < 8 && pick == idx; ++i) pick = pickOf(RandomSource());
    perf::Log("slideshow", "advance random %d -> %d", idx, pick);
    commands::NavigateTo(ctx, pick);
  } else {
    perf::Log("slideshow", "advance next %d -> %d", idx, std::min(last, idx + step));
    // `step` serves only the end check and the log; the move itself is one NavigateBy forward in
    // every view.
    commands::NavigateBy(ctx, +1);
  }
  // Takes a fresh tick, so time spent in the navigation is not charged to the new picture's
  // interval.
  RestartInterval(ctx, GetTickCount(), true, "advance");
}

}  // namespace output
