#include "viewer/engine/inflight_claims.h"

namespace vrellcore {

bool InflightClaims::Claim(std::int32_t index) {
  std::lock_guard<std::mutex> lock(inflightMutex);
  return inflightSet.insert(index).second;
}

void InflightClaims::Release(std::int32_t index) {
  {
    std::lock_guard<std::mutex> lock(inflightMutex);
    inflightSet.erase(index);
  }
  inflightCv.notify_all();
}

void InflightClaims::WaitReleased(std::int32_t index, const std::atomic<bool>& stopping, const CancelToken& token) {
  std::unique_lock<std::mutex> lock(inflightMutex);
  inflightCv.wait(lock, [&] { return inflightSet.count(index) == 0 || stopping.load() || TokenCancelled(&token); });
}

void InflightClaims::WakeAll() { inflightCv.notify_all(); }

}  // namespace vrellcore
