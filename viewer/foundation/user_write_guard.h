#pragma once
// The handshake between writes of user data and the exit watchdog: a write wraps itself in
// a UserWriteGuard; the watchdog never ends the process while a guarded write runs, and a
// write that would start while the watchdog is ending the process waits instead.
#include <atomic>

namespace foundation {
// Set by the exit watchdog while it is about to end the process.
std::atomic<bool>& TerminatePending();
// The number of user-data writes running now.
std::atomic<int>& UserWritesInProgress();
class UserWriteGuard {
 public:
  UserWriteGuard();
  ~UserWriteGuard();
  UserWriteGuard(const UserWriteGuard&) = delete;
  UserWriteGuard& operator=(const UserWriteGuard&) = delete;
};

}  // namespace foundation
