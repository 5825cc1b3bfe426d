/*
 * Chooses which list index to read ahead next, working outwards from the last navigated one.
 * Navigation calls Update, which moves the anchor and re-estimates the speed; workers then draw
 * indices through PickLocked, which advances one of two pointers with each draw until both have
 * left their allowed depth. The frontier, the given-up set and the flags share one mutex, and most
 * changes that can give workers something to do notify them after it is unlocked.
 */
#include "viewer/engine/preload_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {

namespace {

constexpr double kSpeedResetMs = 2000.0;
constexpr double kShallowBackwardMs = 500.0;

}  // namespace

// Allots five eighths of the budget to read-ahead and counts each picture as at least 1 MiB. With
// a budget of 1 GiB and an average of 8 MiB this gives 1024 * 5 / 8 / 8 = 80 pictures.
std::int32_t PreloadState::Capacity(std::uint64_t budget, double avg) {
  if (budget == 0) return 512;
  const double c = static_cast<double>(budget) * 5.0 / 8.0 / std::max(avg, 1048576.0);
  return static_cast<std::int32_t>(std::clamp(c, 4.0, 512.0));
}

// Weighs the newest rate at 3 parts to 7 for the old speed, in pictures per second. From 4.0, a
// step after 100 ms gives (30 + 28) / 10 = 5.8. Gaps below 1 ms leave the speed alone, which also
// keeps the division away from zero; a long pause starts again at 4.0.
double PreloadState::NextSpeed(double speed, double e) {
  if (e >= kSpeedResetMs)
    speed = 4.0;
  else if (e >= 1.0)
    speed = (3.0 * 1000.0 / e + 7.0 * speed) / 10.0;
  return std::clamp(speed, 1.0, 60.0);
}

PreloadState::Frontier PreloadState::Update(std::int32_t a, std::int32_t dir, std::int32_t listCount, double now) {
  Frontier out;
  {
    std::lock_guard<std::mutex> lock(preloadMutex);
    const std::int32_t d = dir < 0 ? -1 : 1;
    bool changed;
    // A frontier seeded by AdoptListing has lastNavMs 0, so there is no interval to measure on the
    // first navigation.
    if (f.seeded && f.lastNavMs > 0) {
      f.speed = NextSpeed(f.speed, now - f.lastNavMs);
      changed = d != f.direction;
    } else {
      changed = !(f.seeded && d == f.direction);
    }
    f.anchor = a;
    if (listCount > 0) f.fileCount = listCount;
    f.lastNavMs = now;
    if (changed) {
      f.direction = d;
      f.forwardNext = a + d;
    } else if (static_cast<std::int64_t>(f.forwardNext - d - a) * d < 0) {
      f.forwardNext = a + d;
    }
    f.backwardNext = a - d;
    f.seeded = true;
    out = f;
  }
  preloadCv.notify_all();
  return out;
}

void PreloadState::Restart() {
  {
    std::lock_guard<std::mutex> lock(preloadMutex);
    if (f.seeded && f.anchor >= 0) {
      f.backwardNext = f.anchor - f.direction;
      f.forwardNext = f.anchor + f.direction;
    }
  }
  preloadCv.notify_all();
}

void PreloadState::Reset() {
  {
    std::lock_guard<std::mutex> lock(preloadMutex);
    // The held and stopping flags and the records of running jobs outlive a reset.
    f = Frontier();
    doneSet.clear();
    jobs.pendingJob = ZoomUpgradeJob();
  }
  preloadCv.notify_all();
}

void PreloadState::AdoptListing(std::int32_t n, std::int32_t a, bool clearDone) {
  {
    std::lock_guard<std::mutex> lock(preloadMutex);
    if (clearDone) doneSet.clear();
    if (n > 0) f.fileCount = n;
    // Once navigation has seeded the frontier, a new listing changes only the file count, so the
    // pointers keep their progress.
    if (!f.seeded && a >= 0) {
      f.anchor = a;
      f.direction = 1;
      f.forwardNext = a + 1;
      f.backwardNext = a - 1;
      f.speed = 4.0;
      f.lastNavMs = 0;
      f.seeded = true;
    }
  }
  preloadCv.notify_all();
}

bool PreloadState::Pick(const PickInputs& in, double now, std::int32_t& out) {
  std::lock_guard<std::mutex> lock(preloadMutex);
  return PickLocked(in, now, out);
}

// The caller holds preloadMutex. Every index drawn moves its pointer, so two workers can't draw
// the same one unless the pointers are set back in between.
bool PreloadState::PickLocked(const PickInputs& in, double now, std::int32_t& out) {
  if (held || in.stripBulkLoading || !f.seeded || f.anchor < 0 || f.fileCount <= 0) return false;
  const std::int32_t cap = Capacity(in.budgetBytes, in.avgImageBytes);
  // Reads about two seconds of travel ahead, at least 4 pictures: speed 30 gives a depth of 60.
  // Within 500 ms of a navigation the backward depth is a quarter of that, here 15.
  const std::int32_t forwardDepth = std::min<std::int32_t>(cap, std::max<long>(4, std::lround(2.0 * f.speed)));
  std::int32_t backwardDepth = now - f.lastNavMs < kShallowBackwardMs ? std::max(1, forwardDepth / 4) : forwardDepth;
  backwardDepth = std::min(backwardDepth, cap);
  for (;;) {
    const std::int64_t fd = static_cast<std::int64_t>(f.forwardNext - f.anchor) * f.direction;
    const std::int64_t bd = static_cast<std::int64_t>(f.anchor - f.backwardNext) * f.direction;
    const bool forwardUsable = fd >= 1 && fd <= forwardDepth && f.forwardNext >= 0 && f.forwardNext < f.fileCount;
    const bool backwardUsable =
        bd >= 1 && bd <= backwardDepth && f.backwardNext >= 0 && f.backwardNext < f.fileCount;
    std::int32_t taken;
    // Favours the forward side four to one. With both pointers fresh, distances 1 to 4 go forward,
    // then 5 > 4 * 1 sends one pick backward, after which 5 to 8 go forward.
    if (forwardUsable && (!backwardUsable || fd <= 4 * bd)) {
      taken = f.forwardNext;
      f.forwardNext += f.direction;
    } else if (backwardUsable) {
      taken = f.backwardNext;
      f.backwardNext -= f.direction;
    } else {
      return false;
    }
    // The pointer has already moved past the given-up index, so the loop makes progress and ends
    // at the depth limits.
    if (doneSet.count(taken) != 0) continue;
    out = taken;
    return true;
  }
}

PreloadState::Frontier PreloadState::Read() {
  std::lock_guard<std::mutex> lock(preloadMutex);
  return f;
}

bool PreloadState::WaitForStop(unsigned ms) {
  std::unique_lock<std::mutex> lock(preloadMutex);
  // The predicate keeps navigation and job wake-ups on the shared condition variable from ending
  // the wait early.
  return preloadCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return preloadStopping; });
}

void PreloadState::SetStopping(bool stopping) {
  {
    std::lock_guard<std::mutex> lock(preloadMutex);
    preloadStopping = stopping;
  }
  preloadCv.notify_all();
}

void PreloadState::SetHeld(bool hold) {
  {
    std::lock_guard<std::mutex> lock(preloadMutex);
    if (held == hold) return;
    held = hold;
  }
  if (!hold) preloadCv.notify_all();
}

bool PreloadState::Held() {
  std::lock_guard<std::mutex> lock(preloadMutex);
  return held;
}

void PreloadState::WakeAll() { preloadCv.notify_all(); }

void PreloadState::MarkDone(std::int32_t index) {
  std::lock_guard<std::mutex> lock(preloadMutex);
  if (doneSet.size() < kDoneSetLimit) doneSet.insert(index);
}

bool PreloadState::IsDone(std::int32_t index) {
  std::lock_guard<std::mutex> lock(preloadMutex);
  return doneSet.count(index) != 0;
}

std::size_t PreloadState::DoneCount() {
  std::lock_guard<std::mutex> lock(preloadMutex);
  return doneSet.size();
}

}  // namespace engine
