#pragma once
// The engine's read-ahead ring of archive entries. Until its thread and planning arrive
// the ring holds no entries: it keeps its memory budget and answers every reader that it
// is not active, so reads of archive entries go to the archive pool.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "core/decode/source.h"

namespace vrellcore {

class ArchiveRing : public ArchiveRingAccess {
 public:
  void SetBudget(size_t bytes) { budget_.store(bytes, std::memory_order_relaxed); }
  size_t Budget() const { return budget_.load(std::memory_order_relaxed); }

  std::mutex& RingMutex() override { return mutex_; }
  bool RingActiveLocked() const override { return false; }
  std::wstring RingArchivePathLocked() const override { return std::wstring(); }
  bool Fetch(int listIndex, SharedBytes& out, double* waitMs, const CancelToken* cancel) override {
    if (waitMs) *waitMs = 0;
    return false;
  }

 private:
  std::mutex mutex_;
  std::atomic<size_t> budget_{256u * 1048576u};
};

}  // namespace vrellcore
