// The continuous strip's reload thread: pages the view evicted and scrolled back to are
// decoded again, one at a time, while at most three results wait for the view.
#include <algorithm>

#include "core/base/perf_log.h"
#include "core/decode/decode_context.h"
#include "platform/sys/com.h"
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
using vrellcore::IsCancelled;
using vrellcore::LeaveWorkerThreadScope;

// Hands evicted pages to a single background thread and returns the decoded pictures to the view.
// QueueWebtoonReloads replaces the waiting list, WebtoonReloadMain takes one page at a time
// through FitDecodeWebtoonPage, and TakeWebtoonReloadResult hands out finished pages in order. The
// queue, the results, the stop flag and the index being decoded share reloadMutex, while the strip
// widths have their own lock. The condition variable wakes the thread for new work, for room among
// the results and for stopping.
void Engine::QueueWebtoonReloads(std::vector<WebtoonReloadRequest>& pages) {
  if (!started) {
    pages.clear();
    return;
  }
  bool startThread = false;
  {
    std::lock_guard<std::mutex> lock(reloadMutex);
    if (!reloadStop) {
      // The new list replaces the old one, so pages the view no longer asks for are not decoded.
      // The page already in progress is left to finish.
      reloadQueue.clear();
      for (WebtoonReloadRequest& p : pages) {
        // The page being decoded will deliver its own result, so queuing it again would decode it
        // twice.
        if (p.index < 0 || p.path.empty() || p.index == reloadCurrent) continue;
        const bool waiting = std::any_of(reloadResults.begin(), reloadResults.end(),
                                         [&](const WebtoonPageResult& r) { return r.index == p.index; });
        if (waiting) continue;
        WebtoonReloadRequest q;
        q.index = p.index;
        q.path = std::move(p.path);
        reloadQueue.push_back(std::move(q));
      }
      // The thread starts with the first real work; it stays joinable afterwards, so later calls
      // reuse it.
      startThread = !reloadQueue.empty() && !reloadThread.joinable();
    }
  }
  reloadCv.notify_all();
  pages.clear();
  if (startThread) reloadThread = std::thread([this] { WebtoonReloadMain(); });
}

bool Engine::TakeWebtoonReloadResult(WebtoonPageResult& out) {
  {
    std::lock_guard<std::mutex> lock(reloadMutex);
    if (reloadResults.empty()) return false;
    out = std::move(reloadResults.front());
    reloadResults.pop_front();
  }
  // The thread may be holding back until the view takes a result.
  reloadCv.notify_all();
  return true;
}

void Engine::WebtoonReloadMain() {
  plat::SetCurrentThreadPriority(plat::ThreadPriority::BelowNormal);
  // Any non-negative result, including S_FALSE for an already initialised thread, must be paired
  // with CoUninitialize.
  const bool com = CoInitializeEx(nullptr, COINIT_MULTITHREADED) >= 0;
  EnterWorkerThreadScope();
  BeginHdrSplitSuppression();
  for (;;) {
    WebtoonReloadRequest req;
    CancelToken token;
    {
      std::unique_lock<std::mutex> lock(reloadMutex);
      reloadCv.wait(lock, [this] { return reloadStop || (!reloadQueue.empty() && reloadResults.size() <= 3); });
      if (reloadStop) break;
      req = std::move(reloadQueue.front());
      reloadQueue.pop_front();
      // Set under the same lock as the pop, so a page is at no moment missing from both the queue
      // and the in-progress mark.
      reloadCurrent = req.index;
      token.supersedeCounter = &stripGeneration;
      // The generation is read when the page is taken, so only a change after this point cancels
      // its decode.
      token.supersedeStart = stripGeneration.load();
    }
    // The list entry must still carry exactly this path (case counts) to lend its index.
    const std::int32_t hint =
        list && list->PathAt(static_cast<std::uint64_t>(req.index)) == req.path ? req.index : -1;
    std::uint32_t decodeWidth = 0, drawWidth = 0;
    {
      // Both widths are copied under one lock so that they belong to the same layout.
      std::lock_guard<std::mutex> lock(stripMutex);
      decodeWidth = stripDecodeWidth;
      drawWidth = stripDrawWidth;
    }
    // A draw width of 0 means none is set: decode 1600 with draw 1200 gives 1200, with draw 0
    // gives 1600.
    const std::uint32_t draw = drawWidth != 0 ? std::min(decodeWidth, drawWidth) : decodeWidth;
    ImageData picture;
    DecodeStats stats;
    const char* shrink = nullptr;
    double shrinkMs = 0;
    const double t0 = perf::NowMs();
    // The gate argument is false, so a reload neither waits for a read slot nor uses one up.
    const bool ok =
        FitDecodeWebtoonPage(req.path, hint, decodeWidth, draw, &token, false, picture, &stats, &shrink, &shrinkMs);
    const double ms = perf::NowMs() - t0;
    const bool cancelled = IsCancelled(&token);
    if (!cancelled) {
      if (shrink && shrinkMs > 0)
        perf::Log("webtoon",
                  "reload-decode idx=%d %.1fms (ex %.1f) ok=%d %ux%u hint=%d dw=%u draw=%u shrink=%s shrink-ms=%.1f",
                  req.index, ms, stats.extractMs, ok ? 1 : 0, picture.width, picture.height, hint, decodeWidth, draw,
                  shrink, shrinkMs);
      else
        perf::Log("webtoon", "reload-decode idx=%d %.1fms (ex %.1f) ok=%d %ux%u hint=%d dw=%u draw=%u", req.index, ms,
                  stats.extractMs, ok ? 1 : 0, picture.width, picture.height, hint, decodeWidth, draw);
    }
    bool appended = false;
    {
      std::lock_guard<std::mutex> lock(reloadMutex);
      // Cleared in the same locked step that stores the result, so a request arriving now finds
      // the page in one place or the other.
      reloadCurrent = -1;
      if (!reloadStop && !cancelled) {
        WebtoonPageResult r;
        r.index = req.index;
        r.path = std::move(req.path);
        // A failed decode is still delivered, with an empty image, so the view learns that the
        // page is done.
        if (ok) r.image = std::move(picture);
        r.drawWidth = draw;
        reloadResults.push_back(std::move(r));
        appended = true;
      }
    }
    if (appended) {
      // Sent after the result is stored and the lock released, so a view reacting to the event can
      // take the result at once.
      PushEvent(MakeEvent(EngineEventKind::WebtoonChunk, req.index, 0, static_cast<std::uint32_t>(req.index)));
      Wake();
    }
  }
  EndHdrSplitSuppression();
  LeaveWorkerThreadScope();
  if (com) CoUninitialize();
}

}  // namespace engine
