#pragma once
// Places slot contents that the engine's own operations would refuse or announce: a
// picture in the published slot without an ImageReady event or a wake, and an animation
// set of any frame count. Tests use it to set up what the window is to find there, and to
// give the engine an archive pool of their own.
#include <mutex>
#include <utility>

#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"

namespace engine {

struct EngineTestAccess {
  // The picture becomes the published one of the current epoch under index.
  static void PlacePublished(Engine& engine, const vrellcore::ImageData& picture, std::int32_t index) {
    PublishedSlot& slot = engine.slot;
    std::lock_guard<std::mutex> lock(slot.publishMutex);
    slot.published.image = picture;
    slot.published.index = index;
    slot.published.epoch = engine.epoch.load();
    slot.publishedReady = true;
  }

  // The set waits in the animation slot as the current epoch's, under index.
  static void PlaceAnimation(Engine& engine, vrellcore::AnimSet&& set, std::int32_t index) {
    PublishedSlot& slot = engine.slot;
    std::lock_guard<std::mutex> lock(slot.publishMutex);
    slot.animation = std::move(set);
    slot.animationEpoch = engine.epoch.load();
    slot.animationIndex = index;
  }

  // Worker w is taken to be decoding index since now, as a preload worker marks it (the test
  // claims the index itself).
  static void MarkWorkerDecoding(Engine& engine, int w, std::int32_t index) {
    engine.workerStartMs[w].store(perf::NowMs());
    engine.workerCurrent[w].store(index);
  }
  static void SetDecodeSpeed(Engine& engine, double megapixelsPerMs) { engine.decodeMpPerMs = megapixelsPerMs; }
  static void SetStageDcCost(Engine& engine, double cpuMsPerMb) { engine.stageDcCpuMsPerMb = cpuMsPerMb; }

  // Archive entries are read through this pool (the engine does not own it).
  static void UseArchivePool(Engine& engine, vrellcore::ArchivePoolAccess* pool) { engine.archiveSource.pool = pool; }

  // The metadata reader: whether it was started, and the request waiting for it.
  static bool ExifReaderStarted(Engine& engine) {
    std::lock_guard<std::mutex> lock(engine.exifMutex);
    return engine.exifReaderStarted;
  }
  // The strip's ready queue, out-of-order store and buffered bytes.
  static void StripCounts(Engine& engine, std::size_t* ready, std::size_t* stored, std::uint64_t* buffered) {
    std::lock_guard<std::mutex> lock(engine.stripMutex);
    if (ready) *ready = engine.stripReady.size();
    if (stored) *stored = engine.stripStore.size();
    if (buffered) *buffered = engine.stripBufferedBytes;
  }
  // The right page's pending request.
  static bool RightPending(Engine& engine, std::int32_t* index, bool* force) {
    std::lock_guard<std::mutex> lock(engine.rightMutex);
    if (index) *index = engine.rightPendingIndex;
    if (force) *force = engine.rightPendingForce;
    return engine.rightPending;
  }
  // Keeps the right-page thread from starting on the next request, and starts it later, so
  // that requests can wait in the pending slot.
  static void HoldRightThread(Engine& engine) { engine.rightStarted.store(true); }
  static void StartRightThread(Engine& engine) { engine.rightThread = std::thread([&engine] { engine.RightPageMain(); }); }
  // No zoom-upgrade job is pending or running.
  static bool ZoomLaneIdle(Engine& engine) {
    return engine.preload.WithZoomJobs([](ZoomJobs& z) {
      return !z.pendingJob.pending && z.runningFullJob.index < 0 && z.runningSharpenJob.index < 0;
    });
  }
  // Takes the pending zoom-upgrade job as a preload worker would, leaving it running until
  // the test clears the records; false when none was pending.
  static bool TakeZoomJob(Engine& engine, ZoomUpgradeJob& job) {
    if (engine.preload.WithZoomJobs([](ZoomJobs& z) { return !z.pendingJob.pending; })) return false;
    std::int32_t index = -1;
    bool took = false;
    engine.preload.WaitForWork([] { return PreloadState::PickInputs(); }, [] { return 0.0; }, engine.preloadGeneration,
                               engine.fullUpgradeIndex, index, job, &took);
    return took;
  }
  // Forgets the pending zoom-upgrade job.
  static void ClearZoomJobs(Engine& engine) {
    engine.preload.WithZoomJobs([](ZoomJobs& z) {
      z.pendingJob = ZoomUpgradeJob();
      return 0;
    });
  }
  // Marks the engine started without its threads (the right page and reloads need it).
  static void MarkStarted(Engine& engine, bool on) { engine.started = on; }
};

}  // namespace engine
