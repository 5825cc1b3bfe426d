/*
 * Holds decoded pictures by list index and keeps their total size near a budget recomputed from
 * free memory about every five seconds, or sooner after the cap is set. Touch records the reading
 * position and direction; Trim picks its victims from them and runs at the end of both Touch and a
 * storing Put. Put accepts a picture only for the current generation, which InvalidateAll and
 * RemapAfterRemoval advance. One mutex guards this state: Erase, RefreshBudget, Trim and
 * RefreshSnapshots expect it held, while the facts they gather are logged after its release.
 */
#include "viewer/engine/image_cache.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/sys/memory.h"
#include "viewer/engine/image_target.h"

namespace engine {

using vrellcore::ImageData;

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kBudgetFloor = 209715200;  // 200 MiB
constexpr double kBudgetCheckMs = 5000;
constexpr double kMovingWindowMs = 500;

// Zero stands for a value that could not be read; the figure goes only into the budget log line.
std::size_t ResidentMB() {
  std::uint64_t bytes = 0;
  if (!plat::QueryProcessResidentBytes(bytes)) return 0;
  return static_cast<std::size_t>(bytes / kMiB);
}

}  // namespace

std::uint64_t CachedImageBytes(const ImageData& p) {
  // A zero stride means tightly packed rows of 4 bytes per pixel: 1000x500 gives 2,000,000 bytes,
  // and an HDR plane of the same size adds 4,000,000 at 8 bytes per pixel.
  const std::uint64_t stride = p.stride != 0 ? p.stride : static_cast<std::uint64_t>(p.width) * 4;
  std::uint64_t bytes = stride * p.height;
  if (p.hdr) bytes += static_cast<std::uint64_t>(p.hdrWidth) * p.hdrHeight * 8;
  return bytes;
}

std::uint64_t ComputeCacheBudget(std::uint32_t budgetMB, std::uint64_t cachedBytes, std::uint64_t availableBytes) {
  const std::uint64_t cap = static_cast<std::uint64_t>(budgetMB) * kMiB;
  // Cached bytes are added back because they already lowered the available figure; without them
  // the budget would shrink as the cache fills. With 1 GiB cached and 9 GiB available the share is
  // 3 GiB, which wins over a 4 GiB cap. A cap below the share is returned as it is, even under the
  // floor.
  const std::uint64_t share = (cachedBytes + availableBytes) * 3 / 10;
  if (cap < share) return cap;
  return std::max(share, kBudgetFloor);
}

std::uint64_t ApplyBudgetHysteresis(std::uint64_t current, std::uint64_t computed) {
  // Zero means no budget has been set yet, so the first result is taken as it is. Later, with a
  // current budget of 1000, a result of 950 is ignored and 1150 is adopted.
  if (current == 0) return computed;
  const double lo = 0.9 * static_cast<double>(current);
  const double hi = 1.1 * static_cast<double>(current);
  const double c = static_cast<double>(computed);
  if (c < lo || c > hi) return computed;
  return current;
}

bool ImageCache::ReadAvailableMemory(std::uint64_t* availableBytes) {
  std::uint64_t bytes = 0;
  if (!plat::QueryAvailablePhysicalMemory(bytes)) return false;
  *availableBytes = bytes;
  return true;
}

void ImageCache::SetBudgetMB(std::uint32_t mb) {
  std::lock_guard<std::mutex> lock(mutex);
  budgetMB = mb;
  lastBudgetCheckMs = 0;
}

std::uint32_t ImageCache::BudgetMB() {
  std::lock_guard<std::mutex> lock(mutex);
  return budgetMB;
}

// A hit counts in the statistics and renews the last use time, which Trim uses to break ties. Peek
// does neither. Neither of them moves the reading position; that is left to Touch.
bool ImageCache::Get(std::int32_t index, ImageData& out) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = entries.find(index);
  if (it == entries.end() || !it->second.image.IsValid()) {
    ++misses;
    return false;
  }
  out = it->second.image;
  it->second.lastUseMs = perf::NowMs();
  ++hits;
  return true;
}

bool ImageCache::Peek(std::int32_t index, ImageData& out) {
  std::lock_guard<std::mutex> lock(mutex);
  auto it = entries.find(index);
  if (it == entries.end() || !it->second.image.IsValid()) return false;
  out = it->second.image;
  return true;
}

// True means the picture was stored, though the Trim that follows may already have evicted it
// again. A picture larger than the whole budget is skipped, and an older entry at that index then
// stays.
bool ImageCache::Put(std::int32_t index, const ImageData& picture, std::uint64_t g) {
  if (index < 0 || !picture.IsValid()) return false;
  const std::uint64_t size = CachedImageBytes(picture);
  const char* reason = nullptr;
  std::uint64_t current = 0;
  bool stored = false;
  bool tooLarge = false;
  std::uint64_t budgetSeen = 0;
  BudgetStats stats;
  TrimFacts trim;
  {
    std::lock_guard<std::mutex> lock(mutex);
    current = generation.load(std::memory_order_acquire);
    if (frozen) {
      ++rejectedFrozen;
      reason = "frozen";
    } else if (g != current) {
      // After an invalidation or a remap the same index can stand for another picture, so a put
      // carrying another generation is refused.
      ++rejectedGeneration;
      reason = "gen";
    } else {
      const double now = perf::NowMs();
      RefreshBudget(now, stats);
      // A zero budget sets no limit; it is the state before the first successful memory query.
      if (budgetBytes != 0 && budgetBytes < size) {
        tooLarge = true;
        budgetSeen = budgetBytes;
      } else {
        auto it = entries.find(index);
        if (it == entries.end()) {
          entries.emplace(index, Entry{picture, now});
        } else {
          // The old size is computed from the stored picture, so it must be subtracted before that
          // picture is replaced.
          totalBytes -= CachedImageBytes(it->second.image);
          it->second.image = picture;
          it->second.lastUseMs = now;
        }
        totalBytes += size;
        Trim(now, trim);
        stored = true;
      }
      RefreshSnapshots();
    }
  }
  if (reason) {
    perf::Log("cache-put", "reject why=%s idx=%d gen=%llu cur=%llu", reason, index,
              static_cast<unsigned long long>(g), static_cast<unsigned long long>(current));
    return false;
  }
  if (stats.produced) LogBudget(stats);
  if (trim.count) LogTrim(trim);
  if (tooLarge)
    perf::Log("cache-put", "skip idx=%d %zuB > budget %zuB", index, static_cast<std::size_t>(size),
              static_cast<std::size_t>(budgetSeen));
  return stored;
}

void ImageCache::Touch(std::int32_t index, std::int32_t direction) {
  BudgetStats stats;
  TrimFacts trim;
  {
    std::lock_guard<std::mutex> lock(mutex);
    const double now = perf::NowMs();
    navAnchor = index;
    lastTouchMs = now;
    // A moving average in which direction 0 counts as forward. From 0, one forward step gives 0.3,
    // enough for Trim to see movement; a backward step then gives -0.09, which is not, and a
    // second one gives about -0.36, movement backward.
    directionAverage = 0.3 * (direction < 0 ? -1.0 : 1.0) + 0.7 * directionAverage;
    // The slot before recentPos holds the latest index, so touching the same picture repeatedly
    // does not push the others out of the eight.
    if (recentIndices[(recentPos + 7) % 8] != index) {
      recentIndices[recentPos] = index;
      recentPos = (recentPos + 1) % 8;
    }
    RefreshBudget(now, stats);
    Trim(now, trim);
    RefreshSnapshots();
  }
  if (stats.produced) LogBudget(stats);
  if (trim.count) LogTrim(trim);
}

void ImageCache::InvalidateAll() {
  std::uint64_t g = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Advanced under the mutex together with the clearing, so a Put sees either the old state or
    // the new one, and pictures prepared for the old generation are refused.
    g = generation.fetch_add(1) + 1;
    entries.clear();
    frozen = false;
    totalBytes = 0;
    navAnchor = -1;
    directionAverage = 0;
    std::fill(std::begin(recentIndices), std::end(recentIndices), -1);
    recentPos = 0;
    bytesSnapshot.store(0);
    countSnapshot.store(0);
  }
  perf::Log("cache-evict", "invalidate-all gen=%llu", static_cast<unsigned long long>(g));
}

// Shifts the cached indices after items leave the list. The removed indices must be sorted
// ascending and free of duplicates, because they are searched by bisection and counted. The cache
// must be frozen and still at the armed generation; otherwise it is only unfrozen, its entries
// stay as they were and the result is false.
bool ImageCache::RemapAfterRemoval(std::uint64_t armed, const std::int32_t* removed, std::size_t n) {
  const double t0 = perf::NowMs();
  std::size_t kept = 0, dropped = 0;
  std::uint64_t droppedBytes = 0;
  std::uint64_t g = 0, rejFrozen = 0, rejGen = 0;
  std::int32_t anchor = -1;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!frozen || generation.load() != armed) {
      frozen = false;
      return false;
    }
    const std::int32_t* end = removed + n;
    auto removedBelow = [&](std::int32_t k) {
      return static_cast<std::int32_t>(std::lower_bound(removed, end, k) - removed);
    };
    auto isRemoved = [&](std::int32_t k) { return std::binary_search(removed, end, k); };
    std::unordered_map<std::int32_t, Entry> next;
    next.reserve(entries.size());
    for (auto& [k, e] : entries) {
      if (isRemoved(k)) {
        const std::uint64_t s = CachedImageBytes(e.image);
        totalBytes -= s;
        droppedBytes += s;
        ++dropped;
        continue;
      }
      // With 2 and 5 removed, index 3 becomes 2 and index 7 becomes 5. A second map is filled
      // because a new index may equal an old one not yet moved.
      next.emplace(k - removedBelow(k), std::move(e));
      ++kept;
    }
    entries = std::move(next);
    for (std::int32_t& r : recentIndices) {
      if (r < 0) continue;
      r = isRemoved(r) ? -1 : r - removedBelow(r);
    }
    // An anchor on a removed item ends up on the item that followed it: with only 5 removed,
    // anchor 5 stays 5, which was 6 before.
    if (navAnchor >= 0) navAnchor -= removedBelow(navAnchor);
    anchor = navAnchor;
    g = generation.fetch_add(1) + 1;
    frozen = false;
    rejFrozen = rejectedFrozen;
    rejGen = rejectedGeneration;
    RefreshSnapshots();
  }
  perf::Log("cache-evict", "remap removed=%zu kept=%zu dropped=%zu %zuMB anchor=%d gen=%llu rejFrozen=%llu rejGen=%llu %.2fms",
            n, kept, dropped, static_cast<std::size_t>(droppedBytes / kMiB), anchor, static_cast<unsigned long long>(g),
            static_cast<unsigned long long>(rejFrozen), static_cast<unsigned long long>(rejGen), perf::NowMs() - t0);
  return true;
}

// Counts the unbroken run of good enough pictures beyond from, which is not itself examined. From
// 10 with step 1, if 11 and 12 qualify and 13 is absent, the result is 2 and hitEnd stays false;
// it turns true only when the walk leaves the list.
std::int32_t ImageCache::CountSatisfying(std::int32_t from, std::int32_t step, std::int32_t maxSteps,
                                         std::int32_t listCount, bool* hitEnd, const CacheTarget& target) {
  if (hitEnd) *hitEnd = false;
  std::lock_guard<std::mutex> lock(mutex);
  std::int32_t count = 0;
  std::int64_t i = from;
  for (std::int32_t s = 0; s < maxSteps; ++s) {
    i += step;
    if (i < 0 || i >= listCount) {
      if (hitEnd) *hitEnd = true;
      break;
    }
    auto it = entries.find(static_cast<std::int32_t>(i));
    if (it == entries.end()) break;
    if (!MeetsTarget(it->second.image, target.fullOnly, target.width, target.height, target.fit)) break;
    ++count;
  }
  return count;
}

void ImageCache::Erase(std::int32_t index) {
  auto it = entries.find(index);
  if (it == entries.end()) return;
  totalBytes -= CachedImageBytes(it->second.image);
  entries.erase(it);
  ++evictions;
}

void ImageCache::RefreshBudget(double now, BudgetStats& out) {
  if (lastBudgetCheckMs != 0 && now - lastBudgetCheckMs < kBudgetCheckMs) return;
  // Set before the query, so a failed query also waits for the next interval, and the previous
  // budget stays in force meanwhile.
  lastBudgetCheckMs = now;
  std::uint64_t available = 0;
  if (!availableMemory || !availableMemory(&available)) return;
  budgetBytes = ApplyBudgetHysteresis(budgetBytes, ComputeCacheBudget(budgetMB, totalBytes, available));
  budgetSnapshot.store(budgetBytes, std::memory_order_relaxed);
  out.produced = true;
  out.budgetMB = static_cast<std::size_t>(budgetBytes >> 20);
  out.cacheMB = static_cast<std::size_t>(totalBytes / kMiB);
  out.count = entries.size();
  out.residentMB = ResidentMB();
  out.availMB = available / kMiB;
  out.hits = hits;
  out.misses = misses;
  out.evictions = evictions;
}

void ImageCache::Trim(double now, TrimFacts& out) {
  const std::uint64_t B = budgetBytes;
  if (B == 0 || totalBytes <= B) return;
  const std::uint64_t before = totalBytes;
  // Eviction aims at seven eighths of the budget so that the next put does not trim again at once,
  // but one pass stops after a quarter of the budget or the whole excess, whichever is larger. For
  // a budget of 800 MiB and 840 held, the goal is 700 and the limit 200.
  const std::uint64_t lowWater = B - B / 8;
  const std::uint64_t firstPassLimit = std::max(B / 4, totalBytes - B);
  const bool moving = (now - lastTouchMs < kMovingWindowMs) && std::fabs(directionAverage) >= 0.25;
  const int sign = directionAverage >= 0 ? 1 : -1;

  std::unordered_set<std::int32_t> protectedSet;
  std::uint64_t sum = 0;
  for (int k = 0; k < 8; ++k) {
    const std::int32_t idx = recentIndices[(recentPos + 7 - k) % 8];
    if (idx < 0) continue;
    auto it = entries.find(idx);
    const std::uint64_t s = it == entries.end() ? 0 : CachedImageBytes(it->second.image);
    // Walks from the latest picture back. The first is protected whatever its size; the others
    // only while the sum stays within a third of the budget.
    if (!protectedSet.empty() && sum + s > B / 3) break;
    sum += s;
    protectedSet.insert(idx);
  }

  struct Candidate {
    std::int32_t index;
    std::int64_t distance;
    double lastUse;
  };
  std::vector<Candidate> candidates;
  candidates.reserve(entries.size());
  for (const auto& [k, e] : entries) {
    if (protectedSet.count(k)) continue;
    std::int64_t d = std::llabs(static_cast<std::int64_t>(k) - navAnchor);
    const bool behind = sign > 0 ? k < navAnchor : k > navAnchor;
    // While moving forward from anchor 100, picture 98 counts as 8 away instead of 2 and so ranks
    // with 108. Larger distances are evicted first, and on a tie the least recently used.
    if (moving && behind) d *= 4;
    candidates.push_back({k, d, e.lastUseMs});
  }
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.lastUse < b.lastUse;
  });
  std::size_t erased = 0;
  std::uint64_t evicted = 0;
  for (const Candidate& c : candidates) {
    if (totalBytes <= lowWater || evicted >= firstPassLimit) break;
    const std::uint64_t s = CachedImageBytes(entries[c.index].image);
    Erase(c.index);
    evicted += s;
    ++erased;
  }
  // Still over budget, so the protection is dropped and the farthest go first. The anchor, at
  // distance 0, sorts last and is kept even if it alone exceeds the budget.
  if (totalBytes > B) {
    std::vector<std::pair<std::int64_t, std::int32_t>> rest;
    rest.reserve(entries.size());
    for (const auto& [k, e] : entries) rest.emplace_back(std::llabs(static_cast<std::int64_t>(k) - navAnchor), k);
    std::sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [d, k] : rest) {
      if (totalBytes <= B || k == navAnchor) break;
      Erase(k);
      ++erased;
    }
  }
  if (erased == 0) return;
  out.count = erased;
  out.erasedMB = static_cast<std::size_t>((before - totalBytes) / kMiB);
  out.heldMB = static_cast<std::size_t>(totalBytes / kMiB);
  out.budgetMB = static_cast<std::size_t>(B / kMiB);
  out.dir = moving ? (sign > 0 ? "fwd" : "bwd") : "idle";
}

// The three values are stored separately, so a reader without the mutex may combine figures from
// different moments.
void ImageCache::RefreshSnapshots() {
  bytesSnapshot.store(totalBytes, std::memory_order_relaxed);
  countSnapshot.store(entries.size(), std::memory_order_relaxed);
  budgetSnapshot.store(budgetBytes, std::memory_order_relaxed);
}

void ImageCache::LogBudget(const BudgetStats& s) {
  perf::Log("cache-stat", "budget=%zuMB cache=%zuMB n=%zu ws=%zuMB avail=%lluMB hit=%llu miss=%llu evict=%llu",
            s.budgetMB, s.cacheMB, s.count, s.residentMB, s.availMB, s.hits, s.misses, s.evictions);
}

void ImageCache::LogTrim(const TrimFacts& t) {
  perf::Log("cache-evict", "trim %zu entries %zuMB -> %zuMB/%zuMB (dir=%s)", t.count, t.erasedMB, t.heldMB,
            t.budgetMB, t.dir);
}

}  // namespace engine
