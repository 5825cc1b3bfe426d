// The animation player's frame clock: a one-shot high-resolution waitable timer whose wait
// thread posts WM_TIMER 101, or the window's SetTimer once the timer has failed.
#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/win/last_error.h"
#include "platform/window/window.h"
#include "viewer/views/anim_player.h"

namespace views {

// Arms one tick per call, and a new call replaces the due time still pending. The waitable timer
// and its wait registration are built on first use and kept for later calls. The first failure to
// create, register or set the timer raises timerFallback, and that same call then goes on to
// SetTimer.
void AnimPlayer::ArmTimer(HWND hwnd, double delayMs) {
  if (!hwnd) return;
  const double delay = std::max(delayMs, 1.0);
  if (!timerFallback) {
    // A change of window rebuilds the pair too: CancelHighResTimer waits out a running callback,
    // so timerWindow never changes while OnWaitSignalled reads it.
    if (!waitableTimer || !waitRegistration || timerWindow != hwnd) {
      CancelHighResTimer();
      waitableTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                             SYNCHRONIZE | TIMER_MODIFY_STATE);
      if (!waitableTimer) {
        timerFallback = true;
        perf::Log("nav", "anim-timer highres unavailable err=%lu — SetTimer fallback",
                  static_cast<unsigned long>(GetLastError()));
      } else {
        timerWindow = hwnd;
        if (!RegisterWaitForSingleObject(&waitRegistration, waitableTimer, &AnimPlayer::OnWaitSignalled, this,
                                         INFINITE, WT_EXECUTEINWAITTHREAD)) {
          CloseHandle(waitableTimer);
          waitableTimer = nullptr;
          waitRegistration = nullptr;
          timerWindow = nullptr;
          timerFallback = true;
          perf::Log("nav", "anim-timer wait register failed — SetTimer fallback");
        } else {
          perf::Log("nav", "anim-timer highres on");
        }
      }
    }
    if (!timerFallback) {
      LARGE_INTEGER due;
      // Negative means relative, in units of 100 ns: 16.5 ms becomes -165000. Zero or above would
      // be read as an absolute time.
      due.QuadPart = static_cast<std::int64_t>(delay * -10000.0);
      if (due.QuadPart >= 0) due.QuadPart = -1;
      if (SetWaitableTimer(waitableTimer, &due, 0, nullptr, nullptr, FALSE)) return;
      CancelHighResTimer();
      timerFallback = true;
    }
  }
  // Rounds to whole milliseconds, 16.6 to 17. Unlike the waitable timer this one repeats until it
  // is killed or set again.
  SetTimer(hwnd, kTimerId, static_cast<UINT>(delay + 0.5), nullptr);
}

// The wait is unregistered before its handle is closed, because closing a handle that is still
// waited on is undefined. Never call this from the callback: it would wait for itself.
void AnimPlayer::CancelHighResTimer() {
  // Waits for a callback in progress: none runs once this returns.
  if (waitRegistration) UnregisterWaitEx(waitRegistration, INVALID_HANDLE_VALUE);
  waitRegistration = nullptr;
  if (waitableTimer) {
    CancelWaitableTimer(waitableTimer);
    CloseHandle(waitableTimer);
  }
  waitableTimer = nullptr;
  timerWindow = nullptr;
}

void AnimPlayer::OnWaitSignalled(void* player, BOOLEAN) {
  auto* self = static_cast<AnimPlayer*>(player);
  if (self && self->timerWindow) PostMessageW(self->timerWindow, WM_TIMER, kTimerId, 0);
}

}  // namespace views
