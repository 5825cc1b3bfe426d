#pragma once
// Cooperative cancellation of one decode. The engine builds a token on the stack of the
// thread that decodes; decoders only read it at their checkpoints.
#include <atomic>
#include <cstdint>

namespace vrellcore {

// Lets a superseded decode run to completion once the last picture has been on screen
// long enough, so a held navigation key still shows pictures.
struct DisplayPin {
  const std::atomic<double>* startMs = nullptr;  // the engine's last publish time; null: time never holds
  double minMs = 200.0;
  uint32_t seq = 0;
  int32_t index = -1;
  bool finishing = false;  // once set, the pin holds without reading the clock
  bool (*callback)(void* user) = nullptr;
  void* user = nullptr;
};

struct CancelToken;

// Where background work gives way to work in the foreground: a token that names one is
// held at its checkpoints, on the thread that made it, for as long as `wait` keeps it.
struct CheckpointYield {
  void (*wait)(const CheckpointYield* self, const CancelToken* token) = nullptr;
};

struct CancelToken {
  const std::atomic<uint64_t>* supersedeCounter = nullptr;  // the engine's epoch
  uint64_t supersedeStart = 0;
  const std::atomic<uint64_t>* hardCounter = nullptr;  // the engine's list generation
  uint64_t hardStart = 0;
  DisplayPin* pin = nullptr;
  const CheckpointYield* yield = nullptr;
  // Another road to the same picture has finished (a preload worker's decode of the index a
  // first stage is made for): the work is moot. Unlike a supersede, no pin holds it.
  const std::atomic<uint64_t>* answeredCounter = nullptr;
  uint64_t answeredStart = 0;
};

// True when the superseded work may finish. Touched only by the decoding thread.
bool ShouldFinishPinned(DisplayPin* pin);

// The token's list changed since its work began (its hard counter moved).
inline bool ListChanged(const CancelToken& t) {
  return t.hardCounter && t.hardCounter->load(std::memory_order_acquire) != t.hardStart;
}

// A newer request superseded the token's work (its supersede counter moved).
inline bool Superseded(const CancelToken& t) {
  return t.supersedeCounter && t.supersedeCounter->load(std::memory_order_acquire) != t.supersedeStart;
}

// Another road has the token's answer (its answered counter moved).
inline bool Answered(const CancelToken& t) {
  return t.answeredCounter && t.answeredCounter->load(std::memory_order_acquire) != t.answeredStart;
}

// The checkpoint test every decoder applies. A null token never cancels.
inline bool IsCancelled(const CancelToken* t) {
  if (!t) return false;
  if (t->yield) t->yield->wait(t->yield, t);
  if (ListChanged(*t) || Answered(*t)) return true;
  if (Superseded(*t)) return !(t->pin && ShouldFinishPinned(t->pin));
  return false;
}

// The archive pool's cancellation callback: reads the pin's finishing flag but never
// asks the pin itself (the pool may call it from another thread).
bool TokenCancelled(const CancelToken* t);

}  // namespace vrellcore
