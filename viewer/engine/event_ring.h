#pragma once
// The 32-slot event ring through which engine threads hand fixed-size events to the
// user-interface thread. Producers are any engine thread (and the UI thread itself); the
// one consumer is the UI thread's drain. A push never blocks on anything but the ring's
// own mutex and never allocates. On a full ring one event is lost per push, chosen so
// that the four sticky kinds (ImageReady, DualRightReady, ThumbReady, ZoomUpgraded) are
// never lost: the newest of each class waits in a side slot that the drain reads after
// every queued event. The overflow line is logged after the mutex is released.
#include <cstdint>
#include <mutex>

#include "viewer/engine/engine_types.h"

namespace engine {

class EventRing {
 public:
  static constexpr int kEventSlots = 32;

  // Appends the event; on a full ring drops one event by the overflow policy and logs why.
  void Push(const EngineEvent& event);
  // The drain's side: the oldest queued event, then one side-slot event per class.
  bool Pop(EngineEvent& out);

 private:
  // The candidates of a full ring, as queue positions (0 = oldest), -1 for none.
  struct OverflowScan {
    int oldestSuperseded = -1;
    int oldestDuplicated = -1;
    int oldestSticky = -1;
  };
  // What a full ring lost: the kind named in the log line, the reason word, the count.
  struct Loss {
    std::uint8_t kind = 0;
    const char* reason = nullptr;
    unsigned long long overflow = 0;
  };

  EngineEvent& AtLocked(int position) { return events[(eventHead + position) % kEventSlots]; }
  // Walks the queued events from the newest to the oldest, the incoming one counted newest.
  OverflowScan ScanLocked(const EngineEvent& incoming);
  // Makes room for the incoming event (or parks it in its side slot) and queues it.
  Loss OverflowLocked(const EngineEvent& incoming);
  // Removes the event at a queue position; the later events move one place up.
  void RemoveLocked(int position);
  void ParkSticky(const EngineEvent& event, int stickyClass);

  std::mutex eventMutex;
  EngineEvent events[kEventSlots];
  std::uint64_t eventHead = 0;
  std::uint64_t eventCount = 0;
  EngineEvent stickyEvents[4];
  std::uint32_t stickyMask = 0;
  std::uint64_t overflowCount = 0;
};

}  // namespace engine
