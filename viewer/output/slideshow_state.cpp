#include "viewer/output/slideshow_state.h"

#include "core/base/perf_log.h"
#include "viewer/app/app_context.h"

namespace slideshowstate {

std::uint32_t EngineSequence(AppContext& ctx) { return ctx.engine ? ctx.engine->sequence.load() : 0; }

const char* ManualNavigation(AppContext& ctx) {
  const Slideshow& s = ctx.slideshow;
  if (ctx.openGeneration != s.openGenerationSnapshot) return "open";
  if (s.renumberNote) return "note";
  // One of the two alone moves on the slideshow's own steps and on rebases.
  if (EngineSequence(ctx) != s.sequenceSnapshot && ctx.currentIndex != s.indexSnapshot) return "nav";
  return nullptr;
}

void TakeSnapshots(AppContext& ctx) {
  Slideshow& s = ctx.slideshow;
  s.sequenceSnapshot = EngineSequence(ctx);
  s.openGenerationSnapshot = ctx.openGeneration;
  s.indexSnapshot = ctx.currentIndex;
  s.renumberNote = false;
}

void ClearPoseStatistics(Slideshow& s) {
  s.poseLastLogMs = s.poseLastFrameMs = s.poseMaxGapMs = 0;
  s.poseFrames = 0;
}

int ClampInterval(int seconds) { return seconds < 1 ? 1 : seconds > 60 ? 60 : seconds; }

std::uint32_t IntervalMs(const AppContext& ctx) {
  return static_cast<std::uint32_t>(ClampInterval(ctx.settings.values.SlideshowInterval)) * 1000u;
}

std::int32_t Effect(const AppContext& ctx) {
  const std::int32_t e = ctx.settings.values.SlideshowEffect;
  return e >= 0 && e <= 3 ? e : 0;
}

void ReleaseBackdrop(AppContext& ctx) {
  ctx.renderer.backdropBitmap.reset();
  ctx.renderer.backdropName.clear();
}

KenBurnsPose RestPose() { return KenBurnsPose{1.0f, 0.0f, 0.0f}; }

void LogFreeze(AppContext& ctx, const KenBurnsPose& pose) {
  const Slideshow& s = ctx.slideshow;
  perf::Log("slideshow", "kenburns freeze gate=%s seq=%u scale=%.4f focal=(%.2f,%.2f)", KenBurnsGateName(s.kenBurnsGate),
            s.kenBurnsSegment, pose.scale, pose.panX, pose.panY);
}

bool DualLastPairShown(AppContext& ctx, int idx, int step) {
  const DualView& d = ctx.dualView;
  const int last = static_cast<int>(ctx.fileList.Count()) - 1;
  const bool shown = d.rightIndex == last && d.rightGeneration == d.listGeneration && d.rightBitmap &&
                     d.rightPage.pixels;
  const bool anchor = ctx.opening.anchorWait;
  const bool end = shown && !anchor;
  perf::Log("slideshow", "dual last-pair idx=%d right=%d step=%d shown=%d anchor=%d loop=%d -> %s", idx, d.rightIndex,
            step, shown ? 1 : 0, anchor ? 1 : 0, ctx.settings.values.SlideshowLoop ? 1 : 0, end ? "list-end" : "step");
  return end;
}

}  // namespace slideshowstate
