/*
 * Computes how a picture is placed on a canvas and converts points between the two. State changes
 * mark the matrix invalid; UpdateTransform rebuilds it from TransformParts, and until then
 * ClientToImage and ImageToClient return false. Fit, pan limits and transform share ViewAngle,
 * RotatedExtent and FitScale, so they agree on the picture's displayed size. The free functions
 * step the zoom, convert points and rectangles between EXIF orientations, and work out the insets
 * that reduce the canvas.
 */
#include "viewer/render/viewport.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr float kDegToRad = 0.017453292f;

struct OrientationEntry {
  int32_t degrees;
  bool mirror;
};
// Indexed by EXIF orientation, with entry 0 a copy of entry 1. The mirror is horizontal and
// follows the turn: orientation 5 turns 90 degrees to (-y, x), then mirrors to (y, x).
constexpr OrientationEntry kOrientations[9] = {{0, false},  {0, false}, {0, true},  {180, false}, {180, true},
                                               {90, true},  {90, false}, {270, true}, {270, false}};

// The remainder keeps the sign of the dividend, so -90 stays -90 until 360 is added, giving 270.
// The 64-bit input leaves room to negate and add any 32-bit angle.
int32_t Reduce360(int64_t deg) {
  int64_t r = deg % 360;
  if (r < 0) r += 360;
  return static_cast<int32_t>(r);
}

}  // namespace

void Viewport::SetOrientation(uint32_t o) {
  if (o < 1 || o > 8) o = 1;
  orientation = o;
  orientationRotation = kOrientations[o].degrees;
  orientationMirror = kOrientations[o].mirror;
  Invalidate();
}

void Viewport::SetFitMode(uint32_t mode) {
  fitMode = mode >= 2 && mode <= 4 ? mode : 0;
  Invalidate();
}

// The orientation's mirror is applied after the turn and would reverse the user's rotation on
// screen, hence the negation. Orientation 5 with a user turn of 90 gives -90 + 90 = 0, leaving
// just the mirror.
int32_t Viewport::ViewAngle() const {
  const int64_t user = orientationMirror ? -static_cast<int64_t>(rotation) : rotation;
  return Reduce360(user + orientationRotation);
}

// Size of the upright box around the turned picture. Quarter turns skip the trigonometry to stay
// exact: 4000 x 3000 at 90 degrees is 3000 x 4000.
std::pair<float, float> Viewport::RotatedExtent(float w, float h) const {
  const int32_t a = ViewAngle();
  if (a % 90 != 0) {
    const float r = a * kDegToRad;
    const float s = std::fabs(std::sin(r)), c = std::fabs(std::cos(r));
    return {s * h + c * w, s * w + c * h};
  }
  if (a == 90 || a == 270) return {h, w};
  return {w, h};
}

// Modes 3 and 4 fit the height and the width, and the default fits both: 4000 x 3000 in 1000 x 900
// gives 0.25, the smaller of 0.25 and 0.3. Mode 2 returns before the upscaleSmall cap, which could
// not alter 1 anyway.
float Viewport::FitScale(float rw, float rh, float aw, float ah) const {
  if (!(rw > 0) || !(rh > 0) || !(aw > 0) || !(ah > 0)) return 1.0f;
  const float fh = ah / rh, fw = aw / rw;
  float s;
  switch (fitMode) {
    case 2: return 1.0f;
    case 3: s = fh; break;
    case 4: s = fw; break;
    default: s = std::min(fh, fw); break;
  }
  if (!upscaleSmall) s = std::min(s, 1.0f);
  return s;
}

// Screen pixels per picture pixel, zoom included; 0 means there is no usable size, so callers test
// it before dividing.
float Viewport::DisplayScale(float w, float h, float cw, float ch) const {
  const float aw = cw - rightInset, availH = ch - bottomInset;
  if (!(w > 0) || !(h > 0) || !(aw > 0) || !(availH > 0)) return 0.0f;
  // A top inset taller than the canvas leaves a height of 1, so the scale stays positive.
  const float ah = std::max(1.0f, availH - topInset);
  auto [rw, rh] = RotatedExtent(w, h);
  return FitScale(rw, rh, aw, ah) * zoom;
}

bool Viewport::Overflows(float w, float h, float cw, float ch) const {
  const float s = DisplayScale(w, h, cw, ch);
  if (s == 0) return false;
  const float aw = cw - rightInset, ah = std::max(1.0f, ch - bottomInset - topInset);
  auto [rw, rh] = RotatedExtent(w, h);
  // The slack of 2 pixels matches PanLimits, so a picture that overflows here can also be panned
  // there.
  return s * rw > aw + 2 || s * rh > ah + 2;
}

// Expects sizes with the right and bottom insets already taken off; the top inset is subtracted
// here. A scaled width of 1400 in 1000 pans by 200 either way.
PanRange Viewport::PanLimits(float w, float h, float availW, float availH) const {
  PanRange r;
  if (!(w > 0) || !(h > 0) || !(availW > 0) || !(availH > 0)) return r;
  const float ah = std::max(1.0f, availH - topInset);
  auto [rw, rh] = RotatedExtent(w, h);
  const float s = FitScale(rw, rh, availW, ah) * zoom;
  if (s * rw > availW + 2) {
    r.canPanX = true;
    r.maxX = (s * rw - availW) / 2;
    r.minX = -r.maxX;
  }
  if (s * rh > ah + 2) {
    r.canPanY = true;
    // With alignTop, pan 0 shows the top edge and movement goes one way: 1500 in 1000 allows -500
    // to 0.
    if (alignTop) {
      r.maxY = 0;
      r.minY = ah - s * rh;
    } else {
      r.maxY = (s * rh - ah) / 2;
      r.minY = -r.maxY;
    }
  }
  return r;
}

// An axis on which the picture fits returns to pan 0. A true result means the matrix is invalid
// and needs UpdateTransform before points are converted.
bool Viewport::ClampPan(float w, float h, float cw, float ch) {
  const PanRange r = PanLimits(w, h, cw - rightInset, ch - bottomInset);
  const float x = r.canPanX ? std::clamp(panX, r.minX, r.maxX) : 0.0f;
  const float y = r.canPanY ? std::clamp(panY, r.minY, r.maxY) : 0.0f;
  // A NaN never equals itself, so it always counts as a change.
  if (x == panX && y == panY) return false;
  panX = x;
  panY = y;
  Invalidate();
  return true;
}

// The parts apply in order: centre to the origin, turn, scale with flips, then move to the canvas.
ViewTransformParts Viewport::TransformParts(float w, float h, float availW, float availH) const {
  ViewTransformParts p;
  const int32_t angle = ViewAngle();
  auto [rw, rh] = RotatedExtent(w, h);
  const float ah = std::max(1.0f, availH - topInset);
  const float s = FitScale(rw, rh, availW, ah) * zoom;
  // The user's flip and the orientation's mirror cancel when both are set, so equal flags mean a
  // positive scale.
  const float sx = flipH == orientationMirror ? s : -s;
  const float sy = flipV ? -s : s;
  float layoutH = ah;
  // Centring within the picture's own scaled height puts its top at the inset when panY is 0, as
  // PanLimits assumes.
  if (alignTop) layoutH = std::max(ah, s * rh);
  p.originX = -w / 2;
  p.originY = -h / 2;
  p.angle = static_cast<float>(angle);
  p.scaleX = sx;
  p.scaleY = sy;
  p.translateX = availW / 2 + panX;
  p.translateY = layoutH / 2 + topInset + panY;
  if (pixelSnap && angle % 90 == 0) {
    const float f = std::floor(s + 0.5f);
    // Snaps to a whole scale only if the longer side changes by at most half a pixel: at 4000
    // pixels, 1.0001 passes with 0.4 and 1.001 fails with 4.
    if (f >= 1 && std::fabs(s - f) * std::max(rw, rh) <= 0.5f) {
      const float hw = f * rw / 2, hh = f * rh / 2;
      // Left and top edges are rounded, not the centre, because an odd size has its centre on a
      // half pixel. An edge at 0.5 moves to 1, with snapDx = 0.5.
      const float b = p.translateX - hw, d = p.translateY - hh;
      if (std::isfinite(b) && std::isfinite(d) && std::fabs(b) < 4194304.0f && std::fabs(d) < 4194304.0f) {
        const float l = std::floor(b + 0.5f), m = std::floor(d + 0.5f);
        p.snapScale = f;
        p.scaleX = sx < 0 ? -f : f;
        p.scaleY = sy < 0 ? -f : f;
        p.translateX = l + hw;
        p.translateY = m + hh;
        p.snapDx = l - b;
        p.snapDy = m - d;
      }
    }
  }
  return p;
}

ViewMatrix Viewport::UpdateTransform(float w, float h, float cw, float ch) {
  parts = TransformParts(w, h, cw - rightInset, ch - bottomInset);
  float r11, r12, r21, r22;
  const int32_t a = static_cast<int32_t>(parts.angle);
  // Exact entries for quarter turns keep snapped pictures on whole pixels.
  switch (a) {
    case 0: r11 = 1, r12 = 0, r21 = 0, r22 = 1; break;
    case 90: r11 = 0, r12 = 1, r21 = -1, r22 = 0; break;
    case 180: r11 = -1, r12 = 0, r21 = 0, r22 = -1; break;
    case 270: r11 = 0, r12 = -1, r21 = 1, r22 = 0; break;
    default: {
      const float rad = parts.angle * kDegToRad;
      r11 = std::cos(rad), r12 = std::sin(rad), r21 = -std::sin(rad), r22 = std::cos(rad);
    }
  }
  const float sx = parts.scaleX, sy = parts.scaleY;
  // Scale follows the turn, so sx multiplies everything that feeds x and sy everything that feeds
  // y. The offsets carry the centred origin through the same turn and scale.
  matrix.m11 = sx * r11;
  matrix.m12 = sy * r12;
  matrix.m21 = sx * r21;
  matrix.m22 = sy * r22;
  matrix.dx = sx * (parts.originX * r11 + parts.originY * r21) + parts.translateX;
  matrix.dy = sy * (parts.originX * r12 + parts.originY * r22) + parts.translateY;
  valid = true;
  // The inverse is left to the next ClientToImage call, which computes it once per matrix.
  inverseValid = false;
  return matrix;
}

bool Viewport::ClientToImage(float x, float y, float& ix, float& iy) {
  if (!valid) return false;
  if (!inverseValid) {
    const double det = static_cast<double>(matrix.m11) * matrix.m22 - static_cast<double>(matrix.m12) * matrix.m21;
    // A zero scale has no inverse; the outputs are then left untouched.
    if (det == 0 || !std::isfinite(det)) return false;
    const double i11 = matrix.m22 / det, i12 = -matrix.m12 / det, i21 = -matrix.m21 / det, i22 = matrix.m11 / det;
    inverse.m11 = static_cast<float>(i11);
    inverse.m12 = static_cast<float>(i12);
    inverse.m21 = static_cast<float>(i21);
    inverse.m22 = static_cast<float>(i22);
    inverse.dx = static_cast<float>(-(matrix.dx * i11 + matrix.dy * i21));
    inverse.dy = static_cast<float>(-(matrix.dx * i12 + matrix.dy * i22));
    inverseValid = true;
  }
  ix = x * inverse.m11 + y * inverse.m21 + inverse.dx;
  iy = x * inverse.m12 + y * inverse.m22 + inverse.dy;
  return true;
}

bool Viewport::ImageToClient(float x, float y, float& cx, float& cy) const {
  if (!valid) return false;
  cx = x * matrix.m11 + y * matrix.m21 + matrix.dx;
  cy = x * matrix.m12 + y * matrix.m22 + matrix.dy;
  return true;
}

// `step` must be positive. A zoom outside 5 to 5000 that steps back towards the range lands on the
// limit first.
float StepZoomPercent(float p, bool zoomIn, float step) {
  if (zoomIn && p < 4.9f) return 5.0f;
  if (!zoomIn && p > 5000.1f) return 5000.0f;
  // The 0.1 tolerance treats a near multiple as reached: with step 10, 99.95 goes in to 110 and
  // out to 90, while 105 goes to 110 or 100.
  float r = zoomIn ? (std::floor((p + 0.1f) / step) + 1) * step : std::ceil((p - 0.1f) / step) * step - step;
  return std::clamp(r, 5.0f, 5000.0f);
}

namespace {
// Maps about the picture's centre as x' = a*x + b*y, y' = c*x + d*y, a column-vector layout unlike
// ViewMatrix.
struct M2 {
  int a, b, c, d;
  bool operator==(const M2& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};
constexpr M2 kOrientMatrix[9] = {{1, 0, 0, 1},  {1, 0, 0, 1},  {-1, 0, 0, 1}, {-1, 0, 0, -1}, {1, 0, 0, -1},
                                 {0, 1, 1, 0},  {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0}};
}  // namespace

// Finds the single EXIF orientation equal to `o` followed by the turn and then the flips.
uint32_t ComposeOrientation(uint32_t o, int32_t deg, bool flipH, bool flipV) {
  if (o < 1 || o > 8) o = 1;
  M2 m = kOrientMatrix[o];
  // Rounds to the nearest quarter turn: 100 gives 1, and 359 gives 4, which wraps to 0.
  const int q = ((Reduce360(deg) + 45) / 90) % 4;
  // Each pass is a clockwise quarter turn, (x, y) to (-y, x); from orientation 1, one pass gives
  // orientation 6.
  for (int i = 0; i < q; ++i) m = {-m.c, -m.d, m.a, m.b};
  if (flipH) m.a = -m.a, m.b = -m.b;
  if (flipV) m.c = -m.c, m.d = -m.d;
  for (uint32_t k = 1; k <= 8; ++k)
    if (kOrientMatrix[k] == m) return k;
  // Turns and flips lead from one of the eight matrices to another, so the loop finds a match
  // before this.
  return 1;
}

// W and H are the raw size, before orientation, here and in FromOrientedPoint.
std::pair<float, float> ToOrientedPoint(uint32_t o, float x, float y, float W, float H) {
  switch (o) {
    case 2: return {W - x, y};
    case 3: return {W - x, H - y};
    case 4: return {x, H - y};
    case 5: return {y, x};
    case 6: return {H - y, x};
    case 7: return {H - y, W - x};
    case 8: return {y, W - x};
    default: return {x, y};
  }
}

// Undoes ToOrientedPoint. For orientation 6 with H = 3000, raw (100, 200) becomes (2800, 100), and
// this returns (100, 3000 - 2800).
std::pair<float, float> FromOrientedPoint(uint32_t o, float x, float y, float W, float H) {
  switch (o) {
    case 2: return {W - x, y};
    case 3: return {W - x, H - y};
    case 4: return {x, H - y};
    case 5: return {y, x};
    case 6: return {y, H - x};
    case 7: return {W - y, H - x};
    case 8: return {W - y, x};
    default: return {x, y};
  }
}

// Carries a raw rectangle of one picture to another by way of the upright view both share. On
// failure `ok` is false and the input rectangle comes back unchanged.
MappedRect MapRectBetweenOrientations(float left, float top, float right, float bottom, float w1, float h1,
                                      uint32_t o1, float w2, float h2, uint32_t o2) {
  MappedRect r{false, left, top, right, bottom};
  if (o1 < 1 || o1 > 8) o1 = 1;
  if (o2 < 1 || o2 > 8) o2 = 1;
  if (o1 == o2 && w1 == w2 && h1 == h2) {
    r.ok = true;
    return r;
  }
  if (!(w1 > 0) || !(h1 > 0) || !(w2 > 0) || !(h2 > 0)) return r;
  // Orientations 5 to 8 swap the sides, so these are upright widths and heights.
  const float u = o1 < 5 ? w1 : h1, t = o1 < 5 ? h1 : w1;
  const float v = o2 < 5 ? w2 : h2, z = o2 < 5 ? h2 : w2;
  // Each upright side must agree within 1 percent or one pixel, whichever is larger: 4000 against
  // 3970 passes, 3950 does not.
  if (!(std::fabs(u - v) <= std::max(1.0f, 0.01f * std::max(u, v))) ||
      !(std::fabs(t - z) <= std::max(1.0f, 0.01f * std::max(t, z))))
    return r;
  auto [ax, ay] = ToOrientedPoint(o1, left, top, w1, h1);
  auto [bx, by] = ToOrientedPoint(o1, right, bottom, w1, h1);
  // Mirrors and turns can swap the corners, so they are sorted here and again after the way back.
  float x0 = std::min(ax, bx) * (v / u), x1 = std::max(ax, bx) * (v / u);
  float y0 = std::min(ay, by) * (z / t), y1 = std::max(ay, by) * (z / t);
  auto [cx, cy] = FromOrientedPoint(o2, x0, y0, w2, h2);
  auto [dx, dy] = FromOrientedPoint(o2, x1, y1, w2, h2);
  r.ok = true;
  r.left = std::min(cx, dx);
  r.right = std::max(cx, dx);
  r.top = std::min(cy, dy);
  r.bottom = std::max(cy, dy);
  return r;
}

bool TryMapRectBetweenOrientations(float left, float top, float right, float bottom, float w1, float h1, uint32_t o1,
                                   float w2, float h2, uint32_t o2, float& ol, float& ot, float& orr, float& ob) {
  const MappedRect m = MapRectBetweenOrientations(left, top, right, bottom, w1, h1, o1, w2, h2, o2);
  // The outputs are written on failure too, with the input rectangle.
  ol = m.left, ot = m.top, orr = m.right, ob = m.bottom;
  return m.ok;
}

float BottomStripInsetFor(bool stripOn, int layout, bool barPinnedOrHidden, int suppressReason, int dpi) {
  if (!stripOn || layout != 1 || !barPinnedOrHidden || suppressReason != 0) return 0.0f;
  // Whole pixels at every dpi: 132 at 144 dpi, and 91.67 becomes 92 at 100 dpi.
  return std::round(dpi * 88.0f / 96.0f);
}

float TitleBarInsetFor(bool fullscreen, bool suppressed, bool pinned, int dpi) {
  if (fullscreen || suppressed || !pinned) return 0.0f;
  return dpi * 58.0f / 144.0f;
}

bool ApplyViewInsets(Viewport& vp, float top, float right, float bottom) {
  // With 0 as the first argument, std::max turns NaN into 0 as well as negative values.
  top = std::max(0.0f, top), right = std::max(0.0f, right), bottom = std::max(0.0f, bottom);
  bool changed = false;
  if (top != vp.topInset) {
    vp.topInset = top;
    changed = true;
  }
  if (right != vp.rightInset || bottom != vp.bottomInset) {
    vp.rightInset = right;
    vp.bottomInset = bottom;
    changed = true;
  }
  // Unchanged insets keep the matrix valid, so repeated calls cost no rebuild.
  if (changed) vp.Invalidate();
  return changed;
}

}  // namespace render
