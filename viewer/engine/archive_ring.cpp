// The archive ring's configuration, its store with the eviction rule, the readers' Fetch,
// preemption of a running batch and the thumbnail pool's wave operations.
#include "viewer/engine/archive_ring.h"

#include <algorithm>
#include <chrono>

#include "core/archive/archive_pool.h"
#include "core/base/perf_log.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::IsCancelled;
using vrellcore::SharedBytes;
using vrellcore::TokenCancelled;

namespace {

// Both biases dwarf any index distance, which stays near 2^32 even when doubled, so they sort
// entries into classes and distance decides only within a class. The served bias is the larger
// one: a recently served entry stays protected even when it is already decoded.
constexpr std::int64_t kDecodedBias = 1099511627776ll;      // 2^40
constexpr std::int64_t kServedBias = 1125899906842624ll;    // 2^50
constexpr double kServedRecentMs = 15000.0;

std::size_t ToMB(std::uint64_t bytes) { return static_cast<std::size_t>(bytes / 1048576u); }

bool TokenFired(void* user) { return TokenCancelled(static_cast<const CancelToken*>(user)); }

}  // namespace

ArchiveRing::~ArchiveRing() { Stop(); }

std::wstring ArchiveRing::NormalizePath(const std::wstring& path) {
  std::wstring out = path;
  std::replace(out.begin(), out.end(), L'/', L'\\');
  return out;
}

// A second call on a running ring replaces only the decoded check; the pool and the thread stay as
// they are.
void ArchiveRing::Start(vrellarc::ArchivePool* archivePool, DecodedCheck check, void* checkContext) {
  std::lock_guard<std::mutex> lock(mutex);
  isDecoded = check;
  isDecodedContext = checkContext;
  if (started) return;
  pool = archivePool;
  stopRequested = false;
  started = true;
  thread = std::thread(&ArchiveRing::ThreadMain, this);
}

void ArchiveRing::Stop() {
  std::unique_lock<std::mutex> lock(mutex);
  if (!started) return;
  // The new generation, the stop flag and the new plan generation are set under the lock before
  // the wake, so a woken reader finds its wait settled.
  ++generation;
  stopRequested = true;
  active = false;
  planGeneration.fetch_add(1);
  // Released before the join: a ring thread that needs the mutex to finish could otherwise never
  // end.
  lock.unlock();
  doneCv.notify_all();
  workCv.notify_all();
  // A thread cannot join itself, hence the id test.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
  lock.lock();
  started = false;
  held.clear();
  bytesHeld = 0;
  thumbwave.clear();
  thumbwaveSet.clear();
  served.clear();
  ++thumbwaveGeneration;
}

void ArchiveRing::SetBudget(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex);
  // Nothing is evicted here; a smaller budget takes effect at the next Store.
  budget = std::max(bytes, kMinBudget);
}

std::uint64_t ArchiveRing::Budget() {
  std::lock_guard<std::mutex> lock(mutex);
  return budget;
}

// The caller holds the mutex, which is not recursive, so this must not lock it again.
void ArchiveRing::ClearWave() {
  thumbwave.clear();
  thumbwaveSet.clear();
  served.clear();
  ++thumbwaveGeneration;
}

void ArchiveRing::Configure(const std::wstring& path, std::vector<Entry> list, bool isSolid) {
  std::size_t n = 0;
  std::uint64_t b = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Readers compare this with the value they started with, and so notice that their index
    // belongs to an earlier list. inFlight and waiters are not reset: a Fetch still under way
    // takes off its own marks.
    ++generation;
    archivePath = path;
    archivePathNorm = NormalizePath(path);
    entries = std::move(list);
    solid = isSolid;
    active = !entries.empty();
    held.clear();
    bytesHeld = 0;
    failed.clear();
    urgent.clear();
    anchor = 0;
    anchorValid = false;
    direction = 1;
    speed = 4.0;
    lastNavMs = 0;
    hits = misses = evictions = 0;
    seqCursor = 0;
    onePass = -1;
    batchCapable = false;
    planGeneration.fetch_add(1);
    ClearWave();
    n = entries.size();
    b = budget;
  }
  doneCv.notify_all();
  workCv.notify_all();
  perf::Log("cache", "ring configure entries=%zu solid=%d budget=%zuMB", n, isSolid ? 1 : 0, ToMB(b));
}

void ArchiveRing::Clear() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Raised even when there is nothing to drop, so waits begun earlier still end.
    ++generation;
    if (active || !held.empty()) {
      archivePath.clear();
      archivePathNorm.clear();
      entries.clear();
      held.clear();
      bytesHeld = 0;
      failed.clear();
      urgent.clear();
      active = false;
    }
    planGeneration.fetch_add(1);
    seqCursor = 0;
    batchCapable = false;
    onePass = -1;
    ClearWave();
  }
  doneCv.notify_all();
  workCv.notify_all();
}

bool ArchiveRing::InUrgent(std::int32_t index) const {
  return std::find(urgent.begin(), urgent.end(), index) != urgent.end();
}

void ArchiveRing::NoteNavigation(std::int32_t index, std::int32_t dir) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!active) return;
    const double now = perf::NowMs();
    if (lastNavMs > 0) {
      const double dt = now - lastNavMs;
      // A moving average with three tenths for the newest step: 100 ms is 10 pages a second, so a
      // speed of 4 becomes (30 + 28) / 10 = 5.8. Steps under 20 ms leave the speed alone, and a
      // pause of 2 seconds or more returns it to 4.
      if (dt >= 20 && dt < 2000) speed = (1000.0 / dt * 3 + speed * 7) / 10;
      else if (dt >= 2000) speed = 4;
      speed = std::clamp(speed, 1.0, 60.0);
    }
    lastNavMs = now;
    anchor = index;
    anchorValid = true;
    direction = dir < 0 ? -1 : 1;
    // Being in the urgent list means that the page was asked for and has not been delivered; one
    // already in flight gains nothing from a cancelled batch.
    if (solid && batchRunning && InUrgent(index) && !inFlight.count(index)) Preempt(index, "nav");
  }
  workCv.notify_all();
}

void ArchiveRing::SetSuppress(bool on) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (suppress == on) return;
    suppress = on;
    seqCursor = 0;
    planGeneration.fetch_add(1);
    if (on) ClearWave();
    perf::Log("cache", "ring suppress=%d (webtoon bulk load)", on ? 1 : 0);
    if (active && solid)
      perf::Log("cache", "ring seq-read %s (solid, webtoon order) onepass=%d window=%zuMB", on ? "on" : "off", onePass,
                ToMB(Window()));
  }
  workCv.notify_all();
}

void ArchiveRing::NoteSequentialRequest(std::int32_t index) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!active || !solid || !suppress) return;
    if (Eligible(index) && !InUrgent(index)) {
      urgent.push_back(index);
      changed = true;
    }
    // The cursor only moves forward. With the cursor at 12, a request for 9 is queued as urgent
    // but leaves the cursor at 12.
    if (index > seqCursor) {
      seqCursor = index;
      changed = true;
    }
  }
  if (changed) workCv.notify_all();
}

bool ArchiveRing::RingActiveLocked() const { return active; }

std::wstring ArchiveRing::RingArchivePathLocked() const { return archivePath; }

void ArchiveRing::WakeFetchWaiters() {
  { std::lock_guard<std::mutex> lock(mutex); }
  doneCv.notify_all();
}

std::uint64_t ArchiveRing::AverageHeld() const { return held.empty() ? 0 : bytesHeld / held.size(); }

// The index must be in range. A listed size of 0 counts as unknown and is replaced by the average
// of the held entries, or by a fixed size while none are held.
std::uint64_t ArchiveRing::PlanningSize(std::int32_t index) const {
  const std::uint64_t s = entries[static_cast<std::size_t>(index)].size;
  if (s != 0) return s;
  const std::uint64_t avg = AverageHeld();
  return avg != 0 ? avg : kFallbackEntrySize;
}

bool ArchiveRing::Eligible(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < entries.size() && !held.count(index) &&
         !inFlight.count(index) && !failed.count(index);
}

bool ArchiveRing::IsDecodedLocked(std::int32_t index) const {
  // Runs with the mutex held, so the check must not call back into a ring function that locks.
  return isDecoded && isDecoded(isDecodedContext, index);
}

// Lists what may be evicted, most dispensable first. The entry being stored, the one at the
// reading position and those with a waiting reader are left out.
std::vector<ArchiveRing::Candidate> ArchiveRing::EvictionList(std::int32_t keep) const {
  const bool seq = Sequential();
  const std::int32_t reference = seq ? seqCursor : anchor;
  const double now = perf::NowMs();
  std::vector<Candidate> out;
  out.reserve(held.size());
  for (const auto& [h, entry] : held) {
    if (h == keep || h == reference) continue;
    auto w = waiters.find(h);
    if (w != waiters.end() && w->second >= 1) continue;
    std::int64_t d = seq ? static_cast<std::int64_t>(h) - seqCursor
                         : (static_cast<std::int64_t>(h) - anchor) * direction;
    // Entries behind the reading direction count double. With the anchor at 10 going forward, 13
    // gets 3 and 8 gets 4, so 8 goes first.
    if (d < 0) d = -2 * d;
    if (!seq && IsDecodedLocked(h)) d += kDecodedBias;
    if (!served.empty()) {
      auto s = served.find(h);
      if (s != served.end() && now - s->second < kServedRecentMs) d -= kServedBias;
    }
    out.push_back({d, entry.size, h});
  }
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });
  return out;
}

// Evicts only until the new size fits. If the entries left out of the list take up too much, the
// total stays above the budget and Store adds the bytes all the same.
void ArchiveRing::EvictFor(std::uint64_t size, std::int32_t keep) {
  if (budget >= bytesHeld + size || held.empty()) return;
  const std::vector<Candidate> list = EvictionList(keep);
  for (const Candidate& c : list) {
    if (budget >= bytesHeld + size) break;
    auto it = held.find(c.index);
    if (it == held.end()) continue;
    bytesHeld -= it->second.size;
    held.erase(it);
    served.erase(c.index);
    ++evictions;
  }
}

void ArchiveRing::Store(std::int32_t index, SharedBytes bytes) {
  const std::uint64_t size = bytes.size;
  EvictFor(size, index);
  auto old = held.find(index);
  if (old != held.end()) {
    bytesHeld -= old->second.size;
    held.erase(old);
  }
  bytesHeld += size;
  held[index] = Held{std::move(bytes), size};
  failed.erase(index);
}

void ArchiveRing::NoteConsumed(std::int32_t index) {
  // The erase must run before the wave is tested: it ends the entry's protection from eviction
  // even when no wave is queued. That may free room for the wave, hence the wake.
  if (served.empty() || served.erase(index) == 0 || thumbwave.empty()) return;
  if (ThumbwaveRoom(perf::NowMs()).first) workCv.notify_all();
}

bool ArchiveRing::Preempt(std::int32_t index, const char* why) {
  if (!batchRunning || batchSequential || preemptRequested || !solid || suppress) return false;
  // A plan generation that has moved on since the batch began already makes it outdated, and a
  // decoded page does not need its bytes urgently.
  if (planGeneration.load() != batchPlanGeneration || IsDecodedLocked(index)) return false;
  planGeneration.fetch_add(1);
  preemptRequested = true;
  perf::Log("cache", "ring preempt cancel=%llu for urgent idx=%d (batch n=%zu kind=%s %.1fms at=%s)",
            static_cast<unsigned long long>(batchId), index, static_cast<std::size_t>(batchTargets), batchKind,
            perf::NowMs() - batchStartMs, why);
  return true;
}

// Serves held bytes at once. Otherwise a solid archive's entry is queued for the ring thread,
// while another archive's entry is read on the calling thread, unless a read of it is already
// under way; then the caller waits.
bool ArchiveRing::Fetch(int index, SharedBytes& out, double* waitMs, const CancelToken* cancel) {
  const double t0 = perf::NowMs();
  if (waitMs) *waitMs = 0;
  std::unique_lock<std::mutex> lock(mutex);
  if (!active || index < 0 || static_cast<std::size_t>(index) >= entries.size()) return false;
  const std::uint64_t gen = generation;
  auto h = held.find(index);
  if (h != held.end()) {
    // Shares ownership of the block, so a later eviction leaves the reader's bytes valid.
    out = h->second.bytes;
    out.size = h->second.size;
    ++hits;
    NoteConsumed(index);
    if (waitMs) *waitMs = perf::NowMs() - t0;
    return true;
  }
  ++misses;
  // A failed entry is not tried again here until Configure, Clear or a successful Store removes
  // the mark.
  if (failed.count(index)) return false;

  if (solid) {
    // Only the ring thread reads a solid archive: without it nobody would answer.
    if (!started) return false;
    if (!inFlight.count(index)) {
      if (!InUrgent(index)) urgent.push_back(index);
      // Only a request for the page at the anchor may cancel a batch; other readers just queue.
      if (anchorValid && index == anchor) Preempt(index, "get");
      workCv.notify_all();
    }
  } else if (!inFlight.count(index)) {
    if (IsCancelled(cancel)) return false;
    // Marked before the lock is released, so a second reader of this entry waits instead of
    // extracting it again. The path and item are copied for the same reason of timing: Configure
    // may replace them during the read.
    inFlight.insert(index);
    const std::wstring path = archivePath;
    const std::uint32_t item = entries[static_cast<std::size_t>(index)].itemIndex;
    vrellarc::ArchivePool* archives = pool;
    lock.unlock();
    bool cancelled = false;
    bool ok = false;
    SharedBytes bytes;
    if (archives) {
      const vrellarc::CancelCallback callback{&TokenFired, const_cast<CancelToken*>(cancel)};
      vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
      vrellarc::ArchivePool::Lease lease = archives->Acquire(path, &rc, cancel ? &callback : nullptr);
      if (IsCancelled(cancel) || rc == vrellarc::ArchiveResult::Cancelled) {
        cancelled = true;
      } else if (vrellarc::Archive* archive = lease.Get()) {
        vrellarc::Buffer buffer;
        vrellarc::ExtractStats stats;
        if (archive->Extract(item, buffer, &stats) == vrellarc::ArchiveResult::Ok && buffer.data) {
          bytes.data = std::shared_ptr<std::uint8_t[]>(buffer.data, buffer.data.get());
          bytes.size = buffer.size;
          ok = true;
        }
      }
    }
    lock.lock();
    inFlight.erase(index);
    // Tested before the failure case, so that a cancelled read is not remembered as a failed
    // entry.
    if (cancelled) {
      lock.unlock();
      doneCv.notify_all();
      perf::Log("cache", "ring-direct idx=%d cancelled %.1fms", index, perf::NowMs() - t0);
      return false;
    }
    // The index may now name another entry, so the bytes go to the caller, who asked under the old
    // list, but not into the store.
    if (generation != gen || stopRequested) {
      lock.unlock();
      doneCv.notify_all();
      if (!ok) return false;
      out = std::move(bytes);
      if (waitMs) *waitMs = perf::NowMs() - t0;
      return true;
    }
    if (!ok) {
      failed.insert(index);
      lock.unlock();
      doneCv.notify_all();
      return false;
    }
    Store(index, bytes);
    lock.unlock();
    doneCv.notify_all();
    out = std::move(bytes);
    const double ms = perf::NowMs() - t0;
    if (waitMs) *waitMs = ms;
    perf::Log("cache", "ring-direct idx=%d %.1fms %zuKB", index, ms, static_cast<std::size_t>(out.size / 1024));
    return true;
  }

  bool ok = false;
  Wait(lock, index, cancel, gen, ok, out);
  if (ok) {
    const double ms = perf::NowMs() - t0;
    if (waitMs) *waitMs = ms;
    lock.unlock();
    perf::Log("cache", "ring-wait idx=%d %.1fms (delegate)", index, ms);
  }
  return ok;
}

void ArchiveRing::Wait(std::unique_lock<std::mutex>& lock, std::int32_t index, const CancelToken* cancel,
                       std::uint64_t gen, bool& ok, SharedBytes& out) {
  // The count keeps the entry from being evicted between its arrival and this reader's wake.
  ++waiters[index];
  auto settled = [&] {
    // The direct read ended without storing anything, for instance by cancellation, so nobody
    // would deliver the entry any more.
    if (!solid && !inFlight.count(index) && !held.count(index)) return true;
    return stopRequested || generation != gen || held.count(index) != 0 || failed.count(index) != 0 ||
           IsCancelled(cancel);
  };
  // A canceller that moves a counter and then wakes the ring's readers is seen at once; the
  // engine's own counters move without a wake and are looked at in turns.
  while (!settled()) doneCv.wait_for(lock, std::chrono::milliseconds(cancel ? cancelPollMs : 250));
  auto w = waiters.find(index);
  if (w != waiters.end() && --w->second < 1) waiters.erase(w);
  ok = false;
  // Checked before the lookup, since a new list may hold different bytes under the same index.
  if (stopRequested || generation != gen) return;
  auto h = held.find(index);
  if (h == held.end()) return;
  out = h->second.bytes;
  out.size = h->second.size;
  NoteConsumed(index);
  ok = true;
}

std::size_t ArchiveRing::ThumbwaveCapacity(const std::wstring& path, std::int32_t index) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!active || !solid || suppress || onePass == 0 || !Eligible(index)) return 0;
  if (std::find(thumbwave.begin(), thumbwave.end(), index) != thumbwave.end()) return 0;
  if (NormalizePath(path) != archivePathNorm) return 0;
  // Small waves of 4 apply while onePass is still -1 and no batch capability is known.
  return onePass == -1 && !batchCapable ? 4 : kWaveLimit;
}

std::size_t ArchiveRing::SubmitThumbwave(const std::wstring& path, const std::vector<std::int32_t>& indices) {
  std::size_t n = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!active || !solid || suppress || onePass == 0 || NormalizePath(path) != archivePathNorm) return 0;
    thumbwave.clear();
    thumbwaveSet.clear();
    for (std::int32_t i : indices) {
      if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) continue;
      // The set takes every valid index, even held ones or those past the limit, while the queue
      // takes only eligible ones. The insert comes first, so a duplicate is never queued twice.
      if (thumbwaveSet.insert(i).second && thumbwave.size() < kWaveLimit && Eligible(i)) thumbwave.push_back(i);
    }
    for (auto it = served.begin(); it != served.end();) {
      // Entries outside the new wave lose their served mark, and with it their protection from
      // eviction.
      if (!thumbwaveSet.count(it->first)) it = served.erase(it);
      else ++it;
    }
    n = thumbwave.size();
  }
  if (n) workCv.notify_all();
  return n;
}

void ArchiveRing::ClearThumbwave() {
  std::lock_guard<std::mutex> lock(mutex);
  if (thumbwave.empty() && thumbwaveSet.empty() && served.empty()) return;
  ClearWave();
}

}  // namespace engine
