// The decode thread's animation branch: an animation request reads the item, decodes it
// as an animation and leaves two frames or more in the animation slot for the player.
// Every other end keeps the still picture on screen and says why.
#include "core/base/perf_log.h"
#include "core/decode/anim_decode.h"
#include "core/decode/source.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::AnimSet;
using vrellcore::CancelToken;
using vrellcore::DecodeAnimation;
using vrellcore::IsCancelled;
using vrellcore::ReadSourceBytes;
using vrellcore::SharedBytes;

void Engine::ProcessAnimationRequest(NavRequest& r) {
  const double startMs = perf::NowMs();
  // Only a newer request cancels: the animation is not tied to the list generation.
  CancelToken token;
  token.supersedeCounter = &epoch;
  token.supersedeStart = r.epoch;

  std::wstring path;
  if (r.byPath)
    path = r.path;
  else if (list && r.index >= 0)
    path = list->PathAt(static_cast<std::uint64_t>(r.index));
  const char* skip = path.empty() ? "no path" : (IsCancelled(&token) ? "stale at pickup" : nullptr);
  if (skip) {
    perf::Log("nav", "anim seq=%u idx=%d skip (%s) — 정지 유지", r.sequence, r.index, skip);
    RaiseHandledEpoch(r.epoch);
    return;
  }

  AnimSet set;
  bool ok = false;
  {
    SharedBytes bytes;
    if (ReadSourceBytes(path, r.index, bytes, nullptr, nullptr, &token, &archiveSource))
      ok = DecodeAnimation(std::move(bytes.data), bytes.size, set, &token,
                           vrellcore::AnimBox{r.targetWidth, r.targetHeight});
  }
  RaiseHandledEpoch(r.epoch);
  const size_t frames = set.stream ? set.stream->FrameCount() : set.frames.size();
  const double spentMs = perf::NowMs() - startMs;
  if (ok && frames > 1 && !IsCancelled(&token)) {
    // A request that moved on meanwhile has its stream stopped there.
    PublishAnimation(std::move(set), r, spentMs);
    return;
  }
  perf::Log("nav", "anim seq=%u idx=%d 실패/취소 (frames=%zu %.1fms) — 정지 유지", r.sequence, r.index, frames, spentMs);
  if (set.stream) set.stream->Stop();
}

}  // namespace engine
