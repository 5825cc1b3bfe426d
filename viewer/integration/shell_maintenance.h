#pragma once
// The three process-wide shell-maintenance thread slots and the exiting flag that makes
// their long loops stop early. Slot 1: the empty thumbnail-key sweep; slot 2: the start-up
// re-registration; slot 3: the re-registration the options command starts.
#include <atomic>
#include <mutex>
#include <thread>

namespace integration {

// A slot still running when the process ends is joined then, never destroyed while joinable.
struct Slots {
  std::thread threads[3];
  ~Slots() {
    for (std::thread& t : threads)
      if (t.joinable()) t.join();
  }
};

inline std::thread& Slot(int n) {
  static Slots slots;
  return slots.threads[n - 1];
}

inline std::atomic<bool>& Exiting() {
  static std::atomic<bool> exiting{false};
  return exiting;
}

// Joins the thread still in the slot, then starts body in it.
template <typename Body>
void StartInSlot(int n, Body body) {
  std::thread& slot = Slot(n);
  if (slot.joinable()) slot.join();
  slot = std::thread(body);
}

inline void JoinSlot(int n) {
  std::thread& slot = Slot(n);
  if (slot.joinable()) slot.join();
}

// The two passes the slots run: removing empty thumbnail-handler keys, and renewing the
// shell registration of the thumbnail handler and the verbs at start-up.
void SweepEmptyThumbnailKeys();
void StartupReregistration();

// The start-up job of a launch that opens a picture waits for that picture to be on the
// screen (at most a few seconds), so its files and the desktop's database tools do not share
// the machine with the first decode and paint. Hold is called before the job starts; the
// first painted picture releases it.
void HoldStartupJobForFirstPicture();
void FirstPictureShown();

// Every piece of registration work of the three threads runs while holding it.
std::mutex& ShellRegistrationMutex();
// The classic-verb pass at below-normal priority under the mutex; `via` names the caller.
void RunClassicVerbPass(const char* via);

// Updates the visibility of the classic shell verbs for the current user; `via` names the caller.
void UpdateClassicVerbVisibility(const char* via);

}  // namespace integration
