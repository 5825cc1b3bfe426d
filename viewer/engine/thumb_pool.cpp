// The thumbnail pool's request side, memory cache and life cycle; the workers' body is in
// thumb_pool_worker.cpp.
#include "viewer/engine/thumb_pool.h"

#include <algorithm>

#include "core/base/perf_log.h"
#include "platform/sys/processors.h"
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "core/decode/color_target.h"

namespace engine {

using vrellcore::ArchiveSource;
using vrellcore::ImageData;
using vrellcore::targetGeneration;

ThumbPool::ThumbPool(filelist::FileList* list, ReadyCallback ready, Engine* owner, ArchiveSource* source)
    : fileList(list), archiveSource(source), readyCallback(ready), engine(owner) {}

ThumbPool::~ThumbPool() { Shutdown(); }

int ThumbPool::WorkerCountFor(int hardwareThreads) {
  // With 4 hardware threads this gives 2 workers, with 5 it gives 3 and from 6 up 4; a count of 0
  // gives max(2, -2) = 2.
  return std::min(4, std::max(2, hardwareThreads - 2));
}

bool ThumbPool::RanksBelow(const Request& x, const Request& y) {
  // seq grows with each request, so of two equal priorities the older ranks below; {priority 0,
  // seq 3} still goes before {1, 9}.
  if (x.priority == y.priority) return x.seq < y.seq;
  return y.priority < x.priority;
}

void ThumbPool::Start() {
  if (started.exchange(true)) return;
  InitThumbDiskCacheFolder();
  const int n = WorkerCountFor(static_cast<int>(plat::HardwareThreads()));
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    slots.assign(static_cast<size_t>(n), WorkerSlot{});
  }
  for (int w = 0; w < n; ++w) threads.emplace_back(&ThumbPool::WorkerMain, this, w);
  perf::Log("thumb", "pool init workers=%d", n);
}

int ThumbPool::Enqueue(std::int32_t index, std::int32_t priority) {
  auto q = queued.find(index);
  if (q != queued.end() && q->second <= priority) return 1;
  const std::uint64_t gen = generation.load(), clear = clearGeneration.load();
  for (WorkerSlot& s : slots) {
    // A job begun before a CancelRequests or ClearMemory is no duplicate, nor is a failed one: the
    // index is queued anew.
    if (s.index == index && !s.failed && s.generation == gen && s.clearGeneration == clear) {
      if (s.requeuePriority == -1 || s.requeuePriority > priority) s.requeuePriority = priority;
      return 2;
    }
  }
  // An index queued at a lower urgency gets a second heap entry; the old one stays and is popped
  // later as a job of its own.
  queued[index] = priority;
  heap.push_back({index, priority, ++seqCounter});
  std::push_heap(heap.begin(), heap.end(), RanksBelow);
  return 0;
}

ArchiveRing* ThumbPool::Ring() const {
  return archiveSource ? dynamic_cast<ArchiveRing*>(archiveSource->ring) : nullptr;
}

void ThumbPool::ClearRingWave() {
  if (ArchiveRing* ring = Ring()) {
    ring->ClearThumbwave();
    // A worker waiting in the ring's fetch notices the new generation.
    std::lock_guard<std::mutex> lock(ring->RingMutex());
    ring->doneCv.notify_all();
  }
}

void ThumbPool::CancelRequests() {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    // Raised under queueMutex, where a worker pops its job and reads the generation together, so a
    // job popped earlier carries an old value and PutMemory refuses it.
    generation.fetch_add(1);
    heap.clear();
    queued.clear();
  }
  ClearRingWave();
}

void ThumbPool::ClearMemory() {
  std::lock_guard<std::mutex> lock(memoryMutex);
  memory.clear();
  clearGeneration.fetch_add(1);
  failedSet.clear();
  anyFailed.store(false);
}

int ThumbPool::PutMemory(std::int32_t index, const ImageData& thumbnail, std::uint64_t jobGeneration,
                         std::uint64_t colourGeneration) {
  std::lock_guard<std::mutex> lock(memoryMutex);
  if (generation.load() != jobGeneration) return 1;
  if (targetGeneration.load() != colourGeneration) return 2;
  try {
    memory[index] = MemoryEntry{thumbnail, ++stampCounter};
    if (anyFailed.load()) {
      failedSet.erase(index);
      if (failedSet.empty()) anyFailed.store(false);
    }
    // At 501 entries the 126 with the lowest stamps go and 375 stay, so the sort does not run on
    // each put; the new entry has the highest stamp and stays.
    if (memory.size() > kMemoryLimit) {
      std::vector<std::pair<std::uint64_t, std::int32_t>> order;
      order.reserve(memory.size());
      for (const auto& [i, e] : memory) order.emplace_back(e.useStamp, i);
      std::sort(order.begin(), order.end());
      const size_t drop = memory.size() - kMemoryKeep;
      for (size_t k = 0; k < drop; ++k) memory.erase(order[k].second);
    }
  } catch (...) {
    // A throw, such as a failed allocation, must not end the worker thread; the entry goes and the
    // caller gets the stale answer.
    memory.erase(index);
    return 1;
  }
  return 0;
}

void ThumbPool::Shutdown() {
  if (!started.exchange(false)) return;
  generation.fetch_add(1);
  ClearRingWave();
  {
    // started went false before this lock, so a worker that still saw it true is already waiting
    // when notify_all comes.
    std::lock_guard<std::mutex> lock(queueMutex);
    heap.clear();
    queued.clear();
  }
  queueCv.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
  threads.clear();
  ClearMemory();
  perf::Log("thumb", "pool shutdown (workers joined)");
}

}  // namespace engine
