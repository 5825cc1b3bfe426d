// The region zoom: into the selection and back along its history of views, each change animated
// for 150 ms by timer 148 (ease-out, the zoom geometric, one image point on a straight path).
#include <algorithm>
#include <cmath>

#include "core/base/perf_log.h"
#include "platform/window/window.h"
#include "viewer/foundation/lang.h"
#include "viewer/region/region_escape.h"
#include "viewer/region/region_state.h"
#include "viewer/views/notification.h"

using app::AppContext;

namespace region {

using foundation::Lang;
using views::Notification;

}  // namespace region

namespace region::search {
namespace {

constexpr UINT_PTR kTimerZoomAnim = 148;
constexpr UINT_PTR kTimerZoomUpgrade = 130;
constexpr double kAnimMs = 150;
constexpr size_t kStackMax = 16;
// Limit of the display scale when zooming to a selection; SettleZoom shows the scale times 100, so
// 50 reads as 5000%.
constexpr float kDisplayCap = 50;

// The lower bound keeps the zoom above zero, which the ratio and the power in StepZoomAnimation
// depend on.
float ClampZoom(float z) { return std::clamp(z, 0.0001f, 5000.0f); }

void Repaint(AppContext& ctx) {
  if (HWND hwnd = region::host::Window(ctx)) InvalidateRect(hwnd, nullptr, FALSE);
}

// The view's sizes: the shown content (a comic part's share of the source) and the client area
// with the part beside the insets that the picture may use.
struct Sizes {
  region::host::CanvasView view;
  float contentW = 0, contentH = 0;
  float availW = 0, availH = 0, centreX = 0, centreY = 0;
};

// On false the sizes may be filled in part only, so callers must not compute with them.
bool ReadSizes(AppContext& ctx, Sizes& s) {
  if (!region::host::ReadCanvasView(ctx, s.view)) return false;
  float w = 0, h = 0;
  if (!SourceSize(ctx, &w, &h)) return false;
  float part[4];
  // The fractions are left, top, right and bottom: a part from 0.5 to 1 of a source 2000 wide has
  // a content width of 1000.
  if (region::host::ComicFractions(ctx, part)) w *= part[2] - part[0], h *= part[3] - part[1];
  s.contentW = w, s.contentH = h;
  // The side inset is taken off the right, so the centre moves left: 1200 wide with an inset of
  // 200 leaves 1000 and a centre at 500. With height 800 and insets of 40 and 60, availH is 700
  // and centreY 390.
  s.availW = s.view.clientW - s.view.sideInset;
  s.availH = std::max(1.0f, s.view.clientH - s.view.topInset - s.view.bottomInset);
  s.centreX = (s.view.clientW - s.view.sideInset) / 2;
  s.centreY = s.view.topInset + s.availH / 2;
  return true;
}

bool Positive(const Sizes& s) { return s.contentW > 0 && s.contentH > 0 && s.view.clientW > 0 && s.view.clientH > 0; }

// On an invalid matrix cx and cy keep their values; callers therefore preset them with a usable
// point and may ignore the result.
bool Apply(const region::host::ViewAffine& m, float x, float y, float& cx, float& cy) {
  if (!m.valid) return false;
  cx = m.m11 * x + m.m21 * y + m.dx;
  cy = m.m12 * x + m.m22 * y + m.dy;
  return true;
}

// The image point under a client point, through the inverse of the matrix.
bool Unapply(const region::host::ViewAffine& m, float cx, float cy, float& x, float& y) {
  if (!m.valid) return false;
  const float det = m.m11 * m.m22 - m.m12 * m.m21;
  // A matrix that is almost singular has no usable inverse; the outputs then stay as the caller
  // set them. With a scale of 2 and an offset of 10, client 50 gives (50 - 10) / 2 = 20.
  if (!(std::fabs(det) > 1e-12f)) return false;
  const float u = cx - m.dx, v = cy - m.dy;
  x = (m.m22 * u - m.m21 * v) / det;
  y = (-m.m12 * u + m.m11 * v) / det;
  return true;
}

// This is not a mere query: it sets the view and returns the resulting matrix. Callers that only
// try out a zoom must set the old view again afterwards.
region::host::ViewAffine Transform(AppContext& ctx, const Sizes& s, float zoom, float panX, float panY) {
  return region::host::SetCanvasView(ctx, zoom, panX, panY, s.contentW, s.contentH, s.view.clientW, s.view.clientH);
}

int Depth() { return static_cast<int>(Region().zoomStack.size()); }

}  // namespace

std::vector<ZoomStackEntry>& ZoomStack() { return Region().zoomStack; }

bool& ZoomAnimationRunning(AppContext&) { return Region().zoomAnimating; }

// The anchor is a point of the content, start and end are client points. The steps move the anchor
// between those two; the pan given here is applied only when SettleZoom ends the run.
void StartZoomAnimation(AppContext& ctx, float fromZoom, float toZoom, float anchorX, float anchorY, float startX,
                        float startY, float endX, float endY, float panX, float panY, bool hint) {
  RegionState& s = Region();
  s.animFromZoom = fromZoom, s.animToZoom = toZoom;
  s.animAnchor = {anchorX, anchorY};
  s.animFrom = {startX, startY};
  s.animTo = {endX, endY};
  s.animPan = {panX, panY};
  s.animHint = hint;
  s.zoomAnimating = true;
  s.animStartMs = perf::NowMs();
  if (HWND hwnd = region::host::Window(ctx)) SetTimer(hwnd, kTimerZoomAnim, 16, nullptr);
  Repaint(ctx);
}

// Jumps to the end of a running animation and does nothing when none runs, so callers may use it
// freely before they read or change the view.
void SettleZoom(AppContext& ctx, bool showHint) {
  RegionState& s = Region();
  if (!s.zoomAnimating) return;
  HWND hwnd = region::host::Window(ctx);
  if (hwnd) KillTimer(hwnd, kTimerZoomAnim);
  s.zoomAnimating = false;
  Sizes z;
  const bool sized = ReadSizes(ctx, z);
  // The stored target is set as it is, so the end position does not depend on when the last tick
  // came or on its rounding.
  if (sized) Transform(ctx, z, ClampZoom(s.animToZoom), s.animPan.x, s.animPan.y);
  Repaint(ctx);
  if (hwnd && region::host::WantsZoomUpgrade(ctx)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
  perf::Log("region", "zoom settle depth=%d zoom=%.3f pan=(%.1f,%.1f) fit=%d adjusting=%d", Depth(),
            ClampZoom(s.animToZoom), s.animPan.x, s.animPan.y, sized ? z.view.fitMode : 0,
            s.mode == RegionMode::Adjust ? 1 : 0);
  if (!showHint) return;
  const float scale = region::host::CurrentDisplayScale(ctx);
  region::host::ShowZoomToast(ctx);
  // The hint appears once for as long as zoomHintShown stays set, and only after zooming in, since
  // PopZoom starts its animation without it. A scale of 2.5 is printed as 250%.
  if (s.animHint && !s.zoomHintShown && scale > 0) {
    s.zoomHintShown = true;
    wchar_t text[256];
    std::swprintf(text, 256, L"%.0f%% \u2014 %ls", scale * 100.0, Lang("Region.ZoomHint"));
    Notification::Show(hwnd, text, 2500, Notification::Transient);
  }
}

void StepZoomAnimation(AppContext& ctx) {
  RegionState& s = Region();
  HWND hwnd = region::host::Window(ctx);
  // A tick can still arrive after the animation has ended; it only stops the timer.
  if (!s.zoomAnimating) {
    if (hwnd) KillTimer(hwnd, kTimerZoomAnim);
    return;
  }
  const double t = (perf::NowMs() - s.animStartMs) / kAnimMs;
  if (t >= 1) {
    SettleZoom(ctx, true);
    return;
  }
  // Cubic ease-out: halfway in time, e is already 1 - 0.5³ = 0.875. The max keeps a clock reading
  // before the start from giving a negative progress.
  const float e = static_cast<float>(1 - std::pow(1 - std::max(0.0, t), 3));
  Sizes z;
  if (!ReadSizes(ctx, z) || !Positive(z)) {
    SettleZoom(ctx, true);
    return;
  }
  const float px = s.animFrom.x + (s.animTo.x - s.animFrom.x) * e;
  const float py = s.animFrom.y + (s.animTo.y - s.animFrom.y) * e;
  // Equal steps of e multiply the zoom by equal factors: from 1 to 4, e = 0.5 gives 2, not 2.5.
  const float zoom = ClampZoom(s.animFromZoom * std::pow(s.animToZoom / s.animFromZoom, e));
  // The view is first set without a pan to find where the anchor lands; the difference to the
  // wanted point is then the pan.
  const region::host::ViewAffine m = Transform(ctx, z, zoom, 0, 0);
  float ax = 0, ay = 0;
  if (Apply(m, s.animAnchor.x, s.animAnchor.y, ax, ay)) Transform(ctx, z, zoom, px - ax, py - ay);
  Repaint(ctx);
}

// True means that the selection was used up, even if the zoom did not change. On false the mode
// and the history stay as they were, though a running animation has been settled.
bool ZoomToSelection(AppContext& ctx, const char* why) {
  RegionState& s = Region();
  if (s.mode != RegionMode::Adjust) return false;
  SettleZoom(ctx, true);
  Sizes z;
  if (!ReadSizes(ctx, z) || !Positive(z)) return false;
  const float zoom0 = z.view.zoom, panX0 = z.view.panX, panY0 = z.view.panY;
  const region::host::ViewAffine current = Transform(ctx, z, zoom0, panX0, panY0);
  float rc[4];
  // Less than one client pixel on a side is refused, which also keeps the divisions below from
  // blowing up.
  if (!SelectionClientRect(ctx, rc) || rc[2] - rc[0] < 1 || rc[3] - rc[1] < 1) return false;
  const float m = region::host::DisplayScale(ctx, z.contentW, z.contentH, z.view.clientW, z.view.clientH);
  if (!(m > 0)) return false;
  // The selection is measured in client pixels at display scale m, so the fitting factor times m
  // is the new scale. A 200 x 100 selection in 1000 x 700 at m = 0.5 gives min(7, 5) * 0.5 = 2.5,
  // and a ratio of 5.
  float abs = std::min(z.availH / (rc[3] - rc[1]), z.availW / (rc[2] - rc[0])) * m;
  const bool capped = abs > kDisplayCap;
  abs = std::min(abs, kDisplayCap);
  const float ratio = abs / m;
  ImageFrame f;
  float ox = 0, oy = 0;
  // The selection is in source coordinates, but the view of a comic part starts at the part's own
  // origin, which has to come off the anchor.
  if (SelectionFrame(ctx, &f) && f.comic) ox = f.originX, oy = f.originY;
  const float anchorX = (s.sel.left + s.sel.right) / 2 - ox, anchorY = (s.sel.top + s.sel.bottom) / 2 - oy;
  const SelRect sel = s.sel;
  CloseSizeEdit(ctx, 2, "zoom", "-");
  s.hoverButton = -1;
  // The mode changes before the capture is released, because ReleaseCapture notifies the window at
  // once and its handlers should already find the adjustment over.
  s.mode = RegionMode::Idle;
  s.adjustOp = AdjustOp::None;
  s.pressMoved = false;
  HWND hwnd = region::host::Window(ctx);
  if (hwnd && GetCapture() == hwnd) ReleaseCapture();
  // A gain under half a percent adds no history entry, so going back never meets a step without
  // visible effect from here.
  if (ratio < 1.005f) {
    perf::Log("region", "zoom noop ratio=%.3f capped=%d sel=(%.1f,%.1f,%.1f,%.1f) why=%s", ratio, capped ? 1 : 0,
              sel.left, sel.top, sel.right, sel.bottom, why);
    if (capped) Notification::Show(hwnd, Lang("Region.ZoomMax"), 1500, Notification::Transient);
    Repaint(ctx);
    return true;
  }
  float startX = (rc[0] + rc[2]) / 2, startY = (rc[1] + rc[3]) / 2;
  Apply(current, anchorX, anchorY, startX, startY);
  const float zoom1 = ClampZoom(zoom0 * ratio);
  float ax = 0, ay = 0;
  Apply(Transform(ctx, z, zoom1, 0, 0), anchorX, anchorY, ax, ay);
  // With no pan the anchor lands at (ax, ay); the difference to the centre of the usable area is
  // the pan that brings it there.
  float panX1 = z.centreX - ax, panY1 = z.centreY - ay;
  region::host::SetCanvasView(ctx, zoom1, panX1, panY1, z.contentW, z.contentH, z.view.clientW, z.view.clientH);
  region::host::ClampCanvasPan(ctx, z.contentW, z.contentH, z.view.clientW, z.view.clientH, panX1, panY1);
  float endX = z.centreX, endY = z.centreY;
  // The end point is read back after the pan was clamped, as the clamp may keep the anchor away
  // from the centre.
  Apply(Transform(ctx, z, zoom1, panX1, panY1), anchorX, anchorY, endX, endY);
  // The trial views above have changed the canvas, so the starting view is restored before the
  // first step is drawn.
  Transform(ctx, z, ClampZoom(zoom0), panX0, panY0);
  // With 16 entries stored, the oldest is dropped to make room, so going back then ends one view
  // later than the first.
  if (s.zoomStack.size() >= kStackMax) s.zoomStack.erase(s.zoomStack.begin());
  s.zoomStack.push_back({z.view.fitMode, zoom0, panX0, panY0});
  perf::Log("region",
            "zoom push depth=%d why=%s sel=(%.1f,%.1f,%.1f,%.1f) fit=%d from zoom=%.3f pan=(%.1f,%.1f) to zoom=%.3f "
            "pan=(%.1f,%.1f) abs=%.3f capped=%d anim=%d",
            Depth(), why, sel.left, sel.top, sel.right, sel.bottom, z.view.fitMode, zoom0, panX0, panY0, zoom1, panX1,
            panY1, abs, capped ? 1 : 0, 1);
  StartZoomAnimation(ctx, zoom0, zoom1, anchorX, anchorY, startX, startY, endX, endY, panX1, panY1, true);
  return true;
}

bool PopZoom(AppContext& ctx, const char* why) {
  RegionState& s = Region();
  if (s.zoomStack.empty()) return false;
  // The stored views are meaningless outside a single picture, so the whole history goes and the
  // caller learns that nothing was popped.
  if (!region::host::SingleImageView(ctx)) {
    s.clickPopArmed = false;
    if (s.zoomAnimating) SettleZoom(ctx, false);
    if (!s.zoomStack.empty()) {
      perf::Log("region", "zoom clear depth=%d why=%s", Depth(), "invalid-view");
      s.zoomStack.clear();
    }
    return false;
  }
  SettleZoom(ctx, true);
  const ZoomStackEntry entry = s.zoomStack.back();
  s.zoomStack.pop_back();
  Sizes z;
  const bool sized = ReadSizes(ctx, z);
  const float zoom0 = z.view.zoom, panX0 = z.view.panX, panY0 = z.view.panY;
  // Only a view with the same fit mode is animated to; otherwise the mode is switched back below
  // and the view jumps.
  if (sized && Positive(z) && entry.fitMode == z.view.fitMode) {
    const region::host::ViewAffine current = Transform(ctx, z, zoom0, panX0, panY0);
    float anchorX = z.contentW / 2, anchorY = z.contentH / 2;
    // The content point now at the centre serves as anchor. If the matrix cannot be inverted, the
    // middle of the content stands in.
    Unapply(current, z.centreX, z.centreY, anchorX, anchorY);
    const float zoom1 = ClampZoom(entry.zoom);
    float panX1 = entry.panX, panY1 = entry.panY;
    region::host::SetCanvasView(ctx, zoom1, panX1, panY1, z.contentW, z.contentH, z.view.clientW, z.view.clientH);
    region::host::ClampCanvasPan(ctx, z.contentW, z.contentH, z.view.clientW, z.view.clientH, panX1, panY1);
    float endX = z.centreX, endY = z.centreY;
    Apply(Transform(ctx, z, zoom1, panX1, panY1), anchorX, anchorY, endX, endY);
    Transform(ctx, z, zoom0, panX0, panY0);
    perf::Log("region",
              "zoom pop depth=%d why=%s fit=%d from zoom=%.3f pan=(%.1f,%.1f) to zoom=%.3f pan=(%.1f,%.1f) anim=%d",
              Depth(), why, entry.fitMode, zoom0, panX0, panY0, zoom1, panX1, panY1, 1);
    StartZoomAnimation(ctx, zoom0, zoom1, anchorX, anchorY, z.centreX, z.centreY, endX, endY, panX1, panY1, false);
    return true;
  }
  // Modes 2 to 4 are restored as stored and other values become 0: an entry with 1 or 5 sets 0.
  const int fit = entry.fitMode >= 2 && entry.fitMode <= 4 ? entry.fitMode : 0;
  region::host::SetFitMode(ctx, fit);
  region::host::RearmZoomUpgrade(ctx, "zoom-pop");
  const float zoom1 = ClampZoom(entry.zoom);
  // Set after the fit mode, so that the zoom and pan of the entry have the last word.
  if (sized) Transform(ctx, z, zoom1, entry.panX, entry.panY);
  Repaint(ctx);
  HWND hwnd = region::host::Window(ctx);
  if (hwnd && region::host::WantsZoomUpgrade(ctx)) SetTimer(hwnd, kTimerZoomUpgrade, 150, nullptr);
  perf::Log("region", "zoom pop depth=%d why=%s instant fit=%d zoom=%.3f pan=(%.1f,%.1f)", Depth(), why, fit, zoom1,
            entry.panX, entry.panY);
  region::host::ShowZoomToast(ctx);
  return true;
}

}  // namespace region::search
