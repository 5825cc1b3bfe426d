// The slideshow's start, stop, pause, interval and steps (timer 120), and the power block
// that keeps the display awake while it runs.
#include <algorithm>
#include <random>

#include "core/base/perf_log.h"
#include "platform/sys/power_block.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/lang.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_state.h"
#include "viewer/views/command_entries.h"
#include "viewer/views/window_entries.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/notification.h"

namespace {

using slideshowstate::ClampInterval;
using slideshowstate::IntervalMs;

// Process-wide: the power request is on (UI thread only).
bool g_powerBlock = false;

void PowerBlock(bool on) {
  if (on == g_powerBlock) return;
  g_powerBlock = on;
  const plat::EXECUTION_STATE previous = plat::SetThreadExecutionState(
      on ? plat::ES_CONTINUOUS | plat::ES_DISPLAY_REQUIRED | plat::ES_SYSTEM_REQUIRED : plat::ES_CONTINUOUS);
  perf::Log("slideshow", "power-block %s (prev=0x%08X)", on ? "on" : "off", previous);
}

void Toast(AppContext& ctx, const std::wstring& text, unsigned long ms) {
  Notification::Show(ctx.hwnd, text, ms, Notification::Ordinary);
}

std::wstring IntervalText(const char* labelKey, int seconds) {
  return std::wstring(Lang(labelKey)) + L": " + std::to_wstring(seconds) + Lang("Common.UnitSec");
}

void Repaint(AppContext& ctx) {
  if (ctx.hwnd) InvalidateRect(ctx.hwnd, nullptr, FALSE);
}

void LogManualReset(AppContext& ctx, const char* why, std::uint32_t elapsed, bool paused) {
  const Slideshow& s = ctx.slideshow;
  perf::Log("slideshow", "manual-nav reset why=%s idx=%d from=%d seq=%u elapsed=%ums paused=%d", why,
            ctx.currentIndex, s.indexSnapshot, slideshowstate::EngineSequence(ctx), elapsed, paused ? 1 : 0);
}

void Start(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  s.running = true;
  s.kenBurnsFrom = s.kenBurnsTo = 1.0f;
  s.segmentStartMs = s.segmentDurationMs = s.frozenElapsedMs = 0;
  s.captureHasPose = false;
  slideshowstate::ClearPoseStatistics(s);
  s.kenBurnsFocalCounter = 3;
  s.kenBurnsSegment = 0;
  s.kenBurnsGate = -1;
  s.pollPeriod = 30;
  s.intervalStart = GetTickCount();
  slideshowstate::TakeSnapshots(ctx);
  s.minimised = false;
  if (ctx.hwnd) SetTimer(ctx.hwnd, appwindow::kTimerSlideshow, 30, nullptr);
  PowerBlock(true);
  SlideshowMusic::Start(ctx);
}

void StartedDone(AppContext& ctx) {
  zoomupgrade::Rearm(ctx, "slideshow-start", true);
  Repaint(ctx);
}

void StopByToggle(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  s.running = false;
  if (ctx.hwnd) KillTimer(ctx.hwnd, appwindow::kTimerSlideshow);
  s.paused = false;
  PowerBlock(false);
  SlideshowMusic::Stop();
  Toast(ctx, Lang("Slideshow.Stopped"), 1000);
  perf::Log("slideshow", "stop");
  zoomupgrade::Rearm(ctx, "slideshow-stop", false);
  Repaint(ctx);
}

void EndOfList(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  s.running = s.paused = false;
  if (ctx.hwnd) KillTimer(ctx.hwnd, appwindow::kTimerSlideshow);
  PowerBlock(false);
  SlideshowMusic::Stop();
  Toast(ctx, Lang("Slideshow.Finished"), 1500);
  perf::Log("slideshow", "end (loop off)");
  zoomupgrade::Rearm(ctx, "slideshow-end", false);
}

std::mt19937& RandomSource() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

}  // namespace

void Slideshow::Toggle(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  if (s.running) {
    StopByToggle(ctx);
    return;
  }
  if (ctx.fileList.Count() == 0) return;
  Start(ctx);
  const auto& v = ctx.settings.values;
  Toast(ctx, Lang("Slideshow.Started"), 1000);
  perf::Log("slideshow", "start interval=%ds loop=%d random=%d effect=%d", ClampInterval(v.SlideshowInterval),
            v.SlideshowLoop ? 1 : 0, v.SlideshowRandom ? 1 : 0, slideshowstate::Effect(ctx));
  StartedDone(ctx);
}

void Slideshow::StartWithInterval(AppContext& ctx, int seconds) {
  if (ctx.slideshow.running) {
    SetInterval(ctx, seconds);
    return;
  }
  if (ctx.fileList.Count() == 0) return;
  ctx.settings.values.SlideshowInterval = ClampInterval(seconds);
  ctx.settings.Save();
  Start(ctx);
  const auto& v = ctx.settings.values;
  Toast(ctx, IntervalText("Slideshow.Started", v.SlideshowInterval), 1200);
  perf::Log("slideshow", "start-interval %ds loop=%d random=%d effect=%d", v.SlideshowInterval,
            v.SlideshowLoop ? 1 : 0, v.SlideshowRandom ? 1 : 0, slideshowstate::Effect(ctx));
  StartedDone(ctx);
}

void Slideshow::SetInterval(AppContext& ctx, int seconds) {
  Slideshow& s = ctx.slideshow;
  ctx.settings.values.SlideshowInterval = ClampInterval(seconds);
  if (s.running) {
    RestartInterval(ctx, GetTickCount(), false, "interval");
    s.elapsedAtPause = 0;
  }
  ctx.settings.Save();
  Toast(ctx, IntervalText("Slideshow.IntervalLabel", ctx.settings.values.SlideshowInterval), 1200);
}

void Slideshow::Stop(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  if (s.running) {
    s.running = false;
    if (ctx.hwnd) KillTimer(ctx.hwnd, appwindow::kTimerSlideshow);
    zoomupgrade::Rearm(ctx, "slideshow-stop", false);
  }
  s.paused = false;
  PowerBlock(false);
  SlideshowMusic::Stop();
  s.transitionActive = false;
  s.captureBitmap.reset();
  slideshowstate::ReleaseBackdrop(ctx);
  if (ctx.hwnd) KillTimer(ctx.hwnd, appwindow::kTimerTransition);
}

void Slideshow::TogglePause(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  if (!s.running) return;
  const std::uint32_t now = GetTickCount();
  if (!s.paused) {
    if (ctx.hwnd) KillTimer(ctx.hwnd, appwindow::kTimerSlideshow);
    if (const char* why = slideshowstate::ManualNavigation(ctx)) {
      LogManualReset(ctx, why, now - s.intervalStart, false);
      RestartInterval(ctx, now, true, "manual");
    }
    slideshowstate::TakeSnapshots(ctx);
    s.elapsedAtPause = std::min(IntervalMs(ctx), now - s.intervalStart);
    s.frozenElapsedMs = std::clamp(perf::NowMs() - s.segmentStartMs, 0.0, std::max(0.0, s.segmentDurationMs));
    s.paused = true;
    Toast(ctx, Lang("Slideshow.Paused"), 1000);
    perf::Log("slideshow", "pause elapsed=%ums", s.elapsedAtPause);
    if (s.kenBurnsGate != -1) {
      KenBurnsPose pose = slideshowstate::RestPose();
      if (s.kenBurnsGate == 0) ComputeKenBurnsPose(ctx, pose);
      slideshowstate::LogFreeze(ctx, pose);
    }
  } else {
    UpdateKenBurnsGate(ctx, false);
    const char* why = slideshowstate::ManualNavigation(ctx);
    const bool navigated = why != nullptr;
    if (navigated) {
      LogManualReset(ctx, why, s.elapsedAtPause, true);
      s.elapsedAtPause = 0;
    }
    slideshowstate::TakeSnapshots(ctx);
    s.intervalStart = now - s.elapsedAtPause;
    s.segmentStartMs = perf::NowMs() - s.frozenElapsedMs;
    if (navigated && s.kenBurnsGate == 0 && (s.frozenElapsedMs > 0 || s.kenBurnsFrom > 1.0005f))
      RestartInterval(ctx, s.intervalStart, true, "manual");
    slideshowstate::ClearPoseStatistics(s);
    s.pollPeriod = s.kenBurnsGate == 0 ? 10 : 30;
    if (ctx.hwnd) SetTimer(ctx.hwnd, appwindow::kTimerSlideshow, s.pollPeriod, nullptr);
    s.paused = false;
    Toast(ctx, Lang("Slideshow.Resumed"), 1000);
    perf::Log("slideshow", "resume elapsed=%ums", s.elapsedAtPause);
  }
  Repaint(ctx);
}

void Slideshow::OnListRenumbered(AppContext& ctx, std::uint32_t sequenceBefore, int previousIndex) {
  Slideshow& s = ctx.slideshow;
  if (!s.running) return;
  if (s.lastShownIndex == previousIndex) s.lastShownIndex = ctx.currentIndex;
  if (sequenceBefore != s.sequenceSnapshot && previousIndex != s.indexSnapshot) {
    s.renumberNote = true;
    perf::Log("slideshow", "renumbered idx=%d from=%d (unseen nav before it kept as note)", ctx.currentIndex,
              previousIndex);
    return;
  }
  s.sequenceSnapshot = slideshowstate::EngineSequence(ctx);
  s.indexSnapshot = ctx.currentIndex;
  perf::Log("slideshow", "renumbered idx=%d from=%d (not a manual nav)", ctx.currentIndex, previousIndex);
}

void Slideshow::Tick(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  if (!s.running || s.paused) return;
  const std::uint32_t now = GetTickCount();
  if (const char* why = slideshowstate::ManualNavigation(ctx)) {
    LogManualReset(ctx, why, now - s.intervalStart, false);
    RestartInterval(ctx, now, true, "manual");
  } else if (now - s.intervalStart >= IntervalMs(ctx)) {
    Advance(ctx);
  }
  slideshowstate::TakeSnapshots(ctx);
  if (s.running) UpdateKenBurnsGate(ctx, false);
  if (!ctx.hwnd) return;
  HWND root = GetAncestor(ctx.hwnd, GA_ROOT);
  const bool iconic = IsIconic(root ? root : ctx.hwnd);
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
  const int n = static_cast<int>(ctx.fileList.Count());
  if (n <= 0) return;
  int idx = ctx.currentIndex;
  if (idx < 0) idx = std::max(0, ctx.fileList.AnchorIndex());
  const int last = n - 1;
  const bool random = ctx.settings.values.SlideshowRandom && n > 1;
  int step = 1;
  bool dualLastPairEnds = false;
  if (!random) {
    if (idx < last && ctx.currentIndex >= 0) {
      if (ctx.quadView.active) {
        step = 4;
      } else if (ctx.dualView.active) {
        step = DualView::StepCount(ctx, +1);
      } else {
        perf::Log("slideshow", "advance next %d -> %d", idx, std::min(last, idx + 1));
        commands::NavigateBy(ctx, +1);
        RestartInterval(ctx, GetTickCount(), true, "advance");
        return;
      }
    }
    if (step >= 2 && idx + step > last && ctx.dualView.active) dualLastPairEnds = slideshowstate::DualLastPairShown(ctx, idx, step);
  }
  if (idx >= last || dualLastPairEnds) {
    if (!ctx.settings.values.SlideshowLoop) {
      EndOfList(ctx);
      return;
    }
    perf::Log("slideshow", "advance wrap -> 0");
    commands::NavigateTo(ctx, 0);
  } else if (random) {
    std::uniform_int_distribution<int> pickOf(0, last);
    int pick = idx;
    for (int i = 0; i < 8 && pick == idx; ++i) pick = pickOf(RandomSource());
    perf::Log("slideshow", "advance random %d -> %d", idx, pick);
    commands::NavigateTo(ctx, pick);
  } else {
    perf::Log("slideshow", "advance next %d -> %d", idx, std::min(last, idx + step));
    commands::NavigateBy(ctx, +1);
  }
  RestartInterval(ctx, GetTickCount(), true, "advance");
}
