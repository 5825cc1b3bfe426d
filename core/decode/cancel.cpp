/*
 * Decides whether superseded work may still finish: the decoding thread makes that decision and
 * latches it in the pin, and the pool's callback only reads it.
 */
#include "core/decode/cancel.h"

#include "core/base/perf_log.h"

namespace vrellcore {

bool ShouldFinishPinned(DisplayPin* pin) {
  if (!pin) return false;
  if (pin->finishing) return true;
  if (pin->callback && pin->callback(pin->user)) return true;
  if (!pin->startMs) return false;
  const double elapsed = perf::NowMs() - pin->startMs->load(std::memory_order_acquire);
  // With minMs 200, an elapsed 199 ms still gives the work up, while 200 ms latches finishing.
  if (pin->minMs > elapsed) return false;
  pin->finishing = true;
  perf::Log("nav", "pinned idx=%d elapsed=%dms (seq=%u) — 최소 표시 주기 보장: 완주", pin->index,
            static_cast<int>(elapsed), pin->seq);
  return true;
}

bool TokenCancelled(const CancelToken* t) {
  if (!t) return false;
  if (ListChanged(*t) || Answered(*t)) return true;
  if (Superseded(*t)) return !(t->pin && t->pin->finishing);
  return false;
}

}  // namespace vrellcore
