/*
 * Keeps navigation records in one process-wide store guarded by a mutex and dumps them as CSV.
 * Append fills the vector up to its capacity and then overwrites the oldest slot, while a separate
 * total goes on counting. WriteCsv decides whether to dump and leaves locking and writing to
 * WriteCsvTo.
 */
#include "viewer/foundation/navtrace.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "core/base/perf_log.h"
#include "platform/folders/folders.h"
#include "platform/text/text.h"

namespace foundation {
namespace {

// `writeIndex` stays 0 until the ring is full; from then on it is the slot of the oldest record,
// the next to be replaced.
struct Store {
  std::mutex mutex;
  std::vector<TraceRecord> records;
  int writeIndex = 0;
  int total = 0;
};

Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

void Append(const TraceRecord& rec) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.records.size() >= static_cast<size_t>(kCapacity)) {
    s.records[static_cast<size_t>(s.writeIndex)] = rec;
    // The mask wraps correctly only while kCapacity is a power of two: 8191 + 1 = 8192, and 8192 &
    // 8191 = 0.
    s.writeIndex = (s.writeIndex + 1) & (kCapacity - 1);
  } else {
    if (s.records.empty()) s.records.reserve(kCapacity);
    s.records.push_back(rec);
  }
  ++s.total;
}

int Count() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.total;
}

std::wstring CsvPath() {
  const std::wstring dir = plat::AppDataDir();
  if (dir.empty()) return {};
  return dir + L"/navtrace.csv";
}

bool WriteCsvTo(const std::wstring& path) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  plat::CreateFolders(path.substr(0, path.find_last_of(L'/')));
  FILE* f = std::fopen(plat::PathToOs(path).c_str(), "wb");
  if (!f) return false;
  // Lines end in CR LF, as the file has always been written.
  std::fputs(
      "navSeq,index,cacheHit,keyQpc,firstPaintQpc,fullPaintQpc,queueWaitMs,inflightWaitMs,extractMs,"
      "thumbDecodeMs,fullDecodeMs,convertMs,cacheLookupMs,uploadMs,staleWasteMs,pinned\r\n",
      f);
  // Rows follow slot order, not age: after 8193 appends the first row is the newest record and the
  // second the oldest.
  for (const TraceRecord& r : s.records) {
    std::fprintf(f, "%u,%d,%u,%lld,%lld,%lld,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%u\r\n", r.navSeq, r.index,
                 static_cast<unsigned>(r.cacheHit), static_cast<long long>(r.keyQpc),
                 static_cast<long long>(r.firstPaintQpc), static_cast<long long>(r.fullPaintQpc),
                 static_cast<double>(r.queueWaitMs), static_cast<double>(r.inflightWaitMs),
                 static_cast<double>(r.extractMs), static_cast<double>(r.thumbDecodeMs),
                 static_cast<double>(r.fullDecodeMs), static_cast<double>(r.convertMs),
                 static_cast<double>(r.cacheLookupMs), static_cast<double>(r.uploadMs),
                 static_cast<double>(r.staleWasteMs), static_cast<unsigned>(r.pinned));
  }
  // Buffered rows may reach the file only on closing, so a failed close counts as a failed write.
  return std::fclose(f) == 0;
}

void WriteCsv() {
  const std::wstring path = CsvPath();
  if (!perf::IsActive() || path.empty() || Count() <= 0) return;
  WriteCsvTo(path);
}

}  // namespace foundation
