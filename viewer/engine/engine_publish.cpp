// The event ring, the published slot and the failure report: how finished work reaches
// the user-interface thread.
#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"

namespace engine {

using vrellcore::CancelToken;
using vrellcore::ImageData;

void Engine::Wake() {
  if (wakeCallback) wakeCallback(wakeArg);
}

// Raises the handled epoch to the larger value even when threads race: a failed exchange reloads
// cur and the loop tests again. With 7 stored, a late 5 changes nothing and is logged.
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

// A refused offer returns false with no event sent and the handled epoch untouched, so the caller
// must still see that the request gets an answer.
bool Engine::Publish(const ImageData& picture, const NavRequest& r, std::int32_t index, const std::wstring& path,
                     foundation::TraceRecord& trace, const CancelToken* token, PublishedSlot::Stage stage) {
  trace.index = index;
  // Read before the offer, so the Put below carries the generation from before the hand-over.
  const std::uint64_t g = r.byPath ? cache.generation.load() : 0;
  PublishedSlot::OfferResult offer = slot.Offer(picture, r, index, path, stage, token, trace);
  if (!offer.accepted) return false;
  RetireAnimStream(std::move(offer.staleStream));
  if (offer.adopted) {
    perf::Log("nav", "anchor publish adopted idx=%d seq=%u (published after adoption)", offer.index, r.sequence);
    if (offer.haveCopy && offer.copy.IsValid() && cache.Put(offer.index, offer.copy, g))
      perf::Log("cache-put", "lane=adopt-late seq=%u idx=%d %ux%u %zuKB", r.sequence, offer.index, offer.copy.width,
                offer.copy.height, static_cast<size_t>(CachedImageBytes(offer.copy) / 1024));
  }
  lastPublishMs.store(perf::NowMs());
  // The slot is filled and the epoch raised before the event goes out, so a woken thread finds
  // both in place. The event carries offer.index, which may differ from the index passed in.
  RaiseHandledEpoch(r.epoch);
  PushEvent(MakeEvent(EngineEventKind::ImageReady, offer.index, r.epoch, stage.firstStage ? 1u : 0u));
  Wake();
  return true;
}

void Engine::ReportDecodeFailed(const NavRequest& r, const std::wstring& path) {
  // The failure is recorded before the event, so QueryHandledEpoch can be asked about it as soon
  // as the event is popped.
  slot.RecordFailure(r.epoch, path);
  RaiseHandledEpoch(r.epoch);
  PushEvent(MakeEvent(EngineEventKind::DecodeFailed, r.index, r.epoch, 0));
  Wake();
}

bool Engine::QueryHandledEpoch(std::uint64_t e, EpochInfo& out) {
  return slot.QueryFailure(e, latestRequestedEpoch.load(), out);
}

bool Engine::TakeReadyImage(ReadyImage& out) { return slot.Take(out); }

PublishedSlot::StageFacts Engine::PublishedStage() { return slot.CurrentStage(); }

void Engine::MarkPublishedStale() { slot.MarkStale(); }

void Engine::MarkListMutation() { slot.MarkListMutation(); }

}  // namespace engine
