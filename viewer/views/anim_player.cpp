// The animation player's playback: start and stop, the frame clock's ticks, pause, steps,
// seeks, speed and the loop statistics.
#include "viewer/views/anim_player.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/engine/engine.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace views {

// Killing the window timer and retiring the stream need a window and an engine, which are not at
// hand here; those belong to Stop.
AnimPlayer::~AnimPlayer() {
  CancelHighResTimer();
  bitmap.reset();
  streamFrame = vrellcore::ImageData();
  std::vector<uint8_t>().swap(canvas);
  set = vrellcore::AnimSet();
}

double AnimPlayer::Now() const { return clock ? clock() : perf::NowMs(); }

const char* AnimPlayer::ModeName() const { return set.stream ? "stream" : "resident"; }

// Delays of 10 ms or less, zero included, play as kShortDelayMs. The cap before the cast keeps a
// huge unsigned delay from turning negative and being taken for a short one.
int AnimPlayer::EffectiveDelayMs(size_t frame) const {
  int d = kShortDelayMs;
  if (set.stream)
    d = set.stream->FrameDelayMs(frame);
  else if (frame < set.frames.size())
    d = static_cast<int>(std::min<uint32_t>(set.frames[frame].delayMs, 0x7FFFFFFF));
  return d <= 10 ? kShortDelayMs : d;
}

// A 100 ms frame lasts 50 ms at speed 2. SetSpeed keeps its values between 0.25 and 4, so it never
// brings in a zero divisor.
double AnimPlayer::ScheduledIntervalMs(size_t frame) const { return EffectiveDelayMs(frame) / speed; }

// The sum is for normal speed; callers divide it by speed themselves.
double AnimPlayer::LoopDurationMs() const {
  double sum = 0;
  for (size_t i = 0; i < frameCount; ++i) sum += EffectiveDelayMs(i);
  return sum;
}

void AnimPlayer::HaltTimers(HWND hwnd) {
  if (waitableTimer) CancelWaitableTimer(waitableTimer);
  if (hwnd) KillTimer(hwnd, kTimerId);
}

// Whatever played before is stopped first, even if nothing new can be taken. From then on a
// refused animation's stream must go back to the engine, and the fields are filled only once the
// set is accepted.
bool AnimPlayer::Start(HWND hwnd, engine::Engine* engine, int uiIndex, bool acceptAnyIndex) {
  Stop(hwnd, engine);
  if (!engine) return false;
  vrellcore::AnimSet taken;
  std::uint32_t rawIndex = static_cast<std::uint32_t>(-1);
  if (!engine->TakeAnimation(taken, &rawIndex)) return false;
  const int index = static_cast<int>(rawIndex);
  // An index left at -1 names no picture and is accepted; otherwise it must match the picture the
  // UI shows, unless the caller takes any.
  if (!acceptAnyIndex && index >= 0 && index != uiIndex) {
    perf::Log("nav", "anim-drop idx=%d (ui=%d)", index, uiIndex);
    engine->RetireAnimStream(std::move(taken.stream));
    return false;
  }
  const size_t n = taken.stream ? taken.stream->FrameCount() : taken.frames.size();
  // Fewer than two frames leave nothing to play, and later code divides by frameCount and sizes
  // the canvas from these dimensions.
  if (n < 2 || taken.canvasWidth == 0 || taken.canvasHeight == 0) {
    engine->RetireAnimStream(std::move(taken.stream));
    return false;
  }
  set = std::move(taken);
  frameCount = n;
  currentFrame = 0;
  composedFrame = 0;
  playing = true;
  pending = false;
  wholeCanvasChanged = true;

  const char* mode = "resident-diff";
  if (set.stream) {
    // Frame 0 counts as current already, so the first tick will ask for frame 1.
    set.stream->SetPlayhead(1 % n);
    mode = "stream";
  } else {
    // When each frame covers the canvas with blend 0, nothing of an earlier frame can remain, so
    // FrameBitmap uploads the images directly and no canvas is allocated.
    fullFrames = std::all_of(set.frames.begin(), set.frames.end(), [&](const vrellcore::AnimFrame& f) {
      return f.blend == 0 && f.x == 0 && f.y == 0 && f.image.width == set.canvasWidth &&
             f.image.height == set.canvasHeight;
    });
    if (fullFrames) {
      mode = "resident-full";
    } else {
      if (!BeginComposition()) {
        // The set has already been moved in, so Stop is needed to empty the player again.
        Stop(hwnd, engine);
        return false;
      }
    }
  }

  const double now = Now();
  loopTargetMs = static_cast<int32_t>(LoopDurationMs() / speed);
  lapStartMs = lastTickMs = now;
  maxJitterMs = 0;
  lapValid = true;
  // Without a window dueMs stays 0, which ScheduleAfterShown reads as no schedule yet.
  if (hwnd) {
    dueMs = now + ScheduledIntervalMs(0);
    ArmTimer(hwnd, dueMs - now);
  }
  const int delay0 = set.stream ? set.stream->FrameDelayMs(0) : static_cast<int>(set.frames[0].delayMs);
  perf::Log("nav", "anim-start idx=%d frames=%zu mode=%s kf=%zu delay0=%dms target=%dms", index, frameCount, mode,
            set.keyframes.size(), delay0, static_cast<int>(loopTargetMs));
  return true;
}

// Returns the player to its empty state and may be called when nothing plays. The speed is not
// reset, so it carries over to the next animation.
void AnimPlayer::Stop(HWND hwnd, engine::Engine* engine) {
  HaltTimers(hwnd);
  CancelHighResTimer();
  if (set.stream) {
    // The stream is stopped before its ownership passes to the engine; without an engine,
    // resetting the set below drops it.
    set.stream->Stop();
    if (engine) engine->RetireAnimStream(std::move(set.stream));
  }
  set = vrellcore::AnimSet();
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<uint8_t>().swap(canvas);
  std::vector<uint32_t>().swap(restoreRect);
  restoreFrame = SIZE_MAX;
  streamFrame = vrellcore::ImageData();
  bitmap.reset();
  bitmapWidth = bitmapHeight = 0;
  frameCount = currentFrame = composedFrame = 0;
  playing = pending = false;
  pendingFrame = 0;
  fullFrames = false;
  wholeCanvasChanged = true;
  dirtyRect = AnimDirtyRect();
  dueMs = 0;
  lapStartMs = lastTickMs = maxJitterMs = 0;
  loopTargetMs = 0;
  lapValid = false;
}

void AnimPlayer::NoteFrameShown(size_t previous, size_t shown) {
  const double now = Now();
  // A lastTickMs of 0 marks a break such as a pause, step or seek, whose length must not count as
  // jitter. A 100 ms frame replaced after 107 ms counts as 7.
  if (lastTickMs > 0 && previous < frameCount) {
    const double jitter = std::fabs(now - lastTickMs - ScheduledIntervalMs(previous));
    maxJitterMs = std::max(maxJitterMs, jitter);
  }
  lastTickMs = now;
  // A lap ends when frame 0 comes up again; only then is the summary logged.
  if (shown != 0) return;
  const char* mode = set.stream ? "stream" : "resident";
  if (lapValid && lapStartMs > 0 && loopTargetMs > 0) {
    const double lap = now - lapStartMs;
    // A lap of 1020 ms against a target of 1000 logs +2.00%.
    const double err = (lap - loopTargetMs) * 100.0 / loopTargetMs;
    perf::Log("nav", "anim-loop frames=%zu mode=%s lap=%.1fms target=%dms err=%+.2f%% jit=%.1fms", frameCount, mode,
              lap, static_cast<int>(loopTargetMs), err, maxJitterMs);
  } else {
    perf::Log("nav", "anim-loop frames=%zu mode=%s lap=resync", frameCount, mode);
  }
  lapStartMs = now;
  maxJitterMs = 0;
  lapValid = true;
  // Recomputed for each lap, so a new speed is measured against its own target.
  loopTargetMs = static_cast<int32_t>(LoopDurationMs() / speed);
}

// Both frames are needed: the previous one's interval judges the tick just past, the shown one's
// sets the next wait.
void AnimPlayer::ScheduleAfterShown(HWND hwnd, size_t previous, size_t shown) {
  NoteFrameShown(previous, shown);
  if (set.stream) set.stream->SetPlayhead((shown + 1) % frameCount);
  const double now = Now();
  const double interval = ScheduledIntervalMs(shown);
  if (dueMs <= 0) {
    dueMs = now + interval;
  } else {
    // Accumulated: a late tick shortens the next wait, so the animation catches up.
    dueMs += interval;
    // Past this debt, catching up is given up: the schedule restarts from now and the running lap
    // is left out of the statistics.
    if (dueMs < now - kResyncDebtMs) {
      perf::Log("nav", "anim-resync debt=%.0fms frame=%zu/%zu", now - dueMs, shown, frameCount);
      dueMs = now + interval;
      lapValid = false;
    }
  }
  ArmTimer(hwnd, dueMs - now);
}

void AnimPlayer::SetPendingFrame(HWND hwnd, size_t frame) {
  pending = true;
  pendingFrame = frame;
  if (set.stream) set.stream->SetPlayhead(frame);
  if (hwnd) ArmTimer(hwnd, kStreamPollMs);
}

void AnimPlayer::LogStreamWait() {
  const double now = Now();
  // Polling may miss many times a second; at most one line a second is logged.
  if (now - lastWaitLogMs < 1000) return;
  lastWaitLogMs = now;
  perf::Log("nav", "anim-wait frame=%zu/%zu (stream ring miss)", pendingFrame, frameCount);
}

plat::gfx::BitmapPtr AnimPlayer::OnTimer(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration) {
  if (frameCount == 0 || !dc) return nullptr;
  // This comes before the test of playing, because a step or seek on a paused player also waits
  // here for its frame.
  if (pending) {
    // Taken first, since FrameBitmap moves currentFrame on success.
    const size_t previous = currentFrame;
    plat::gfx::BitmapPtr b = FrameBitmap(dc, deviceGeneration, pendingFrame);
    if (!b) {
      // A failed stream will not deliver the frame, so polling ends and the player pauses on the
      // current one.
      if (set.stream && set.stream->Failed()) {
        playing = pending = false;
        HaltTimers(hwnd);
        perf::Log("nav", "anim-stream failed — 일시정지 (frame=%zu)", pendingFrame);
        return nullptr;
      }
      LogStreamWait();
      ArmTimer(hwnd, kStreamPollMs);
      return nullptr;
    }
    pending = false;
    if (playing)
      ScheduleAfterShown(hwnd, previous, currentFrame);
    else
      HaltTimers(hwnd);  // the frame a step or seek asked for
    return b;
  }
  if (!playing) return nullptr;
  const size_t previous = currentFrame;
  const size_t next = (currentFrame + 1) % frameCount;
  plat::gfx::BitmapPtr b = FrameBitmap(dc, deviceGeneration, next);
  if (!b) {
    if (set.stream) {
      SetPendingFrame(hwnd, next);
      LogStreamWait();
    } else {
      // The same frame is tried again after its own delay.
      ArmTimer(hwnd, EffectiveDelayMs(next));
    }
    return nullptr;
  }
  ScheduleAfterShown(hwnd, previous, next);
  return b;
}

// Returns the new playing state; false also when there is no animation.
bool AnimPlayer::TogglePause(HWND hwnd) {
  if (frameCount == 0) return false;
  if (playing) {
    HaltTimers(hwnd);
    playing = pending = false;
    lapValid = false;
    perf::Log("nav", "anim-pause frame=%zu/%zu", currentFrame, frameCount);
    return false;
  }
  playing = true;
  // Clearing the last tick and the lap keeps the pause out of the jitter and loop figures.
  lastTickMs = 0;
  lapValid = false;
  if (hwnd) {
    const double now = Now();
    const double interval = ScheduledIntervalMs(currentFrame);
    // The old due time lies in the past, so the current frame gets a full interval from now.
    dueMs = now + interval;
    ArmTimer(hwnd, interval);
  }
  perf::Log("nav", "anim-resume frame=%zu/%zu", currentFrame, frameCount);
  return true;
}

plat::gfx::BitmapPtr AnimPlayer::FetchOrPend(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration,
                                             size_t frame) {
  plat::gfx::BitmapPtr b = FrameBitmap(dc, deviceGeneration, frame);
  // Only a working stream can still deliver later; for resident frames nullptr is final and
  // nothing is left pending.
  if (!b && set.stream && !set.stream->Failed()) {
    pending = true;
    pendingFrame = frame;
    set.stream->SetPlayhead(frame);
    if (hwnd) ArmTimer(hwnd, kStreamPollMs);
  }
  return b;
}

plat::gfx::BitmapPtr AnimPlayer::Step(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration, int dir) {
  if (frameCount == 0 || !dc) return nullptr;
  if (playing) {
    HaltTimers(hwnd);
    playing = false;
  }
  // A frame still awaited from an earlier step is dropped, and the target counts from the frame
  // last uploaded.
  pending = false;
  lapValid = false;
  lastTickMs = 0;
  // Adding frameCount - 1 steps back without an unsigned wrap: from frame 0 of 10, 9 % 10 gives 9.
  // A dir of 0 steps forwards.
  const size_t target = (currentFrame + (dir < 0 ? frameCount - 1 : 1)) % frameCount;
  if (set.stream) set.stream->SetPlayhead(target);
  plat::gfx::BitmapPtr b = FetchOrPend(dc, hwnd, deviceGeneration, target);
  perf::Log("nav", "anim-step dir=%d frame=%zu/%zu", dir, target, frameCount);
  return b;
}

plat::gfx::BitmapPtr AnimPlayer::Seek(plat::gfx::DeviceContext* dc, HWND hwnd, unsigned deviceGeneration,
                                      size_t frame) {
  if (frameCount == 0 || !dc) return nullptr;
  if (playing) {
    HaltTimers(hwnd);
    playing = false;
    perf::Log("nav", "anim-seek autopause frame=%zu/%zu", currentFrame, frameCount);
  }
  lapValid = false;
  lastTickMs = 0;
  frame = std::min(frame, frameCount - 1);
  // The frame is already up, so nullptr here means nothing to change, not a failure. An awaited
  // frame or a new device generation goes on, to cancel the wait or upload again.
  if (frame == currentFrame && !pending && bitmap && bitmapGeneration == deviceGeneration) return nullptr;
  pending = false;
  if (set.stream) set.stream->SetPlayhead(frame);
  plat::gfx::BitmapPtr b = FetchOrPend(dc, hwnd, deviceGeneration, frame);
  perf::Log("nav", "anim-seek frame=%zu/%zu", frame, frameCount);
  return b;
}

bool AnimPlayer::SetSpeed(HWND hwnd, float newSpeed) {
  // NaN must be refused first, since std::clamp would let it through into the interval division.
  if (frameCount == 0 || std::isnan(newSpeed)) return false;
  const float s = std::clamp(newSpeed, 0.25f, 4.0f);
  // Compared after clamping, so 0.1 followed by 0.2 changes nothing the second time.
  if (s == speed) return false;
  speed = s;
  lapValid = false;
  if (playing) {
    const double now = Now();
    const double interval = ScheduledIntervalMs(currentFrame);
    // The current frame starts a full interval at the new speed, whatever part of the old one had
    // passed.
    dueMs = now + interval;
    ArmTimer(hwnd, interval);
  }
  perf::Log("nav", "anim-speed %.2fx frame=%zu playing=%d", static_cast<double>(speed), currentFrame, playing ? 1 : 0);
  return true;
}

void ShowAnimationFrame(AppContext& ctx, HWND hwnd, plat::gfx::BitmapPtr frameBitmap) {
  // Timer, step and seek results can be passed on directly: nullptr leaves the present picture
  // standing.
  if (!frameBitmap) return;
  views::host::ShownOf(ctx).shownBitmap = std::move(frameBitmap);
  // The bitmap belongs to one device, so its generation is recorded along with it.
  views::host::ShownOf(ctx).shownDeviceGeneration = views::host::GfxOf(ctx).deviceGeneration;
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace views
