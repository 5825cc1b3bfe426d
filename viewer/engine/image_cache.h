#pragma once
// Decoded pictures by list index, within a memory budget that follows both the user's
// cap and the memory the machine has free. Over budget it evicts the pictures farthest
// from the reading position (those behind the reading direction first) while protecting
// the last few pictures actually looked at. Its generation makes late puts harmless.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/decode/image_data.h"

namespace engine {

struct CacheTarget {
  bool fullOnly = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool fit = false;
};

// Bytes one cached picture holds: its BGRA rows plus its half-float HDR plane.
std::uint64_t CachedImageBytes(const vrellcore::ImageData& p);

// The byte budget for a cap, the bytes cached and the memory available: 30 % of what the
// cache could reach, under the cap, never below 200 MiB when the share decides.
std::uint64_t ComputeCacheBudget(std::uint32_t budgetMB, std::uint64_t cachedBytes, std::uint64_t availableBytes);
// The budget kept after a new computation: changes within +-10 % are ignored.
std::uint64_t ApplyBudgetHysteresis(std::uint64_t current, std::uint64_t computed);

class ImageCache {
 public:
  struct Entry {
    vrellcore::ImageData image;
    double lastUseMs = 0;
  };
  // Answers the machine's available physical memory; false when it cannot be read.
  using MemoryQuery = bool (*)(std::uint64_t* availableBytes);

  bool Get(std::int32_t index, vrellcore::ImageData& out);
  bool Peek(std::int32_t index, vrellcore::ImageData& out);
  bool Put(std::int32_t index, const vrellcore::ImageData& picture, std::uint64_t generation);
  void Touch(std::int32_t index, std::int32_t direction);
  void InvalidateAll();
  bool RemapAfterRemoval(std::uint64_t armedGeneration, const std::int32_t* removed, std::size_t count);
  std::int32_t CountSatisfying(std::int32_t from, std::int32_t step, std::int32_t maxSteps, std::int32_t listCount,
                               bool* hitEnd, const CacheTarget& target);

  // Under `mutex`: the setting, and a zero check time so the next operation recomputes.
  void SetBudgetMB(std::uint32_t mb);
  // The setting, read under `mutex`.
  std::uint32_t BudgetMB();

  std::mutex mutex;
  std::unordered_map<std::int32_t, Entry> entries;
  std::uint64_t totalBytes = 0;
  std::int32_t navAnchor = -1;
  double directionAverage = 0;
  double lastTouchMs = 0;
  std::int32_t recentIndices[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::int32_t recentPos = 0;
  bool frozen = false;
  std::uint64_t rejectedFrozen = 0;
  std::uint64_t rejectedGeneration = 0;
  double lastBudgetCheckMs = 0;
  std::uint32_t budgetMB = 4096;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  std::uint64_t evictions = 0;
  std::atomic<std::uint64_t> generation{1};
  std::uint64_t budgetBytes = 0;
  std::atomic<std::uint64_t> bytesSnapshot{0};
  std::atomic<std::uint64_t> countSnapshot{0};
  // The byte budget as last computed, for readers that must not take `mutex`.
  std::atomic<std::uint64_t> budgetSnapshot{0};
  MemoryQuery availableMemory = &ReadAvailableMemory;

  static bool ReadAvailableMemory(std::uint64_t* availableBytes);

 private:
  struct BudgetStats {
    bool produced = false;
    std::size_t budgetMB = 0, cacheMB = 0, count = 0, residentMB = 0;
    unsigned long long availMB = 0, hits = 0, misses = 0, evictions = 0;
  };
  struct TrimFacts {
    std::size_t count = 0;
    std::size_t erasedMB = 0, heldMB = 0, budgetMB = 0;
    const char* dir = "idle";
  };

  void Erase(std::int32_t index);
  void RefreshBudget(double nowMs, BudgetStats& out);
  void Trim(double nowMs, TrimFacts& out);
  void RefreshSnapshots();
  static void LogBudget(const BudgetStats& s);
  static void LogTrim(const TrimFacts& t);
};

}  // namespace engine
