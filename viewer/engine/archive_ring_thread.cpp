// The archive ring's thread: what to extract next (waiting readers, the picture navigated
// to, thumbnail waves, read-ahead around the reader, or the continuous strip's sequential
// reading), one entry at a time for a non-solid archive and in one-pass batches for a solid
// one, and what a batch teaches about the archive (whether one pass is possible).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/archive/archive_pool.h"
#include "core/base/perf_log.h"
#include "viewer/engine/archive_ring.h"

namespace engine {

using vrellcore::SharedBytes;

namespace {

// Caps the urgent and read-ahead targets of a batch. PlanBatch counts wave entries apart from it,
// so a batch with a wave can be larger.
constexpr std::size_t kBatchTargets = 64;
constexpr std::size_t kSequentialRun = 4096;
// Size of a trial batch while onePass is still -1. Urgent targets count towards it.
constexpr std::size_t kRampSize = 4;
constexpr double kServedRecentMs = 15000.0;

std::size_t ToMB(std::uint64_t bytes) { return static_cast<std::size_t>(bytes / 1048576u); }

// Lets a running extraction see that the plan has changed without taking the ring's mutex: the
// counter is atomic, and any value other than the snapshot fires.
struct PlanCancel {
  const std::atomic<std::uint64_t>* planGeneration;
  std::uint64_t snapshot;
  static bool Fired(void* self) {
    const PlanCancel* c = static_cast<const PlanCancel*>(self);
    return c->planGeneration->load() != c->snapshot;
  }
};

}  // namespace

// Holds the mutex except while waiting and while RunSingle or RunBatch extracts. The PickNext call
// is only a probe; the runner picks again before releasing the lock.
void ArchiveRing::ThreadMain() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (stopRequested) return;
    if (active && PickNext(false) >= 0) {
      if (solid) RunBatch(lock);
      else RunSingle(lock);
      const double now = perf::NowMs();
      if (now - lastStatMs >= 1000) LogStatistics(now);
      // Goes straight to the next pick without waiting, since the finished work may have left more
      // to do and its notification may already be spent.
      continue;
    }
    // Served wave entries age without a notification: the wait is bounded.
    workCv.wait_for(lock, std::chrono::milliseconds(1000));
  }
}

void ArchiveRing::LogStatistics(double now) {
  lastStatMs = now;
  perf::Log("cache-stat", "ring anchor=%d dir=%d speed=%.1f/s cache=%zu(%zuMB/%zuMB) hit=%llu miss=%llu evict=%llu",
            anchor, direction, speed, held.size(), ToMB(bytesHeld), ToMB(budget), static_cast<unsigned long long>(hits),
            static_cast<unsigned long long>(misses), static_cast<unsigned long long>(evictions));
}

// Keeps targets and items parallel, so items[k] is the archive item of targets[k]. The inFlight
// mark stays until OnBatchItem or SettleTargets erases it, which is how they tell entries still
// owed from settled ones.
void ArchiveRing::TakeTarget(std::int32_t index, std::vector<std::int32_t>& targets, std::vector<std::uint32_t>& items) {
  inFlight.insert(index);
  targets.push_back(index);
  items.push_back(entries[static_cast<std::size_t>(index)].itemIndex);
}

// Enters and returns with the lock held. Everything the extraction needs is copied first, because
// Configure may replace the entries and the path while the lock is released.
void ArchiveRing::RunSingle(std::unique_lock<std::mutex>& lock) {
  const std::int32_t index = PickNext(false);
  if (index < 0) return;
  const std::uint64_t gen = generation;
  const std::wstring path = archivePath;
  const std::uint32_t item = entries[static_cast<std::size_t>(index)].itemIndex;
  vrellarc::ArchivePool* archives = pool;
  inFlight.insert(index);
  lock.unlock();
  SharedBytes bytes;
  bool ok = false;
  if (archives) {
    vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
    vrellarc::ArchivePool::Lease lease = archives->Acquire(path, &rc, nullptr);
    if (vrellarc::Archive* archive = lease.Get()) {
      vrellarc::Buffer buffer;
      vrellarc::ExtractStats stats;
      if (archive->Extract(item, buffer, &stats) == vrellarc::ArchiveResult::Ok && buffer.data) {
        // The aliasing constructor shares ownership with buffer.data, so no bytes are copied and
        // the memory lives as long as the last reader.
        bytes.data = std::shared_ptr<std::uint8_t[]>(buffer.data, buffer.data.get());
        bytes.size = buffer.size;
        ok = true;
      }
    }
  }
  lock.lock();
  inFlight.erase(index);
  // After a configuration change the same index may mean another entry, so a result from the
  // earlier generation is dropped, neither stored nor marked failed.
  if (generation == gen && !stopRequested) {
    if (ok) Store(index, std::move(bytes));
    else failed.insert(index);
  }
  doneCv.notify_all();
}

// What one batch's extraction reports: the archive's statistics and result, and whether it
// could extract in one pass before and after the batch.
struct ArchiveRing::BatchOutcome {
  vrellarc::ExtractStats stats;
  // Stays IoError when no lease was obtained. That does not count as cancelled, so SettleTargets
  // marks the targets failed instead of queueing them again.
  vrellarc::ArchiveResult result = vrellarc::ArchiveResult::IoError;
  bool leased = false, before = false, after = false;
  const char* whyBefore = "-";
  const char* whyAfter = "nolease";
  bool Cancelled() const { return result == vrellarc::ArchiveResult::Cancelled; }
};

// Marks the batch running and fills its run: the (item, index) pairs in archive order and
// the thumbnail wave it serves.
void ArchiveRing::BeginBatch(BatchRun& run, const std::vector<std::int32_t>& targets,
                             const std::vector<std::uint32_t>& items, bool seq, BatchPlan& bp, std::uint64_t snapshot) {
  run.generation = generation;
  run.pairs.reserve(targets.size());
  for (std::size_t k = 0; k < targets.size(); ++k) run.pairs.emplace_back(items[k], targets[k]);
  // OnBatchItem walks the pairs with a cursor that only moves forward, so they must ascend by
  // item. Targets 7 and 5 with items 30 and 10 become (10,5), (30,7); list entries sharing an item
  // end up side by side.
  std::sort(run.pairs.begin(), run.pairs.end());
  batchRunning = true;
  batchSequential = seq;
  preemptRequested = false;
  batchId = ++batchCounter;
  batchPlanGeneration = snapshot;
  batchTargets = targets.size();
  batchKind = seq ? "seq" : bp.kind;
  batchStartMs = perf::NowMs();
  run.waveGeneration = thumbwaveGeneration;
  // Points into RunBatch's own plan, which outlives the run. It stays null for a sequential batch
  // or one without a wave, and that switches off the wave bookkeeping.
  if (!seq && bp.waveCount > 0) run.waveIndices = &bp.waveIndices;
}

void ArchiveRing::LogBatchBegin(bool seq, const SeqPlan& sp, const BatchPlan& bp, std::size_t targets,
                                std::uint64_t id) {
  // Runs without the mutex, so it uses only its arguments. A non-sequential batch without wave
  // entries logs nothing here.
  if (seq) {
    perf::Log("cache", "ring-seq begin targets=%zu from=%d to=%d urgent=%zu held=%zuMB plan=%zuMB%s", targets,
              sp.from, sp.to, static_cast<std::size_t>(sp.urgentCount), ToMB(sp.heldAhead), ToMB(sp.planBytes),
              sp.ramp == 1 ? " ramp=1" : (sp.ramp == -1 ? " ramp=0" : ""));
  } else if (bp.waveCount > 0) {
    perf::Log("cache", "ring-batch begin why=thumbwave n=%zu wave=%zu urgent=%zu from=%d to=%d plan=%zuMB seq=%llu",
              targets, static_cast<std::size_t>(bp.waveCount), static_cast<std::size_t>(bp.urgentCount),
              bp.waveFrom, bp.waveTo, ToMB(bp.waveBytes), static_cast<unsigned long long>(id));
  }
}

// Extracts the items in one pass under a lease, cancelled when the plan changes, asking the
// archive before and after whether one pass is possible.
void ArchiveRing::ExtractBatch(vrellarc::ArchivePool* archives, const std::wstring& path, std::uint64_t snapshot,
                               const std::vector<std::uint32_t>& items, BatchRun& run, BatchOutcome& out) {
  vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
  vrellarc::ArchivePool::Lease lease;
  if (archives) lease = archives->Acquire(path, &rc, nullptr);
  vrellarc::Archive* archive = lease.Get();
  if (!archive) return;
  // Without a lease LearnOnePass draws no conclusion, so a pool that could not open the archive
  // does not change onePass.
  out.leased = true;
  out.before = archive->CanBatchExtract(&out.whyBefore);
  // The snapshot dates from before planning, so a change made between planning and this point also
  // cancels the batch.
  PlanCancel pc{&planGeneration, snapshot};
  const vrellarc::CancelCallback cancel{&PlanCancel::Fired, &pc};
  // The mutex must be free here: each delivered item calls OnBatchItem, which locks it, and
  // std::mutex cannot be locked twice by one thread.
  out.result = archive->ExtractMany(
      items,
      [&](unsigned item, vrellarc::Buffer&& buffer) {
        SharedBytes bytes;
        bytes.size = buffer.size;
        if (buffer.data) bytes.data = std::shared_ptr<std::uint8_t[]>(buffer.data, buffer.data.get());
        return OnBatchItem(run, item, std::move(bytes));
      },
      &out.stats, &cancel);
  // Replaces the initial "nolease", so the log has a valid word even if the query sets no reason.
  out.whyAfter = "-";
  out.after = archive->CanBatchExtract(&out.whyAfter);
  if (out.after) out.whyAfter = "-";
}

// What the batch teaches about the archive: whether it can batch at all, and whether one
// pass really happened (onePass 1), cannot (0) or is still unknown (-1).
void ArchiveRing::LearnOnePass(const BatchOutcome& out, const BatchRun& run, std::uint64_t gen) {
  // The lesson belongs to the archive the batch ran on, so it is discarded when another
  // configuration has taken its place.
  if (!out.leased || generation != gen) return;
  if (out.after) batchCapable = true;
  // No batch ability afterwards gives 0. Ability plus a real one-pass run that delivered something
  // gives 1. Otherwise the old value stays: a batch cancelled before its first entry leaves -1 at
  // -1, and the next plan is still a trial. A value of 0 stops waves and sequential runs from
  // being planned.
  std::int32_t next = onePass;
  if (!out.after) next = 0;
  else if (out.stats.batch && run.got > 0) next = 1;
  if (next != onePass) {
    onePass = next;
    perf::Log("cache", "ring onepass=%d why=%s", onePass, out.after ? "-" : out.whyAfter);
  } else if (onePass == -1 && out.Cancelled() && run.got == 0 && out.after) {
    perf::Log("cache", "ring onepass=%d why=cancelled-unknown", onePass);
  }
}

// The targets the batch did not deliver: failed when it ran to its end; after a cancel,
// urgent again while a reader waits, or kept at the front of the thumbnail wave.
void ArchiveRing::SettleTargets(const std::vector<std::int32_t>& targets, const BatchRun& run, const BatchPlan& bp,
                                bool cancelled, std::uint64_t gen) {
  std::vector<std::int32_t> leftoverWave;
  for (std::int32_t t : targets) {
    // The erase answers 0 for targets OnBatchItem has already stored or failed, so only the
    // undelivered ones go on.
    if (!inFlight.erase(t) || generation != gen) continue;
    if (!cancelled) {
      failed.insert(t);
    } else if (waiters.count(t)) {
      if (!InUrgent(t)) urgent.push_back(t);
    } else if (run.waveIndices && thumbwaveGeneration == run.waveGeneration && thumbwaveSet.count(t) &&
               std::binary_search(bp.waveIndices.begin(), bp.waveIndices.end(), t)) {
      // Only entries of the wave the batch began with go back. If the wave was replaced or cleared
      // meanwhile, they are just released. The binary search relies on PlanBatch having sorted
      // waveIndices.
      leftoverWave.push_back(t);
    }
  }
  if (leftoverWave.empty()) return;
  // Leftovers come first, then the rest of the wave without repeats: leftovers 4, 5 and a wave of
  // 5, 9 give 4, 5, 9.
  std::vector<std::int32_t> next = leftoverWave;
  for (std::int32_t i : thumbwave) {
    if (next.size() >= kWaveLimit) break;
    if (std::find(leftoverWave.begin(), leftoverWave.end(), i) == leftoverWave.end()) next.push_back(i);
  }
  if (next.size() > kWaveLimit) next.resize(kWaveLimit);
  thumbwave = std::move(next);
}

void ArchiveRing::LogBatchEnd(const BatchOutcome& out, const BatchRun& run, bool seq, const SeqPlan& sp,
                              const BatchPlan& bp, std::size_t targets, double t0, std::uint64_t id,
                              bool preempted) const {
  const double ms = perf::NowMs() - t0;
  const bool cancelled = out.Cancelled();
  // "single" means the archive can batch but did not this time, "fallback" that it lost the
  // ability during the batch, and "peritem" that it had it neither before nor after.
  const char* pathWord = out.stats.batch ? "onepass" : (out.after ? "single" : (out.before ? "fallback" : "peritem"));
  char threadText[48] = "";
  if (out.stats.threads) {
    if (out.stats.leadCount)
      std::snprintf(threadText, sizeof threadText, " mt=%u lead=%u", static_cast<unsigned>(out.stats.threads),
                    static_cast<unsigned>(out.stats.leadCount));
    else
      std::snprintf(threadText, sizeof threadText, " mt=%u", static_cast<unsigned>(out.stats.threads));
  }
  if (seq) {
    perf::Log("cache", "ring-seq n=%zu/%zu %.1fms got=%zuMB cache=%zuMB from=%d to=%d path=%s why=%s%s%s", run.got,
              targets, ms, ToMB(run.gotBytes), ToMB(bytesHeld), sp.from, sp.to, pathWord, out.whyAfter,
              cancelled ? " cancelled" : "", threadText);
  } else if (run.got > 0 || preempted) {
    // The bytes field is what the ring holds now, not what this batch delivered. A batch that
    // brought nothing and was not preempted goes unlogged.
    perf::Log("cache", "ring-batch n=%zu/%zu %.1fms bytes=%zuMB path=%s why=%s%s%s seq=%llu%s%s", run.got, targets,
              ms, ToMB(bytesHeld), pathWord, out.whyAfter, threadText, bp.waveCount > 0 ? " for=thumbwave" : "",
              static_cast<unsigned long long>(id), cancelled ? " cancelled" : "", preempted ? " preempted" : "");
  }
}

// Plans and settles under the lock and releases it only for the extraction and the begin log. What
// the unlocked part uses is copied or local.
void ArchiveRing::RunBatch(std::unique_lock<std::mutex>& lock) {
  // Must be read before planning, since PlanCancel compares against it: a later snapshot would
  // miss a change made while the plan was built.
  const std::uint64_t snapshot = planGeneration.load();
  const std::uint64_t gen = generation;
  const std::wstring path = archivePath;
  vrellarc::ArchivePool* archives = pool;
  std::vector<std::int32_t> targets;
  std::vector<std::uint32_t> items;
  // Fixed for the whole batch, because suppress may change while the lock is released and the logs
  // must still match the plan used.
  const bool seq = suppress && active;
  SeqPlan sp;
  BatchPlan bp;
  if (seq) sp = PlanSequential(targets, items);
  else bp = PlanBatch(targets, items);
  // Planned entries are now in flight and leave the queue. Urgent entries beyond the batch limit
  // stay for the next round.
  urgent.erase(std::remove_if(urgent.begin(), urgent.end(),
                              [&](std::int32_t i) { return held.count(i) || failed.count(i) || inFlight.count(i); }),
               urgent.end());
  if (targets.empty()) {
    // Nothing plannable although something was picked: wait for a change rather than spin.
    workCv.wait_for(lock, std::chrono::milliseconds(50));
    // No target was marked and no batch begun, so there is nothing to undo. ThreadMain checks for
    // a stop and picks afresh.
    return;
  }
  BatchRun run;
  BeginBatch(run, targets, items, seq, bp, snapshot);
  const std::uint64_t id = batchId;
  const double t0 = batchStartMs;
  lock.unlock();

  LogBatchBegin(seq, sp, bp, targets.size(), id);
  BatchOutcome out;
  ExtractBatch(archives, path, snapshot, items, run, out);

  lock.lock();
  batchRunning = false;
  const bool preempted = preemptRequested;
  preemptRequested = false;
  LearnOnePass(out, run, gen);
  SettleTargets(targets, run, bp, out.Cancelled(), gen);
  // Comes after SettleTargets so that woken readers find the in-flight marks gone and the failures
  // recorded.
  doneCv.notify_all();
  LogBatchEnd(out, run, seq, sp, bp, targets.size(), t0, id, preempted);
}

// Needs items in ascending order. With pairs (10,5), (12,6), (12,9), (15,7), a first delivery of
// item 12 marks index 5 failed, stores the same bytes for 6 and 9, and leaves the cursor at
// (15,7). It answers false only on a stop or a configuration change.
bool ArchiveRing::OnBatchItem(BatchRun& run, std::uint32_t itemIndex, SharedBytes bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopRequested || generation != run.generation) return false;
    std::size_t k = run.cursor;
    while (k < run.pairs.size() && run.pairs[k].first < itemIndex) {
      const std::int32_t skipped = run.pairs[k].second;
      // The archive has moved past this item without delivering it, so waiting readers should not
      // be kept until the batch ends.
      if (inFlight.erase(skipped)) failed.insert(skipped);
      ++k;
    }
    std::size_t stored = 0;
    const double now = perf::NowMs();
    for (; k < run.pairs.size() && run.pairs[k].first == itemIndex; ++k) {
      const std::int32_t li = run.pairs[k].second;
      if (!inFlight.erase(li)) continue;
      // Not moved, because the next pair may need the same bytes and the size is read again after
      // the loop.
      Store(li, bytes);
      ++run.got;
      ++stored;
      // The time stamp makes ThumbwaveRoom charge this entry against the wave's room. Entries of a
      // replaced wave get none.
      if (run.waveIndices && thumbwaveGeneration == run.waveGeneration && thumbwaveSet.count(li) &&
          std::binary_search(run.waveIndices->begin(), run.waveIndices->end(), li))
        served[li] = now;
    }
    // Counted once per item although several list entries may share it, whereas got counts every
    // list entry stored.
    if (stored) run.gotBytes += bytes.size;
    run.cursor = k;
  }
  // Notified after the inner scope has released the mutex, so a woken reader can take it at once.
  doneCv.notify_all();
  return true;
}

// Tries waiting readers first, then the strip's frontier or the thumbnail wave, then the anchor
// and its surroundings. With readAheadOnly it starts at the anchor. The eviction list is shared by
// all Admits calls of one pick and built at most once. Answers -1 when nothing is to be read.
std::int32_t ArchiveRing::PickNext(bool readAheadOnly) {
  std::vector<Candidate> evictionList;
  bool listBuilt = false;
  const std::int32_t n = static_cast<std::int32_t>(entries.size());
  if (!readAheadOnly) {
    for (std::int32_t i : urgent)
      if (Eligible(i)) return i;
    if (suppress) {
      // In the strip's mode an archive that is not solid, or cannot be read in one pass, is read
      // by this thread only for waiting readers.
      if (!solid || onePass == 0) return -1;
      const auto [f, heldAhead] = SequentialFrontier();
      // Pauses once more than half the window lies ready ahead: with the default 256 MiB budget
      // the window is 160 MiB, so above 80 MiB. This lets reading resume in long passes instead of
      // entry by entry.
      if (f >= n || heldAhead > Window() / 2) return -1;
      if (inFlight.count(f)) return -1;
      return f;
    }
    if (!thumbwave.empty() && solid && onePass != 0 && ThumbwaveRoom(perf::NowMs()).first)
      for (std::int32_t i : thumbwave)
        if (Eligible(i)) return i;
  }
  if (anchor < 0) return -1;
  if (solid && anchorValid && Admits(anchor, evictionList, listBuilt)) return anchor;
  const auto [ahead, behind] = ReadAheadWindow();
  std::int32_t i = 1, j = 1;
  // Four entries ahead are tried for each one behind. From anchor 10 going forward the order is
  // 11, 12, 13, 14, 9, 15 and so on; once one side is used up the other continues alone.
  while (i <= ahead || j <= behind) {
    for (int k = 0; k < 4 && i <= ahead; ++k, ++i) {
      const std::int32_t c = anchor + i * direction;
      if (Admits(c, evictionList, listBuilt)) return c;
    }
    if (j <= behind) {
      const std::int32_t c = anchor - j * direction;
      ++j;
      if (Admits(c, evictionList, listBuilt)) return c;
    }
  }
  return -1;
}

std::pair<std::int32_t, std::int32_t> ArchiveRing::ReadAheadWindow() const {
  const std::size_t n = entries.size();
  // Tested before subtracting, because the result is unsigned: anchor 10 starts at 0, anchor 100
  // at 68.
  const std::size_t start = anchor > 32 ? static_cast<std::size_t>(anchor - 32) : 0;
  std::uint64_t avg = kFallbackEntrySize;
  if (start < n) {
    const std::size_t count = std::min<std::size_t>(64, n - start);
    std::uint64_t sum = 0;
    for (std::size_t k = start; k < start + count; ++k) sum += entries[k].size;
    // The 64 KiB floor keeps the division below from dividing by zero when the listing gives no
    // sizes.
    avg = std::max<std::uint64_t>(65536, sum / count);
  }
  // How many average entries fit in the window: 160 MiB at 4 MiB each gives 40 slots. From these
  // come at most 25 entries ahead and 10 behind.
  const std::uint64_t slots = std::clamp<std::uint64_t>(budget * 5 / 8 / avg, 4, 512);
  const std::int64_t fast = std::llround(2 * speed);
  const std::int64_t aheadCap = std::max<std::int64_t>(static_cast<std::int64_t>(slots * 5 / 8), 8);
  // Speed 4 gives 8 ahead and speed 20 gives 40, cut to 25 with 40 slots. The cap is never below
  // 8, as std::clamp needs its lower bound not to exceed the upper.
  const std::int64_t ahead = std::clamp<std::int64_t>(fast, 8, aheadCap);
  const bool recent = lastNavMs > 0 && perf::NowMs() - lastNavMs < 500;
  // Within half a second of a navigation the reader is taken to be moving on, so the side behind
  // gets half.
  const std::int64_t b = recent ? ahead / 2 : ahead;
  const std::int64_t behind = std::clamp<std::int64_t>(b, 4, std::max<std::int64_t>(static_cast<std::int64_t>(slots / 4), 4));
  return {static_cast<std::int32_t>(ahead), static_cast<std::int32_t>(behind)};
}

// Says whether an entry fits the budget, or would fit after evicting only entries with a higher
// priority number than its own cost. It evicts nothing itself. Eligible must come first: PickNext
// also passes indices outside the list, and entries is indexed next.
bool ArchiveRing::Admits(std::int32_t index, std::vector<Candidate>& evictionList, bool& listBuilt) const {
  if (!Eligible(index) || IsDecodedLocked(index)) return false;
  std::uint64_t size = entries[static_cast<std::size_t>(index)].size;
  if (size == 0) size = AverageHeld();
  if (budget >= bytesHeld + size) return true;
  std::int64_t cost = Sequential() ? static_cast<std::int64_t>(index) - seqCursor
                                   : (static_cast<std::int64_t>(index) - anchor) * direction;
  // Entries behind count double: with anchor 10 going forward, index 13 costs 3 and index 7 costs
  // 6.
  if (cost < 0) cost = -2 * cost;
  if (!listBuilt) {
    evictionList = EvictionList(-1);
    listBuilt = true;
  }
  const std::uint64_t need = bytesHeld + size - budget;
  std::uint64_t added = 0;
  for (const Candidate& c : evictionList) {
    // Relies on the list running from the highest priority number down. To free 6 MiB with 4 MiB
    // entries at 20 and 15, a cost of 9 is admitted after the second, while a cost of 15 is
    // refused there. Refusing equals keeps two entries of the same cost from displacing each other
    // in turn.
    if (c.priority <= cost) return false;
    added += c.size;
    if (added >= need) return true;
  }
  return false;
}

// Walks from the cursor over held and failed entries to the first one still to be read, adding up
// the held bytes. With 3 and 4 held at 5 MiB each, 5 failed and 6 absent, cursor 3 gives 6 and 10
// MiB. An index equal to the list size means nothing is left.
std::pair<std::int32_t, std::uint64_t> ArchiveRing::SequentialFrontier() const {
  const std::int32_t n = static_cast<std::int32_t>(entries.size());
  std::int32_t i = std::min(std::max(seqCursor, 0), n);
  std::uint64_t sum = 0;
  const std::uint64_t half = Window() / 2;
  for (; i < n; ++i) {
    auto h = held.find(i);
    if (h != held.end()) {
      sum += h->second.size;
      // The index is then a held entry, not a frontier, so callers must test the sum before using
      // it.
      if (sum > half) break;
      continue;
    }
    // Stepped over, or one unreadable page would hold up the whole strip.
    if (failed.count(i)) continue;
    break;
  }
  return {i, sum};
}

// Takes waiting readers first, then a run of absent entries from the frontier until the window or
// the run limit is reached. While one-pass extraction is unproven the run is cut to a short trial,
// unless the whole run reaches little deeper into the archive.
ArchiveRing::SeqPlan ArchiveRing::PlanSequential(std::vector<std::int32_t>& targets, std::vector<std::uint32_t>& items) {
  SeqPlan p;
  for (std::int32_t u : urgent) {
    if (targets.size() >= kBatchTargets) break;
    if (Eligible(u)) TakeTarget(u, targets, items);
  }
  p.urgentCount = targets.size();
  if (onePass == 0) return p;
  const auto [f, heldAhead] = SequentialFrontier();
  p.heldAhead = heldAhead;
  const std::uint64_t window = Window();
  // PickNext makes the same test, but it may have returned an urgent entry before getting there.
  if (heldAhead > window / 2) return p;
  const bool rampApplies = onePass == -1;
  const std::size_t rampSize = targets.size() >= kRampSize ? 0 : kRampSize - targets.size();
  const std::size_t urgentCount = targets.size();
  auto isUrgentTarget = [&](std::int32_t i) {
    return std::find(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(urgentCount), i) !=
           targets.begin() + static_cast<std::ptrdiff_t>(urgentCount);
  };

  std::vector<std::int32_t> run;
  std::vector<std::uint64_t> runningAt;
  std::uint64_t d = 0, beforeFirst = 0;
  const std::int32_t n = static_cast<std::int32_t>(entries.size());
  for (std::int32_t i = f; i < n && run.size() < kSequentialRun; ++i) {
    auto h = held.find(i);
    if (h != held.end()) {
      d += h->second.size;
      if (!run.empty() && d + heldAhead > window) break;
      continue;
    }
    if (failed.count(i)) continue;
    if (inFlight.count(i)) {
      // In flight only because this plan just took it; its bytes will soon fill the window too, so
      // they are counted.
      if (isUrgentTarget(i)) d += entries[static_cast<std::size_t>(i)].size;
      continue;
    }
    const std::uint64_t ps = PlanningSize(i);
    // The first entry is taken whatever its size, or one larger than the window would stop the
    // strip for good.
    if (!run.empty() && d + ps + heldAhead > window) break;
    if (run.empty()) beforeFirst = d;
    d += ps;
    run.push_back(i);
    runningAt.push_back(d);
  }

  std::size_t take = run.size();
  if (rampApplies && rampSize < run.size()) {
    bool whole = false;
    if (batchCapable) {
      std::uint64_t urgentTop = 0;
      // Positions are item index plus one, so 0 can stand for no urgent target. The 64-bit
      // constant keeps the sum from wrapping.
      for (std::size_t k = 0; k < urgentCount; ++k) urgentTop = std::max<std::uint64_t>(urgentTop, items[k] + 1ull);
      std::uint64_t wholeTop = urgentTop, rampTop = urgentTop;
      for (std::size_t k = 0; k < run.size(); ++k) {
        const std::uint64_t pos = entries[static_cast<std::size_t>(run[k])].itemIndex + 1ull;
        wholeTop = std::max(wholeTop, pos);
        if (k < rampSize) rampTop = std::max(rampTop, pos);
      }
      // Depth in the archive stands for the cost of a pass. If the trial reaches position 50, a
      // run ending at 99 is taken whole and one ending at 100 is cut.
      whole = wholeTop < 2 * rampTop;
    }
    if (whole) {
      p.ramp = -1;
    } else {
      take = rampSize;
      p.ramp = 1;
    }
  }
  // Marked only now, because the loop above reads inFlight to tell urgent targets from entries
  // still to plan.
  for (std::size_t k = 0; k < take; ++k) TakeTarget(run[k], targets, items);
  if (take > 0) {
    p.from = run.front();
    p.to = run[take - 1];
  }
  if (take == run.size()) p.planBytes = d;
  else if (take > 0) p.planBytes = runningAt[take - 1];
  else p.planBytes = beforeFirst;
  return p;
}

// Fills the batch in order: waiting readers, the picture navigated to, the wave, then read-ahead.
// Once the picture is in the batch the wave is left out, so its entries do not lengthen that pass.
ArchiveRing::BatchPlan ArchiveRing::PlanBatch(std::vector<std::int32_t>& targets, std::vector<std::uint32_t>& items) {
  BatchPlan p;
  for (std::int32_t u : urgent) {
    if (targets.size() >= kBatchTargets) break;
    if (!Eligible(u)) continue;
    TakeTarget(u, targets, items);
    if (anchorValid && u == anchor && (!isDecoded || !IsDecodedLocked(anchor))) p.display = true;
  }
  p.urgentCount = targets.size();
  // PickNext answers the anchor itself only for a solid archive with a valid anchor that Admits
  // accepts.
  if (!p.display && targets.size() < kBatchTargets && anchor >= 0 && PickNext(true) == anchor) {
    TakeTarget(anchor, targets, items);
    p.display = true;
  }
  if (!p.display && !thumbwave.empty() && active && solid && !suppress && onePass != 0) {
    std::size_t limit = kWaveLimit;
    // Until the archive is known to batch, wave and urgent entries together make at most four; one
    // waiting reader leaves three places.
    if (onePass == -1 && !batchCapable) limit = targets.size() >= kRampSize ? 0 : kRampSize - targets.size();
    const auto [allowed, room] = ThumbwaveRoom(perf::NowMs());
    // With urgent targets the pass happens anyway, so the wave may join even where ThumbwaveRoom
    // would not start one for it alone.
    bool adding = limit > 0 && room > 0 && (p.urgentCount > 0 || allowed);
    std::vector<std::int32_t> rest;
    auto addWave = [&](std::int32_t i, std::uint64_t ps) {
      TakeTarget(i, targets, items);
      p.waveIndices.push_back(i);
      ++p.waveCount;
      p.waveBytes += ps;
      p.waveFrom = p.waveFrom < 0 ? i : std::min(p.waveFrom, i);
      p.waveTo = std::max(p.waveTo, i);
    };
    for (std::int32_t i : thumbwave) {
      // Entries no longer eligible drop out of the wave here, being put neither in the batch nor
      // in the rest.
      if (!Eligible(i)) continue;
      if (adding) {
        const std::uint64_t ps = PlanningSize(i);
        // The room limit is waived while the batch is empty, so an entry larger than the room can
        // still be extracted.
        if (p.waveCount >= limit || (!targets.empty() && room < p.waveBytes + ps)) {
          adding = false;
        } else {
          addWave(i, ps);
          continue;
        }
      }
      rest.push_back(i);
    }
    // A single entry left over would need a pass of its own, so it may join, bounded by the whole
    // window instead of the room.
    if (rest.size() == 1 && p.waveCount < limit && !targets.empty() &&
        p.waveBytes + PlanningSize(rest.front()) <= Window()) {
      addWave(rest.front(), PlanningSize(rest.front()));
      rest.clear();
    }
    thumbwave = std::move(rest);
    // The wave's own order decides what is taken first; sorting afterwards serves the binary
    // searches in OnBatchItem and SettleTargets.
    std::sort(p.waveIndices.begin(), p.waveIndices.end());
  }
  // Every wave entry is also a target, so the subtraction cannot wrap. Each pick is marked in
  // flight at once, which moves the next PickNext on.
  while (targets.size() - p.waveCount < kBatchTargets) {
    const std::int32_t i = PickNext(true);
    if (i < 0) break;
    TakeTarget(i, targets, items);
    if (i == anchor) p.display = true;
  }
  p.kind = p.display ? "display" : (p.waveCount > 0 ? "thumbwave" : (p.urgentCount > 0 ? "urgent" : "frontier"));
  return p;
}

// Answers whether a wave may start a batch, and how many bytes it may add. Wave entries delivered
// in the last 15 seconds and still held use up the window, giving the thumbnails time to read them
// before more arrive.
std::pair<bool, std::uint64_t> ArchiveRing::ThumbwaveRoom(double nowMs) const {
  std::uint64_t recent = 0;
  for (const auto& [i, t] : served) {
    if (nowMs - t >= kServedRecentMs) continue;
    auto h = held.find(i);
    if (h != held.end()) recent += h->second.size;
  }
  const std::uint64_t window = Window();
  // Also keeps the unsigned subtraction below from wrapping.
  if (recent >= window) return {false, 0};
  const std::uint64_t room = window - recent;
  // With a 160 MiB window, 60 MiB recently served leaves 100 and the wave may start. With 100
  // served, 60 remain, and it starts only if all its eligible entries fit, which avoids many
  // passes for a few entries each.
  if (room >= window / 2) return {true, room};
  std::uint64_t sum = 0;
  for (std::int32_t i : thumbwave) {
    if (!Eligible(i)) continue;
    sum += PlanningSize(i);
    if (sum > room) return {false, room};
  }
  return {true, room};
}

}  // namespace engine
