#pragma once
// Reads and sets the archive ring's private state for tests: what one-pass learning would
// have taught, the wave, and the held, failed and urgent entries.
#include <algorithm>
#include <mutex>
#include <vector>

#include "viewer/engine/archive_ring.h"

namespace engine {

struct ArchiveRingTestAccess {
  static void SetLearned(ArchiveRing& r, std::int32_t onePass, bool batchCapable) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.onePass = onePass;
    r.batchCapable = batchCapable;
  }
  static std::vector<std::int32_t> Wave(ArchiveRing& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.thumbwave;
  }
  static std::vector<std::int32_t> Held(ArchiveRing& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::int32_t> out;
    for (const auto& [i, h] : r.held) out.push_back(i);
    std::sort(out.begin(), out.end());
    return out;
  }
  static bool IsFailed(ArchiveRing& r, std::int32_t i) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.failed.count(i) != 0;
  }
  static std::vector<std::int32_t> Urgent(ArchiveRing& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.urgent;
  }
  static std::int32_t OnePass(ArchiveRing& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.onePass;
  }
  static void UsePool(ArchiveRing& r, vrellarc::ArchivePool* pool) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.pool = pool;
  }
  static bool InFlight(ArchiveRing& r, std::int32_t i) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.inFlight.count(i) != 0;
  }
  static std::uint32_t Waiters(ArchiveRing& r, std::int32_t i) {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto w = r.waiters.find(i);
    return w == r.waiters.end() ? 0 : w->second;
  }
  static bool BatchRunning(ArchiveRing& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.batchRunning;
  }
  static double Speed(ArchiveRing& r) {
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.speed;
  }
  // The read-ahead window for a speed, with the last navigation `agoMs` in the past.
  static std::pair<std::int32_t, std::int32_t> Window(ArchiveRing& r, double speed, double lastNavMs) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.speed = speed;
    r.lastNavMs = lastNavMs;
    return r.ReadAheadWindow();
  }
  // Stores bytes of `size` at index as an extraction would.
  static void Store(ArchiveRing& r, std::int32_t index, std::uint64_t size) {
    std::lock_guard<std::mutex> lock(r.mutex);
    vrellcore::SharedBytes b;
    b.data = std::shared_ptr<uint8_t[]>(new uint8_t[1]);
    b.size = size;
    r.Store(index, b);
  }
  // How often a waiting reader with a cancel token looks at its counters unwoken.
  static void SetCancelPoll(ArchiveRing& r, std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.cancelPollMs = ms;
  }
  static void SetAnchor(ArchiveRing& r, std::int32_t anchor, std::int32_t direction) {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.anchor = anchor;
    r.anchorValid = true;
    r.direction = direction;
  }
};

}  // namespace engine
