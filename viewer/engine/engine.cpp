#include "viewer/engine/engine.h"

#include <algorithm>

#include "core/base/perf_log.h"

namespace vrellcore {

Engine::Engine(WakeCallback wakeCallback, void* wakeArg)
    : archiveRing(std::make_unique<ArchiveRing>()), wakeCallback_(wakeCallback), wakeArg_(wakeArg) {}

Engine::~Engine() { Shutdown(); }

void Engine::SetImageCacheBudgetMB(std::uint32_t mb) { cacheBudgetMB_ = std::clamp<std::uint32_t>(mb, 200, 16384); }

void Engine::SetPreloadWorkers(std::uint32_t n) {
  if (n < 1 || n > 8) n = 0;
  manualWorkers_.store(n);
}

void Engine::UpdateTargetSize(int reason, const char* why) {
  // Width in bits 32..63, height in bits 0..30; the fit flag (bit 31) comes with the view rules.
  const std::uint64_t bucket = (static_cast<std::uint64_t>(clientWidth) << 32) | (clientHeight & 0x7FFFFFFFu);
  targetBucket.store(bucket);
}

void Engine::Start(FileList* list) {
  if (started) return;
  list_ = list;
  started = true;
  archiveRing->SetBudget(static_cast<size_t>(archiveRingMB) * 1048576u);
  decodeThread_ = std::thread(&Engine::DecodeThreadMain, this);
  perf::Log("nav", "engine start (decode thread 1)");
}

void Engine::Shutdown() {
  if (!started) return;
  engineStopping = true;
  epoch.fetch_add(1);
  listGeneration.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(requestMutex);
    stopDecode = true;
  }
  requestCv.notify_all();
  if (decodeThread_.joinable()) decodeThread_.join();
  started = false;
  perf::Log("nav", "engine shutdown (threads joined)");
}

void Engine::DecodeThreadMain() {
  std::unique_lock<std::mutex> lock(requestMutex);
  for (;;) {
    requestCv.wait(lock, [&] { return stopDecode || pendingSet; });
    if (stopDecode) return;
    // Requests are taken by the decode road; until it exists nothing posts one.
    pendingSet = false;
  }
}

}  // namespace vrellcore
