// The animation slot: where the decode thread leaves a decoded animation for the player,
// and the retired streams, whose decoding threads are released off the UI thread.
#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"

namespace engine {

using vrellcore::AnimSet;
using vrellcore::AnimStream;

namespace {

size_t FrameCountOf(const AnimSet& set) { return set.stream ? set.stream->FrameCount() : set.frames.size(); }

}  // namespace

bool Engine::TakeAnimation(AnimSet& out, std::uint32_t* index) {
  std::shared_ptr<AnimStream> stale;
  if (slot.TakeAnimation(out, index, stale)) return true;
  RetireAnimStream(std::move(stale));
  return false;
}

void Engine::RetireAnimStream(std::shared_ptr<AnimStream>&& stream) { retired.Retire(std::move(stream)); }

void Engine::ReleaseRetiredStreams() { retired.ReleaseAll(); }

bool Engine::PublishAnimation(AnimSet&& set, const NavRequest& r, double decodeMs) {
  AnimSet incoming = std::move(set);
  const size_t frames = FrameCountOf(incoming);
  const bool streamed = incoming.stream != nullptr;
  std::shared_ptr<AnimStream> replaced;
  const bool stored = frames > 1 && slot.StoreAnimation(incoming, r.epoch, r.index, replaced);
  RetireAnimStream(std::move(replaced));
  if (!stored) {
    // Superseded meanwhile (or nothing to play): the stream's thread is told to end.
    if (incoming.stream) incoming.stream->Stop();
    return false;
  }
  perf::Log("nav", "publish anim seq=%u idx=%d frames=%zu mode=%s %.1fms", r.sequence, r.index, frames,
            streamed ? "stream" : "resident", decodeMs);
  PushEvent(MakeEvent(EngineEventKind::AnimationReady, r.index, r.epoch, static_cast<std::uint32_t>(frames)));
  Wake();
  return true;
}

}  // namespace engine
