#pragma once
// The preload read gate: at most two whole-file reads of the preload workers (and of the
// zoom-upgrade lane) run at a time, process-wide, so read-ahead never floods the disk the
// decode thread is reading from.
#include "core/decode/cancel.h"

namespace engine {

constexpr int kPreloadReadGateHolders = 2;

// True once a place is held; false when the token is cancelled while waiting (checked
// every 20 ms).
bool AcquirePreloadReadGate(const vrellcore::CancelToken& token);
// Gives the place back and signals one waiter.
void ReleasePreloadReadGate();
// Places held now (tests and statistics).
int PreloadReadGateHolders();

// Holds a place for its lifetime once Acquire succeeded.
class PreloadReadGateHold {
 public:
  PreloadReadGateHold() = default;
  PreloadReadGateHold(const PreloadReadGateHold&) = delete;
  PreloadReadGateHold& operator=(const PreloadReadGateHold&) = delete;
  ~PreloadReadGateHold() { Release(); }
  bool Acquire(const vrellcore::CancelToken& token) { return held = AcquirePreloadReadGate(token); }
  void Release() {
    if (held) ReleasePreloadReadGate();
    held = false;
  }

 private:
  bool held = false;
};

}  // namespace engine
