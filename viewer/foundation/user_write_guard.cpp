#include "viewer/foundation/user_write_guard.h"

#include <chrono>
#include <thread>

namespace foundation {

std::atomic<bool>& TerminatePending() {
  static std::atomic<bool> pending{false};
  return pending;
}

std::atomic<int>& UserWritesInProgress() {
  static std::atomic<int> count{0};
  return count;
}

UserWriteGuard::UserWriteGuard() {
  // Count first, then look: the watchdog sets its flag first, then reads the count.
  foundation::UserWritesInProgress().fetch_add(1, std::memory_order_seq_cst);
  while (foundation::TerminatePending().load(std::memory_order_seq_cst))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

UserWriteGuard::~UserWriteGuard() { foundation::UserWritesInProgress().fetch_sub(1, std::memory_order_seq_cst); }

}  // namespace foundation
