// The thumbnail pool's worker: the requeue check of the previous job, the pick of the most
// urgent request with its duplicate test, the memory and disk look-ups with the legacy
// re-make, the decode into a 256-pixel box, and the put; and the solid-archive wave.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "core/base/archive_path.h"
#include "core/base/perf_log.h"
#include "core/decode/color_target.h"
#include "core/decode/decode_context.h"
#include "core/decode/sniff.h"
#include "platform/sys/com.h"
#include "viewer/engine/archive_ring.h"
#include "viewer/engine/thumb_disk_cache.h"
#include "viewer/engine/thumb_pool.h"
#include "core/base/extensions.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::BeginHdrSplitSuppression;
using vrellcore::CancelToken;
using vrellcore::ClassifyExtension;
using vrellcore::ColorTargetNamespace;
using vrellcore::DecodeStats;
using vrellcore::EndHdrSplitSuppression;
using vrellcore::FileKind;
using vrellcore::ImageData;
using vrellcore::IsCancelled;
using vrellcore::LoadImageFromPath;
using vrellcore::LowerExtension;
using vrellcore::ScaleMode;
using vrellcore::ThumbNeedsColorRebake;
using vrellcore::targetGeneration;

namespace {

constexpr int kBelowNormalNice = 10;
constexpr size_t kWaveDiskHitLimit = 16;

unsigned long long U(std::uint64_t v) { return static_cast<unsigned long long>(v); }

// Why a legacy disk thumbnail is made again, or null when it is kept.
const char* RebakeReason(int legacyBits, const std::wstring& path) {
  // A PNG with bit 1 is made again for "alpha"; a JPEG with bits 1 and 2 passes this test and goes
  // on to the colour one.
  if (legacyBits & 1) {
    const std::wstring ext = LowerExtension(path);
    const FileKind kind = ClassifyExtension(ext);
    const bool keep = kind == FileKind::Jpeg || kind == FileKind::Raw ||
                      (kind == FileKind::Heif && ext != L"avif" && ext != L"avifs");
    if (!keep) return "alpha";
  }
  if ((legacyBits & 2) && ThumbNeedsColorRebake(path)) return "color";
  return nullptr;
}

}  // namespace

void ThumbPool::WorkerMain(ThumbPool* pool, int w) {
  const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBelowNormalNice);
  // The exchange lets one worker trim while the others take jobs. It comes before the folder test,
  // so an empty folder uses up the one try.
  if (!pool->trimDone.exchange(true) && !ThumbDiskFolder().empty()) TrimThumbDiskCache();
  bool done = true;
  for (;;) {
    Request job;
    bool duplicate = false, wakeMore = false;
    std::uint64_t jobGeneration = 0;
    {
      std::unique_lock<std::mutex> lock(pool->queueMutex);
      WorkerSlot& own = pool->slots[static_cast<size_t>(w)];
      // Copied before the slot is reset, and the slot is reset before Enqueue scans the slots:
      // otherwise Enqueue would take the finished job for a running one, answer 2 and lose the
      // request.
      const WorkerSlot old = own;
      own.index = -1;
      own.requeuePriority = -1;
      own.failed = false;
      // A duplicate that came while the job ran is queued again only if the job delivered nothing
      // or the memory was cleared since; otherwise the one ready call answered both. After a
      // cancel it is dropped.
      if (old.index >= 0 && old.requeuePriority >= 0 && old.generation == pool->generation.load() &&
          pool->started.load() && (!done || old.clearGeneration != pool->clearGeneration.load())) {
        if (pool->Enqueue(old.index, old.requeuePriority) == 0)
          perf::Log("thumb", "dup requeue idx=%d prio=%d why=%s", old.index, old.requeuePriority,
                    done ? "clear" : "drop");
      }
      pool->queueCv.wait(lock, [&] { return !pool->heap.empty() || !pool->started.load(); });
      // A stop wins over waiting jobs: the worker leaves even when the heap is not empty.
      if (!pool->started.load()) break;
      std::pop_heap(pool->heap.begin(), pool->heap.end(), RanksBelow);
      job = pool->heap.back();
      pool->heap.pop_back();
      pool->queued.erase(job.index);
      jobGeneration = pool->generation.load();
      const std::uint64_t clear = pool->clearGeneration.load();
      // Index 7 queued at priority 2 and then at 0 has two heap entries. If one worker is decoding
      // the first when another pops the second, the second only notes its priority on the running
      // slot and moves on.
      for (size_t s = 0; s < pool->slots.size(); ++s) {
        WorkerSlot& other = pool->slots[s];
        if (static_cast<int>(s) == w || other.index != job.index || other.failed || other.generation != jobGeneration ||
            other.clearGeneration != clear)
          continue;
        if (other.requeuePriority == -1 || other.requeuePriority > job.priority) other.requeuePriority = job.priority;
        duplicate = true;
      }
      // Filled under the same lock as the duplicate test, so two workers cannot both claim the
      // index.
      if (!duplicate) own = WorkerSlot{job.index, job.priority, jobGeneration, clear, -1, false};
      // A request wakes one worker; each one that takes a job while more wait wakes the next,
      // so the requester pays for one wake, not one per worker.
      wakeMore = !pool->heap.empty();
    }
    if (wakeMore) pool->queueCv.notify_one();
    done = false;
    if (duplicate) {
      perf::Log("thumb", "dup skip idx=%d why=queued prio=%d", job.index, job.priority);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(pool->memoryMutex);
      if (pool->memory.count(job.index)) {
        // The callback must not take memoryMutex, as TryGetThumb does: it is held here and is not
        // recursive. Holding it keeps the entry in place until the callback returns.
        if (pool->readyCallback) pool->readyCallback(pool->engine, job.index);
        done = true;
        continue;
      }
    }
    pool->RunJob(w, job, jobGeneration, done);
  }
  if (com) CoUninitialize();
}

// done stays false on each path that drops the result, which is what lets WorkerMain queue a noted
// duplicate again.
void ThumbPool::RunJob(int w, const Request& job, std::uint64_t jobGeneration, bool& done) {
  const std::int32_t index = job.index;
  // Read before any pixels are made, so that a colour-target change during the decode shows up as
  // a mismatch in PutMemory.
  const std::uint64_t colourGen = targetGeneration.load();
  const std::uint64_t ns = ColorTargetNamespace();
  const std::wstring path = fileList ? fileList->PathAt(static_cast<std::uint64_t>(index)) : std::wstring();
  if (path.empty()) return;
  const ThumbKey key = AdjustThumbKeyForAvif(ThumbKeyForPath(path), path);
  // A zero key means the source's time and size could not be read; the disk cache is then neither
  // read nor written.
  const bool useDisk = diskEnabled.load() && !key.IsZero();
  ImageData thumb, fallback;
  bool toDisk = false;
  int legacy = 0;
  bool hit = useDisk && key.DiskGet(thumb, &legacy);
  if (hit && legacy != 0) {
    if (const char* why = RebakeReason(legacy, path)) {
      perf::Log("thumb", "disk-legacy rebake idx=%d key=%016llx why=%s", index, U(key.lo), why);
      // The old thumbnail is kept aside in case the source no longer decodes.
      fallback = thumb;
      thumb = ImageData{};
      hit = false;
    }
  }
  // Tested before the costly decode, and for a disk hit too, since the index may mean another file
  // after a cancel.
  if (generation.load() != jobGeneration) {
    perf::Log("thumb", "drop stale result idx=%d epoch=%llu now=%llu at=disk", index, U(jobGeneration), U(generation.load()));
    return;
  }
  if (hit) {
    perf::Log("thumb", "disk-hit idx=%d %ux%u", index, thumb.width, thumb.height);
    diskHits.fetch_add(1);
  } else {
    if (path.size() > 1 && archivepath::IsEntryPath(path)) SubmitSolidWave(index, job.priority, path, jobGeneration);
    DecodeStats stats;
    stats.decoder = "wic";
    CancelToken token;
    // The token watches the pool's generation, so CancelRequests and Shutdown also reach a decode
    // that is already running.
    token.supersedeCounter = &generation;
    token.supersedeStart = jobGeneration;
    const double t0 = perf::NowMs();
    BeginHdrSplitSuppression();
    const bool ok = LoadImageFromPath(path, kThumbSide, kThumbSide, ScaleMode::Thumb, thumb, &stats, &token, index,
                                      archiveSource);
    EndHdrSplitSuppression();
    if (!ok) {
      // A cancelled load says nothing about the file, so it leaves no failure mark. An uncancelled
      // failure falls back to the legacy thumbnail, and only without one is it recorded.
      const bool cancelled = IsCancelled(&token);
      if (fallback.IsValid() && !cancelled) {
        perf::Log("thumb", "disk-legacy keep idx=%d", index);
        thumb = fallback;
      } else if (cancelled) {
        perf::Log("thumb", "drop stale result idx=%d epoch=%llu now=%llu at=decode", index, U(jobGeneration),
                  U(generation.load()));
        return;
      } else {
        // Counts as settled, so that WorkerMain does not queue a noted duplicate of a file that
        // just failed.
        done = true;
        RecordDecodeFailure(w, index, jobGeneration);
        return;
      }
    } else {
      thumb.ApplyOrientation();
      thumb.DownscaleToMaxSide(kThumbSide);
      thumb.hdr.reset();
      thumb.hdrWidth = thumb.hdrHeight = 0;
      perf::Log("thumb", "decode idx=%d %ux%u %.1fms w%d", index, thumb.width, thumb.height, perf::NowMs() - t0, w);
      if (useDisk) {
        // ns was read before the decode, so pixels made across a colour-target change must not be
        // stored under it.
        if (targetGeneration.load() != colourGen) {
          perf::Log("thumb", "drop stale result idx=%d gen=%llu now=%llu at=color-disk", index, U(colourGen),
                    U(targetGeneration.load()));
          return;
        }
        toDisk = true;
      }
    }
  }
  // Only a fresh decode is written to disk; a disk hit or a kept legacy thumbnail passes null.
  HandOut(index, thumb, toDisk ? &key : nullptr, jobGeneration, colourGen, ns, done);
}

void ThumbPool::RecordDecodeFailure(int w, std::int32_t index, std::uint64_t jobGeneration) {
  perf::Log("thumb", "decode fail idx=%d", index);
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    WorkerSlot& own = slots[static_cast<size_t>(w)];
    // The mark makes Enqueue pass over this slot, so a new request made before the worker's next
    // pass is queued and not tied to the failed job.
    if (own.index == index) own.failed = true;
  }
  std::lock_guard<std::mutex> lock(memoryMutex);
  // After a cancel the index may stand for another file, and a thumbnail already in memory
  // outweighs the failure.
  if (generation.load() == jobGeneration && !memory.count(index)) {
    failedSet.insert(index);
    anyFailed.store(true);
  }
}

void ThumbPool::HandOut(std::int32_t index, ImageData& thumb, const ThumbKey* diskKey, std::uint64_t jobGeneration,
                        std::uint64_t colourGen, std::uint64_t ns, bool& done) {
  // The disk copy keeps the source size; the memory one does not. It is written after the
  // thumbnail is handed out, so that a view waits for no file write.
  const std::uint32_t srcWidth = thumb.srcWidth, srcHeight = thumb.srcHeight;
  thumb.srcWidth = 0;
  thumb.srcHeight = 0;
  switch (PutMemory(index, thumb, jobGeneration, colourGen)) {
    case 1:
      perf::Log("thumb", "drop stale result idx=%d epoch=%llu now=%llu at=put", index, U(jobGeneration), U(generation.load()));
      break;
    case 2:
      perf::Log("thumb", "drop stale result idx=%d gen=%llu now=%llu at=color-put", index, U(colourGen),
                U(targetGeneration.load()));
      break;
    default:
      done = true;
      if (readyCallback) readyCallback(engine, index);
      break;
  }
  // Also reached when the put was refused for a new generation: the key comes from the file, not
  // from its list index.
  if (diskKey) {
    thumb.srcWidth = srcWidth;
    thumb.srcHeight = srcHeight;
    diskKey->DiskPut(thumb, ns);
  }
}

// Gathers the running and queued entries of the same archive and hands them to the ring as one
// wave. The requests stay in the queue, and each is still run as its own job.
void ThumbPool::SubmitSolidWave(std::int32_t index, std::int32_t priority, const std::wstring& path,
                                std::uint64_t jobGeneration) {
  ArchiveRing* ring = Ring();
  if (!ring || !fileList) return;
  std::wstring archive, inner;
  if (!archivepath::SplitEntryPath(path, &archive, &inner) || archive.empty() || inner.empty()) return;
  const std::size_t cap = ring->ThumbwaveCapacity(archive, index);
  if (cap < 2) return;
  // A job at priority 0 or 1 gathers requests of 0 and 1; one at 2 also takes those at 2.
  const std::int32_t c = priority <= 1 ? 1 : 2;
  std::vector<std::int32_t> peers;
  std::vector<Request> heapCopy;
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (generation.load() != jobGeneration) return;
    for (const WorkerSlot& s : slots)
      if (s.index >= 0 && s.index != index && s.generation == jobGeneration && s.priority <= c) peers.push_back(s.index);
    if (heap.empty() && peers.empty()) return;
    // Copied so that the picking below runs without queueMutex and leaves the real heap as it is.
    heapCopy = heap;
  }
  std::vector<std::int32_t> candidates;
  std::unordered_set<std::int32_t> seen{index};
  for (std::int32_t p : peers) {
    // The 1 stands for index itself: a cap of 8 leaves room for 7 candidates.
    if (candidates.size() + 1 >= cap) break;
    if (seen.insert(p).second) candidates.push_back(p);
  }
  const size_t peerCount = candidates.size();
  // Heap order: the copy is taken apart the way the workers would take it.
  while (!heapCopy.empty() && candidates.size() + 1 < cap) {
    std::pop_heap(heapCopy.begin(), heapCopy.end(), RanksBelow);
    const Request r = heapCopy.back();
    heapCopy.pop_back();
    // Entries come out most urgent first, so all that follow are too low as well.
    if (r.priority > c) break;
    if (seen.insert(r.index).second) candidates.push_back(r.index);
  }
  {
    std::lock_guard<std::mutex> lock(memoryMutex);
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), [&](std::int32_t i) { return memory.count(i) != 0; }),
                     candidates.end());
  }
  std::vector<std::int32_t> wave{index};
  // This local count hides the member diskHits, which counts delivered thumbnails and is not
  // changed here.
  size_t diskHits = 0;
  for (std::int32_t i : candidates) {
    // Bounds the file probes: after 16 hits the remaining candidates are left out, and the wave
    // keeps what it has.
    if (diskHits >= kWaveDiskHitLimit) break;
    const std::wstring p = fileList->PathAt(static_cast<std::uint64_t>(i));
    std::wstring a, n;
    if (!archivepath::SplitEntryPath(p, &a, &n) || a.empty() || n.empty() || a != archive) continue;
    if (diskEnabled.load()) {
      const ThumbKey k = AdjustThumbKeyForAvif(ThumbKeyForPath(p), p);
      std::uint32_t sw = 0, sh = 0;
      if (!k.IsZero() && !ThumbDiskFolder().empty() && k.DiskProbeTwoStep(&sw, &sh)) {
        ++diskHits;
        continue;
      }
    }
    wave.push_back(i);
  }
  // The probes above take time, so the generation is tested once more; a wave of index alone is
  // not worth sending.
  if (wave.size() < 2 || generation.load() != jobGeneration) return;
  const std::size_t accepted = ring->SubmitThumbwave(archive, wave);
  perf::Log("thumb", "solid wave idx=%d n=%zu accepted=%zu peer=%zu cand=%zu disk-hit=%zu prio=%d", index, wave.size(),
            accepted, peerCount, candidates.size(), diskHits, priority);
}

}  // namespace engine
