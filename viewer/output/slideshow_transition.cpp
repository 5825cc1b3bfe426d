// The slideshow's change of picture: the outgoing picture is kept when the publish replaces
// it, then faded or slid out under the incoming one for 250 ms (timer 121 repaints).
#include "core/base/perf_log.h"
#include "core/base/settings.h"
#include "platform/window/window.h"
#include "viewer/foundation/main_window_ids.h"
#include "viewer/output/slideshow.h"
#include "viewer/output/slideshow_host.h"
#include "viewer/output/slideshow_state.h"
#include "viewer/render/gfx_device.h"
#include "viewer/render/gpu_upload.h"
#include "viewer/render/viewport.h"
#include "viewer/views/views_host.h"
#include "viewer/views/window_entries.h"

using app::AppContext;

namespace output {

using render::ApplyKenBurnsTransform;
using render::GfxDevice;
using render::KenBurnsPose;
using render::ShownPicture;
using render::ToMatrix;
using render::ViewMatrix;
using render::Viewport;

namespace {

// DrawTransition turns the time since the capture into a fraction of this length; 125 ms gives
// 0.5.
constexpr std::uint32_t kTransitionMs = 250;
// Subtracted from the opacity in proportion to progress, so the outgoing picture nears 0.7 as the
// slide ends.
constexpr float kSlideDimming = 0.3f;
constexpr float kInsetScale = 0.9f;

void EndTransition(Slideshow& s) {
  s.transitionActive = false;
  s.captureBitmap.reset();
}

}  // namespace

// Reads the outgoing picture through ShownOf, so it has to run before the new picture takes its
// place there.
void Slideshow::CaptureTransition(AppContext& ctx, int newIndex) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  const int previous = s.lastShownIndex;
  // Stored ahead of the early returns, so the index stays current even when no transition is
  // started.
  s.lastShownIndex = newIndex;
  KenBurnsPose pose = output::RestPose();
  bool hasPose = false;
  if (!s.running) return;
  if (s.paused && s.kenBurnsGate == 0 && newIndex != previous && UpdateKenBurnsGate(ctx, false) == 0) {
    // A manual step while paused: the outgoing picture keeps its frozen pose, the new one
    // starts at rest.
    ComputeKenBurnsPose(ctx, pose);
    // The pose is taken first, because it has to describe the outgoing picture and not the segment
    // begun here.
    StartKenBurnsSegment(ctx, "release");
    hasPose = true;
  }
  const ShownPicture& shown = views::host::ShownOf(ctx);
  const vrellcore::Settings& settings = views::host::SettingsOf(ctx);
  // There is nothing to blend from without an effect, on a redraw of the same index, for the first
  // picture (previous below 0) or without a bitmap.
  if (output::Effect(settings) == 0 || newIndex == previous || previous < 0 || !shown.shownBitmap ||
      views::host::RendererOf(ctx).chainOn)
    return;
  s.captureBitmap = shown.shownBitmap;
  const vrellcore::ImageData& img = shown.shownImage;
  // DrawTransition stretches the whole bitmap over this size, so the source size may differ from
  // the bitmap's own; the latter is used when no source width is known.
  if (img.srcWidth) {
    s.captureWidth = static_cast<float>(img.srcWidth);
    s.captureHeight = static_cast<float>(img.srcHeight);
  } else {
    const plat::gfx::SizeF size = shown.shownBitmap->Size();
    s.captureWidth = size.width;
    s.captureHeight = size.height;
  }
  // Compared at each draw: once the device generation has moved on, the kept bitmap is not drawn
  // and the transition ends.
  s.captureDeviceGeneration = shown.shownDeviceGeneration;
  s.captureHasPose = hasPose;
  s.capturePoseScale = pose.scale;
  s.capturePoseX = pose.panX;
  s.capturePoseY = pose.panY;
  s.transitionStart = GetTickCount();
  s.transitionActive = true;
  s.transitionEffect = output::Effect(settings);
  perf::Log("slideshow", "transition capture idx=%d prev=%d effect=%d", newIndex, previous, s.transitionEffect);
  // Setting the same timer id on the same window replaces the running timer, so quick steps do not
  // pile up timers.
  if (HWND hwnd = views::host::Hwnd(ctx)) SetTimer(hwnd, window::kTimerTransition, 16, nullptr);
}

// False means nothing was drawn here; true means the outgoing picture, and the incoming one if
// there is a bitmap for it, are on the target.
bool Slideshow::DrawTransition(AppContext& ctx, plat::gfx::DeviceContext* dc, plat::gfx::SizeF imageSize,
                               const KenBurnsPose* incomingPose) {
  Slideshow& s = output::host::SlideshowOf(ctx);
  if (!s.transitionActive || !s.captureBitmap || !dc || !dc->GetTarget()) return false;
  GfxDevice& gfx = views::host::GfxOf(ctx);
  // Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFFF0 and now 0x10 give
  // 32 ms.
  const std::uint32_t e = GetTickCount() - s.transitionStart;
  if (e >= kTransitionMs || gfx.deviceGeneration != s.captureDeviceGeneration) {
    EndTransition(s);
    return false;
  }
  const float t = static_cast<float>(e) / kTransitionMs;
  const plat::gfx::SizeF target = dc->GetTarget()->Size();
  const float W = target.width, H = target.height, iw = imageSize.width, ih = imageSize.height;
  // Refreshed before the clamp and the transform; the inset centre below also reads rightInset and
  // bottomInset.
  window::UpdateViewInsets(ctx);
  Viewport& vp = views::host::ViewportOf(ctx);
  const float panX = vp.panX, panY = vp.panY;
  const HWND frame = views::host::FrameHwnd(ctx);
  HWND host = views::host::Framed(ctx) && frame ? frame : views::host::Hwnd(ctx);
  // A minimised window's canvas is not its real size: its clamp would lose the pan.
  if (vp.ClampPan(iw, ih, W, H) && host && IsIconic(host)) vp.SetPan(panX, panY);
  ViewMatrix m = vp.UpdateTransform(iw, ih, W, H);
  const auto& v = views::host::SettingsOf(ctx).values;
  // Shrinks the view about the centre of the area the insets leave free. With cx = 500, x = 500
  // stays at 500 and x = 0 moves to 50.
  if (v.SlideshowInset && v.BlurBgLevel > 0) {
    const float cx = (W - vp.rightInset) / 2, cy = (H - vp.bottomInset) / 2;
    m.m11 *= kInsetScale, m.m12 *= kInsetScale, m.m21 *= kInsetScale, m.m22 *= kInsetScale;
    m.dx = m.dx * kInsetScale + cx * (1 - kInsetScale);
    m.dy = m.dy * kInsetScale + cy * (1 - kInsetScale);
  }
  const ViewMatrix in = incomingPose ? ApplyKenBurnsTransform(m, {iw, ih}, *incomingPose) : m;
  const KenBurnsPose capturePose{s.capturePoseScale, s.capturePoseX, s.capturePoseY};
  // A captured pose is applied with the outgoing picture's own size; without one, or once the show
  // has stopped, both pictures share the incoming transform.
  const ViewMatrix out = s.captureHasPose && s.running
                             ? ApplyKenBurnsTransform(m, {s.captureWidth, s.captureHeight}, capturePose)
                             : in;
  // Each picture whole, the outgoing one through its transform, then the incoming one.
  const auto draw = [&](const plat::gfx::BitmapPtr& bitmap, const ViewMatrix& transform,
                        const plat::gfx::RectF& dest, float opacity) {
    const plat::gfx::SizeF size = bitmap->Size();
    const plat::gfx::RectF whole{0, 0, size.width, size.height};
    dc->SetTransform(ToMatrix(transform));
    gfx.DrawImage(dc, bitmap, dest, opacity, &whole);
  };
  const float cw = s.captureWidth, ch = s.captureHeight;
  const plat::gfx::BitmapPtr& incoming = views::host::ShownOf(ctx).shownBitmap;
  // At t = 0.5 with both widths 1000, the old picture spans -500 to 500 at opacity 0.85 and the
  // new one 500 to 1500.
  if (s.transitionEffect == 3) {
    // The new picture enters from the right while the old one leaves to the left, darkening.
    draw(s.captureBitmap, out, {-t * cw, 0, (1 - t) * cw, ch}, 1 - kSlideDimming * t);
    if (incoming) draw(incoming, in, {(1 - t) * iw, 0, (2 - t) * iw, ih}, 1.0f);
  } else {
    draw(s.captureBitmap, out, {0, 0, cw, ch}, 1 - t);
    if (incoming) draw(incoming, in, {0, 0, iw, ih}, t);
  }
  // The transform stays set on the context, so it is cleared for whatever is drawn next.
  dc->SetTransform(plat::gfx::Matrix::Identity());
  return true;
}

}  // namespace output
