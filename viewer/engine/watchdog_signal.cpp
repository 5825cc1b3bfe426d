/*
 * Sets the stop and kick flags under the mutex and notifies after releasing it, so a thread about
 * to wait sees the flag or gets the wake.
 */
#include "viewer/engine/watchdog_signal.h"

namespace engine {

void WatchdogSignal::Stop() {
  {
    std::lock_guard<std::mutex> lock(watchdogMutex);
    watchdogStop = true;
  }
  watchdogCv.notify_all();
}

void WatchdogSignal::Kick() {
  if (!watchdogParked.load()) return;
  {
    std::lock_guard<std::mutex> lock(watchdogMutex);
    watchdogKick = true;
  }
  watchdogCv.notify_one();
}

bool WatchdogSignal::StopRequested() {
  std::lock_guard<std::mutex> lock(watchdogMutex);
  return watchdogStop;
}

void WatchdogSignal::SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(watchdogMutex);
  // The predicate leaves out watchdogKick, so a kick does not end this sleep.
  watchdogCv.wait_until(lock, deadline, [&] { return watchdogStop; });
}

}  // namespace engine
