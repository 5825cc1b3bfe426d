// The full zoom upgrade's request: the full-resolution picture of the shown item, from the
// decoded cache when it holds one, else as the lane's one pending job (replacing a pending
// sharpen job, or a full job asked for at an older epoch or open generation).
#include "core/base/perf_log.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::ImageData;

namespace {

bool IsFullSize(const ImageData& p) {
  return p.srcWidth == 0 || static_cast<std::uint64_t>(p.width) * 10 >= static_cast<std::uint64_t>(p.srcWidth) * 9;
}

}  // namespace

void Engine::RequestZoomUpgradeFull(unsigned index) {
  if (!started || index > static_cast<unsigned>(INT32_MAX)) return;
  const std::int32_t i = static_cast<std::int32_t>(index);
  const std::uint64_t e = epoch.load();
  const std::uint32_t og = openGeneration.load();
  ImageData cached;
  if (cache.Peek(i, cached) && IsFullSize(cached)) {
    const std::wstring path = list ? list->PathAt(index) : std::wstring();
    if (PublishZoomUpgrade(cached, i, e, og, path, 0))
      perf::Log("zoom-upgrade", "reuse-full idx=%d %ux%u (cache hit — decode 0ms)", i, cached.width, cached.height);
    return;
  }
  // A job for the same picture asked at an older epoch or open generation is on its way out
  // (its token is cancelled) and must not swallow this request.
  auto mine = [&](const ZoomUpgradeJob& j) { return j.index == i && j.epoch == e && j.openGeneration == og; };
  std::int32_t replaced = -1;
  const bool queued = preload.WithZoomJobs([&](ZoomJobs& z) {
    if (fullUpgradeIndex.load() == i && mine(z.runningFullJob)) return false;
    ZoomUpgradeJob& p = z.pendingJob;
    if (p.pending && !p.sharpen && mine(p)) return false;
    if (p.pending && p.sharpen) replaced = p.index;
    p = ZoomUpgradeJob();
    p.index = i;
    p.epoch = e;
    p.openGeneration = og;
    p.pending = true;
    return true;
  });
  if (!queued) return;
  preload.NotifyOne();
  if (replaced >= 0) perf::Log("zoom-upgrade", "sharpen pending idx=%d replaced by full request idx=%d", replaced, i);
  perf::Log("zoom-upgrade", "request idx=%d epoch=%llu (preload worker lane)", i, static_cast<unsigned long long>(e));
}

}  // namespace engine
