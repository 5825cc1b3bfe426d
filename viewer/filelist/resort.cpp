// Re-sorting the published list in place, and the background collector that reads the
// capture dates of archive entries from their first bytes for the date-taken order.
#include <algorithm>
#include <unordered_map>

#include "core/archive/archive_pool.h"
#include "core/base/perf_log.h"
#include "viewer/filelist/file_list.h"
#include "viewer/filelist/sort_types.h"
#include "viewer/metadata/date_taken.h"

namespace vrellcore {
namespace {

constexpr std::size_t kCollectBatch = 32;
constexpr std::size_t kHeadBytes = 0x18000;

// Paths compare exactly; only the separator spelling is made one.
std::wstring SeparatorsNormalised(std::wstring p) {
  std::replace(p.begin(), p.end(), L'\\', L'/');
  return p;
}

}  // namespace

bool SamePathExactly(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const wchar_t x = a[k] == L'\\' ? L'/' : a[k];
    const wchar_t y = b[k] == L'\\' ? L'/' : b[k];
    if (x != y) return false;
  }
  return true;
}

int FileList::Resort(int type, bool reverse, const std::wstring& keepPath) {
  SetSort(type, reverse);
  int effective = (type >= 0 && type < kSortTypeCount) ? type : 0;
  std::unordered_map<std::uint32_t, std::uint64_t> cache;
  bool haveCache = false;
  bool archive = false;
  std::vector<SortItem> items;
  {
    std::lock_guard<std::mutex> lock(mutex);
    archive = isArchive;
    if (effective == static_cast<int>(SortType::Name) && (isArchive || recursive))
      effective = static_cast<int>(SortType::Explorer);
    if (isArchive && effective == static_cast<int>(SortType::DateTaken)) {
      if (!dateCache.empty()) {
        cache = dateCache;
        haveCache = true;
      } else {
        effective = static_cast<int>(SortType::Modified);
      }
    }
    items.resize(paths.size());
    for (size_t k = 0; k < paths.size(); ++k) {
      SortItem& it = items[k];
      it.path = paths[k];
      it.size = k < sizes.size() ? sizes[k] : 0;
      it.archiveIndex = (isArchive && k < archiveIndices.size()) ? archiveIndices[k] : -1;
    }
  }
  if (items.empty()) return -1;

  if (archive && (effective == static_cast<int>(SortType::Modified) ||
                  effective == static_cast<int>(SortType::DateTaken) ||
                  effective == static_cast<int>(SortType::Created))) {
    std::wstring arcPath;
    vrellarc::ArchivePool* pool = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      arcPath = archivePath;
      pool = archivePool;
    }
    if (pool && !arcPath.empty()) {
      vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
      vrellarc::ArchivePool::Lease lease = pool->Acquire(arcPath, &rc, nullptr);
      if (vrellarc::Archive* a = lease.Get()) {
        std::unordered_map<std::uint32_t, std::uint64_t> times;
        times.reserve(a->ItemCount());
        for (size_t k = 0; k < a->ItemCount(); ++k) times.emplace(a->Item(k).index, a->Item(k).modified);
        for (SortItem& it : items) {
          if (it.archiveIndex < 0) continue;
          auto t = times.find(static_cast<std::uint32_t>(it.archiveIndex));
          if (t == times.end() || t->second == 0) continue;
          it.modified = t->second;
          it.created = t->second;
          it.hasTimes = true;
        }
      }
    }
  }

  GatherSortKeys(items, effective, CancelQuery());

  if (haveCache) {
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

  SortItems(items, effective, reverse);

  int result = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    if (SamePathExactly(items[k].path, keepPath)) {
      result = static_cast<int>(k);
      break;
    }
  }

  std::lock_guard<std::mutex> lock(mutex);
  if (paths.size() != items.size()) return result;
  // Companion groups follow their entries by exact path.
  std::unordered_map<std::wstring, std::vector<GroupMember>> byPath;
  const bool groupsConsistent = groups.size() == paths.size();
  if (groupsConsistent) {
    byPath.reserve(paths.size());
    for (size_t k = 0; k < paths.size(); ++k) {
      if (!groups[k].empty()) byPath.emplace(SeparatorsNormalised(paths[k]), std::move(groups[k]));
    }
  }
  const bool hadIndices = isArchive && !archiveIndices.empty();
  for (size_t k = 0; k < items.size(); ++k) {
    paths[k] = items[k].path;
    if (k < sizes.size()) sizes[k] = items[k].size;
    if (hadIndices && k < archiveIndices.size()) archiveIndices[k] = items[k].archiveIndex;
  }
  if (groupsConsistent) {
    for (size_t k = 0; k < paths.size(); ++k) {
      auto g = byPath.find(SeparatorsNormalised(paths[k]));
      groups[k] = g == byPath.end() ? std::vector<GroupMember>() : std::move(g->second);
    }
  } else {
    groups.clear();
  }
  anchorIndex = result;
  perf::Log("sort", "resort type=%d reverse=%d count=%zu keepIdx=%d", effective, reverse ? 1 : 0, items.size(),
            result);
  return result;
}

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
  JoinDateThread();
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
  auto stale = [&] {
    return cancelled.load(std::memory_order_acquire) || generation.load(std::memory_order_acquire) != gen;
  };
  if (!pool || arcPath.empty() || indices.empty()) {
    dateCollecting.store(false, std::memory_order_release);
    return;
  }
  const double t0 = perf::NowMs();
  std::unordered_map<std::uint32_t, std::uint64_t> found;
  size_t exif = 0, headFail = 0;
  for (size_t first = 0; first < indices.size(); first += kCollectBatch) {
    if (stale()) {
      dateCollecting.store(false, std::memory_order_release);
      return;
    }
    vrellarc::ArchiveResult rc = vrellarc::ArchiveResult::IoError;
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
        if (meta::ReadDateTaken(head.data.get(), static_cast<size_t>(head.size), &value) && value != 0) {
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
      dateCache = std::move(found);
      dateCacheGeneration = gen;
      dateCacheComplete = true;
    }
    perf::Log("sort", "arc-datetaken collect n=%zu exif=%zu headfail=%zu %.0fms", indices.size(), exif, headFail,
              perf::NowMs() - t0);
    if (exif > 0 && onDone) onDone();
  }
  dateCollecting.store(false, std::memory_order_release);
}

}  // namespace vrellcore
