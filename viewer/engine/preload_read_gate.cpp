/*
 * Counts the places in use in one process-wide gate, created on first use, and makes callers
 * beyond the limit wait for a release or a cancel.
 */
#include "viewer/engine/preload_read_gate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace engine {

using vrellcore::CancelToken;
using vrellcore::IsCancelled;

namespace {

struct ReadGate {
  std::mutex mutex;
  std::condition_variable cv;
  int holders = 0;
};

ReadGate& Gate() {
  static ReadGate gate;
  return gate;
}

}  // namespace

bool AcquirePreloadReadGate(const CancelToken& token) {
  ReadGate& g = Gate();
  std::unique_lock<std::mutex> lock(g.mutex);
  for (;;) {
    // A free place is tested before the token, so even a cancelled caller can get one and must
    // then give it back.
    if (g.holders < kPreloadReadGateHolders) {
      ++g.holders;
      return true;
    }
    if (IsCancelled(&token)) return false;
    // The short slice bounds how long a cancel goes unnoticed, since cancelling doesn't signal
    // this condition variable.
    g.cv.wait_for(lock, std::chrono::milliseconds(20));
  }
}

void ReleasePreloadReadGate() {
  ReadGate& g = Gate();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.holders > 0) --g.holders;
  }
  g.cv.notify_one();
}

int PreloadReadGateHolders() {
  ReadGate& g = Gate();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.holders;
}

}  // namespace engine
