#pragma once
// The engine's read-ahead ring of archive entries: its memory budget. The ring's thread
// and its planning arrive with the engine's archive road.
#include <atomic>
#include <cstddef>

namespace vrellcore {

class ArchiveRing {
 public:
  void SetBudget(size_t bytes) { budget_.store(bytes, std::memory_order_relaxed); }
  size_t Budget() const { return budget_.load(std::memory_order_relaxed); }

 private:
  std::atomic<size_t> budget_{256u * 1048576u};
};

}  // namespace vrellcore
