// The engine's metadata cache: records by list index (at most 512, oldest inserted dropped
// first), filled from bytes the decode thread or a preload worker already holds, and one
// reader thread that parses the item the panel asks for and announces it with ExifDone.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/fs/read_open.h"
#include "platform/text/text.h"
#include "viewer/engine/engine.h"
#include "viewer/metadata/metadata_parse.h"

using metadata::ExifInfo;

namespace engine {

using vrellcore::ReadSourceBytes;
using vrellcore::SharedBytes;

namespace {

constexpr std::size_t kHeadBytes = 262144;

bool IsArchiveEntryPath(const std::wstring& p) { return p.find(L"::") != std::wstring::npos; }

// At most the first 256 KiB of a regular file; empty when it cannot be opened or is empty.
std::vector<std::uint8_t> ReadFileHead(const std::wstring& path) {
  std::vector<std::uint8_t> out;
  plat::ReadRegularFileHead(plat::PathToOs(path), kHeadBytes, out);
  return out;
}

// Leaves size untouched when stat fails, so the caller must test the result before using it.
bool CurrentFileSize(const std::wstring& path, std::uint64_t* size) {
  struct stat st {};
  if (::stat(plat::PathToOs(path).c_str(), &st) != 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

}  // namespace

void Engine::ParseExifBytes(const std::uint8_t* data, std::uint64_t size, const std::wstring& path, ExifInfo& info) {
  // ISO base media files and WebP may keep their EXIF past the head: the reader gets the
  // path of a plain file to read it from there.
  metadata::FileReader reader;
  reader.data = data;
  reader.size = static_cast<std::size_t>(size);
  reader.path = IsArchiveEntryPath(path) || path.empty() ? nullptr : &path;
  metadata::ReadHeadMetadata(reader, info);
}

bool Engine::TryGetExif(int index, ExifInfo& out) {
  std::lock_guard<std::mutex> lock(exifMutex);
  auto it = exifCache.find(index);
  if (it == exifCache.end()) return false;
  out = it->second;
  return true;
}

// Overwriting a known index keeps its place in exifOrder, so an entry's age counts from its first
// insertion and not from its last update. exifCache and exifOrder must hold the same indexes,
// which is why both change under one lock.
void Engine::StoreExif(int index, const ExifInfo& info) {
  std::lock_guard<std::mutex> lock(exifMutex);
  auto it = exifCache.find(index);
  if (it != exifCache.end()) {
    it->second = info;
    return;
  }
  exifCache.emplace(index, info);
  exifOrder.push_back(index);
  // With a limit of 512, the 513th new index pushes out the front of exifOrder, the one inserted
  // longest ago.
  while (exifOrder.size() > kExifCacheLimit) {
    exifCache.erase(exifOrder.front());
    exifOrder.pop_front();
  }
}

// An index missing from the cache is missing from the order list too, so the search through the
// list is skipped.
void Engine::DropCachedExif(int index) {
  std::lock_guard<std::mutex> lock(exifMutex);
  if (exifCache.erase(index) == 0) return;
  auto it = std::find(exifOrder.begin(), exifOrder.end(), index);
  if (it != exifOrder.end()) exifOrder.erase(it);
}

// The record last published for the panel lives outside the cache. Without publishedToo it stays
// readable through ReadCurrentExif even though the cache is empty.
void Engine::ClearExifCache(bool publishedToo) {
  std::lock_guard<std::mutex> lock(exifMutex);
  exifCache.clear();
  exifOrder.clear();
  if (publishedToo) exifCurrentValid = false;
}

std::vector<int> Engine::ExifOrder() {
  std::lock_guard<std::mutex> lock(exifMutex);
  return std::vector<int>(exifOrder.begin(), exifOrder.end());
}

bool Engine::ReadCurrentExif(ExifInfo& out, int* index) {
  std::lock_guard<std::mutex> lock(exifMutex);
  if (!exifCurrentValid) return false;
  out = exifCurrent;
  if (index) *index = exifCurrentIndex;
  return true;
}

// Takes bytes the caller already holds, or reads the file's head when data is null. A null data
// pointer gets past the panel test only while the panel is shown.
void Engine::PrefetchExif(unsigned index, const std::uint8_t* data, std::uint64_t size, const std::wstring& path) {
  const int i = static_cast<int>(index);
  if (i < 0) return;
  const bool archiveEntry = path.size() >= 2 && IsArchiveEntryPath(path);
  // With the panel off only archive entries are worth it: reading them again is expensive.
  if (!exifPanelShown && (!data || !archiveEntry)) return;
  {
    // The lock covers the lookup alone and is released while parsing. Two threads may therefore
    // parse the same index; the second StoreExif then replaces the first record and adds no second
    // order entry.
    std::lock_guard<std::mutex> lock(exifMutex);
    if (exifCache.count(i)) return;
  }
  const double t0 = perf::NowMs();
  ExifInfo info;
  std::vector<std::uint8_t> head;
  if (data) {
    if (archiveEntry) {
      metadata::FillFileInfo(path, size, info);
    } else {
      std::uint64_t now = 0;
      // A size that no longer matches means the bytes came from an earlier content of the file,
      // and caching them would leave old metadata under this index. When stat fails there is
      // nothing to compare and the bytes are used.
      if (CurrentFileSize(path, &now) && now != size) {
        perf::Log("exif", "prefetch idx=%d skipped — file rewritten since read (%llu -> %llu B)", i,
                  static_cast<unsigned long long>(size), static_cast<unsigned long long>(now));
        return;
      }
      metadata::FillFileInfo(path, size, info);
    }
  } else {
    head = ReadFileHead(path);
    if (head.empty()) return;
    data = head.data();
    size = head.size();
    // At this point size is the length of the head, at most 262144, and not that of the file, so 0
    // is passed instead of a wrong file size.
    metadata::FillFileInfo(path, 0, info);
  }
  ParseExifBytes(data, size, path, info);
  StoreExif(i, info);
  perf::Log("exif", "prefetch idx=%d %.2fms valid=%d", i, perf::NowMs() - t0, info.parsed ? 1 : 0);
}

void Engine::QueueExifRead(int index, const std::wstring& path) {
  if (path.empty()) return;
  {
    // Starting the thread under the lock keeps two callers from starting two. The new thread
    // blocks on the same mutex until the request below is written.
    std::lock_guard<std::mutex> lock(exifMutex);
    if (!exifReaderStarted) {
      exifReaderStarted = true;
      exifReaderStop = false;
      exifReaderThread = std::thread([this] { ExifReaderMain(); });
    }
    // There is one request slot: a newer request overwrites one the reader has not picked up yet,
    // so quick browsing builds no queue.
    exifRequestIndex = index;
    exifRequestPath = path;
    exifRequestPending = true;
  }
  exifCv.notify_one();
}

void Engine::ExifReaderMain() {
  for (;;) {
    int i = -1;
    std::wstring path;
    {
      std::unique_lock<std::mutex> lock(exifMutex);
      exifCv.wait(lock, [this] { return exifReaderStop || exifRequestPending; });
      // Stop is tested before the request, so a request still pending at shutdown is dropped.
      if (exifReaderStop) return;
      i = exifRequestIndex;
      path = std::move(exifRequestPath);
      exifRequestPath.clear();
      exifRequestPending = false;
    }
    const std::int32_t shown = shownIndex.load();
    // The user has moved to another item since the request was queued, so the read is saved. A
    // negative index on either side gives nothing to compare and the request goes on.
    if (i >= 0 && shown >= 0 && shown != i) continue;

    const double t0 = perf::NowMs();
    ExifInfo info;
    bool got = false;
    if (IsArchiveEntryPath(path)) {
      SharedBytes bytes;
      if (ReadSourceBytes(path, i, bytes, nullptr, nullptr, nullptr, &archiveSource) && bytes.data) {
        metadata::FillFileInfo(path, bytes.size, info);
        got = metadata::ParseImageMetadata(bytes.data.get(), static_cast<std::size_t>(bytes.size), info);
      }
    } else {
      const std::vector<std::uint8_t> head = ReadFileHead(path);
      if (!head.empty()) {
        metadata::FillFileInfo(path, 0, info);
        ParseExifBytes(head.data(), head.size(), path, info);
        got = info.parsed;
      }
    }
    if (!got) {
      // Unreadable or unrecognised: the record keeps the file rows only.
      info = ExifInfo();
      metadata::FillFileInfo(path, 0, info);
    }
    const double ms = perf::NowMs() - t0;
    if (i >= 0) {
      StoreExif(i, info);
      // Parsing can take long enough for the shown item to change. The record stays in the cache
      // for a later visit, but it must not replace what the panel shows now.
      const std::int32_t nowShown = shownIndex.load();
      if (nowShown >= 0 && nowShown != i) {
        perf::Log("exif", "parse idx=%d %.2fms (stale — cached only)", i, ms);
        continue;
      }
    }
    {
      // The record is set before the event is pushed, so a handler of ExifDone that calls
      // ReadCurrentExif finds it in place.
      std::lock_guard<std::mutex> lock(exifMutex);
      exifCurrent = info;
      exifCurrentIndex = i;
      exifCurrentValid = true;
    }
    perf::Log("exif", "parse idx=%d %.2fms valid=%d publish", i, ms, info.parsed ? 1 : 0);
    PushEvent(MakeEvent(EngineEventKind::ExifDone, i, epoch.load(), 0));
    Wake();
  }
}

void Engine::StopExifReader() {
  {
    std::lock_guard<std::mutex> lock(exifMutex);
    exifReaderStop = true;
  }
  exifCv.notify_all();
  // The join runs without the mutex, because the reader has to take it to wake up and see the stop
  // flag. The flags are reset after the thread has ended, which lets a later QueueExifRead start a
  // new one.
  if (exifReaderThread.joinable()) exifReaderThread.join();
  std::lock_guard<std::mutex> lock(exifMutex);
  exifReaderStarted = false;
  exifReaderStop = false;
  exifRequestPending = false;
}

}  // namespace engine
