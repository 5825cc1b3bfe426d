#pragma once
// Opened archive objects per archive path, lent to one thread at a time. Up to
// `capacity` objects per path; threads inside a worker scope are served first.
#include <functional>
#include <memory>
#include <string>

#include "core/archive/archive.h"
#include "core/archive/archive_types.h"

namespace vrellarc {

class ArchivePool {
 public:
  struct Impl;

  class Lease {
   public:
    struct State;
    Lease() = default;
    explicit Lease(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Archive* Get() const;
    bool IsValid() const { return Get() != nullptr; }
    void Reset() { state_.reset(); }

   private:
    std::shared_ptr<State> state_;
  };

  explicit ArchivePool(int capacity = 4);
  ~ArchivePool();
  ArchivePool(const ArchivePool&) = delete;
  ArchivePool& operator=(const ArchivePool&) = delete;

  // rc receives 0 with a valid lease, else the first open's failure, 5 for a closing
  // entry or an exception, 6 for a cancel.
  Lease Acquire(const std::wstring& archivePath, ArchiveResult* rc, const CancelCallback* cancel);
  // Closes every entry, waiting for leases and opens in progress; no time limit.
  void DrainAll();

  // Counters for diagnostics and tests: objects opened for a path, leases out, callers
  // waiting for a lease or for another caller's open.
  int OpenedCount(const std::wstring& archivePath);
  int InFlightCount(const std::wstring& archivePath);
  int WaitingCount(const std::wstring& archivePath);

 private:
  std::shared_ptr<Impl> impl_;
};

// A thread that blocks in DrainAll may be the one other threads send to (the UI
// thread, answering password prompts). The hook, installed by that thread, is called
// while DrainAll waits on it, so that sent messages are served; DrainAll then polls.
// An empty function removes it. Only the installing thread runs it.
void SetDrainWaitHook(std::function<void()> serve);

// True on a thread that is inside DrainAll. A password prompt answered meanwhile
// answers "cancelled" at once: the archive it would open is being closed.
bool IsDrainingOnThisThread();

}  // namespace vrellarc

// The worker-thread scope (vrellcore::EnterWorkerThreadScope / LeaveWorkerThreadScope)
// is the decoding core's per-thread state: core/decode/decode_context.h.
#include "core/decode/decode_context.h"
