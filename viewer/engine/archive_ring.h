#pragma once
// The engine's read-ahead ring of archive entries: the extracted bytes of entries near the
// reading position, kept within a memory budget. Readers of archive entries ask it first
// (Fetch). A non-solid archive is read by its readers directly under the ring's bookkeeping
// and ahead of them one entry at a time by the ring thread; a solid archive is read only by
// the ring thread, in batches over one pass of the archive that serve waiting readers, the
// picture navigated to, the thumbnail pool's waves, read-ahead and the continuous strip's
// sequential reading. While the ring is not active, reads go to the archive pool.
//
// Locking: every member below `mutex` is guarded by it, except planGeneration (atomic, read
// by a running batch's cancel callback). The ring never calls the pool or an archive while
// holding its mutex; the one call under it is the decoded-check callback, which takes the
// engine's decoded-cache mutex (ring mutex first).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/decode/source.h"

namespace vrellarc {
class ArchivePool;
}

namespace engine {

struct ArchiveRingTestAccess;

class ArchiveRing : public vrellcore::ArchiveRingAccess {
 public:
  struct Entry {
    std::uint32_t itemIndex = 0;
    std::uint64_t size = 0;  // uncompressed; 0 when the listing gives none
  };
  // True when the engine holds a decoded picture of the list index meeting the target.
  using DecodedCheck = bool (*)(void* context, std::int32_t index);

  static constexpr std::uint64_t kMinBudget = 33554432ull;       // 32 MiB
  static constexpr std::uint64_t kDefaultBudget = 268435456ull;  // 256 MiB
  static constexpr std::uint64_t kFallbackEntrySize = 4194304ull;
  static constexpr std::size_t kWaveLimit = 256;

  ArchiveRing() = default;
  ~ArchiveRing();
  ArchiveRing(const ArchiveRing&) = delete;
  ArchiveRing& operator=(const ArchiveRing&) = delete;

  // --- Lifecycle and configuration (the engine) ---
  void Start(vrellarc::ArchivePool* archivePool, DecodedCheck check, void* checkContext);
  void Stop();
  void SetBudget(std::uint64_t bytes);
  std::uint64_t Budget();
  void Configure(const std::wstring& path, std::vector<Entry> list, bool isSolid);
  void Clear();
  void NoteNavigation(std::int32_t index, std::int32_t dir);
  // The continuous strip's sequential mode: on while the strip bulk-loads, and the loaders'
  // note of the page they read next.
  void SetSuppress(bool on);
  void NoteSequentialRequest(std::int32_t index);

  // --- Readers (any engine thread) ---
  std::mutex& RingMutex() override { return mutex; }
  bool RingActiveLocked() const override;
  std::wstring RingArchivePathLocked() const override;
  bool Fetch(int listIndex, vrellcore::SharedBytes& out, double* waitMs, const vrellcore::CancelToken* cancel) override;
  // Wakes every reader waiting in Fetch, so that a stopping pool notices its stop and a reader
  // whose cancel counter just moved gives up at once.
  void WakeFetchWaiters() override;

  // --- The thumbnail pool's waves over a solid archive ---
  // How many entries a wave around the index may hold (0: the ring takes none).
  std::size_t ThumbwaveCapacity(const std::wstring& archivePath, std::int32_t index);
  // Replaces the wave; answers how many entries it will extract.
  std::size_t SubmitThumbwave(const std::wstring& archivePath, const std::vector<std::int32_t>& indices);
  void ClearThumbwave();

  // '/' becomes '\'; the case is kept: archives differing in case are different archives.
  static std::wstring NormalizePath(const std::wstring& path);

  // Notified when an entry becomes held or failed, an extraction ends or the
  // configuration changes; Fetch waiters wait on it.
  std::condition_variable doneCv;

 private:
  friend struct ArchiveRingTestAccess;

  struct Held {
    vrellcore::SharedBytes bytes;
    std::uint64_t size = 0;
  };
  struct Candidate {
    std::int64_t priority = 0;
    std::uint64_t size = 0;
    std::int32_t index = -1;
  };
  struct BatchPlan {
    std::uint64_t urgentCount = 0;
    std::uint64_t waveCount = 0;
    std::uint64_t waveBytes = 0;
    std::int32_t waveFrom = -1;
    std::int32_t waveTo = -1;
    bool display = false;
    const char* kind = "frontier";
    std::vector<std::int32_t> waveIndices;
  };
  struct SeqPlan {
    std::int32_t from = -1;
    std::int32_t to = -1;
    std::uint64_t urgentCount = 0;
    std::uint64_t heldAhead = 0;
    std::uint64_t planBytes = 0;
    std::int32_t ramp = 0;
  };
  // The state of one running batch that OnBatchItem advances.
  struct BatchRun {
    std::uint64_t generation = 0;
    std::uint64_t waveGeneration = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;  // (item index, list index)
    std::size_t cursor = 0;
    std::size_t got = 0;
    std::uint64_t gotBytes = 0;
    const std::vector<std::int32_t>* waveIndices = nullptr;
  };

  // All below run with `mutex` held.
  std::uint64_t Window() const { return budget / 8 * 5; }
  std::uint64_t AverageHeld() const;
  std::uint64_t PlanningSize(std::int32_t index) const;
  bool Eligible(std::int32_t index) const;
  bool IsDecodedLocked(std::int32_t index) const;
  bool Sequential() const { return suppress && solid && active; }
  std::vector<Candidate> EvictionList(std::int32_t keep) const;
  void Store(std::int32_t index, vrellcore::SharedBytes bytes);
  void EvictFor(std::uint64_t size, std::int32_t keep);
  void NoteConsumed(std::int32_t index);
  bool Preempt(std::int32_t index, const char* why);
  void ClearWave();
  bool InUrgent(std::int32_t index) const;
  void Wait(std::unique_lock<std::mutex>& lock, std::int32_t index, const vrellcore::CancelToken* cancel,
            std::uint64_t gen, bool& ok, vrellcore::SharedBytes& out);

  // The thread and its planning.
  void ThreadMain();
  void RunSingle(std::unique_lock<std::mutex>& lock);
  void RunBatch(std::unique_lock<std::mutex>& lock);
  bool OnBatchItem(BatchRun& run, std::uint32_t itemIndex, vrellcore::SharedBytes bytes);
  // The steps of one batch (RunBatch); BeginBatch, LearnOnePass, SettleTargets and
  // LogBatchEnd run with `mutex` held, ExtractBatch and LogBatchBegin without it.
  struct BatchOutcome;
  void BeginBatch(BatchRun& run, const std::vector<std::int32_t>& targets, const std::vector<std::uint32_t>& items,
                  bool seq, BatchPlan& bp, std::uint64_t snapshot);
  static void LogBatchBegin(bool seq, const SeqPlan& sp, const BatchPlan& bp, std::size_t targets, std::uint64_t id);
  void ExtractBatch(vrellarc::ArchivePool* archives, const std::wstring& path, std::uint64_t snapshot,
                    const std::vector<std::uint32_t>& items, BatchRun& run, BatchOutcome& out);
  void LearnOnePass(const BatchOutcome& out, const BatchRun& run, std::uint64_t gen);
  void SettleTargets(const std::vector<std::int32_t>& targets, const BatchRun& run, const BatchPlan& bp,
                     bool cancelled, std::uint64_t gen);
  void LogBatchEnd(const BatchOutcome& out, const BatchRun& run, bool seq, const SeqPlan& sp, const BatchPlan& bp,
                   std::size_t targets, double t0, std::uint64_t id, bool preempted) const;
  void LogStatistics(double now);
  std::int32_t PickNext(bool readAheadOnly);
  std::pair<std::int32_t, std::int32_t> ReadAheadWindow() const;
  bool Admits(std::int32_t index, std::vector<Candidate>& evictionList, bool& listBuilt) const;
  std::pair<std::int32_t, std::uint64_t> SequentialFrontier() const;
  SeqPlan PlanSequential(std::vector<std::int32_t>& targets, std::vector<std::uint32_t>& items);
  BatchPlan PlanBatch(std::vector<std::int32_t>& targets, std::vector<std::uint32_t>& items);
  std::pair<bool, std::uint64_t> ThumbwaveRoom(double nowMs) const;
  void TakeTarget(std::int32_t index, std::vector<std::int32_t>& targets, std::vector<std::uint32_t>& items);

  mutable std::mutex mutex;
  std::condition_variable workCv;
  std::thread thread;
  vrellarc::ArchivePool* pool = nullptr;
  DecodedCheck isDecoded = nullptr;
  void* isDecodedContext = nullptr;
  std::uint64_t generation = 0;
  std::wstring archivePath;
  std::wstring archivePathNorm;
  std::vector<Entry> entries;
  bool solid = false;
  bool active = false;
  bool suppress = false;
  std::int32_t seqCursor = 0;
  std::int32_t onePass = -1;
  bool batchCapable = false;
  std::atomic<std::uint64_t> planGeneration{0};
  std::unordered_map<std::int32_t, Held> held;
  std::unordered_set<std::int32_t> inFlight;
  std::unordered_set<std::int32_t> failed;
  std::unordered_map<std::int32_t, std::uint32_t> waiters;
  std::vector<std::int32_t> urgent;
  std::vector<std::int32_t> thumbwave;
  std::unordered_set<std::int32_t> thumbwaveSet;
  std::unordered_map<std::int32_t, double> served;
  std::uint64_t thumbwaveGeneration = 0;
  bool batchRunning = false;
  bool batchSequential = false;
  bool preemptRequested = false;
  std::uint64_t batchCounter = 0;
  std::uint64_t batchId = 0;
  std::uint64_t batchPlanGeneration = 0;
  std::uint64_t batchTargets = 0;
  const char* batchKind = "";
  double batchStartMs = 0;
  std::uint64_t bytesHeld = 0;
  std::uint64_t budget = kDefaultBudget;
  std::int32_t anchor = -1;
  bool anchorValid = false;
  std::int32_t direction = 1;
  double speed = 4.0;
  double lastNavMs = 0;
  bool stopRequested = false;
  bool started = false;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t evictions = 0;
  double lastStatMs = 0;
  // How often a waiting reader with a cancel token looks at its counters when nobody wakes it.
  std::uint32_t cancelPollMs = 20;
};

}  // namespace engine
