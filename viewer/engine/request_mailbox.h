#pragma once
// The engine's one-slot request mailbox. Requests are never queued: a post overwrites a
// request the decode thread has not taken yet, so a burst of key presses costs one decode.
// The UI thread posts and marks adoptions; the decode thread takes, and waits on the same
// condition variable while it coalesces or holds a publish. Its mutex is taken alone.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "viewer/engine/engine_types.h"

namespace engine {

class RequestMailbox {
 public:
  // What ended a coalescing wait.
  struct WaitOutcome {
    bool stop = false;     // the decode thread is to end
    bool newer = false;    // a newer request is waiting
    bool adopted = false;  // the path request was bound to its list index meanwhile
  };

  // Copies the request into the slot (replacing one not yet taken) and wakes the decode thread.
  void Post(const NavRequest& request);
  // The decode thread's pickup: waits for a request and moves it out of the slot; false
  // when the thread is to stop (a stop wins over a waiting request).
  bool WaitTake(NavRequest& out);
  // Moves a waiting request out without waiting; false when the slot is empty.
  bool TryTake(NavRequest& out);
  // A copy of the waiting request; false when the slot is empty.
  bool Peek(NavRequest& out);
  // Tells the decode thread to end and wakes every waiter.
  void Stop();
  // Records that the listing bound the path request of this epoch to its index.
  void NoteAdopted(std::uint64_t epoch);
  // Whether the path request of this epoch has been bound to its index.
  bool IsAdopted(std::uint64_t epoch);
  // Waits up to ms for a newer request or a stop; a path request's wait also ends when its
  // epoch is adopted.
  WaitOutcome WaitForNewer(int ms, bool byPath, std::uint64_t epoch);
  // Waits up to ms, ended early only by a stop; true when the thread is to stop.
  bool WaitForStop(unsigned ms);
  // A copy of the waiting request unless the thread is to stop; false otherwise.
  bool PeekLive(NavRequest& out);
  // Waits up to ms for a stop or a waiting request of epoch e; true when the thread is to stop.
  bool WaitForEpoch(int ms, std::uint64_t e);
  // Moves the waiting request out when it still carries epoch e and no stop is asked; it
  // will not be decoded.
  bool TakeIfEpoch(std::uint64_t e, NavRequest& out);

 private:
  std::mutex requestMutex;
  std::condition_variable requestCv;
  NavRequest pending;
  bool pendingSet = false;
  bool stopDecode = false;
  std::uint64_t mailboxAdoptedEpoch = 0;
};

}  // namespace engine
