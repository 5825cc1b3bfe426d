#pragma once
// The engine's read-ahead ring of archive entries: its memory budget, its mutex, and the
// readers' questions whether it is active for an archive and whether it holds an entry.
// While the ring is not active, reads of archive entries go to the archive pool.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/decode/source.h"

namespace vrellcore {

class ArchiveRing : public ArchiveRingAccess {
 public:
  void SetBudget(size_t bytes) { budget_.store(bytes, std::memory_order_relaxed); }
  size_t Budget() const { return budget_.load(std::memory_order_relaxed); }

  std::mutex& RingMutex() override { return mutex_; }
  bool RingActiveLocked() const override;
  std::wstring RingArchivePathLocked() const override;
  bool Fetch(int listIndex, SharedBytes& out, double* waitMs, const CancelToken* cancel) override;
  // Wakes every reader waiting in Fetch, so that a stopping pool notices its stop.
  void WakeFetchWaiters();

  // The thumbnail pool's waves over a solid archive: how many entries a wave around the
  // index may hold (0: the ring takes none for this archive), the wave itself (how many it
  // accepted), and forgetting it when the pool cancels.
  std::size_t ThumbwaveCapacity(const std::wstring& archivePath, std::int32_t index);
  std::size_t SubmitThumbwave(const std::wstring& archivePath, const std::vector<std::int32_t>& indices);
  void ClearThumbwave();

  // The continuous strip's sequential mode: on while the strip bulk-loads, and the loaders'
  // note of the page they read next.
  void SetSuppress(bool on);
  void NoteSequentialRequest(std::int32_t index);

  // Notified when an entry becomes held or failed, an extraction ends or the
  // configuration changes; Fetch waiters wait on it, stops and cancellations wake them.
  std::condition_variable doneCv;

 private:
  std::mutex mutex_;
  std::atomic<size_t> budget_{256u * 1048576u};
};

}  // namespace vrellcore
