// Zoom-upgrade requests and their publishing: the window asks for a sharper picture of the
// shown item, either full resolution or a JPEG decode just covering the zoomed box. A good
// enough cached picture answers at once; otherwise one pending job goes to the lane that
// the preload workers run, which publishes its result here.
#include <algorithm>
#include <cmath>

#include "core/base/image_budget.h"
#include "core/base/perf_log.h"
#include "core/decode/extension_kind.h"
#include "core/decode/jpeg_decoder.h"
#include "viewer/engine/engine.h"
#include "core/base/extensions.h"
#include "viewer/filelist/file_list.h"

namespace engine {

using vrellcore::ChooseJpegScale;
using vrellcore::ClassifyExtension;
using vrellcore::FileKind;
using vrellcore::FitJpegScaleToBudget;
using vrellcore::ImageData;
using vrellcore::ImageMemoryBudget;
using vrellcore::JpegScale;
using vrellcore::LowerExtension;
using vrellcore::ScaleMode;

namespace {

// Decides whether a larger JPEG decode of the shown picture is worthwhile, asks for it, and hands
// finished pictures to the window. CheckZoomUpgrade only plans: it works out a box and the decode
// size and gives a reason when it refuses. RequestZoomUpgradeSharpen answers from the cache or
// fills the single pending job, which a preload worker later runs. Both routes end in
// PublishZoomUpgrade, carrying the epoch and open generation read when the request was made, so
// that a late picture can be told from a current one.
constexpr std::uint32_t kBoxMin = 256;
constexpr std::uint32_t kBoxMax = 16384;

// Nine tenths of the source width counts as full: 3600 of 4000 passes, 3599 does not. An unknown
// source width of 0 also counts as full, which stops an upgrade with nothing to compare against.
bool IsFullSize(const ImageData& p) {
  return p.srcWidth == 0 || static_cast<std::uint64_t>(p.width) * 10 >= static_cast<std::uint64_t>(p.srcWidth) * 9;
}

bool HasSides(const ImageData& p) { return p.pixels != nullptr && p.width != 0 && p.height != 0; }

// Rounds up, as turbojpeg does for scaled sizes: 1001 at 3/8 is 375.4 and gives 376.
std::uint32_t ScaledUp(std::uint32_t side, const JpegScale& s) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(side) * s.num + s.denom - 1) / s.denom);
}

}  // namespace

// Snaps to the nearest power of two within the limits, so small window changes usually keep the
// same box. 700 gives 512 (188 away against 324), 800 gives 1024, and the tie at 768 goes down to
// 512.
std::uint32_t ZoomBoxSide(std::uint32_t side) {
  if (side <= kBoxMin) return kBoxMin;
  if (side >= kBoxMax) return kBoxMax;
  std::uint32_t lower = kBoxMin;
  while (lower * 2 <= side) lower *= 2;
  if (lower == side) return lower;
  const std::uint32_t upper = lower * 2;
  return side - lower <= upper - side ? lower : upper;
}

// When it refuses, plan.why names the reason, except before the engine has started, when the plan
// is left blank. The box sides are filled in before the picture is examined, so later refusals
// still carry them.
bool Engine::CheckZoomUpgrade(const std::wstring& path, const ImageData& shown, ZoomUpgradePlan& plan) {
  plan = ZoomUpgradePlan();
  if (!started) return false;
  if (!BucketFit(targetBucket.load())) {
    plan.why = "rule";
    return false;
  }
  if (jpegFullDecode == 1) {
    plan.why = "full-mode";
    return false;
  }
  if (clientWidth == 0 || clientHeight == 0) {
    plan.why = "no-size";
    return false;
  }
  plan.boxWidth = ZoomBoxSide(clientWidth);
  plan.boxHeight = ZoomBoxSide(clientHeight);
  if (!HasSides(shown) || IsFullSize(shown)) {
    plan.why = "full";
    return false;
  }
  // A source width of 0 was already caught as full size, so only the height remains to be tested.
  if (shown.srcHeight == 0) {
    plan.why = "no-orig";
    return false;
  }
  // Judged by the extension alone, without reading the file; the lane checks the actual bytes
  // through CheckSharpenSource before decoding.
  if (ClassifyExtension(LowerExtension(path)) != FileKind::Jpeg) {
    plan.why = "not-jpeg";
    return false;
  }
  // Clamped because the scale functions take signed sizes.
  const int sw = static_cast<int>(std::min<std::uint32_t>(shown.srcWidth, INT32_MAX));
  const int sh = static_cast<int>(std::min<std::uint32_t>(shown.srcHeight, INT32_MAX));
  JpegScale scale = ChooseJpegScale(sw, sh, plan.boxWidth, plan.boxHeight, ScaleMode::Cover);
  // The memory budget can lower the scale, so the gain is measured only afterwards.
  scale = FitJpegScaleToBudget(sw, sh, scale, ImageMemoryBudget());
  if (scale.num <= 0 || scale.denom <= 0) {
    plan.why = "no-orig";
    return false;
  }
  plan.decodeWidth = ScaledUp(shown.srcWidth, scale);
  plan.decodeHeight = ScaledUp(shown.srcHeight, scale);
  if (plan.decodeWidth < 1 || plan.decodeHeight < 1) {
    plan.why = "no-orig";
    return false;
  }
  // The decode must be at least a tenth wider than what is shown: for 1000 shown, 1099 is refused
  // and 1100 accepted.
  if (static_cast<std::uint64_t>(plan.decodeWidth) * 10 < static_cast<std::uint64_t>(shown.width) * 11) {
    plan.why = "cover-not-larger";
    return false;
  }
  // Tested last, so hdrPending in the plan means that everything else already allowed the upgrade.
  const PublishedSlot::StageFacts stage = slot.CurrentStage();
  if (stage.ready && stage.hdrPending) {
    plan.why = "hdr-pending";
    plan.hdrPending = true;
    return false;
  }
  return true;
}

// True means a cached picture was published or a sharpen job for this box is queued or running.
// False covers bad arguments, a cached picture that could not be published, and a full job already
// on its way.
bool Engine::RequestZoomUpgradeSharpen(unsigned index, unsigned bw, unsigned bh) {
  if (!started || index > static_cast<unsigned>(INT32_MAX) || bw == 0 || bh == 0) return false;
  const std::int32_t i = static_cast<std::int32_t>(index);
  // Read before the cache lookup, so if the user moves on meanwhile the request keeps its old
  // epoch and is treated as stale.
  const std::uint64_t e = epoch.load();
  const std::uint32_t og = openGeneration.load();
  ImageData cached;
  // A reduced picture must cover both sides: 1200x900 does not serve a 1024x1024 box unless it
  // counts as full size.
  if (cache.Peek(i, cached) && HasSides(cached) && (IsFullSize(cached) || (cached.width >= bw && cached.height >= bh))) {
    const std::wstring path = list ? list->PathAt(index) : std::wstring();
    const bool published = PublishZoomUpgrade(cached, i, e, og, path, 1);
    if (published)
      perf::Log("zoom-upgrade", "reuse-cover idx=%d %ux%u box=%ux%u (cache hit — decode 0ms) kind=sharpen", i,
                cached.width, cached.height, bw, bh);
    return published;
  }
  enum class Outcome { FullRunning, FullPending, SameRunning, SamePending, Queued, Rearmed };
  // The index alone is not enough, since a job from an older epoch or open generation will not
  // deliver for this request.
  auto mine = [&](const ZoomUpgradeJob& j) { return j.index == i && j.epoch == e && j.openGeneration == og; };
  const Outcome got = preload.WithZoomJobs([&](ZoomJobs& z) {
    // Full jobs are looked at first because their picture makes a sharpen of the same item
    // needless.
    if (mine(z.runningFullJob)) return Outcome::FullRunning;
    ZoomUpgradeJob& p = z.pendingJob;
    if (p.pending && !p.sharpen && mine(p)) return Outcome::FullPending;
    if (mine(z.runningSharpenJob) && z.runningSharpenJob.boxWidth == bw && z.runningSharpenJob.boxHeight == bh)
      return Outcome::SameRunning;
    if (p.pending && p.sharpen && mine(p) && p.boxWidth == bw && p.boxHeight == bh) return Outcome::SamePending;
    // Same picture but another box, epoch or open generation; the job is replaced either way and
    // only the log text differs.
    const bool rearm = p.pending && p.sharpen && p.index == i;
    // There is one pending slot, so whatever waits there is dropped, including a full job for
    // another picture or an older epoch. The reset keeps its fields out of the new job.
    p = ZoomUpgradeJob();
    p.index = i;
    p.epoch = e;
    p.openGeneration = og;
    p.boxWidth = bw;
    p.boxHeight = bh;
    p.sharpen = true;
    p.pending = true;
    return rearm ? Outcome::Rearmed : Outcome::Queued;
  });
  switch (got) {
    case Outcome::FullRunning:
    case Outcome::FullPending:
      perf::Log("zoom-upgrade", "sharpen dup idx=%d (full job %s)", i,
                got == Outcome::FullRunning ? "running" : "pending");
      return false;
    case Outcome::SameRunning:
    case Outcome::SamePending:
      perf::Log("zoom-upgrade", "sharpen dup idx=%d box=%ux%u (same sharpen job %s)", i, bw, bh,
                got == Outcome::SameRunning ? "running" : "pending");
      return true;
    default: break;
  }
  // Reached only when a new job was stored; the duplicate cases have returned above.
  preload.NotifyOne();
  perf::Log("zoom-upgrade", "request idx=%d epoch=%llu (preload worker lane) kind=sharpen box=%ux%u%s", i,
            static_cast<unsigned long long>(e), bw, bh, got == Outcome::Rearmed ? " (pending job re-armed)" : "");
  return true;
}

// The slot has the final say on whether the picture is still wanted; if it refuses, no event is
// sent and the caller gets false.
bool Engine::PublishZoomUpgrade(const ImageData& picture, std::int32_t index, std::uint64_t e, std::uint32_t openGen,
                                const std::wstring& path, std::uint8_t kind) {
  if (!started || index < 0) return false;
  if (!slot.PublishUpgrade(picture, index, e, openGen, path, kind)) return false;
  lastPublishMs.store(perf::NowMs());
  // Follows the slot update, so the picture is already in place when the window handles the event.
  PushEvent(MakeEvent(EngineEventKind::ZoomUpgraded, index, e, 0));
  Wake();
  return true;
}

}  // namespace engine
