// The decode watchdog: reports the newest request once when nothing has answered it
// within the threshold, so the window can stop waiting. It never stops the decoder.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"

namespace engine {

void Engine::WatchdogMain() {
  const double threshold = WatchdogThresholdMs();
  perf::Log("wdog", "start tid=%llu thr=%.0fms", static_cast<unsigned long long>(::syscall(SYS_gettid)), threshold);
  std::uint64_t lastFired = 0;
  std::uint64_t lastArmed = 0;
  bool parkedAnnounced = false;
  unsigned wakes = 0;
  // An epoch is worth timing if it is real, newer than the last one handled, not yet reported and
  // not exempt.
  auto watched = [&](std::uint64_t e) {
    return e != 0 && e > handledEpoch.load() && e != lastFired && e != exemptEpoch.load();
  };

  for (;;) {
    if (watchdogSignal.StopRequested()) {
      perf::Log("wdog", "stop wakes=%u", wakes);
      return;
    }
    // Loaded before the time and index, matching the order in which PostRequest stores them.
    const std::uint64_t e = latestRequestedEpoch.load();
    if (watched(e)) {
      parkedAnnounced = false;
      const double elapsed = perf::NowMs() - latestRequestMs.load();
      if (elapsed > threshold) {
        // Makes the epoch unwatched on the next pass, so it is reported once. The handled epoch
        // isn't raised, so a picture that arrives late can still answer the request.
        lastFired = e;
        const std::int32_t index = shownIndex.load();
        perf::Log("nav", "watchdog stuck epoch=%llu idx=%d %.0fms — DecodeFailed 통지", static_cast<unsigned long long>(e),
                  index, elapsed);
        PushEvent(MakeEvent(EngineEventKind::DecodeFailed, index, e, 1));
        Wake();
        continue;
      }
      // The extra millisecond carries the wake-up past the strict comparison above: with a
      // threshold of 3000 and 1200 elapsed it sleeps 1801 ms.
      const double remaining = threshold - elapsed + 1.0;
      if (e != lastArmed) {
        lastArmed = e;
        perf::Log("wdog", "arm epoch=%llu in=%.0fms", static_cast<unsigned long long>(e), remaining);
      }
      watchdogSignal.SleepUntil(std::chrono::steady_clock::now() +
                                std::chrono::microseconds(static_cast<long long>(remaining * 1000.0)));
      ++wakes;
      continue;
    }
    // The first idle pass logs and goes round again, so the epoch is checked once more before
    // parking.
    if (!parkedAnnounced) {
      parkedAnnounced = true;
      perf::Log("wdog", "park epoch=%llu wakes=%u", static_cast<unsigned long long>(e), wakes);
      wakes = 0;
      continue;
    }
    // The predicate reloads the newest epoch, so a request posted since the check above is
    // noticed.
    if (watchdogSignal.Park([&] { return !watched(latestRequestedEpoch.load()); })) {
      ++wakes;
      parkedAnnounced = false;
    }
  }
}

}  // namespace engine
