// The Ken Burns motion of the slideshow: the gate that lets it run only at a plain fit,
// its segments (one an interval, in and out again towards the next diagonal) and the pose
// the paint applies to the view transform.
#include <cmath>

#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_host.h"
#include "viewer/output/slideshow_state.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/anim_player.h"
#include "viewer/views/dual_view.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/grid_view.h"
#include "viewer/views/quad_view.h"
#include "viewer/views/views_host.h"
#include "viewer/views/webtoon_view.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace output {

using render::ApplyViewInsets;
using render::KenBurnsPose;
using render::ShownPicture;
using render::TitleBarInsetFor;
using render::Viewport;
using views::FilmStrip;

namespace {

// The far end of a segment's scale; the near end is 1.0, so the picture grows by at most a tenth.
constexpr float kZoomedIn = 1.1f;
// RestartInterval sorts the current scale by these two limits: up to kAtRest counts as fully out,
// from kZoomed on as zoomed in, and between them as a zoom cut short.
constexpr float kAtRest = 1.0005f;
constexpr float kZoomed = 1.05f;
// The share of the way towards a corner that the pose's pan takes.
constexpr float kFocus = 0.7f;
// Corner signs, picked by the focal counter & 3, so the table must keep exactly four rows. Rows 0
// and 1 are opposite corners, as are rows 2 and 3.
constexpr float kDiagonal[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};

// The inset look needs both settings: with a blur level of 0 the switch alone has no effect.
bool InsetView(const vrellcore::Settings& settings) {
  const auto& v = settings.values;
  return v.SlideshowInset && v.BlurBgLevel > 0;
}

// Linear share of the segment, 0 to 1. It is 0 before a first segment has set a duration, and
// while paused it stands still at the frozen elapsed time.
double Progress(const Slideshow& s) {
  if (s.segmentDurationMs <= 0) return 0;
  const double elapsed = s.paused ? s.frozenElapsedMs : perf::NowMs() - s.segmentStartMs;
  return std::clamp(elapsed / s.segmentDurationMs, 0.0, 1.0);
}

// Eases with p*p*(3-2p), which is flat at both ends so the motion starts and stops softly. From
// 1.0 to 1.1 at p = 0.25 the weight is 0.15625 and the scale about 1.0156.
float CurrentScale(const Slideshow& s) {
  const double p = Progress(s);
  return static_cast<float>(s.kenBurnsFrom + (s.kenBurnsTo - s.kenBurnsFrom) * p * p * (3 - 2 * p));
}

void LogSegment(const Slideshow& s, const char* why) {
  perf::Log("slideshow", "kenburns seg seq=%u from=%.4f to=%.4f total=%.0fms focal=%u why=%s", s.kenBurnsSegment,
            s.kenBurnsFrom, s.kenBurnsTo, s.segmentDurationMs, s.kenBurnsFocalCounter & 3, why);
}

bool ViewModeActive(AppContext& ctx) {
  return views::host::GridViewOf(ctx).active || views::host::WebtoonViewOf(ctx).active ||
         views::host::DualViewOf(ctx).active || views::host::QuadViewOf(ctx).active;
}

bool OverlayShown(AppContext& ctx) {
  return output::host::LoupeActive(ctx) || output::host::RegionToolShown(ctx);
}

// Mirroring reverses the sense of the user's rotation, hence the sign. The double modulo brings
// negative angles into 0..359: -90 becomes 270 and passes, -45 becomes 315 and counts as off.
bool RotationOffRightAngle(const Viewport& vp) {
  const int user = vp.orientationMirror ? -vp.rotation : vp.rotation;
  const int r = ((user + vp.orientationRotation) % 360 + 360) % 360;
  return r % 90 != 0;
}

// A NaN pan counts as moved.
bool ZoomedOrPanned(const Viewport& vp) {
  return std::fabs(vp.zoom - 1.0f) > 0.001f || !(vp.panX == 0) || !(vp.panY == 0);
}

// The picture at fit would overflow the area the title bar and the film strips leave.
bool TooLargeAtFit(AppContext& ctx) {
  // The insets are tried on a copy, so asking the question leaves the view on screen untouched.
  Viewport copy = views::host::ViewportOf(ctx);
  const float top = TitleBarInsetFor(views::host::Fullscreen(ctx), views::host::Framed(ctx),
                                     views::host::SettingsOf(ctx).values.TitleBarPinned, views::host::Dpi(ctx));
  if (ApplyViewInsets(copy, top, std::max(0.0f, FilmStrip::RightInset(ctx)),
                      std::max(0.0f, window::BottomStripInset(ctx))))
    copy.Invalidate();
  plat::gfx::SizeF size = window::ShownSourceSize(ctx);
  const ShownPicture& shown = views::host::ShownOf(ctx);
  // Without a known source size the shown bitmap's own size stands in.
  if (!(size.width > 0 && size.height > 0) && shown.shownBitmap) size = shown.shownBitmap->Size();
  RECT rc{};
  const HWND hwnd = views::host::Hwnd(ctx);
  if (!hwnd || !GetClientRect(hwnd, &rc)) return false;
  return copy.Overflows(size.width, size.height, static_cast<float>(rc.right - rc.left),
                        static_cast<float>(rc.bottom - rc.top));
}

}  // namespace

// Gates run from -1 to 10 and the table starts at -1, hence the offset: -1 is "off", 0 "live", 10
// "hidden". A new gate needs a name here and a wider range check.
const char* KenBurnsGateName(std::int32_t gate) {
  static const char* const names[] = {"off",     "live", "mode", "nodoc", "anim", "tiles",
                                      "overlay", "crop", "rot",  "zoom",  "large", "hidden"};
  return gate >= -1 && gate <= 10 ? names[gate + 1] : "?";
}

// The first reason that applies wins, and 0 is returned only when none does. The numbers are
// indexes into KenBurnsGateName's table, not the order of the checks: hidden is 10 but is tested
// second.
std::int32_t Slideshow::ComputeKenBurnsGate(AppContext& ctx, bool ignoreVisibility) {
  if (!output::host::SlideshowOf(ctx).running || !views::host::SettingsOf(ctx).values.SlideshowKenBurns) return -1;
  if (const HWND hwnd = views::host::Hwnd(ctx)) {
    HWND root = GetAncestor(hwnd, GA_ROOT);
    // Minimising is read from the root window, since the view may be a child of it.
    // ignoreVisibility waives only the visibility test; a minimised window still closes the gate.
    if (IsIconic(root ? root : hwnd) || (!ignoreVisibility && !IsWindowVisible(hwnd))) return 10;
  }
  if (ViewModeActive(ctx)) return 1;
  const ShownPicture& shown = views::host::ShownOf(ctx);
  if (!shown.shownBitmap || window::IsErrorPageCurrent(ctx)) return 2;
  if (shown.shownImage.animated || views::host::AnimPlayerOf(ctx).frameCount > 0) return 3;
  if (!shown.tiledImage.tiles.empty() || shown.tiledImage.image.pixels) return 4;
  if (OverlayShown(ctx)) return 5;
  float crop[4];
  if (window::ComicCropRect(ctx, crop)) return 6;
  const Viewport& vp = views::host::ViewportOf(ctx);
  if (RotationOffRightAngle(vp)) return 7;
  if (ZoomedOrPanned(vp)) return 8;
  if (TooLargeAtFit(ctx)) return 9;
  return 0;
}

// Acts on changes only, so calling it repeatedly with the same gate neither resets the timer nor
// restarts the segment.
std::int32_t Slideshow::UpdateKenBurnsGate(AppContext& ctx, bool ignoreVisibility) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  const std::int32_t g = ComputeKenBurnsGate(ctx, ignoreVisibility);
  if (g == s.kenBurnsGate) return g;
  s.kenBurnsGate = g;
  // A live gate polls every 10 ms for smooth motion, any other every 30 ms. While paused the timer
  // and pollPeriod both stay as they are.
  const std::uint32_t period = g == 0 ? 10 : 30;
  if (s.running && !s.paused && period != s.pollPeriod) {
    s.pollPeriod = period;
    if (HWND hwnd = views::host::Hwnd(ctx)) SetTimer(hwnd, window::kTimerSlideshow, period, nullptr);
  }
  output::ClearPoseStatistics(s);
  perf::Log("slideshow", "kenburns gate=%s poll=%ums paused=%d", KenBurnsGateName(g), period, s.paused ? 1 : 0);
  // Motion that becomes live begins afresh from scale 1.0, not from where an earlier segment
  // stopped.
  if (g == 0) StartKenBurnsSegment(ctx, "rebase");
  return g;
}

// Begins a full zoom in from rest over one interval. Advancing the focal counter moves it on to
// the next diagonal.
void Slideshow::StartKenBurnsSegment(AppContext& ctx, const char* why) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  ++s.kenBurnsFocalCounter;
  ++s.kenBurnsSegment;
  s.kenBurnsFrom = 1.0f;
  s.kenBurnsTo = kZoomedIn;
  s.segmentStartMs = perf::NowMs();
  s.frozenElapsedMs = 0;
  s.segmentDurationMs = output::IntervalMs(views::host::SettingsOf(ctx));
  LogSegment(s, why);
}

double Slideshow::KenBurnsProgress(AppContext& ctx) { return Progress(output::host::SlideshowOf(ctx)); }

void Slideshow::ComputeKenBurnsPose(AppContext& ctx, KenBurnsPose& out) {
  const Slideshow& show = output::host::SlideshowOf(ctx);
  const float s = CurrentScale(show);
  // The inset look keeps four fifths of the zoom and does not pan: a scale of 1.1 becomes 1.08.
  if (InsetView(views::host::SettingsOf(ctx))) {
    out = {(s - 1) * 0.8f + 1, 0, 0};
    return;
  }
  // A counter of 5 picks row 1, so the pan is (0.7, 0.7).
  const float* d = kDiagonal[show.kenBurnsFocalCounter & 3];
  out = {s, kFocus * d[0], kFocus * d[1]};
}

// Restarts the interval clock whatever the gate; the zoom is touched only when live. Without
// newSegment the target stays and the zoom runs on to it from the present scale.
void Slideshow::RestartInterval(AppContext& ctx, std::uint32_t tick, bool newSegment, const char* why) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  if (s.kenBurnsGate == 0) {
    // The scale stays continuous across the change of picture.
    const float scale = CurrentScale(s);
    // The scale has to be read before the start time and duration below are reset, because it is
    // computed from them.
    s.kenBurnsFrom = scale;
    if (newSegment) {
      ++s.kenBurnsSegment;
      // At 1.0 the zoom goes in on the next diagonal, and at 1.1 it goes back out on the same one.
      // At 1.02 it carries on inwards without changing diagonal, since a new one would make the
      // pan jump while zoomed.
      if (scale <= kAtRest) {
        s.kenBurnsTo = kZoomedIn;
        ++s.kenBurnsFocalCounter;
      } else if (scale >= kZoomed) {
        s.kenBurnsTo = 1.0f;
      } else {
        s.kenBurnsTo = kZoomedIn;
      }
    }
    s.segmentStartMs = perf::NowMs();
    s.frozenElapsedMs = 0;
    s.segmentDurationMs = output::IntervalMs(views::host::SettingsOf(ctx));
    LogSegment(s, why);
  }
  s.intervalStart = tick;
}

}  // namespace output
