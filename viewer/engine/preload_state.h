#pragma once
// The preload pool's frontier and what it shares under its mutex with the decode thread:
// the anchor (the last navigated index) with the direction of travel, the forward and
// backward pointers that move away from it, the navigation speed that sets how deep the
// workers read ahead, the indices preloading gives up on (failed, empty, no size; capped at
// 4096 entries, kept until the next reset) and the stop flag the workers wait on.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace engine {

// A zoom-upgrade job: asked for by the window at an epoch and open generation, pending
// (one at most), then running on a preload worker. A full job has a 0 x 0 box.
struct ZoomUpgradeJob {
  std::int32_t index = -1;
  std::uint64_t epoch = 0;
  std::uint32_t openGeneration = 0;
  std::uint64_t preloadGeneration = 0;
  std::uint32_t boxWidth = 0;
  std::uint32_t boxHeight = 0;
  bool sharpen = false;
  bool pending = false;
  // The same job: index, epoch, open generation and box.
  bool SameAs(const ZoomUpgradeJob& o) const {
    return index == o.index && epoch == o.epoch && openGeneration == o.openGeneration && boxWidth == o.boxWidth &&
           boxHeight == o.boxHeight;
  }
};

// The zoom-upgrade lane's records, guarded by the preload mutex.
struct ZoomJobs {
  ZoomUpgradeJob pendingJob;
  ZoomUpgradeJob runningFullJob;
  ZoomUpgradeJob runningSharpenJob;
};

class PreloadState {
 public:
  static constexpr std::size_t kDoneSetLimit = 4096;

  // What the depth of the frontier depends on besides its own fields.
  struct PickInputs {
    bool stripBulkLoading = false;   // the continuous strip loads its pages: nothing to preload
    std::uint64_t budgetBytes = 0;   // the decoded cache's budget (0: unknown)
    double avgImageBytes = 8388608.0;
  };
  // The frontier's fields as one record (statistics line, tests).
  struct Frontier {
    std::int32_t anchor = -1;
    std::int32_t direction = 1;
    std::int32_t fileCount = 0;
    std::int32_t forwardNext = 0;
    std::int32_t backwardNext = 0;
    double speed = 4.0;
    double lastNavMs = 0;
    bool seeded = false;
  };

  // A navigation to a in direction dir at nowMs with the list's size (0: unknown).
  // Returns the frontier after the move; wakes every worker.
  Frontier Update(std::int32_t a, std::int32_t dir, std::int32_t listCount, double nowMs);
  // Both pointers next to the anchor again; wakes every worker.
  void Restart();
  // Forgets the frontier, the given-up indices and a pending zoom-upgrade job; wakes every
  // worker.
  void Reset();
  // A new listing: its count (n > 0), a frontier seeded at a (a >= 0) unless already
  // seeded, the given-up indices forgotten when clearDone; wakes every worker.
  void AdoptListing(std::int32_t n, std::int32_t a, bool clearDone);
  // The next index to preload; false when the frontier yields nothing now.
  bool Pick(const PickInputs& in, double nowMs, std::int32_t& out);
  Frontier Read();

  // Workers: waits until the frontier yields an index (true) or the pool stops (false).
  // inputs() is called with the mutex held and must take no other lock.
  template <typename Inputs, typename Clock>
  bool WaitForIndex(Inputs inputs, Clock now, std::int32_t& out) {
    std::unique_lock<std::mutex> lock(preloadMutex);
    for (;;) {
      if (preloadStopping) return false;
      if (PickLocked(inputs(), now(), out)) return true;
      preloadCv.wait(lock);
    }
  }
  // Workers: waits until a zoom-upgrade job or a frontier index is there (true) or the pool
  // stops (false). A pending full job goes before any preloading; a pending sharpen job
  // runs when the frontier yields nothing. A taken job (*tookJob set) is copied out with
  // its preload generation, its pending flag cleared and its running record set; for a
  // full job fullIndex names its index.
  template <typename Inputs, typename Clock>
  bool WaitForWork(Inputs inputs, Clock now, const std::atomic<std::uint64_t>& generation,
                   std::atomic<std::int32_t>& fullIndex, std::int32_t& out, ZoomUpgradeJob& job, bool* tookJob) {
    std::unique_lock<std::mutex> lock(preloadMutex);
    *tookJob = false;
    for (;;) {
      if (preloadStopping) return false;
      if (jobs.pendingJob.pending && !jobs.pendingJob.sharpen) break;
      if (PickLocked(inputs(), now(), out)) return true;
      if (jobs.pendingJob.pending) break;
      preloadCv.wait(lock);
    }
    job = jobs.pendingJob;
    jobs.pendingJob.pending = false;
    job.preloadGeneration = generation.load();
    if (job.sharpen) {
      jobs.runningSharpenJob = job;
    } else {
      jobs.runningFullJob = job;
      fullIndex.store(job.index);
    }
    *tookJob = true;
    return true;
  }
  // Runs f(ZoomJobs&) under the preload mutex and returns its result.
  template <typename F>
  auto WithZoomJobs(F&& f) {
    std::lock_guard<std::mutex> lock(preloadMutex);
    return f(jobs);
  }
  // Wakes one waiting worker (a job was queued).
  void NotifyOne() { preloadCv.notify_one(); }
  // Waits up to ms milliseconds; true when the pool stopped meanwhile.
  bool WaitForStop(unsigned ms);
  void SetStopping(bool stopping);
  // While held, the frontier yields nothing (zoom-upgrade jobs still run); a release wakes
  // every worker.
  void SetHeld(bool held);
  bool Held();
  void WakeAll();

  // Records a given-up index; nothing once the set holds kDoneSetLimit entries.
  void MarkDone(std::int32_t index);
  bool IsDone(std::int32_t index);
  std::size_t DoneCount();

  // Depth rules, exposed for their tests.
  static std::int32_t Capacity(std::uint64_t budgetBytes, double avgImageBytes);
  static double NextSpeed(double speed, double elapsedMs);

 private:
  bool PickLocked(const PickInputs& in, double nowMs, std::int32_t& out);

  std::mutex preloadMutex;
  std::condition_variable preloadCv;
  Frontier f;
  bool preloadStopping = false;
  bool held = false;
  ZoomJobs jobs;
  std::unordered_set<std::int32_t> doneSet;
};

}  // namespace engine
