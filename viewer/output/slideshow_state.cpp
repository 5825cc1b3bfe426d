/*
 * Tells navigation by others from the slideshow's own steps by comparing the open generation, the
 * engine's sequence and the list index with copies taken earlier. TakeSnapshots sets that baseline
 * and ManualNavigation reads it, so a detected change keeps being reported until the copies are
 * renewed. The other functions bring settings into range, reset the pose figures and the cached
 * backdrop, and decide whether the two-page view has reached the end of the list.
 */
#include "viewer/output/slideshow_state.h"

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "viewer/engine/engine.h"
#include "viewer/filelist/file_list.h"
#include "viewer/output/slideshow_host.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/views_host.h"

using app::AppContext;

namespace output {

using render::KenBurnsPose;
using render::Renderer;
using views::DualView;

std::uint32_t EngineSequence(AppContext& ctx) {
  const std::unique_ptr<engine::Engine>& engine = views::host::EngineOf(ctx);
  return engine ? engine->sequence.load() : 0;
}

// The first reason found is returned. With snapshots of sequence 7 and index 3, a present 8 and 3
// is no navigation, but 8 and 4 gives "nav".
const char* ManualNavigation(AppContext& ctx) {
  const Slideshow& s = output::host::SlideshowOf(ctx);
  if (output::host::OpenGeneration(ctx) != s.openGenerationSnapshot) return "open";
  if (s.renumberNote) return "note";
  // One of the two alone moves on the slideshow's own steps and on rebases.
  if (EngineSequence(ctx) != s.sequenceSnapshot && views::host::CurrentIndex(ctx) != s.indexSnapshot) return "nav";
  return nullptr;
}

void TakeSnapshots(AppContext& ctx) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  s.sequenceSnapshot = EngineSequence(ctx);
  s.openGenerationSnapshot = output::host::OpenGeneration(ctx);
  s.indexSnapshot = views::host::CurrentIndex(ctx);
  // Left set, the note would be reported as a manual navigation at every later check.
  s.renumberNote = false;
}

void ClearPoseStatistics(Slideshow& s) {
  s.poseLastLogMs = s.poseLastFrameMs = s.poseMaxGapMs = 0;
  s.poseFrames = 0;
}

int ClampInterval(int seconds) { return seconds < 1 ? 1 : seconds > 60 ? 60 : seconds; }

// Between 1000 and 60000 and never 0, so callers may divide by it.
std::uint32_t IntervalMs(const vrellcore::Settings& settings) {
  return static_cast<std::uint32_t>(ClampInterval(settings.values.SlideshowInterval)) * 1000u;
}

std::int32_t Effect(const vrellcore::Settings& settings) {
  const std::int32_t e = settings.values.SlideshowEffect;
  return e >= 0 && e <= 3 ? e : 0;
}

void ReleaseBackdrop(Renderer& renderer) {
  renderer.backdropBitmap.reset();
  // Cleared together with the bitmap, so the key never names a backdrop that is gone.
  renderer.backdropName.clear();
}

KenBurnsPose RestPose() { return KenBurnsPose{1.0f, 0.0f, 0.0f}; }

void LogFreeze(const Slideshow& s, const KenBurnsPose& pose) {
  perf::Log("slideshow", "kenburns freeze gate=%s seq=%u scale=%.4f focal=(%.2f,%.2f)", KenBurnsGateName(s.kenBurnsGate),
            s.kenBurnsSegment, pose.scale, pose.panX, pose.panY);
}

bool DualLastPairShown(AppContext& ctx, int idx, int step) {
  const DualView& d = views::host::DualViewOf(ctx);
  const int last = static_cast<int>(views::host::FileListOf(ctx).Count()) - 1;
  // The generations must agree, or a page left from an earlier listing could pass for the last.
  // With 10 entries the right page has to show index 9. The step and loop values are only logged.
  const bool shown = d.rightIndex == last && d.rightGeneration == d.listGeneration && d.rightBitmap &&
                     d.rightPage.pixels;
  const bool anchor = output::host::AnchorWait(ctx);
  const bool end = shown && !anchor;
  perf::Log("slideshow", "dual last-pair idx=%d right=%d step=%d shown=%d anchor=%d loop=%d -> %s", idx, d.rightIndex,
            step, shown ? 1 : 0, anchor ? 1 : 0, views::host::SettingsOf(ctx).values.SlideshowLoop ? 1 : 0,
            end ? "list-end" : "step");
  return end;
}

}  // namespace output
