// The engine's thumbnail front: the pool is made on the first request; requests, the memory
// cache and the failed marks go through it, and its ready callback becomes ThumbReady.
#include <algorithm>

#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/thumb_pool.h"

namespace engine {

using vrellcore::ImageData;

void Engine::RequestThumb(std::int32_t index, std::uint32_t priority) {
  if (index < 0) return;
  RequestThumbs({index}, priority);
}

void Engine::EnsureThumbPool() {
  if (thumbPool) return;
  thumbPool = std::make_unique<ThumbPool>(list, &Engine::OnThumbReady, this, &archiveSource);
  thumbPool->diskEnabled.store(useThumbDiskCache);
  thumbPool->Start();
}

void Engine::RequestThumbs(const std::vector<std::int32_t>& indices, std::uint32_t priority) {
  if (!started || indices.empty()) return;
  EnsureThumbPool();
  ThumbPool& pool = *thumbPool;
  if (pool.anyFailed.load()) {
    std::lock_guard<std::mutex> lock(pool.memoryMutex);
    for (const std::int32_t index : indices) pool.failedSet.erase(index);
    if (pool.failedSet.empty()) pool.anyFailed.store(false);
  }
  const std::int32_t prio = priority > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(priority);
  int added = 0;
  std::vector<std::int32_t> inFlight;
  {
    std::lock_guard<std::mutex> lock(pool.queueMutex);
    for (const std::int32_t index : indices) {
      if (index < 0) continue;
      const int r = pool.Enqueue(index, prio);
      if (r == 0)
        ++added;
      else if (r == 2)
        inFlight.push_back(index);
    }
  }
  // One wake: the worker it wakes passes it on while jobs wait, so the window thread pays for one.
  if (added > 0) pool.queueCv.notify_one();
  for (const std::int32_t index : inFlight) perf::Log("thumb", "dup skip idx=%d why=inflight prio=%d", index, prio);
}

void Engine::CancelThumbRequests() {
  if (thumbPool) thumbPool->CancelRequests();
}

void Engine::LeadThumbsOnNextSwap(int count) {
  if (count > 0 && !started) return;
  // Made here, on the window thread: the listing's thread only queues into it.
  if (count > 0) EnsureThumbPool();
  swapThumbLead.store(std::max(count, 0));
}

void Engine::TakeSwapThumbLead(int files, int anchor) {
  const int lead = swapThumbLead.exchange(0);
  // A list opened at an entry past the first cells is shown scrolled to it: no lead.
  if (lead <= 0 || files <= 0 || anchor >= lead || !thumbPool) return;
  std::vector<std::int32_t> first;
  const int n = std::min(lead, files);
  first.reserve(static_cast<size_t>(n));
  // Newest first within a priority: the first file goes in last, so it is decoded first.
  for (int i = n - 1; i >= 0; --i) first.push_back(i);
  RequestThumbs(first, 0);
  perf::Log("thumb", "list swap — lead n=%d", n);
}

bool Engine::TryGetThumb(std::uint32_t index, ImageData& out) {
  if (!thumbPool || index > 0x7FFFFFFFu) return false;
  ThumbPool& pool = *thumbPool;
  std::lock_guard<std::mutex> lock(pool.memoryMutex);
  auto it = pool.memory.find(static_cast<std::int32_t>(index));
  if (it == pool.memory.end()) return false;
  it->second.useStamp = ++pool.stampCounter;
  out = it->second.thumb;
  return true;
}

bool Engine::IsThumbFailed(std::int32_t index) {
  if (!thumbPool || !thumbPool->anyFailed.load()) return false;
  std::lock_guard<std::mutex> lock(thumbPool->memoryMutex);
  return thumbPool->failedSet.count(index) != 0;
}

void Engine::SetThumbDiskCacheEnabled(bool on) {
  useThumbDiskCache = on;
  if (thumbPool) thumbPool->diskEnabled.store(on);
}

void Engine::OnThumbReady(Engine* engine, std::int32_t index) {
  if (!engine) return;
  engine->PushEvent(MakeEvent(EngineEventKind::ThumbReady, index, 0, static_cast<std::uint32_t>(index)));
  engine->Wake();
}

}  // namespace engine
