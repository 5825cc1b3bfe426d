/*
 * Lends opened archives to threads, keeping an entry per path with the objects opened so far and
 * opening another when none is idle and the capacity leaves room. Acquire finds or makes the
 * entry, then loops under the pool mutex: it takes an idle object, opens one through OpenAnother,
 * or sleeps in WaitForTurn. The last copy of a lease gives its object back and wakes the waiters.
 * DrainAll marks an entry closing, waits for its leases and its open to end, then destroys the
 * objects. One mutex and one condition variable cover all entries, so wake-ups use notify_all and
 * each waiter checks its own entry again.
 */
#include "core/archive/archive_pool.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "core/archive/debug_output.h"
#include "core/base/hooks.h"
#include "core/decode/decode_context.h"
#include "platform/text/text.h"

namespace vrellarc {
namespace {

// A count rather than a flag: if the serve hook enters DrainAll again on this thread, the value
// stays above zero until the outer call ends.
thread_local int t_draining = 0;

// A single slot for the process: installing from a second thread replaces both the function and
// its owner.
struct DrainHook {
  std::mutex mutex;
  std::function<void()> serve;
  std::thread::id owner;
};

DrainHook& Hook() {
  static DrainHook h;
  return h;
}

// Returns a copy, so the hook runs without the hook mutex held and may itself call
// SetDrainWaitHook.
std::function<void()> HookForThisThread() {
  DrainHook& h = Hook();
  std::lock_guard<std::mutex> lock(h.mutex);
  if (h.serve && h.owner == std::this_thread::get_id()) return h.serve;
  return {};
}

long ThrowHookCount() {
  static const long n = detail::ParseBounded(vrellcore::HookText(vrellcore::Hook::ArcpoolThrow), 1, 999);
  return n;
}

// Starts from the configured count at first use and is shared by all pools.
std::atomic<long>& ThrowHookRemaining() {
  static std::atomic<long> remaining{ThrowHookCount()};
  return remaining;
}

bool IsWorkerThread() { return vrellcore::ThreadDecodeContext().workerScopeDepth > 0; }

}  // namespace

void SetDrainWaitHook(std::function<void()> serve) {
  DrainHook& h = Hook();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.serve = std::move(serve);
  h.owner = std::this_thread::get_id();
}

bool IsDrainingOnThisThread() { return t_draining > 0; }

struct ArchivePool::Impl {
  // The pool mutex guards these fields. Each position in archives is either in idle or counted in
  // inFlight: with three objects opened and two lent, idle holds one position. An open in progress
  // shows in opening alone until it succeeds.
  struct PoolEntry {
    std::wstring key;
    std::wstring path;
    std::wstring password;
    std::vector<std::unique_ptr<Archive>> archives;
    std::vector<int> idle;
    int inFlight = 0;
    int waitingWorkers = 0;
    int waiting = 0;  // callers waiting for a lease or for another's open
    bool closing = false;
    bool opening = false;
    bool failed = false;
    ArchiveResult failure = ArchiveResult::Ok;

    // Clears the characters before the string frees its memory; the length is in bytes, so 8
    // characters take 32 where wchar_t has 4 bytes.
    ~PoolEntry() {
      if (!password.empty()) explicit_bzero(password.data(), password.size() * sizeof(wchar_t));
    }
  };

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::shared_ptr<PoolEntry>> entries;
  int capacity = 4;

  // Waits on the condition variable; a thread with a drain hook polls and serves.
  template <class Lock>
  void WaitFor(Lock& lock, std::chrono::milliseconds period, const std::function<void()>& serve) {
    if (!serve) {
      cv.wait_for(lock, period);
      return;
    }
    // The hook runs unlocked because what it serves may need the pool, for instance to return a
    // lease. A notification sent meanwhile can be missed, and a served message does not signal the
    // condition variable, so the wait that follows is capped at 5 ms whatever period was asked
    // for.
    lock.unlock();
    serve();
    lock.lock();
    cv.wait_for(lock, std::chrono::milliseconds(5));
  }

  void DrainEntry(std::unique_lock<std::mutex>& lock, const std::shared_ptr<PoolEntry>& entry,
                  const std::function<void()>& serve) {
    // Set before waiting, so no new lease or open starts on this entry, and callers already queued
    // wake up and leave empty-handed.
    entry->closing = true;
    cv.notify_all();
    int seconds = 0;
    auto periodStart = std::chrono::steady_clock::now();
    while (entry->inFlight > 0 || entry->opening) {
      WaitFor(lock, std::chrono::seconds(5), serve);
      if (!(entry->inFlight > 0 || entry->opening)) break;
      // Wake-ups can come far more often than every 5 seconds, so elapsed time is measured here
      // and the log gets one line per period, not one per wake-up.
      if (std::chrono::steady_clock::now() - periodStart >= std::chrono::seconds(5)) {
        seconds += 5;
        periodStart = std::chrono::steady_clock::now();
        detail::DebugOutput("[VrellArc] drain stuck %ds inFlight=%d opening=%d %s\n", seconds, entry->inFlight,
                            entry->opening ? 1 : 0, plat::WideToUtf8(entry->path).c_str());
      }
    }
    // No lease points into archives any more, so the objects can be destroyed.
    entry->archives.clear();
    entry->idle.clear();
    // The mutex was released during the waits, so positions in the list may have shifted and
    // another DrainAll may already have removed this entry; hence the search by pointer.
    auto it = std::find(entries.begin(), entries.end(), entry);
    if (it != entries.end()) entries.erase(it);
    cv.notify_all();
  }
};

struct ArchivePool::Lease::State {
  std::shared_ptr<ArchivePool::Impl> impl;
  std::shared_ptr<ArchivePool::Impl::PoolEntry> entry;
  int position = -1;
  Archive* archive = nullptr;

  // Takes the pool mutex, so the last copy of a lease must not be dropped by a thread that already
  // holds it. Holding impl and entry here keeps both alive even if the pool object goes first.
  ~State() {
    if (impl && entry && position >= 0) {
      {
        std::lock_guard<std::mutex> lock(impl->mutex);
        entry->idle.push_back(position);
        --entry->inFlight;
      }
      impl->cv.notify_all();
    }
  }
};

Archive* ArchivePool::Lease::Get() const { return state_ ? state_->archive : nullptr; }

ArchivePool::ArchivePool(int capacity) : impl_(std::make_shared<Impl>()) {
  // At least one: with a capacity of 0 there would never be room for an open, and Acquire would
  // wait until a cancel or a drain.
  impl_->capacity = capacity > 0 ? capacity : 1;
}

ArchivePool::~ArchivePool() = default;

namespace {

using PoolEntry = ArchivePool::Impl::PoolEntry;

bool CancelFired(const CancelCallback* cancel) { return cancel && cancel->fn && cancel->fn(cancel->user); }

// The entry of a path, made on its first request; the pool mutex is held.
std::shared_ptr<PoolEntry> EntryFor(ArchivePool::Impl& p, const std::wstring& archivePath) {
  for (auto& e : p.entries) {
    if (e->key == archivePath) return e;
  }
  auto entry = std::make_shared<PoolEntry>();
  entry->key = archivePath;
  entry->path = archivePath;
  p.entries.push_back(entry);
  return entry;
}

// Counts a worker thread among the entry's waiting workers for as long as it asks.
struct WorkerMark {
  ArchivePool::Impl& p;
  PoolEntry* e;
  bool on;
  WorkerMark(ArchivePool::Impl& pool, PoolEntry* entry, bool worker) : p(pool), e(entry), on(worker) {
    if (on) ++e->waitingWorkers;
  }
  WorkerMark(const WorkerMark&) = delete;
  WorkerMark& operator=(const WorkerMark&) = delete;
  ~WorkerMark() {
    if (on) {
      --e->waitingWorkers;  // the pool mutex is held on every way out
      p.cv.notify_all();
    }
  }
};

// A lease of the entry's object at `position`; the pool mutex is held.
ArchivePool::Lease LeaseOf(const std::shared_ptr<ArchivePool::Impl>& impl, const std::shared_ptr<PoolEntry>& entry,
                           int position, ArchiveResult& result) {
  auto st = std::make_shared<ArchivePool::Lease::State>();
  st->impl = impl;
  st->entry = entry;
  st->position = position;
  // The position stays valid for the whole lease, since archives only grows until DrainEntry
  // clears it, and that waits for inFlight to reach 0.
  st->archive = entry->archives[static_cast<size_t>(position)].get();
  ++entry->inFlight;
  result = ArchiveResult::Ok;
  return ArchivePool::Lease(std::move(st));
}

// Opens one more object for the entry with the pool mutex released. A successful open is
// lent; a failed first open fails the entry for everyone; an entry that began closing
// meanwhile gives nothing. Empty (no answer yet) when a later open failed: the caller asks
// again. An exception leaves the entry not opening and passes on.
std::optional<ArchivePool::Lease> OpenAnother(const std::shared_ptr<ArchivePool::Impl>& impl,
                                              std::unique_lock<std::mutex>& lock,
                                              const std::shared_ptr<PoolEntry>& entry, ArchiveResult& result) {
  ArchivePool::Impl& p = *impl;
  // Admits one open per entry at a time, which also keeps `first` true to the facts while the
  // mutex is released. DrainEntry waits for this flag, so every way out has to clear it.
  entry->opening = true;
  const std::wstring path = entry->path;
  std::wstring password = entry->password;
  const bool first = entry->archives.empty();
  lock.unlock();
  std::unique_ptr<Archive> archive;
  ArchiveResult openResult = ArchiveResult::IoError;
  try {
    archive = std::make_unique<Archive>();
    // Only the first open may prompt; later ones reuse the password it stored in the entry.
    openResult = archive->Open(path, password.empty() ? nullptr : password.c_str(), first);
    if (!password.empty()) explicit_bzero(password.data(), password.size() * sizeof(wchar_t));
    // The subtraction decides, not the load: with one throw left and two threads past the load,
    // one gets 1 and throws while the other gets 0 and carries on.
    if (ThrowHookRemaining().load() > 0 && ThrowHookRemaining().fetch_sub(1) > 0) {
      detail::DebugOutput("[VrellArc] injected bad_alloc after Open (F-18 hook)\n");
      throw std::bad_alloc();
    }
  } catch (...) {
    archive.reset();
    // Locked again before the exception leaves, because the caller's WorkerMark changes the entry
    // while unwinding.
    lock.lock();
    entry->opening = false;
    p.cv.notify_all();
    throw;
  }
  lock.lock();
  entry->opening = false;
  if (entry->closing) {
    // The new object never joined the entry, so it is destroyed here, outside the mutex, without
    // holding up other paths.
    lock.unlock();
    archive.reset();
    lock.lock();
    p.cv.notify_all();
    result = ArchiveResult::IoError;
    return ArchivePool::Lease();
  }
  if (openResult == ArchiveResult::Ok) {
    if (first) entry->password = archive->Password();
    entry->archives.push_back(std::move(archive));
    ArchivePool::Lease lease = LeaseOf(impl, entry, static_cast<int>(entry->archives.size()) - 1, result);
    p.cv.notify_all();
    return lease;
  }
  if (first) {
    // The failure sticks: later calls for this path get the same result without another attempt,
    // until DrainAll removes the entry and a new request starts afresh.
    entry->failed = true;
    entry->failure = openResult;
    result = openResult;
    p.cv.notify_all();
    lock.unlock();
    archive.reset();
    lock.lock();
    return ArchivePool::Lease();
  }
  // Earlier objects still work, so the entry is not failed; Acquire goes round again and may find
  // one returned meanwhile.
  p.cv.notify_all();
  lock.unlock();
  archive.reset();
  lock.lock();
  return std::nullopt;
}

// Waits until the entry can serve this caller (an idle object, room for an open, or an end:
// closing, failure, cancel), polling every 20 ms when a cancel callback can fire. Workers
// come first: another thread waits while workers wait.
void WaitForTurn(ArchivePool::Impl& p, std::unique_lock<std::mutex>& lock, PoolEntry& entry, bool worker,
                 const CancelCallback* cancel) {
  // Runs with the pool mutex held, and so does the cancel callback inside it, which therefore must
  // not call into this pool. A true answer is only a hint to look again: Acquire repeats the
  // checks and takes the object itself.
  auto canProceed = [&] {
    if (entry.closing || entry.failed) return true;
    if (CancelFired(cancel)) return true;
    if (!worker && entry.waitingWorkers > 0) return false;
    return !entry.idle.empty() || (!entry.opening && static_cast<int>(entry.archives.size()) < p.capacity);
  };
  ++entry.waiting;
  // A cancel does not notify the condition variable, so it has to be polled for.
  if (cancel && cancel->fn) {
    while (!canProceed()) p.cv.wait_for(lock, std::chrono::milliseconds(20));
  } else {
    p.cv.wait(lock, canProceed);
  }
  --entry.waiting;
}

}  // namespace

// Paths are keys exactly as given: on a case-sensitive file system two spellings are
// two files, and '\' is an ordinary name character.
ArchivePool::Lease ArchivePool::Acquire(const std::wstring& archivePath, ArchiveResult* rc,
                                        const CancelCallback* cancel) {
  ArchiveResult dummy;
  ArchiveResult& result = rc ? *rc : dummy;
  // The default for the exits below that return an empty lease without setting a result, such as a
  // closing entry.
  result = ArchiveResult::IoError;
  try {
    if (CancelFired(cancel)) {
      result = ArchiveResult::Cancelled;
      return Lease();
    }
    const bool worker = IsWorkerThread();
    Impl& p = *impl_;
    std::unique_lock<std::mutex> lock(p.mutex);
    const std::shared_ptr<Impl::PoolEntry> entry = EntryFor(p, archivePath);
    // Declared after the lock and the entry, so it is destroyed first, while the mutex is still
    // held and the entry alive. It lasts for the whole call, including an open, and other threads
    // stay back all that time, even with an object idle.
    const WorkerMark mark(p, entry.get(), worker);
    for (;;) {
      if (entry->closing) return Lease();
      if (entry->failed) {
        result = entry->failure;
        return Lease();
      }
      if (CancelFired(cancel)) {
        result = ArchiveResult::Cancelled;
        return Lease();
      }
      if (worker || entry->waitingWorkers == 0) {
        if (!entry->idle.empty()) {
          // Last in, first out: the object returned most recently is lent again first.
          const int position = entry->idle.back();
          entry->idle.pop_back();
          return LeaseOf(impl_, entry, position, result);
        }
        if (!entry->opening && static_cast<int>(entry->archives.size()) < p.capacity) {
          if (std::optional<Lease> lease = OpenAnother(impl_, lock, entry, result)) return std::move(*lease);
          continue;
        }
      }
      WaitForTurn(p, lock, *entry, worker, cancel);
      if (entry->closing) {
        result = ArchiveResult::IoError;
        return Lease();
      }
    }
  } catch (...) {
    result = ArchiveResult::IoError;
    detail::DebugOutput("[VrellArc] Acquire exception \xE2\x80\x94 degraded to open failure\n");
    return Lease();
  }
}

void ArchivePool::DrainAll() {
  // Fetched once, so a hook changed during the drain takes effect from the next one. The calling
  // thread must hold no lease from this pool, or the wait for inFlight never ends.
  const std::function<void()> serve = HookForThisThread();
  ++t_draining;
  struct Leave {
    ~Leave() { --t_draining; }
  } leave;
  Impl& p = *impl_;
  std::unique_lock<std::mutex> lock(p.mutex);
  // Reads the front anew each round, so entries created by other threads during a wait are drained
  // too.
  while (!p.entries.empty()) {
    std::shared_ptr<Impl::PoolEntry> first = p.entries.front();
    p.DrainEntry(lock, first, serve);
  }
}

// An open in progress is not counted, and a path whose first open failed gives 0, like an unknown
// path.
int ArchivePool::OpenedCount(const std::wstring& archivePath) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (auto& e : impl_->entries) {
    if (e->key == archivePath) return static_cast<int>(e->archives.size());
  }
  return 0;
}

int ArchivePool::InFlightCount(const std::wstring& archivePath) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (auto& e : impl_->entries) {
    if (e->key == archivePath) return e->inFlight;
  }
  return 0;
}

int ArchivePool::WaitingCount(const std::wstring& archivePath) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (auto& e : impl_->entries) {
    if (e->key == archivePath) return e->waiting;
  }
  return 0;
}

}  // namespace vrellarc
