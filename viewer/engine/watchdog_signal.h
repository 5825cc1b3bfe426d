#pragma once
// What the watchdog thread and the rest of the engine say to each other: the stop flag,
// the kick that ends a parked sleep, and the parked flag that tells a poster whether a
// kick is needed at all. Its mutex is held only inside these calls, so the watchdog
// thread never holds it while it logs or pushes an event, nor together with another
// engine mutex.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine {

class WatchdogSignal {
 public:
  // Tells the watchdog thread to end and wakes it.
  void Stop();
  // Ends a parked sleep; nothing when the watchdog is not parked.
  void Kick();
  bool StopRequested();
  // Sleeps until the deadline; only a stop ends the sleep early.
  void SleepUntil(std::chrono::steady_clock::time_point deadline);
  // Parks: clears a stale kick, announces the park, and sleeps until a kick or a stop
  // while stillIdle() (asked once, under the mutex) holds. True when it slept.
  template <typename StillIdle>
  bool Park(StillIdle stillIdle) {
    std::unique_lock<std::mutex> lock(watchdogMutex);
    watchdogKick = false;
    watchdogParked.exchange(true);
    const bool sleep = stillIdle();
    if (sleep) watchdogCv.wait(lock, [&] { return watchdogStop || watchdogKick; });
    watchdogParked.store(false);
    return sleep;
  }

 private:
  std::mutex watchdogMutex;
  std::condition_variable watchdogCv;
  bool watchdogStop = false;
  bool watchdogKick = false;
  std::atomic<bool> watchdogParked{false};
};

}  // namespace engine
