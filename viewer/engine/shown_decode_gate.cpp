#include "viewer/engine/shown_decode_gate.h"

#include <chrono>

#include "core/base/perf_log.h"

namespace engine {

namespace {

// The run was superseded (a new frontier, a stopped pool, another list): the counters are
// read directly, since IsCancelled would ask this yield again.
bool RunEnded(const vrellcore::CancelToken* t) { return t && (vrellcore::ListChanged(*t) || vrellcore::Superseded(*t)); }

}  // namespace

ShownDecodeGate::~ShownDecodeGate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closes_.store(0, std::memory_order_release);
    exemptIndex_ = -1;
  }
  opened_.notify_all();
}

ShownDecodeGate::Yield::Yield(ShownDecodeGate& gate, std::int32_t index)
    : gate_(gate), index_(index), owner_(pthread_self()) {
  wait = &Yield::WaitAtCheckpoint;
}

void ShownDecodeGate::Yield::WaitAtCheckpoint(const vrellcore::CheckpointYield* self,
                                              const vrellcore::CancelToken* token) {
  // The token's bands on the band pool's threads run on: the pool starts no new ones, and a
  // band held there would hold a thread the shown picture's bands need.
  Yield& y = *const_cast<Yield*>(static_cast<const Yield*>(self));
  if (!y.gate_.IsClosed() || !pthread_equal(pthread_self(), y.owner_)) return;
  y.gate_.GiveWay(y, token);
}

ShownDecodeGate::GivingWay::GivingWay(Yield& yield, vrellcore::CancelToken& token, bool atCheckpoints)
    : token_(token), was_(token.yield), bands_(yield.gate_.bands_) {
  if (atCheckpoints) token_.yield = &yield;
}

ShownDecodeGate::GivingWay::~GivingWay() { token_.yield = was_; }

bool ShownDecodeGate::IsClosed() const { return closes_.load(std::memory_order_acquire) != 0; }

void ShownDecodeGate::Close() {
  bands_.Hold();
  std::lock_guard<std::mutex> lock(mutex_);
  if (closes_.fetch_add(1, std::memory_order_acq_rel) == 0) exemptIndex_ = -1;
}

void ShownDecodeGate::Open() {
  bool opened = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const unsigned was = closes_.load(std::memory_order_relaxed);
    if (was != 0) closes_.store(was - 1, std::memory_order_release);
    if (was == 1) {
      exemptIndex_ = -1;
      opened = true;
    }
  }
  if (opened) opened_.notify_all();
  bands_.Release();
}

void ShownDecodeGate::Exempt(std::int32_t index, pthread_t thread) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closes_.load(std::memory_order_relaxed) == 0) return;
    exemptIndex_ = index;
  }
  opened_.notify_all();
  bands_.Exempt(thread);
}

void ShownDecodeGate::GiveWay(Yield& y, const vrellcore::CancelToken* token) {
  if (y.givenMs_ >= kMaxGiveWayMs) return;
  const double t0 = perf::NowMs();
  std::unique_lock<std::mutex> lock(mutex_);
  // Superseded runs are woken by their next check: a short slice keeps that check near.
  constexpr auto kSlice = std::chrono::milliseconds(5);
  while (closes_.load(std::memory_order_relaxed) != 0 && exemptIndex_ != y.index_ && !RunEnded(token) &&
         y.givenMs_ + (perf::NowMs() - t0) < kMaxGiveWayMs)
    opened_.wait_for(lock, kSlice);
  lock.unlock();
  const double waited = perf::NowMs() - t0;
  y.givenMs_ += waited;
  if (waited >= 1.0) perf::Log("cache-miss", "preload give-way idx=%d %.1fms", y.index_, waited);
}

}  // namespace engine
