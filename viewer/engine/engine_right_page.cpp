// The right page of the two-page and four-page views: served from the decoded-image cache
// when the cached picture is good enough, otherwise decoded on the right-page thread at the
// engine's target, cached and published into the one-picture right-page slot.
#include "core/base/perf_log.h"
#include "core/decode/source.h"
#include "platform/sys/com.h"
#include "viewer/engine/engine.h"
#include "viewer/engine/image_target.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::DecodeStats;
using vrellcore::ImageData;
using vrellcore::LoadImageFromPath;
using vrellcore::ScaleMode;

// The order of tests matters: a picture near full resolution passes whatever the target, even with
// a zero-sized one. After that, full JPEG mode accepts nothing less, and without a target there is
// nothing to measure against, so the answer is no.
bool Engine::RightPageGoodEnough(const ImageData& e, std::uint64_t bucket, bool fullJpeg) {
  if (!e.IsValid()) return false;
  if (IsNearFullResolution(e)) return true;
  if (fullJpeg) return false;
  const std::uint32_t tw = BucketWidth(bucket), th = BucketHeight(bucket);
  if (tw == 0 || th == 0) return false;
  return MeetsTarget(e, false, tw, th, BucketFit(bucket));
}

// Without force any cached picture is shown, even a small one; with force it must also meet the
// current target. Otherwise the request goes into a single pending slot, where a newer one
// replaces it.
void Engine::RequestRightPage(unsigned index, bool force) {
  const std::int32_t i = static_cast<std::int32_t>(index);
  if (!started || i < 0) return;
  const std::uint32_t openGen = openGeneration.load();
  ImageData entry;
  if (cache.Get(i, entry)) {
    if (force && !RightPageGoodEnough(entry, targetBucket.load(), jpegFullDecode == 1)) {
      perf::Log("dual", "right refresh idx=%d cache %ux%u below target — decode", i, entry.width, entry.height);
    } else {
      perf::Log("dual", "right cache-hit idx=%d %ux%u", i, entry.width, entry.height);
      PublishRightPage(entry, i, openGen);
      return;
    }
  } else if (force) {
    perf::Log("dual", "right refresh idx=%d cache miss — decode", i);
  }
  // The exchange lets one caller start the thread. It may run before the slot is filled, which is
  // harmless because it waits on rightPending.
  if (!rightStarted.exchange(true)) rightThread = std::thread([this] { RightPageMain(); });
  {
    std::lock_guard<std::mutex> lock(rightMutex);
    // An unforced repeat must not weaken a waiting forced request: force 8 then plain 8 stays
    // forced, while force 8 then plain 9 becomes a plain request for 9.
    const bool keepForce = rightPending && rightPendingForce && rightPendingIndex == i;
    rightPendingForce = force || keepForce;
    rightPendingIndex = i;
    rightPendingOpenGeneration = openGen;
    rightPending = true;
  }
  rightCv.notify_one();
}

void Engine::RightPageMain() {
  const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
  for (;;) {
    std::int32_t i = -1;
    std::uint32_t reqOpenGen = 0;
    bool force = false;
    {
      std::unique_lock<std::mutex> lock(rightMutex);
      rightCv.wait(lock, [this] { return rightStop || rightPending; });
      // Stop is tested before the pending slot is taken, so a waiting request is abandoned at
      // shutdown.
      if (rightStop) break;
      i = rightPendingIndex;
      reqOpenGen = rightPendingOpenGeneration;
      force = rightPendingForce;
      rightPendingForce = false;
      rightPending = false;
    }
    // Read before the decode, so a change during it shows up as a mismatch afterwards.
    const std::uint64_t listGen = listGeneration.load();
    const std::uint64_t cacheGen = cache.generation.load();
    const std::uint64_t bucket = targetBucket.load();
    const bool fullJpeg = jpegFullDecode == 1;

    ImageData entry;
    // Looks again because the cache may have been filled while the request waited.
    if (cache.Peek(i, entry) && (!force || RightPageGoodEnough(entry, bucket, fullJpeg))) {
      if (listGeneration.load() != listGen)
        perf::Log("dual", "right drop idx=%d (hard axis moved during decode)", i);
      else if (openGeneration.load() == reqOpenGen)
        PublishRightPage(entry, i, reqOpenGen);
      continue;
    }

    const std::wstring path = list ? list->PathAt(static_cast<std::uint64_t>(i)) : std::wstring();
    if (path.empty()) continue;
    CancelToken token;
    // A moved list generation can cancel the decode. A moved open generation doesn't: the picture
    // is still cached below but not published.
    token.hardCounter = &listGeneration;
    token.hardStart = listGen;
    const bool fit = BucketFit(bucket);
    // Full JPEG mode passes zero for both sides, and the scale mode is then Cover.
    const std::uint32_t w = fullJpeg ? 0 : BucketWidth(bucket);
    const std::uint32_t h = fullJpeg ? 0 : BucketHeight(bucket);
    const ScaleMode mode = fit && !fullJpeg ? ScaleMode::Fit : ScaleMode::Cover;
    DecodeStats stats;
    stats.decoder = "wic";
    ImageData picture;
    const double t0 = perf::NowMs();
    const bool ok = LoadImageFromPath(path, w, h, mode, picture, &stats, &token, i, &archiveSource);
    const double ms = perf::NowMs() - t0;
    if (ok && picture.IsValid()) {
      if (listGeneration.load() != listGen) {
        perf::Log("dual", "right drop idx=%d (hard axis moved during decode)", i);
        continue;
      }
      cache.Put(i, picture, cacheGen);
      perf::Log("dual", "right decode idx=%d %ux%u %.1fms [%s]", i, picture.width, picture.height, ms,
                stats.decoder ? stats.decoder : "?");
      if (openGeneration.load() == reqOpenGen) PublishRightPage(picture, i, reqOpenGen);
      continue;
    }
    // After a list change the failure says nothing about the new list, so no empty picture is
    // published.
    if (listGeneration.load() != listGen) continue;
    perf::Log("dual", "right decode fail idx=%d", i);
    // An empty picture for the index, so the view stops waiting for it.
    if (openGeneration.load() == reqOpenGen) PublishRightPage(ImageData(), i, reqOpenGen);
  }
  if (com) CoUninitialize();
}

// The page is stored before the event is pushed, and the lock is released first, so a woken thread
// can read the page without waiting on this one.
void Engine::PublishRightPage(const ImageData& picture, std::int32_t index, std::uint32_t openGen) {
  {
    std::lock_guard<std::mutex> lock(rightMutex);
    rightPage = picture;
    rightPageIndex = index;
    rightPageOpenGeneration = openGen;
  }
  PushEvent(MakeEvent(EngineEventKind::DualRightReady, index, 0, 0));
  Wake();
}

// Copies the page and leaves it in the slot, so it can be read again. Both out pointers may be
// null.
void Engine::ReadRightPage(ImageData& out, std::int32_t* index, std::uint32_t* openGen) {
  std::lock_guard<std::mutex> lock(rightMutex);
  out = rightPage;
  if (index) *index = rightPageIndex;
  if (openGen) *openGen = rightPageOpenGeneration;
}

// Without dropPending a waiting request survives, as in NavigatePath. Its picture is still held
// back there, because the open generation it carries is older.
void Engine::ClearRightPage(bool dropPending) {
  std::lock_guard<std::mutex> lock(rightMutex);
  rightPage = ImageData();
  rightPageIndex = -1;
  rightPageOpenGeneration = 0xFFFFFFFFu;
  if (dropPending) {
    rightPending = false;
    rightPendingForce = false;
    rightPendingIndex = -1;
  }
}

// The flag is set under the mutex so the thread can't miss it between testing and sleeping. The
// thread reads it just at its wait, so the join lasts until a running decode returns. Clearing the
// flags afterwards lets a later request start a new thread.
void Engine::StopRightPage() {
  {
    std::lock_guard<std::mutex> lock(rightMutex);
    rightStop = true;
  }
  rightCv.notify_all();
  if (rightThread.joinable()) rightThread.join();
  std::lock_guard<std::mutex> lock(rightMutex);
  rightStop = false;
  rightPending = false;
  rightStarted.store(false);
}

}  // namespace engine
