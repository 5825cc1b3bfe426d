/*
 * Passes the newest request from the posting thread to the decode thread through one slot under
 * one mutex and condition variable. The waits test flags kept under that mutex, so a signal sent
 * before a wait began, or used up by a wait for something else, loses nothing. No method clears
 * the stop flag. Stopping leaves a waiting request in the slot: TryTake and Peek still see it,
 * while WaitTake, PeekLive and TakeIfEpoch refuse it.
 */
#include "viewer/engine/request_mailbox.h"

#include <chrono>

namespace engine {

void RequestMailbox::Post(const NavRequest& r) {
  {
    std::lock_guard<std::mutex> lock(requestMutex);
    pending = r;
    pendingSet = true;
  }
  requestCv.notify_one();
}

bool RequestMailbox::WaitTake(NavRequest& out) {
  std::unique_lock<std::mutex> lock(requestMutex);
  requestCv.wait(lock, [&] { return pendingSet || stopDecode; });
  if (stopDecode) return false;
  out = std::move(pending);
  pending = NavRequest();
  pendingSet = false;
  return true;
}

bool RequestMailbox::TryTake(NavRequest& out) {
  std::lock_guard<std::mutex> lock(requestMutex);
  if (!pendingSet) return false;
  out = std::move(pending);
  pending = NavRequest();
  pendingSet = false;
  return true;
}

bool RequestMailbox::Peek(NavRequest& out) {
  std::lock_guard<std::mutex> lock(requestMutex);
  if (!pendingSet) return false;
  out = pending;
  return true;
}

void RequestMailbox::Stop() {
  {
    std::lock_guard<std::mutex> lock(requestMutex);
    stopDecode = true;
  }
  requestCv.notify_all();
}

void RequestMailbox::NoteAdopted(std::uint64_t epoch) {
  {
    std::lock_guard<std::mutex> lock(requestMutex);
    // Only the latest adopted epoch is kept; adopting 8 after 7 makes IsAdopted(7) false.
    mailboxAdoptedEpoch = epoch;
  }
  requestCv.notify_one();
}

bool RequestMailbox::IsAdopted(std::uint64_t epoch) {
  std::lock_guard<std::mutex> lock(requestMutex);
  return mailboxAdoptedEpoch == epoch;
}

RequestMailbox::WaitOutcome RequestMailbox::WaitForNewer(int ms, bool byPath, std::uint64_t epoch) {
  std::unique_lock<std::mutex> lock(requestMutex);
  requestCv.wait_for(lock, std::chrono::milliseconds(ms),
                     [&] { return pendingSet || stopDecode || (byPath && epoch == mailboxAdoptedEpoch); });
  // The flags are read again under the same lock, so several may be set at once; a plain timeout
  // sets none.
  WaitOutcome out;
  out.stop = stopDecode;
  out.newer = pendingSet;
  out.adopted = byPath && epoch == mailboxAdoptedEpoch;
  return out;
}

bool RequestMailbox::WaitForStop(unsigned ms) {
  std::unique_lock<std::mutex> lock(requestMutex);
  requestCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopDecode; });
  return stopDecode;
}

bool RequestMailbox::PeekLive(NavRequest& out) {
  std::lock_guard<std::mutex> lock(requestMutex);
  if (!pendingSet || stopDecode) return false;
  out = pending;
  return true;
}

bool RequestMailbox::WaitForEpoch(int ms, std::uint64_t e) {
  std::unique_lock<std::mutex> lock(requestMutex);
  // A waiting request of another epoch does not end this wait.
  requestCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopDecode || (pendingSet && pending.epoch == e); });
  return stopDecode;
}

bool RequestMailbox::TakeIfEpoch(std::uint64_t e, NavRequest& out) {
  std::lock_guard<std::mutex> lock(requestMutex);
  // Test and move share one lock, so a newer post cannot slip in between and be removed in its
  // place.
  if (!pendingSet || stopDecode || pending.epoch != e) return false;
  out = std::move(pending);
  pending = NavRequest();
  pendingSet = false;
  return true;
}

}  // namespace engine
