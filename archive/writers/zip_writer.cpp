// One run of the ZIP writer: enumeration, the worker threads that prepare entries
// largest first (folders before everything), and the writer thread.
#include "archive/writers/zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <thread>

#include "archive/common/helpers.h"
#include "archive/common/text.h"
#include "archive/writers/zip_crypt.h"
#include "archive/writers/zip_output.h"

namespace VrellZip {

PreparedEntry::PreparedEntry() = default;
PreparedEntry::~PreparedEntry() = default;
PreparedEntry::PreparedEntry(PreparedEntry&&) noexcept = default;
PreparedEntry& PreparedEntry::operator=(PreparedEntry&&) noexcept = default;

void ZipRun::Fail(const std::wstring& text) {
  {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (errorText.empty()) errorText = text;
  }
  ok = false;
  abort = true;
  readyCv.notify_all();
  inFlightCv.notify_all();
}

int ZipRun::TakeSlots(int wanted) {
  std::lock_guard<std::mutex> lock(slotMutex);
  const int got = std::max(0, std::min(wanted, freeSlots));
  freeSlots -= got;
  return got;
}

void ZipRun::ReturnSlots(int count) {
  std::lock_guard<std::mutex> lock(slotMutex);
  freeSlots += count;
}

bool ZipRun::Report(uint64_t done, uint64_t itemDone, uint64_t itemTotal, const std::wstring& name) {
  if (!progress) return true;
  try {
    return progress(done, totalBytes, itemDone, itemTotal, name);
  } catch (...) {
    return false;
  }
}

namespace {

std::wstring LeafOf(const std::string& path) {
  const size_t sep = path.find_last_of('/');
  return PathFromOs(sep == std::string::npos ? path : path.substr(sep + 1));
}

// Entries under this size are prepared in batches: one claim, one wait for the window and
// one hand-over to the writer for up to kBatchEntries of them (at most kBatchBytes of
// sources), instead of a round through the locks per file.
constexpr uint64_t kBatchEntrySize = 65536;
constexpr uint64_t kBatchBytes = 1u << 20;
constexpr size_t kBatchEntries = 256;

bool Batched(const ZipEntry& e) { return !e.isDirectory && e.size < kBatchEntrySize; }

// The next positions of run.order for one worker: [first, first + count).
bool Claim(ZipRun& run, size_t& first, size_t& count) {
  std::lock_guard<std::mutex> lock(run.claimMutex);
  first = run.nextEntry;
  if (first >= run.order.size()) return false;
  size_t end = first + 1;
  if (Batched(run.entries[run.order[first]])) {
    uint64_t bytes = run.entries[run.order[first]].size;
    while (end < run.order.size() && end - first < kBatchEntries) {
      const ZipEntry& e = run.entries[run.order[end]];
      if (!Batched(e) || bytes + e.size > kBatchBytes) break;
      bytes += e.size;
      ++end;
    }
  }
  run.nextEntry = end;
  count = end - first;
  return true;
}

void ZipCompressWorker(ZipRun& run) {
  const SavedPriorityClass saved = LowerWorkerThreadPriority();
  (void)saved;
  std::vector<size_t> done;
  while (!run.Stopping()) {
    size_t first = 0, count = 0;
    if (!Claim(run, first, count)) break;
    {
      std::unique_lock<std::mutex> lock(run.inFlightMutex);
      run.inFlightCv.wait(lock, [&] { return run.inFlight < run.window || run.Stopping(); });
      if (run.Stopping()) break;
      ++run.inFlight;  // one claim, however many entries it holds
    }
    done.clear();
    for (size_t k = first; k < first + count && !run.Stopping(); ++k) {
      const size_t index = run.order[k];
      const ZipEntry& e = run.entries[index];
      const bool large = !e.isDirectory && e.size >= kLargeEntrySize && run.level != 0;
      try {
        run.prepared[index] = large ? PrepareLargeZipEntry(e, run) : PrepareZipEntry(e, run);
      } catch (const std::bad_alloc&) {
        run.Fail(L"out of memory");
      }
      if (run.Stopping()) break;
      if (!e.isDirectory && !large && !run.Report(run.bytesWritten, e.size, e.size, LeafOf(e.sourcePath)))
        run.cancel = true;
      done.push_back(index);
    }
    if (run.Stopping()) break;
    run.prepared[done.back()].endsClaim = true;
    {
      std::lock_guard<std::mutex> lock(run.readyMutex);
      run.ready.insert(run.ready.end(), done.begin(), done.end());
    }
    run.readyCv.notify_one();
  }
  // An idle worker's compression slot goes to the chunk threads of large files.
  run.ReturnSlots(1);
  if (run.Stopping()) {
    run.readyCv.notify_all();
    run.inFlightCv.notify_all();
  }
}

// The workers a run starts: no more than its threads, and one per 4 MiB of sources (at least
// one), so that work too small to share is not spread over threads that would only wait for
// each other.
size_t WorkerCount(const ZipRun& run, size_t files) {
  const uint64_t shares = std::max<uint64_t>(1, (run.totalBytes + kLargeEntrySize - 1) / kLargeEntrySize);
  return static_cast<size_t>(std::min<uint64_t>({static_cast<uint64_t>(run.threads), std::max<uint64_t>(files, 1), shares}));
}

// Folders are written once (inputs staged apart may share them); a file name twice,
// or a name the 16-bit length field cannot hold, fails the build before anything is written.
bool CheckNames(std::vector<ZipEntry>& entries, std::wstring& error) {
  std::set<std::string> folders, files;
  std::vector<ZipEntry> kept;
  kept.reserve(entries.size());
  for (ZipEntry& e : entries) {
    if (e.name.size() > 65535) {
      error = L"name too long for a ZIP entry: " + PathFromOs(e.name.substr(0, 200)) + L"...";
      return false;
    }
    if (e.isDirectory) {
      if (!folders.insert(e.name).second) continue;
    } else if (!files.insert(e.name).second) {
      error = L"duplicate name in the archive: " + PathFromOs(e.name);
      return false;
    }
    kept.push_back(std::move(e));
  }
  for (const ZipEntry& e : kept) {
    if (!e.isDirectory && folders.count(e.name + "/")) {
      error = L"duplicate name in the archive: " + PathFromOs(e.name);
      return false;
    }
  }
  entries = std::move(kept);
  return true;
}

}  // namespace

bool CreateZipArchive(const std::vector<std::wstring>& inputs, const ArchiveCreateSettings& settings, int level,
                      int threads, CreateProgress progress, std::wstring* errorText, const std::wstring& password,
                      ZipEncryption encryption, uint64_t splitSize, SkippedCallback onSkipped) {
  auto fail = [&](const std::wstring& text) {
    if (errorText) *errorText = text;
    return false;
  };
  if (inputs.empty()) return fail(L"Compress.NoFiles");
  ZipRun run;
  run.outputPath = settings.outputPath;
  run.splitSize = splitSize;
  run.level = std::clamp(level, 0, 9);
  run.encryption = (encryption >= 1 && encryption <= 4) ? encryption : 0;
  if (!password.empty() && run.encryption != 0) run.password = ToUtf8(password);
  if (run.password.empty()) run.encryption = 0;
  run.threads = ZipThreadCount(threads);
  run.progress = std::move(progress);
  run.onSkipped = std::move(onSkipped);

  uint64_t listed = 0;
  EnumerateInputs(inputs, run.entries, listed, run.cancel, run.onSkipped);
  run.entries.erase(std::remove_if(run.entries.begin(), run.entries.end(), IsJunkEntry), run.entries.end());
  if (run.entries.empty()) return fail(L"Compress.NoFiles");
  std::wstring nameError;
  if (!CheckNames(run.entries, nameError)) return fail(nameError);
  for (const ZipEntry& e : run.entries) run.totalBytes += e.size;

  if (run.progress && !run.Report(0, 0, 0, std::wstring())) return fail(kCancelledByUser);

  run.order.resize(run.entries.size());
  for (size_t i = 0; i < run.order.size(); ++i) run.order[i] = i;
  std::stable_sort(run.order.begin(), run.order.end(), [&](size_t a, size_t b) {
    const ZipEntry& x = run.entries[a];
    const ZipEntry& y = run.entries[b];
    if (x.isDirectory != y.isDirectory) return x.isDirectory;
    return x.size > y.size;
  });
  run.prepared.resize(run.entries.size());
  // The folders (first in the order) are prepared here, before any worker starts, so their
  // local headers come first in the file whatever order the workers finish the files in.
  size_t folderCount = 0;
  try {
    while (folderCount < run.order.size() && run.entries[run.order[folderCount]].isDirectory) {
      const size_t index = run.order[folderCount++];
      run.prepared[index] = PrepareZipEntry(run.entries[index], run);
      run.prepared[index].endsClaim = true;
      ++run.inFlight;
      run.ready.push_back(index);
    }
  } catch (const std::bad_alloc&) {
    return fail(L"out of memory");
  }
  run.nextEntry = folderCount;
  const size_t files = static_cast<size_t>(std::count_if(run.entries.begin(), run.entries.end(),
                                                         [](const ZipEntry& e) { return !e.isDirectory; }));
  run.window = std::max<size_t>(2, 2 * static_cast<size_t>(run.threads));
  const size_t workers = WorkerCount(run, files);
  run.freeSlots = run.threads - static_cast<int>(workers);

  // Work for one worker that fits in one share is prepared whole and then written by one
  // thread: handing each batch from a worker to a writer would cost more than the work.
  const bool alone = workers == 1 && run.totalBytes <= kLargeEntrySize;
  if (alone) run.window = SIZE_MAX;
  std::thread writer;
  std::vector<std::thread> pool;
  try {
    if (alone) {
      writer = std::thread([&run] {
        ZipCompressWorker(run);
        ZipOutputThread(run);
      });
    } else {
      writer = std::thread(ZipOutputThread, std::ref(run));
      for (size_t i = 0; i < workers; ++i) pool.emplace_back(ZipCompressWorker, std::ref(run));
    }
  } catch (const std::system_error&) {
    run.Fail(L"could not start the writer's threads");
  }
  for (auto& t : pool) t.join();
  run.readyCv.notify_all();
  run.inFlightCv.notify_all();
  if (writer.joinable()) writer.join();

  if (!run.ok || run.cancel) return fail(run.errorText.empty() ? std::wstring(kCancelledByUser) : run.errorText);
  return true;
}

}  // namespace VrellZip
