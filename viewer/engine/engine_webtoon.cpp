// The continuous strip's page loader: 2..4 loader threads decode the list's pages at the
// strip width, at most worker count + 3 pages ahead of the last page handed over and at most
// 384 MiB of decoded pages waiting, and hand them to the view in strict list order through a
// ready queue of three. Failed pages are skipped; the end of the strip is announced once.
#include <algorithm>
#include <thread>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "platform/sys/com.h"
#include "platform/sys/processors.h"
#include "platform/sys/thread_priority.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::BeginHdrSplitSuppression;
using vrellcore::CancelToken;
using vrellcore::DecodeStats;
using vrellcore::EndHdrSplitSuppression;
using vrellcore::EnterWorkerThreadScope;
using vrellcore::ImageData;
using vrellcore::LeaveWorkerThreadScope;

namespace {

constexpr std::uint64_t kStripBufferLimit = 402653184;  // 384 MiB
constexpr std::size_t kReadyLimit = 3;

// The loader adds this amount and TakeWebtoonPage subtracts it, so both must use the same formula.
// A stride of 3200 and height of 1200 count 3,840,000 bytes; an HDR plane adds 8 bytes for each of
// its pixels.
std::uint64_t StripBytesOf(const ImageData& p) {
  std::uint64_t n = static_cast<std::uint64_t>(p.stride) * p.height;
  if (p.hdr) n += static_cast<std::uint64_t>(p.hdrWidth) * p.hdrHeight * 8;
  return n;
}

}  // namespace

// Half the hardware threads, kept within 2 and 4: 1 gives 2, 6 gives 3 and 16 gives 4.
std::int32_t WebtoonWorkerCountFor(unsigned hardwareThreads) {
  return static_cast<std::int32_t>(std::clamp<unsigned>(hardwareThreads / 2, 2, 4));
}

// With 4 workers and append at 0, pages 0 to 6 may be taken and 7 must wait. The byte limit is
// tested before a page is decoded, so pages already in work can carry the total past it.
bool WebtoonMayTakeNext(std::int32_t next, std::int32_t append, std::int32_t workers, std::uint64_t bufferedBytes) {
  return next - append < workers + 3 && bufferedBytes < kStripBufferLimit;
}

// Loader threads copy both widths once as they start, so a change takes effect for them at the
// next StartWebtoonLoad.
void Engine::SetWebtoonWidths(std::uint32_t decodeWidth, std::uint32_t drawWidth) {
  std::lock_guard<std::mutex> lock(stripMutex);
  stripDecodeWidth = decodeWidth;
  stripDrawWidth = drawWidth;
}

// Stopping first joins the old threads, so the counters and stores can be reset with no loader
// still using them. An empty list still starts loaders; they find nothing to take and the last one
// announces the end.
void Engine::StartWebtoonLoad() {
  StopWebtoonLoad();
  const std::int32_t count = list ? static_cast<std::int32_t>(list->Count()) : 0;
  stripStop.store(false);
  stripLoaded.store(0);
  stripLoading.store(true);
  stripActive.store(true);
  archiveRing->SetSuppress(true);
  std::int32_t workers = 0;
  {
    std::lock_guard<std::mutex> lock(stripMutex);
    stripCount = count;
    stripNext = 0;
    stripAppend = 0;
    stripBufferedBytes = 0;
    stripDone = false;
    stripStore.clear();
    stripReady.clear();
    stripWorkers = WebtoonWorkerCountFor(plat::HardwareThreads());
    // Set before any thread starts, so the count reaches zero just once, in the last loader to
    // finish.
    stripActiveWorkers = stripWorkers;
    stripStartMs = perf::NowMs();
    workers = stripWorkers;
  }
  for (std::int32_t w = 0; w < workers; ++w) stripThreads.emplace_back([this, w] { WebtoonLoaderMain(w); });
}

// Signals everything, then joins, then clears. The loaders need stripMutex to finish, so it isn't
// held during the joins.
void Engine::StopWebtoonLoad() {
  {
    std::lock_guard<std::mutex> lock(reloadMutex);
    reloadStop = true;
    reloadQueue.clear();
  }
  reloadCv.notify_all();
  {
    std::lock_guard<std::mutex> lock(stripMutex);
    // Set under the mutex so a loader about to wait can't miss it. The raised generation is the
    // one the loaders' tokens watch, which lets a decode in progress be abandoned.
    stripStop.store(true);
    stripGeneration.fetch_add(1);
  }
  stripCv.notify_all();
  {
    // Wakes threads waiting on the ring's condition variable, so the joins below aren't held up
    // there.
    std::lock_guard<std::mutex> lock(archiveRing->RingMutex());
    archiveRing->doneCv.notify_all();
  }
  for (std::thread& t : stripThreads)
    if (t.joinable()) t.join();
  stripThreads.clear();
  if (reloadThread.joinable()) reloadThread.join();
  {
    std::lock_guard<std::mutex> lock(reloadMutex);
    reloadResults.clear();
    reloadCurrent = -1;
    reloadStop = false;
  }
  {
    std::lock_guard<std::mutex> lock(stripMutex);
    stripReady.clear();
    stripStore.clear();
    stripBufferedBytes = 0;
    stripActiveWorkers = 0;
  }
  stripLoading.store(false);
  // StartWebtoonLoad also comes through here when no strip was running; the ring and the
  // preloaders are released just when one was.
  if (stripActive.exchange(false)) {
    archiveRing->SetSuppress(false);
    preload.WakeAll();
  }
  stripStop.store(false);
}

// The caller must hold stripMutex, and pushes the collected events after releasing it. Pages
// finish in any order but leave in list order: with append at 4 and pages 5 and 6 stored, nothing
// moves until 4 arrives, then all three can go.
void Engine::AppendWebtoonPages(std::vector<EngineEvent>& events) {
  for (;;) {
    auto it = stripStore.find(stripAppend);
    if (it == stripStore.end()) break;
    if (!it->second.IsValid()) {
      // A failed page never reaches the view.
      stripStore.erase(it);
      ++stripAppend;
      continue;
    }
    // The page stays in the store until TakeWebtoonPage frees a place and calls this method again.
    // Its bytes stay counted in the meantime.
    if (stripReady.size() >= kReadyLimit) break;
    WebtoonQueuedPage page;
    page.index = stripAppend;
    page.image = std::move(it->second);
    stripStore.erase(it);
    stripReady.push_back(std::move(page));
    events.push_back(MakeEvent(EngineEventKind::WebtoonChunk, stripAppend, 0, static_cast<std::uint32_t>(stripAppend)));
    perf::Log("webtoon", "append idx=%d (q=%zu buf=%zuMB)", stripAppend, stripReady.size(),
              static_cast<std::size_t>(stripBufferedBytes / 1048576));
    ++stripAppend;
  }
  // Reached when the last page has been queued or skipped, which may be before the view has taken
  // it. Index -1 marks the end, and stripDone keeps it from being sent twice.
  if (!stripDone && stripAppend >= stripCount && !stripStop.load()) {
    stripDone = true;
    stripLoading.store(false);
    events.push_back(MakeEvent(EngineEventKind::WebtoonChunk, -1, 0, 0));
  }
}

// Taking a page frees both a queue place and buffered bytes, so the queue is refilled at once and
// the loaders are woken to test their limits again.
bool Engine::TakeWebtoonPage(ImageData& out, std::int32_t* index) {
  std::vector<EngineEvent> events;
  {
    std::lock_guard<std::mutex> lock(stripMutex);
    if (stripReady.empty()) return false;
    WebtoonQueuedPage page = std::move(stripReady.front());
    stripReady.pop_front();
    const std::uint64_t n = StripBytesOf(page.image);
    // Stops at zero, since an unsigned total would otherwise wrap to a huge value and block the
    // loaders.
    stripBufferedBytes = stripBufferedBytes > n ? stripBufferedBytes - n : 0;
    out = std::move(page.image);
    if (index) *index = page.index;
    AppendWebtoonPages(events);
  }
  stripCv.notify_all();
  for (const EngineEvent& e : events) PushEvent(e);
  return true;
}

void Engine::WebtoonLoaderMain(std::int32_t w) {
  plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
  const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
  EnterWorkerThreadScope();
  BeginHdrSplitSuppression();
  CancelToken token;
  token.supersedeCounter = &stripGeneration;
  token.supersedeStart = stripGeneration.load();

  std::uint32_t decodeWidth = 0, drawWidth = 0;
  std::int32_t workers = 0, count = 0;
  {
    std::lock_guard<std::mutex> lock(stripMutex);
    decodeWidth = stripDecodeWidth;
    drawWidth = stripDrawWidth;
    workers = stripWorkers;
    count = stripCount;
  }
  // The draw width never exceeds the decode width: decode 1600 and draw 800 give 800, and a draw
  // width of zero means the decode width.
  const std::uint32_t draw = drawWidth != 0 ? std::min(decodeWidth, drawWidth) : decodeWidth;
  if (w == 0) {
    if (decodeWidth != 0)
      perf::Log("webtoon", "loader start count=%d workers=%d decode-width=%u draw=%u", count, workers, decodeWidth,
                drawWidth);
    else
      perf::Log("webtoon", "loader start count=%d workers=%d", count, workers);
  }

  for (;;) {
    std::int32_t i = -1;
    {
      std::unique_lock<std::mutex> lock(stripMutex);
      stripCv.wait(lock, [&] {
        return stripStop.load() || stripNext >= stripCount ||
               WebtoonMayTakeNext(stripNext, stripAppend, stripWorkers, stripBufferedBytes);
      });
      if (stripStop.load() || stripNext >= stripCount) break;
      // Taken under the lock, so no two loaders get the same page.
      i = stripNext++;
    }
    archiveRing->NoteSequentialRequest(i);
    const std::wstring path = list ? list->PathAt(static_cast<std::uint64_t>(i)) : std::wstring();
    ImageData picture;
    bool ok = false;
    if (!path.empty()) {
      DecodeStats stats;
      const char* shrink = nullptr;
      double shrinkMs = 0;
      const double t0 = perf::NowMs();
      ok = FitDecodeWebtoonPage(path, i, decodeWidth, draw, &token, true, picture, &stats, &shrink, &shrinkMs);
      const double ms = perf::NowMs() - t0;
      if (ok && shrink && shrinkMs > 0)
        perf::Log("webtoon", "chunk w%d idx=%d %.1fms (ex %.1f) shrink=%s %ux%u<-%ux%u shrink-ms=%.1f", w, i, ms,
                  stats.extractMs, shrink, picture.width, picture.height, picture.srcWidth, picture.srcHeight,
                  shrinkMs);
      else if (ok)
        perf::Log("webtoon", "chunk w%d idx=%d %.1fms (ex %.1f)", w, i, ms, stats.extractMs);
      else if (!stripStop.load())
        perf::Log("webtoon", "decode fail idx=%d", i);
    } else if (!stripStop.load()) {
      perf::Log("webtoon", "decode fail idx=%d", i);
    }
    // A stopped load discards the picture, because StopWebtoonLoad is about to clear the store.
    if (stripStop.load()) break;
    if (ok) stripLoaded.fetch_add(1);
    std::vector<EngineEvent> events;
    {
      std::lock_guard<std::mutex> lock(stripMutex);
      if (ok) stripBufferedBytes += StripBytesOf(picture);
      // A failed page is stored as an empty picture. Without that entry AppendWebtoonPages would
      // wait at this index and no later page would come through.
      stripStore[i] = ok ? std::move(picture) : ImageData();
      AppendWebtoonPages(events);
    }
    stripCv.notify_all();
    for (const EngineEvent& e : events) PushEvent(e);
    if (!events.empty()) Wake();
  }

  std::vector<EngineEvent> events;
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(stripMutex);
    last = --stripActiveWorkers == 0;
    // Covers the case where no page was stored, such as an empty list, so that the end is still
    // announced.
    if (last && !stripStop.load()) AppendWebtoonPages(events);
  }
  for (const EngineEvent& e : events) PushEvent(e);
  if (!events.empty()) Wake();
  if (last)
    perf::Log("webtoon", "loader done loaded=%d/%d %.0fms (workers=%d)", stripLoaded.load(), count,
              perf::NowMs() - stripStartMs, workers);
  EndHdrSplitSuppression();
  LeaveWorkerThreadScope();
  if (com) CoUninitialize();
}

}  // namespace engine
