// The animation slot: where the decode thread leaves a decoded animation for the player,
// and the retired streams, whose decoding threads are released off the UI thread.
#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"

namespace vrellcore {

namespace {

size_t FrameCountOf(const AnimSet& set) { return set.stream ? set.stream->FrameCount() : set.frames.size(); }

}  // namespace

bool Engine::TakeAnimation(AnimSet& out, std::uint32_t* index) {
  std::shared_ptr<AnimStream> stale;
  {
    std::lock_guard<std::mutex> lock(publishMutex);
    if (animation.Empty()) return false;
    if (animationEpoch != epoch.load()) {
      stale = std::move(animation.stream);
      animation = AnimSet();
      animationIndex = -1;
    } else {
      out = std::move(animation);
      if (index) *index = static_cast<std::uint32_t>(animationIndex);
      animation = AnimSet();
      animationIndex = -1;
      return true;
    }
  }
  RetireAnimStream(std::move(stale));
  return false;
}

void Engine::RetireAnimStream(std::shared_ptr<AnimStream>&& stream) {
  std::shared_ptr<AnimStream> s = std::move(stream);
  if (!s) return;
  s->Stop();
  std::lock_guard<std::mutex> lock(retiredMutex);
  retiredStreams.push_back(std::move(s));
}

void Engine::ReleaseRetiredStreams() {
  std::vector<std::shared_ptr<AnimStream>> released;
  {
    std::lock_guard<std::mutex> lock(retiredMutex);
    released.swap(retiredStreams);
  }
  // The last references go here, outside the lock: a stream's destructor joins its thread.
  released.clear();
}

bool Engine::PublishAnimation(AnimSet&& set, const NavRequest& r, double decodeMs) {
  AnimSet incoming = std::move(set);
  const size_t frames = FrameCountOf(incoming);
  const bool streamed = incoming.stream != nullptr;
  std::shared_ptr<AnimStream> replaced;
  bool stored = false;
  {
    std::lock_guard<std::mutex> lock(publishMutex);
    if (frames > 1 && r.epoch == epoch.load()) {
      replaced = std::move(animation.stream);
      animation = std::move(incoming);
      animationEpoch = r.epoch;
      animationIndex = r.index;
      stored = true;
    }
  }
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

}  // namespace vrellcore
