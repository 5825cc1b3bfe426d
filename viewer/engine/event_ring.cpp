/*
 * Push appends at the tail of a circular array and Pop takes from its head, both under eventMutex.
 * When the array is full, Push turns to OverflowLocked, which asks ScanLocked for candidates,
 * frees a place by removing or parking a queued event and then queues the incoming one, or else
 * parks the incoming one itself. The methods with Locked in their name, and ParkSticky, expect the
 * caller to hold the mutex.
 */
#include "viewer/engine/event_ring.h"

#include <algorithm>

#include "core/base/perf_log.h"

namespace engine {

namespace {

bool IsThumb(const EngineEvent& e) { return e.kind == static_cast<std::uint8_t>(EngineEventKind::ThumbReady); }

}  // namespace

void EventRing::Push(const EngineEvent& ev) {
  Loss loss;
  {
    std::lock_guard<std::mutex> lock(eventMutex);
    if (eventCount < kEventSlots) {
      AtLocked(static_cast<int>(eventCount)) = ev;
      ++eventCount;
      return;
    }
    loss = OverflowLocked(ev);
  }
  perf::Log("event", "overflow drop=%s why=%s n=%llu", EngineEventKindName(loss.kind), loss.reason, loss.overflow);
}

bool EventRing::Pop(EngineEvent& out) {
  std::lock_guard<std::mutex> lock(eventMutex);
  if (eventCount > 0) {
    out = events[eventHead % kEventSlots];
    eventHead = (eventHead + 1) % kEventSlots;
    --eventCount;
    return true;
  }
  if (stickyMask == 0) return false;
  // The count of trailing zeros is undefined for a zero mask, hence the test above. The lowest
  // class goes first: a mask of binary 1010 yields class 1, then class 3.
  const int c = __builtin_ctz(stickyMask);
  out = stickyEvents[c];
  stickyMask &= ~(1u << c);
  return true;
}

EventRing::OverflowScan EventRing::ScanLocked(const EngineEvent& ev) {
  // A queued sticky event is duplicated when a newer one of its class exists; a duplicated
  // ThumbReady is superseded only by a newer ThumbReady of the same item.
  OverflowScan scan;
  bool seenClass[4] = {false, false, false, false};
  std::int32_t thumbIndices[kEventSlots + 1];
  int thumbSeen = 0;
  auto thumbSeenFor = [&](std::int32_t index) {
    return std::find(thumbIndices, thumbIndices + thumbSeen, index) != thumbIndices + thumbSeen;
  };
  const int evClass = StickyClassOf(ev.kind);
  if (evClass >= 0) seenClass[evClass] = true;
  if (IsThumb(ev)) thumbIndices[thumbSeen++] = ev.index;
  for (int pos = kEventSlots - 1; pos >= 0; --pos) {
    const EngineEvent& q = AtLocked(pos);
    const int c = StickyClassOf(q.kind);
    if (c < 0) continue;
    // With ThumbReady 5 incoming, a queued ThumbReady 5 at position 10 is both duplicated and
    // superseded, while a lone ThumbReady 7 at position 3 is only duplicated. Position 10 becomes
    // the victim although position 3 is older.
    if (seenClass[c]) {
      scan.oldestDuplicated = pos;
      if (!IsThumb(q) || thumbSeenFor(q.index)) scan.oldestSuperseded = pos;
    }
    scan.oldestSticky = pos;
    seenClass[c] = true;
    if (IsThumb(q) && !thumbSeenFor(q.index)) thumbIndices[thumbSeen++] = q.index;
  }
  return scan;
}

EventRing::Loss EventRing::OverflowLocked(const EngineEvent& ev) {
  const OverflowScan scan = ScanLocked(ev);
  Loss loss;
  int victim = -1;
  if (scan.oldestSuperseded >= 0 || scan.oldestDuplicated >= 0) {
    victim = scan.oldestSuperseded >= 0 ? scan.oldestSuperseded : scan.oldestDuplicated;
    loss.reason = "superseded";
  } else if (scan.oldestSticky >= 0) {
    victim = scan.oldestSticky;
    const EngineEvent& moved = AtLocked(victim);
    // Parking has to come before RemoveLocked, because moved refers to a ring slot that is about
    // to be overwritten.
    ParkSticky(moved, StickyClassOf(moved.kind));
    loss.reason = "sticky";
  } else if (StickyClassOf(ev.kind) >= 0) {
    // No room can be made without losing a sticky event: the incoming one waits aside.
    ParkSticky(ev, StickyClassOf(ev.kind));
    loss.kind = ev.kind;
    loss.reason = "sticky";
    loss.overflow = ++overflowCount;
    return loss;
  } else {
    victim = 0;
    loss.reason = "oldest";
  }
  loss.kind = AtLocked(victim).kind;
  RemoveLocked(victim);
  loss.overflow = ++overflowCount;
  AtLocked(static_cast<int>(eventCount)) = ev;
  ++eventCount;
  return loss;
}

void EventRing::RemoveLocked(int victim) {
  // The head stays where it is, so removing position 0 of 32 costs 31 copies and frees the tail
  // place.
  for (int pos = victim; pos + 1 < static_cast<int>(eventCount); ++pos) AtLocked(pos) = AtLocked(pos + 1);
  --eventCount;
}

void EventRing::ParkSticky(const EngineEvent& event, int stickyClass) {
  stickyEvents[stickyClass] = event;
  stickyMask |= 1u << stickyClass;
}

}  // namespace engine
