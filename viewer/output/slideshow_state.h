#pragma once
// What the slideshow's controller, motion and transition share: the snapshots behind the
// manual-navigation check, the pose statistics, the effect setting as read.
#include <cstdint>

#include "viewer/output/slideshow.h"
#include "viewer/render/renderer.h"

namespace app {
struct AppContext;
}  // namespace app
namespace vrellcore {
struct Settings;
}

namespace output {

// The engine's navigation sequence, 0 without an engine.
std::uint32_t EngineSequence(app::AppContext& ctx);
// The reason of a manual navigation since the snapshots ("open", "note", "nav"), or null.
// Reads only.
const char* ManualNavigation(app::AppContext& ctx);
// Takes the three snapshots again and clears the renumber note.
void TakeSnapshots(app::AppContext& ctx);
void ClearPoseStatistics(Slideshow& s);
// An interval in seconds as the slideshow uses it: 1..60.
int ClampInterval(int seconds);
// SlideshowInterval as used, in milliseconds.
std::uint32_t IntervalMs(const vrellcore::Settings& settings);
// SlideshowEffect as used: 0..3, larger values read as 0.
std::int32_t Effect(const vrellcore::Settings& settings);
// The renderer's cached slideshow backdrop and its key.
void ReleaseBackdrop(render::Renderer& renderer);
render::KenBurnsPose RestPose();
void LogFreeze(const Slideshow& s, const render::KenBurnsPose& pose);
// The two-page view's last pair counts as the end of the list (its right page shows the last
// entry, of the view's current generation, with pixels, and no list anchor is pending);
// logs the decision.
bool DualLastPairShown(app::AppContext& ctx, int idx, int step);

}  // namespace output
