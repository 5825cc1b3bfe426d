// The event ring, the published slot and the failure report: how finished work reaches
// the user-interface thread.
#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"

namespace vrellcore {

void Engine::Wake() {
  if (wakeCallback) wakeCallback(wakeArg);
}

void Engine::RaiseHandledEpoch(std::uint64_t e) {
  std::uint64_t cur = handledEpoch.load();
  while (cur < e && !handledEpoch.compare_exchange_weak(cur, e)) {
  }
  if (cur > e)
    perf::Log("nav", "handled-epoch keep=%llu late=%llu (늦게 끝난 옛 요청 — 무시)", static_cast<unsigned long long>(cur),
              static_cast<unsigned long long>(e));
}

void Engine::PushEvent(const EngineEvent& ev) { eventRing.Push(ev); }

bool Engine::PopEvent(EngineEvent& out) { return eventRing.Pop(out); }

bool Engine::Publish(const ImageData& picture, const NavRequest& r, std::int32_t index, const std::wstring& path,
                     bool firstStage, navtrace::TraceRecord& trace, const CancelToken* token, bool hdrPending,
                     bool sameRepublish) {
  trace.index = index;
  const std::uint64_t g = r.byPath ? cache.generation.load() : 0;
  bool adopted = false;
  bool keepCopy = false;
  ImageData copy;
  std::shared_ptr<AnimStream> staleStream;
  {
    std::lock_guard<std::mutex> lock(publishMutex);
    bool pinned = false;
    if (r.epoch != epoch.load()) {
      const bool pinHolds = token && token->pin && token->pin->finishing;
      const bool hardSame = !token || !token->hardCounter || token->hardCounter->load() == token->hardStart;
      const bool sameOpen = openGeneration.load() == r.openGeneration;
      const bool newerShown = publishedReady && published.epoch > r.epoch;
      if (!pinHolds || !hardSame || !sameOpen || newerShown) return false;
      pinned = true;
    }
    if (r.byPath && adoptEpoch != 0 && adoptEpoch == r.epoch && adoptIndex != index) {
      index = adoptIndex;
      trace.index = index;
      adopted = true;
    }
    published.image = picture;
    published.epoch = r.epoch;
    published.index = index;
    published.path = path;
    published.firstStage = firstStage;
    published.pinned = pinned;
    published.pinListGeneration = token ? token->hardStart : 0;
    published.zoomUpgradeKind = 0;
    publishedHdrPending = hdrPending;
    published.hdrPending = hdrPending && !pinned;
    trace.pinned = pinned ? 1 : 0;
    published.trace = trace;
    publishedOpenGeneration = static_cast<std::int32_t>(r.openGeneration);
    publishedReady = true;
    publishedCurrent = true;
    publishedTaken = false;
    publishedAfterMutation = listMutationEpoch < r.epoch;
    publishedSameRepublish = firstStage && sameRepublish;
    if (r.byPath) publishedRequestPath = r.path;
    if (adopted && !firstStage && !hdrPending) {
      copy = picture;
      keepCopy = true;
    }
    // Another picture is shown now: an animation decoded for an earlier request goes.
    if (!animation.Empty() && animationEpoch != r.epoch) {
      staleStream = std::move(animation.stream);
      animation = AnimSet();
      animationIndex = -1;
    }
  }
  RetireAnimStream(std::move(staleStream));
  if (adopted) {
    perf::Log("nav", "anchor publish adopted idx=%d seq=%u (published after adoption)", index, r.sequence);
    if (keepCopy && copy.IsValid() && cache.Put(index, copy, g))
      perf::Log("cache-put", "lane=adopt-late seq=%u idx=%d %ux%u %zuKB", r.sequence, index, copy.width, copy.height,
                static_cast<size_t>(CachedImageBytes(copy) / 1024));
  }
  lastPublishMs.store(perf::NowMs());
  RaiseHandledEpoch(r.epoch);
  PushEvent(MakeEvent(EngineEventKind::ImageReady, index, r.epoch, firstStage ? 1u : 0u));
  Wake();
  return true;
}

void Engine::ReportDecodeFailed(const NavRequest& r, const std::wstring& path) {
  {
    std::lock_guard<std::mutex> lock(publishMutex);
    failedEpoch = r.epoch;
    try {
      failedPath = path;
    } catch (...) {
      failedPath.clear();
    }
  }
  RaiseHandledEpoch(r.epoch);
  PushEvent(MakeEvent(EngineEventKind::DecodeFailed, r.index, r.epoch, 0));
  Wake();
}

bool Engine::QueryHandledEpoch(std::uint64_t e, EpochInfo& out) {
  std::lock_guard<std::mutex> lock(publishMutex);
  out.beforeListChange = e != 0 && e <= listMutationEpoch;
  out.current = e != 0 && e == latestRequestedEpoch.load();
  if (e != 0 && e == failedEpoch) {
    out.path = failedPath;
    return true;
  }
  out.path.clear();
  return false;
}

bool Engine::TakeReadyImage(ReadyImage& out) {
  std::lock_guard<std::mutex> lock(publishMutex);
  if (!publishedReady || !published.image.IsValid()) return false;
  const bool wanted = published.pinned
                          ? published.pinListGeneration == listGeneration.load() &&
                                publishedOpenGeneration == static_cast<std::int32_t>(openGeneration.load())
                          : published.epoch == epoch.load();
  if (!wanted) return false;
  out = published;
  out.listChanged = !publishedAfterMutation;
  publishedTaken = true;
  return true;
}

void Engine::MarkPublishedStale() {
  std::lock_guard<std::mutex> lock(publishMutex);
  publishedCurrent = false;
}

void Engine::MarkListMutation() {
  std::lock_guard<std::mutex> lock(publishMutex);
  publishedAfterMutation = false;
  listMutationEpoch = epoch.load();
}

}  // namespace vrellcore
