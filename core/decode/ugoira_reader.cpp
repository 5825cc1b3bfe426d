/*
 * Keeps the installed still decode and animation route in two atomic slots that start out null.
 */
#include "core/decode/ugoira_reader.h"

#include <atomic>

namespace vrellcore {

namespace {

std::atomic<UgoiraStillDecode>& StillSlot() {
  static std::atomic<UgoiraStillDecode> slot{nullptr};
  return slot;
}

std::atomic<AnimRoute>& RouteSlot() {
  static std::atomic<AnimRoute> slot{nullptr};
  return slot;
}

}  // namespace

// The two stores are separate, so a reader between them can see the new still decode beside the
// old route.
void InstallUgoiraReader(UgoiraStillDecode still, AnimRoute animation) {
  StillSlot().store(still, std::memory_order_release);
  RouteSlot().store(animation, std::memory_order_release);
}

UgoiraStillDecode InstalledUgoiraStillDecode() { return StillSlot().load(std::memory_order_acquire); }

AnimRoute InstalledUgoiraAnimationRoute() { return RouteSlot().load(std::memory_order_acquire); }

}  // namespace vrellcore
