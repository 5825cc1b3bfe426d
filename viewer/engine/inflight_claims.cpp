/*
 * Claim and Release edit one set under the mutex, while the waits sleep until the index has left
 * that set, the stop flag is up or the token is cancelled. Setting the flag or cancelling the
 * token wakes nobody by itself, so WakeAll has to follow either of them.
 */
#include "viewer/engine/inflight_claims.h"

#include <chrono>

namespace engine {

using vrellcore::CancelToken;
using vrellcore::TokenCancelled;

bool InflightClaims::Claim(std::int32_t index) {
  std::lock_guard<std::mutex> lock(inflightMutex);
  return inflightSet.insert(index).second;
}

void InflightClaims::Release(std::int32_t index) {
  {
    std::lock_guard<std::mutex> lock(inflightMutex);
    inflightSet.erase(index);
    // Counted under the mutex, so a Watch for another index can't slip in between the comparison
    // and the increment. The counter isn't reset by Watch; a watcher compares it with a value it
    // read earlier.
    if (index == watched) watchedReleases.fetch_add(1, std::memory_order_release);
  }
  inflightCv.notify_all();
}

const std::atomic<std::uint64_t>& InflightClaims::Watch(std::int32_t index) {
  std::lock_guard<std::mutex> lock(inflightMutex);
  watched = index;
  return watchedReleases;
}

void InflightClaims::WaitReleased(std::int32_t index, const std::atomic<bool>& stopping, const CancelToken& token) {
  std::unique_lock<std::mutex> lock(inflightMutex);
  inflightCv.wait(lock, [&] { return inflightSet.count(index) == 0 || stopping.load() || TokenCancelled(&token); });
}

bool InflightClaims::WaitReleasedFor(std::int32_t index, const std::atomic<bool>& stopping, const CancelToken& token,
                                     unsigned sliceMs) {
  std::unique_lock<std::mutex> lock(inflightMutex);
  return inflightCv.wait_for(lock, std::chrono::milliseconds(sliceMs), [&] {
    return inflightSet.count(index) == 0 || stopping.load() || TokenCancelled(&token);
  });
}

bool InflightClaims::IsClaimed(std::int32_t index) {
  std::lock_guard<std::mutex> lock(inflightMutex);
  return inflightSet.count(index) != 0;
}

void InflightClaims::WakeAll() { inflightCv.notify_all(); }

}  // namespace engine
