/*
 * Fills in the sort keys that need the file system: times, dates taken and ratings. GatherSortKeys
 * chooses the work by sort type. For the date taken it first reads sizes and times, and
 * ComputeDateTakenKeys then checks them against a process-wide cache. Misses go to a few threads
 * that claim files through a shared counter, read their heads and add what they found to the cache
 * at the end. A file with times but no readable date keeps its modification time, shifted to local
 * time, as its key.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cwctype>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "platform/fs/read_open.h"
#include "platform/sys/processors.h"
#include "platform/text/text.h"
#include "core/base/extensions.h"
#include "viewer/filelist/sort_types.h"
#include "viewer/metadata/date_taken.h"
#include "viewer/metadata/exif_info.h"
#include "viewer/metadata/metadata_parse.h"
#include "viewer/metadata/rating.h"

using metadata::ExifInfo;

namespace filelist {

using vrellcore::ClassifyExtension;
using vrellcore::FileKind;
using vrellcore::LowerExtension;
namespace {

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr std::size_t kHeadBytes = 98304;
// Size of the second attempt, which reads again from the start of the file; only RAW and TIFF
// files get one.
constexpr std::size_t kDeepHeadBytes = 262144;
constexpr std::size_t kCacheLimit = 100000;
constexpr unsigned kMaxDateWorkers = 8;
constexpr std::size_t kMissesForThreads = 8;

// One cached answer, valid only while the file's size and modification time both still match. A
// key of 0 is an answer too: the file was read and gave no date, so it is not read again until it
// changes.
struct DateRecord {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;
  std::uint64_t key = 0;
};

// Process-wide, never written to disk. Keyed by the exact path: on a case-sensitive
// file system two names that differ in case are two files.
struct DateTakenCache {
  std::mutex mutex;
  std::unordered_map<std::wstring, DateRecord> map;
};

DateTakenCache& Cache() {
  static DateTakenCache cache;
  return cache;
}

struct WorkerRecord {
  std::wstring path;
  DateRecord record;
};

// Whether an entry path names an entry inside an archive. The last archive found is
// remembered so that a listing of one archive checks the file system once.
class ArchiveEntryTest {
 public:
  bool operator()(const std::wstring& path) {
    if (!archivepath::HasSeparator(path)) return false;
    // With "/a/b.zip" remembered, "/a/b.zip::x.jpg" matches here, while "/a/b.zip2::x.jpg" fails
    // the separator comparison and is split afresh. The length test also demands at least one
    // character after the "::".
    if (!lastArchive_.empty() && path.size() > lastArchive_.size() + 2 &&
        path.compare(0, lastArchive_.size(), lastArchive_) == 0 &&
        path.compare(lastArchive_.size(), 2, L"::") == 0) {
      return true;
    }
    std::wstring archive;
    if (!archivepath::SplitEntryPath(path, &archive, nullptr)) return false;
    lastArchive_ = std::move(archive);
    return true;
  }

 private:
  std::wstring lastArchive_;
};

// On failure neither the item nor fileSize is touched, so a caller that reuses items must clear
// hasTimes beforehand.
bool QueryTimes(const std::wstring& path, SortItem& item, std::uint64_t& fileSize) {
  struct statx stx;
  if (::statx(AT_FDCWD, plat::PathToOs(path).c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &stx) != 0) {
    return false;
  }
  item.modified = UnixToFileTime(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
  // File systems without a birth time report none; the last write is the closest stand-in.
  item.created = (stx.stx_mask & STATX_BTIME) ? UnixToFileTime(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec)
                                              : item.modified;
  fileSize = stx.stx_size;
  item.hasTimes = true;
  item.cloudPlaceholder = false;  // no placeholder files on local Linux file systems
  return true;
}

bool FileExists(const std::wstring& path) {
  struct stat st;
  return ::stat(plat::PathToOs(path).c_str(), &st) == 0;
}

// Expects the extension in lower case and without a dot, as the literals below are compared
// exactly.
bool IsDateEligible(const std::wstring& ext) {
  if (ext.empty()) return false;
  const FileKind k = ClassifyExtension(ext);
  if (k == FileKind::Jpeg || k == FileKind::Raw || k == FileKind::WebP || k == FileKind::Heif) return true;
  return ext == L"tif" || ext == L"tiff" || ext == L"png";
}

void StoreRecords(std::vector<WorkerRecord>& records) {
  if (records.empty()) return;
  DateTakenCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  // The whole map is dropped instead of single records. The sum also counts paths that would
  // merely be overwritten: 99,995 cached records and a batch of 10 clear the map, leaving those
  // 10.
  if (records.size() + cache.map.size() > kCacheLimit) cache.map.clear();
  for (WorkerRecord& r : records) cache.map[std::move(r.path)] = r.record;
}

// Holds references only, so the vectors must outlive every worker. The counter hands out each
// position in misses once, and misses names each item once, so no two workers write to the same
// item.
struct WorkerShared {
  std::vector<SortItem>& items;
  const std::vector<std::uint64_t>& fileSizes;
  const std::vector<std::size_t>& misses;
  const CancelQuery& cancel;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
};

}  // namespace

// Works in 100 ns ticks: 1 second and 500 ns give 10,000,000 + 5 ticks past the Unix epoch. Times
// before 1601 would be negative and become 0.
std::uint64_t UnixToFileTime(std::int64_t seconds, std::uint32_t nanoseconds) {
  const std::int64_t ft = seconds * 10000000 + nanoseconds / 100 + static_cast<std::int64_t>(kUnixEpochAsFileTime);
  return ft < 0 ? 0 : static_cast<std::uint64_t>(ft);
}

// Uses the UTC offset in force at that moment, daylight saving included; an offset of 7200 s adds
// 72,000,000,000 ticks. Times before 1970, and those that cannot be converted, come back
// unchanged.
std::uint64_t FileTimeToLocal(std::uint64_t utcFileTime) {
  if (utcFileTime < kUnixEpochAsFileTime) return utcFileTime;
  const time_t t = static_cast<time_t>((utcFileTime - kUnixEpochAsFileTime) / 10000000);
  struct tm local;
  if (!localtime_r(&t, &local)) return utcFileTime;
  const std::int64_t shifted = static_cast<std::int64_t>(utcFileTime) + std::int64_t(local.tm_gmtoff) * 10000000;
  return shifted < 0 ? utcFileTime : static_cast<std::uint64_t>(shifted);
}

std::size_t DateTakenCacheSize() {
  DateTakenCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.map.size();
}

bool ReadFileHead(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out) {
  return plat::ReadRegularFileHead(plat::PathToOs(path), limit, out);  // never blocks on a FIFO
}

namespace {
std::atomic<DateTakenReader> g_dateReader{nullptr};
}  // namespace

void SetDateTakenReader(DateTakenReader reader) { g_dateReader.store(reader, std::memory_order_release); }

bool ReadHeadDateTaken(const std::uint8_t* data, std::size_t size, std::uint64_t* out) {
  // Loaded once into a local, so that a concurrent SetDateTakenReader cannot change the pointer
  // between the test and the call.
  const DateTakenReader reader = g_dateReader.load(std::memory_order_acquire);
  return reader ? reader(data, size, out) : metadata::ReadDateTaken(data, size, out);
}

// Returns 0 when no date is found. The small head is tried first, and the larger read follows only
// where it can bring more.
std::uint64_t ReadFileDateTaken(const std::wstring& path, const std::wstring& ext, std::uint64_t fileSize) {
  std::vector<std::uint8_t> head;
  const bool haveHead = ReadFileHead(path, kHeadBytes, head);
  // ISO base media files and WebP may keep their EXIF past the head: read through the path.
  if (haveHead && (metadata::LooksIsoBmff(head.data(), head.size()) || metadata::LooksWebp(head.data(), head.size()))) {
    ExifInfo info;
    metadata::FileReader reader;
    reader.data = head.data();
    reader.size = head.size();
    reader.path = path.empty() ? nullptr : &path;
    metadata::ReadHeadMetadata(reader, info);
    std::uint64_t value = 0;
    // This answer is final for such containers, even under a RAW extension: the deeper read below
    // is not tried.
    return metadata::DateTakenFromInfo(info, &value) ? value : 0;
  }
  if (haveHead) {
    std::uint64_t value = 0;
    if (ReadHeadDateTaken(head.data(), head.size(), &value) && value != 0) return value;
  }
  // A file of at most kHeadBytes was already covered by the first read. An unknown size, passed as
  // 0, rules out the second read as well.
  if ((ClassifyExtension(ext) == FileKind::Raw || ext == L"tif" || ext == L"tiff") && fileSize > kHeadBytes) {
    if (ReadFileHead(path, kDeepHeadBytes, head)) {
      std::uint64_t value = 0;
      if (ReadHeadDateTaken(head.data(), head.size(), &value) && value != 0) return value;
      // A TIFF whose directories follow its image data: the summary read reaches them.
      ExifInfo info;
      metadata::FileReader reader;
      reader.data = head.data();
      reader.size = head.size();
      reader.path = path.empty() ? nullptr : &path;
      if (metadata::ReadHeadMetadata(reader, info) && metadata::DateTakenFromInfo(info, &value)) return value;
    }
  }
  return 0;
}

static void DateTakenWorker(WorkerShared& s) {
  std::vector<WorkerRecord> records;
  while (!s.stop.load(std::memory_order_acquire)) {
    const std::size_t k = s.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= s.misses.size()) break;
    // Polled at positions 0, 16, 32 and so on, so a run cancelled early reads little. Other
    // workers see the stop flag before claiming their next file and finish the one in hand.
    if (k % 16 == 0 && s.cancel && s.cancel()) {
      s.stop.store(true, std::memory_order_release);
      break;
    }
    const std::size_t idx = s.misses[k];
    SortItem& item = s.items[idx];
    const std::uint64_t key = ReadFileDateTaken(item.path, LowerExtension(item.path), s.fileSizes[idx]);
    if (key != 0) {
      item.dateTakenKey = key;
      item.hasDateTaken = true;
    }
    records.push_back({item.path, {s.fileSizes[idx], item.modified, key}});
  }
  // Reached after a cancel too, so dates already read are kept for the next sort. Collecting them
  // locally means the cache lock is taken once per worker, not once per file.
  StoreRecords(records);
}

void ComputeDateTakenKeys(std::vector<SortItem>& items, const std::vector<std::uint64_t>& fileSizes,
                          const CancelQuery& cancel) {
  const double start = perf::NowMs();
  std::size_t hits = 0, skipped = 0, placeholders = 0;
  std::vector<std::size_t> misses;
  ArchiveEntryTest isArchiveEntry;
  {
    DateTakenCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    for (std::size_t k = 0; k < items.size(); ++k) {
      SortItem& item = items[k];
      item.hasDateTaken = false;
      // The fallback is set before any test, so each path out of this loop leaves a usable key.
      // Without times it is 0.
      item.dateTakenKey = item.hasTimes ? FileTimeToLocal(item.modified) : 0;
      if (!item.hasTimes) {
        ++skipped;
        continue;
      }
      if (item.cloudPlaceholder) {
        ++placeholders;
        continue;
      }
      if (isArchiveEntry(item.path)) {
        ++skipped;
        continue;
      }
      if (!IsDateEligible(LowerExtension(item.path))) {
        ++skipped;
        continue;
      }
      const std::uint64_t size = k < fileSizes.size() ? fileSizes[k] : 0;
      auto it = cache.map.find(item.path);
      if (it != cache.map.end() && it->second.size == size && it->second.modified == item.modified) {
        ++hits;
        if (it->second.key != 0) {
          item.dateTakenKey = it->second.key;
          item.hasDateTaken = true;
        }
      } else {
        misses.push_back(k);
      }
    }
  }
  if (!misses.empty()) {
    // Workers index sizes by item position, so a shorter list is padded with zeros, matching the 0
    // used in the cache lookup above.
    std::vector<std::uint64_t> sizes(fileSizes);
    sizes.resize(items.size(), 0);
    WorkerShared shared{items, sizes, misses, cancel};
    const unsigned h = plat::HardwareThreads();
    // With 16 hardware threads, 5 misses run on this thread alone and 100 misses on 8; with 4
    // hardware threads, 100 misses run on 4. The calling thread counts as one of them, hence the
    // loop from 1.
    std::size_t w = misses.size() < kMissesForThreads ? 1 : std::min<std::size_t>(h, kMaxDateWorkers);
    w = std::min(w, misses.size());
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < w; ++t) {
      try {
        threads.emplace_back(DateTakenWorker, std::ref(shared));
      } catch (...) {
        break;  // the threads that did start, and this one, share the remaining work
      }
    }
    DateTakenWorker(shared);
    // The workers must end before shared and sizes go out of scope and before the items are read
    // below.
    for (std::thread& t : threads) t.join();
  }
  std::size_t exif = 0;
  for (const SortItem& item : items) exif += item.hasDateTaken ? 1 : 0;
  const int cancelled = cancel ? (cancel() ? 1 : 0) : 0;
  perf::Log("sort", "date-taken n=%zu exif=%zu fallback=%zu (cache-hit=%zu miss=%zu skip=%zu placeholders=%zu cancelled=%d) %.2fms",
            items.size(), exif, items.size() - exif, hits, misses.size(), skipped, placeholders, cancelled,
            perf::NowMs() - start);
}

// Sort types other than rating and the three time-based ones need nothing from here and leave the
// items untouched. Only the date-taken step consults cancel.
void GatherSortKeys(std::vector<SortItem>& items, int type, const CancelQuery& cancel) {
  ArchiveEntryTest isArchiveEntry;
  if (type == static_cast<int>(SortType::Rating)) {
    for (SortItem& item : items) {
      item.rating = -1;
      if (isArchiveEntry(item.path)) continue;
      // Without a sidecar file the rating stays -1, and the metadata is not read.
      if (!FileExists(metadata::SidecarPath(item.path))) continue;
      int value = -1;
      std::wstring label;
      if (metadata::Read(item.path, &value, label) && value >= 0) item.rating = value;
    }
    return;
  }
  if (type != static_cast<int>(SortType::Modified) && type != static_cast<int>(SortType::DateTaken) &&
      type != static_cast<int>(SortType::Created)) {
    return;
  }
  std::vector<std::uint64_t> fileSizes(items.size(), 0);
  for (std::size_t k = 0; k < items.size(); ++k) {
    SortItem& item = items[k];
    if (isArchiveEntry(item.path)) continue;  // archive entries keep the listing's times
    // QueryTimes leaves the item alone when it fails, so times from an earlier run would otherwise
    // pass as current.
    item.hasTimes = false;
    item.cloudPlaceholder = false;
    QueryTimes(item.path, item, fileSizes[k]);
  }
  if (type == static_cast<int>(SortType::DateTaken)) ComputeDateTakenKeys(items, fileSizes, cancel);
}

}  // namespace filelist
