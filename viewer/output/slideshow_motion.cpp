// The Ken Burns motion of the slideshow: the gate that lets it run only at a plain fit,
// its segments (one an interval, in and out again towards the next diagonal) and the pose
// the paint applies to the view transform.
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/app/app_context.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_state.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_tools.h"
#include "viewer/views/film_strip.h"
#include "viewer/views/window_entries.h"

namespace {

constexpr float kZoomedIn = 1.1f;
constexpr float kAtRest = 1.0005f;
constexpr float kZoomed = 1.05f;
constexpr float kFocus = 0.7f;
constexpr float kDiagonal[4][2] = {{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};

bool InsetView(const AppContext& ctx) {
  const auto& v = ctx.settings.values;
  return v.SlideshowInset && v.BlurBgLevel > 0;
}

float CurrentScale(AppContext& ctx) {
  const Slideshow& s = ctx.slideshow;
  const double p = Slideshow::KenBurnsProgress(ctx);
  return static_cast<float>(s.kenBurnsFrom + (s.kenBurnsTo - s.kenBurnsFrom) * p * p * (3 - 2 * p));
}

void LogSegment(const Slideshow& s, const char* why) {
  perf::Log("slideshow", "kenburns seg seq=%u from=%.4f to=%.4f total=%.0fms focal=%u why=%s", s.kenBurnsSegment,
            s.kenBurnsFrom, s.kenBurnsTo, s.segmentDurationMs, s.kenBurnsFocalCounter & 3, why);
}

bool ViewModeActive(const AppContext& ctx) {
  return ctx.gridView.active || ctx.webtoonView.active || ctx.dualView.active || ctx.quadView.active;
}

bool OverlayShown(AppContext& ctx) {
  const regionsearch::RegionMode mode = regionsearch::State(ctx);
  return ctx.input.loupeActive || mode == regionsearch::RegionMode::Armed ||
         mode == regionsearch::RegionMode::Dragging || mode == regionsearch::RegionMode::Adjust ||
         textocr::LayerActive(ctx);
}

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
  Viewport copy = ctx.viewport;
  const float top =
      TitleBarInsetFor(ctx.window.fullscreen, ctx.attach.framed, ctx.settings.values.TitleBarPinned, ctx.dpi);
  if (ApplyViewInsets(copy, top, std::max(0.0f, FilmStrip::RightInset(ctx)),
                      std::max(0.0f, appwindow::BottomStripInset(ctx))))
    copy.Invalidate();
  plat::gfx::SizeF size = appwindow::ShownSourceSize(ctx);
  if (!(size.width > 0 && size.height > 0) && ctx.shown.shownBitmap) size = ctx.shown.shownBitmap->Size();
  RECT rc{};
  if (!ctx.hwnd || !GetClientRect(ctx.hwnd, &rc)) return false;
  return copy.Overflows(size.width, size.height, static_cast<float>(rc.right - rc.left),
                        static_cast<float>(rc.bottom - rc.top));
}

}  // namespace

const char* KenBurnsGateName(std::int32_t gate) {
  static const char* const names[] = {"off",     "live", "mode", "nodoc", "anim", "tiles",
                                      "overlay", "crop", "rot",  "zoom",  "large", "hidden"};
  return gate >= -1 && gate <= 10 ? names[gate + 1] : "?";
}

std::int32_t Slideshow::ComputeKenBurnsGate(AppContext& ctx, bool ignoreVisibility) {
  if (!ctx.slideshow.running || !ctx.settings.values.SlideshowKenBurns) return -1;
  if (ctx.hwnd) {
    HWND root = GetAncestor(ctx.hwnd, GA_ROOT);
    if (IsIconic(root ? root : ctx.hwnd) || (!ignoreVisibility && !IsWindowVisible(ctx.hwnd))) return 10;
  }
  if (ViewModeActive(ctx)) return 1;
  if (!ctx.shown.shownBitmap || appwindow::IsErrorPageCurrent(ctx)) return 2;
  if (ctx.shown.shownImage.animated || ctx.animPlayer.frameCount > 0) return 3;
  if (!ctx.shown.tiledImage.tiles.empty() || ctx.shown.tiledImage.image.pixels) return 4;
  if (OverlayShown(ctx)) return 5;
  float crop[4];
  if (appwindow::ComicCropRect(ctx, crop)) return 6;
  if (RotationOffRightAngle(ctx.viewport)) return 7;
  if (ZoomedOrPanned(ctx.viewport)) return 8;
  if (TooLargeAtFit(ctx)) return 9;
  return 0;
}

std::int32_t Slideshow::UpdateKenBurnsGate(AppContext& ctx, bool ignoreVisibility) {
  Slideshow& s = ctx.slideshow;
  const std::int32_t g = ComputeKenBurnsGate(ctx, ignoreVisibility);
  if (g == s.kenBurnsGate) return g;
  s.kenBurnsGate = g;
  const std::uint32_t period = g == 0 ? 10 : 30;
  if (s.running && !s.paused && period != s.pollPeriod) {
    s.pollPeriod = period;
    if (ctx.hwnd) SetTimer(ctx.hwnd, appwindow::kTimerSlideshow, period, nullptr);
  }
  slideshowstate::ClearPoseStatistics(s);
  perf::Log("slideshow", "kenburns gate=%s poll=%ums paused=%d", KenBurnsGateName(g), period, s.paused ? 1 : 0);
  if (g == 0) StartKenBurnsSegment(ctx, "rebase");
  return g;
}

void Slideshow::StartKenBurnsSegment(AppContext& ctx, const char* why) {
  Slideshow& s = ctx.slideshow;
  ++s.kenBurnsFocalCounter;
  ++s.kenBurnsSegment;
  s.kenBurnsFrom = 1.0f;
  s.kenBurnsTo = kZoomedIn;
  s.segmentStartMs = perf::NowMs();
  s.frozenElapsedMs = 0;
  s.segmentDurationMs = slideshowstate::IntervalMs(ctx);
  LogSegment(s, why);
}

double Slideshow::KenBurnsProgress(AppContext& ctx) {
  const Slideshow& s = ctx.slideshow;
  if (s.segmentDurationMs <= 0) return 0;
  const double elapsed = s.paused ? s.frozenElapsedMs : perf::NowMs() - s.segmentStartMs;
  return std::clamp(elapsed / s.segmentDurationMs, 0.0, 1.0);
}

void Slideshow::ComputeKenBurnsPose(AppContext& ctx, KenBurnsPose& out) {
  const float s = CurrentScale(ctx);
  if (InsetView(ctx)) {
    out = {(s - 1) * 0.8f + 1, 0, 0};
    return;
  }
  const float* d = kDiagonal[ctx.slideshow.kenBurnsFocalCounter & 3];
  out = {s, kFocus * d[0], kFocus * d[1]};
}

void Slideshow::RestartInterval(AppContext& ctx, std::uint32_t tick, bool newSegment, const char* why) {
  Slideshow& s = ctx.slideshow;
  if (s.kenBurnsGate == 0) {
    // The scale stays continuous across the change of picture.
    const float scale = CurrentScale(ctx);
    s.kenBurnsFrom = scale;
    if (newSegment) {
      ++s.kenBurnsSegment;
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
    s.segmentDurationMs = slideshowstate::IntervalMs(ctx);
    LogSegment(s, why);
  }
  s.intervalStart = tick;
}
