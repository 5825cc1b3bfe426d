#pragma once
// The in-flight set: the list indices being decoded right now by the decode thread or a
// preload worker, so that no index is decoded twice at once. Whoever claims an index
// releases it when its decode ends; the decode thread, finding its index claimed, waits
// for the holder instead of decoding it a second time. Its mutex is taken alone.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

#include "core/decode/cancel.h"

namespace engine {

class InflightClaims {
 public:
  // True when the index was free and is now claimed.
  bool Claim(std::int32_t index);
  // Frees the index and wakes every waiter.
  void Release(std::int32_t index);
  // Waits until the index is free, stopping is set or the token is cancelled.
  void WaitReleased(std::int32_t index, const std::atomic<bool>& stopping, const vrellcore::CancelToken& token);
  // The same wait for at most sliceMs; true when it ended for one of those reasons.
  bool WaitReleasedFor(std::int32_t index, const std::atomic<bool>& stopping, const vrellcore::CancelToken& token,
                       unsigned sliceMs);
  bool IsClaimed(std::int32_t index);
  // Wakes every waiter to re-check (a new request, a shutdown).
  void WakeAll();
  // From now on each release of `index` (and of no other) advances the counter returned, until
  // the next Watch. One watcher, the decode thread: its first stage, made while a worker
  // decodes the index, gives way as soon as the worker's picture is there.
  const std::atomic<std::uint64_t>& Watch(std::int32_t index);

 private:
  std::mutex inflightMutex;
  std::condition_variable inflightCv;
  std::set<std::int32_t> inflightSet;
  std::int32_t watched = -1;  // under the mutex
  std::atomic<std::uint64_t> watchedReleases{0};
};

}  // namespace engine
