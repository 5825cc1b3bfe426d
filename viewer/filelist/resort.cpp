// Re-sorting the published list in place, and the background collector that reads the
// capture dates of archive entries from their first bytes for the date-taken order.
#include <algorithm>
#include <unordered_map>

#include "core/archive/archive_pool.h"
#include "core/base/perf_log.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/sort_types.h"
#include "viewer/metadata/date_taken.h"

namespace filelist {
namespace {

// Entries read under one archive lease. The collector checks for staleness once per batch, so 70
// entries go as 32, 32 and 6, and a larger value delays the moment a cancelled run stops.
constexpr std::size_t kCollectBatch = 32;
// 98,304 bytes (96 KiB), the length requested from the start of each entry.
constexpr std::size_t kHeadBytes = 0x18000;

// Paths compare exactly; only the separator spelling is made one.
std::wstring SeparatorsNormalised(std::wstring p) {
  std::replace(p.begin(), p.end(), L'\\', L'/');
  return p;
}

}  // namespace

// Both separators are one character long, so differing sizes settle the answer early. "/a\b.jpg"
// equals "/a/b.jpg", but "/A/b.jpg" does not.
bool SamePathExactly(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const wchar_t x = a[k] == L'\\' ? L'/' : a[k];
    const wchar_t y = b[k] == L'\\' ? L'/' : b[k];
    if (x != y) return false;
  }
  return true;
}

namespace {

// What a re-sort works on, copied out under the list's lock.
struct ResortInput {
  int effective = 0;  // the order applied: Name becomes Explorer in archives and recursive folders
  bool archive = false;
  bool haveDateCache = false;
  std::unordered_map<std::uint32_t, std::uint64_t> dateCache;
  std::vector<SortItem> items;
};

// An archive listing sorted by date taken uses the collected dates, or modified time while
// there are none.
ResortInput CopyForResort(FileList& list, int type) {
  ResortInput in;
  in.effective = (type >= 0 && type < kSortTypeCount) ? type : 0;
  std::lock_guard<std::mutex> lock(list.mutex);
  in.archive = list.isArchive;
  if (in.effective == static_cast<int>(SortType::Name) && (list.isArchive || list.recursive))
    in.effective = static_cast<int>(SortType::Explorer);
  if (list.isArchive && in.effective == static_cast<int>(SortType::DateTaken)) {
    if (!list.dateCache.empty()) {
      // Copied because the collector may replace the cache under the mutex while the sort runs
      // without it.
      in.dateCache = list.dateCache;
      in.haveDateCache = true;
    } else {
      in.effective = static_cast<int>(SortType::Modified);
    }
  }
  in.items.resize(list.paths.size());
  for (size_t k = 0; k < list.paths.size(); ++k) {
    SortItem& it = in.items[k];
    it.path = list.paths[k];
    it.size = k < list.sizes.size() ? list.sizes[k] : 0;
    // The -1 makes ReadArchiveEntryTimes and ApplyCollectedDatesTaken pass over the item.
    it.archiveIndex = (list.isArchive && k < list.archiveIndices.size()) ? list.archiveIndices[k] : -1;
  }
  return in;
}

// Date taken belongs here too: SortItems places items without hasTimes behind the others in that
// order as well, whatever their date key says.
bool SortUsesEntryTimes(int effective) {
  return effective == static_cast<int>(SortType::Modified) || effective == static_cast<int>(SortType::DateTaken) ||
         effective == static_cast<int>(SortType::Created);
}

// The archive's own entry times serve as modified and created times.
void ReadArchiveEntryTimes(FileList& list, std::vector<SortItem>& items) {
  std::wstring arcPath;
  vrellarc::ArchivePool* pool = nullptr;
  {
    // Only the path and the pool pointer are read under the lock; opening the archive and walking
    // its items happen after it is released, so the list is not blocked meanwhile.
    std::lock_guard<std::mutex> lock(list.mutex);
    arcPath = list.archivePath;
    pool = list.archivePool;
  }
  if (!pool || arcPath.empty()) return;
  vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
  vrellarc::ArchivePool::Lease lease = pool->Acquire(arcPath, &rc, nullptr);
  vrellarc::Archive* a = lease.Get();
  if (!a) return;
  std::unordered_map<std::uint32_t, std::uint64_t> times;
  times.reserve(a->ItemCount());
  // Keyed by the archive's own item index, because an entry's position in the list says nothing
  // about its place in the archive.
  for (size_t k = 0; k < a->ItemCount(); ++k) times.emplace(a->Item(k).index, a->Item(k).modified);
  for (SortItem& it : items) {
    if (it.archiveIndex < 0) continue;
    auto t = times.find(static_cast<std::uint32_t>(it.archiveIndex));
    // A time of 0 counts as unknown and leaves the item's time fields as they were.
    if (t == times.end() || t->second == 0) continue;
    it.modified = t->second;
    it.created = t->second;
    it.hasTimes = true;
  }
}

// Runs after GatherSortKeys so that a collected date has the last word. An entry without one keeps
// the dateTakenKey it already had.
void ApplyCollectedDatesTaken(const std::unordered_map<std::uint32_t, std::uint64_t>& cache,
                              std::vector<SortItem>& items) {
  size_t applied = 0;
  for (SortItem& it : items) {
    if (it.archiveIndex < 0) continue;
    auto c = cache.find(static_cast<std::uint32_t>(it.archiveIndex));
    if (c == cache.end() || c->second == 0) continue;
    it.dateTakenKey = c->second;
    it.hasDateTaken = true;
    ++applied;
  }
  perf::Log("sort", "arc-datetaken apply n=%zu of %zu", applied, items.size());
}

// The index of the first item at `path`, 0 when there is none.
int IndexOfPath(const std::vector<SortItem>& items, const std::wstring& path) {
  // The fallback 0 is a valid index for Resort, which has already returned when there are no
  // items.
  for (size_t k = 0; k < items.size(); ++k) {
    if (SamePathExactly(items[k].path, path)) return static_cast<int>(k);
  }
  return 0;
}

// Writes the sorted order into the list; companion groups follow their entries by exact path.
void PublishSortedLocked(FileList& list, const std::vector<SortItem>& items) {
  // A SortItem carries no group, so the groups are parked under their paths before the loop below
  // overwrites those paths, then fetched by the new ones. Paths [b.jpg, a.jpg] with groups
  // [[b.cr2], []] end as [a.jpg, b.jpg] with [[], [b.cr2]].
  std::unordered_map<std::wstring, std::vector<GroupMember>> byPath;
  const bool groupsConsistent = list.groups.size() == list.paths.size();
  if (groupsConsistent) {
    byPath.reserve(list.paths.size());
    for (size_t k = 0; k < list.paths.size(); ++k) {
      if (!list.groups[k].empty()) byPath.emplace(SeparatorsNormalised(list.paths[k]), std::move(list.groups[k]));
    }
  }
  const bool hadIndices = list.isArchive && !list.archiveIndices.empty();
  // The caller holds the list's mutex and has checked that there are as many items as paths;
  // list.paths is indexed here without a bounds test.
  for (size_t k = 0; k < items.size(); ++k) {
    list.paths[k] = items[k].path;
    if (k < list.sizes.size()) list.sizes[k] = items[k].size;
    if (hadIndices && k < list.archiveIndices.size()) list.archiveIndices[k] = items[k].archiveIndex;
  }
  if (groupsConsistent) {
    for (size_t k = 0; k < list.paths.size(); ++k) {
      auto g = byPath.find(SeparatorsNormalised(list.paths[k]));
      list.groups[k] = g == byPath.end() ? std::vector<GroupMember>() : std::move(g->second);
    }
  } else {
    list.groups.clear();
  }
}

}  // namespace

// Works in three steps: copy under the lock, gather keys and sort without it, publish under it
// again. Returns the position of keepPath in the sorted copy, or -1 for an empty list.
int FileList::Resort(int type, bool reverse, const std::wstring& keepPath) {
  SetSort(type, reverse);
  ResortInput in = CopyForResort(*this, type);
  if (in.items.empty()) return -1;
  if (in.archive && SortUsesEntryTimes(in.effective)) ReadArchiveEntryTimes(*this, in.items);
  GatherSortKeys(in.items, in.effective, CancelQuery());
  if (in.haveDateCache) ApplyCollectedDatesTaken(in.dateCache, in.items);
  SortItems(in.items, in.effective, reverse);
  const int result = IndexOfPath(in.items, keepPath);

  std::lock_guard<std::mutex> lock(mutex);
  // The list was unlocked during the sort. If its length has changed, the sorted copy no longer
  // fits and nothing is written.
  if (paths.size() != in.items.size()) return result;
  PublishSortedLocked(*this, in.items);
  // Set under the same lock as the new order, so a reader holding the mutex sees both change
  // together.
  anchorIndex = result;
  perf::Log("sort", "resort type=%d reverse=%d count=%zu keepIdx=%d", in.effective, reverse ? 1 : 0,
            in.items.size(), result);
  return result;
}

// Returns true when the collector thread was started, which does not yet mean that any date was
// found. A cache already completed for the current generation makes it return false.
bool FileList::StartArchiveDateTakenCollect(DoneCallback onDone) {
  if (cancelled.load(std::memory_order_acquire) || dateCollecting.load(std::memory_order_acquire)) return false;
  const std::uint64_t gen = generation.load(std::memory_order_acquire);
  {
    std::lock_guard<std::mutex> lock(mutex);
    const bool ok = isArchive && archiveHeadsReadable && sortType == static_cast<int>(SortType::DateTaken) &&
                    archivePool && !archivePath.empty() && !paths.empty() &&
                    (!dateCacheComplete || dateCacheGeneration != gen);
    if (!ok) return false;
  }
  // Assigning to a std::thread that is still joinable ends the program, so the previous run is
  // joined first. This happens outside the mutex because the worker locks it too, and joining
  // while holding it could deadlock.
  JoinDateThread();
  // Set before the thread exists; set afterwards, it could overwrite the false of a worker that
  // had already finished and block later starts.
  dateCollecting.store(true, std::memory_order_release);
  try {
    dateThread = std::thread(&FileList::CollectArchiveDateTaken, this, gen, std::move(onDone));
  } catch (...) {
    dateCollecting.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void FileList::CollectArchiveDateTaken(std::uint64_t gen, DoneCallback onDone) {
  std::wstring arcPath;
  vrellarc::ArchivePool* pool = nullptr;
  std::vector<std::int32_t> indices;
  {
    std::lock_guard<std::mutex> lock(mutex);
    arcPath = archivePath;
    pool = archivePool;
    indices = archiveIndices;
  }
  // The run belongs to the generation it was started for. Once that number changes, its indices
  // may describe another listing.
  auto stale = [&] {
    return cancelled.load(std::memory_order_acquire) || generation.load(std::memory_order_acquire) != gen;
  };
  if (!pool || arcPath.empty() || indices.empty()) {
    dateCollecting.store(false, std::memory_order_release);
    return;
  }
  const double t0 = perf::NowMs();
  // Dates gather in a local map and are moved into the list at the end, so a run that stops early
  // leaves the published cache alone.
  std::unordered_map<std::uint32_t, std::uint64_t> found;
  size_t exif = 0, headFail = 0;
  for (size_t first = 0; first < indices.size(); first += kCollectBatch) {
    if (stale()) {
      dateCollecting.store(false, std::memory_order_release);
      return;
    }
    vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
    // The lease lives for one pass of the loop, so the archive is not held across the whole
    // collection.
    vrellarc::ArchivePool::Lease lease = pool->Acquire(arcPath, &rc, nullptr);
    vrellarc::Archive* a = lease.Get();
    if (!a) {
      dateCollecting.store(false, std::memory_order_release);
      return;
    }
    const size_t last = std::min(indices.size(), first + kCollectBatch);
    for (size_t k = first; k < last; ++k) {
      if (indices[k] < 0) {
        ++headFail;
        continue;
      }
      const std::uint32_t index = static_cast<std::uint32_t>(indices[k]);
      vrellarc::Buffer head;
      if (a->ReadItemHead(index, kHeadBytes, head) == vrellarc::ArchiveResult::Ok && head.size > 0 && head.data) {
        std::uint64_t value = 0;
        if (ReadHeadDateTaken(head.data.get(), static_cast<size_t>(head.size), &value) && value != 0) {
          found[index] = value;
          ++exif;
        }
      } else {
        ++headFail;
      }
    }
  }
  if (!stale()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Marked complete even when no date was found, so that an archive without capture dates is
      // not read again for the same generation.
      dateCache = std::move(found);
      dateCacheGeneration = gen;
      dateCacheComplete = true;
    }
    perf::Log("sort", "arc-datetaken collect n=%zu exif=%zu headfail=%zu %.0fms", indices.size(), exif, headFail,
              perf::NowMs() - t0);
    // Called on the collector thread after the mutex is released, so the callback may take that
    // mutex. dateCollecting is still set here, so starting another collection from inside the
    // callback returns false.
    if (exif > 0 && onDone) onDone();
  }
  dateCollecting.store(false, std::memory_order_release);
}

}  // namespace filelist
