/*
 * Measures how far a point lies from the shapes annotations are drawn as, so that a hit test can
 * compare the result with a margin. Strokes, lines and box outlines reduce to SegmentDistance, and
 * the ellipse is cut into chords that go through it too. The arrow functions answer yes or no
 * instead, one for tail and shaft and one for the head, so a whole arrow takes both. Nothing here
 * keeps state.
 */
#include "editor/document/annot_geometry.h"

#include <algorithm>
#include <cmath>

namespace annot {
namespace {

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

float Cross(PointF a, PointF b, PointF p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

}  // namespace

float SegmentDistance(PointF p, PointF a, PointF b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  if (len2 < 0.0001f) return Length(p.x - a.x, p.y - a.y);
  // t is the place of the projection along the segment, 0 at a and 1 at b; clamped, points beyond
  // an end measure to that end. For (0, 0) to (10, 0) the point (13, 4) gives t = 1.3, clamped to
  // 1, and the distance 5.
  float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0f, 1.0f);
  return Length(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

float PolylineDistance(PointF p, const std::vector<POINT>& points) {
  if (points.empty()) return 1e9f;
  auto at = [&](std::size_t i) { return PointF{static_cast<float>(points[i].x), static_cast<float>(points[i].y)}; };
  if (points.size() == 1) return Length(p.x - at(0).x, p.y - at(0).y);
  float best = 1e9f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) best = std::min(best, SegmentDistance(p, at(i), at(i + 1)));
  return best;
}

float RectOutlineDistance(PointF p, float l, float t, float r, float b) {
  return std::min({SegmentDistance(p, {l, t}, {r, t}), SegmentDistance(p, {r, t}, {r, b}),
                   SegmentDistance(p, {r, b}, {l, b}), SegmentDistance(p, {l, b}, {l, t})});
}

bool ArrowHit(PointF p, PointF tail, PointF tip, float w, float margin) {
  const float len = Length(tip.x - tail.x, tip.y - tail.y);
  if (!(len >= 0.5f)) return false;
  const float ux = (tip.x - tail.x) / len, uy = (tip.y - tail.y) / len;
  if (Length(p.x - tail.x, p.y - tail.y) <= w / 2 + margin) return true;
  const float head = 4 + 3 * w;
  // The proportions of DrawArrow: for w = 4 and len = 50 the head is 16 long and the shaft ends at
  // 40.4. Both must change together.
  const float shaft = len - 0.6f * head;
  const float along = (p.x - tail.x) * ux + (p.y - tail.y) * uy;
  const float across = std::fabs((p.y - tail.y) * ux - (p.x - tail.x) * uy);
  const float ex = std::max({0.0f, -along, along - shaft});
  const float ey = std::max(0.0f, across - w / 2);
  return Length(ex, ey) <= margin;
}

bool ArrowHeadHit(PointF p, PointF tail, PointF tip, float w, float margin) {
  const float len = Length(tip.x - tail.x, tip.y - tail.y);
  if (!(len >= 0.5f)) return false;
  const float ux = (tip.x - tail.x) / len, uy = (tip.y - tail.y) / len;
  const float head = 4 + 3 * w;
  const PointF base{tip.x - head * ux, tip.y - head * uy};
  const PointF c1{base.x - head / 2 * uy, base.y + head / 2 * ux};
  const PointF c2{base.x + head / 2 * uy, base.y - head / 2 * ux};
  // Three cross products of one sign put p inside the triangle, whichever way round its corners
  // run.
  const float d1 = Cross(tip, c1, p), d2 = Cross(c1, c2, p), d3 = Cross(c2, tip, p);
  if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0)) return true;
  return SegmentDistance(p, tip, c1) <= margin || SegmentDistance(p, c1, c2) <= margin ||
         SegmentDistance(p, c2, tip) <= margin;
}

float EllipseOutlineDistance(PointF p, PointF c, float rx, float ry, bool& inside) {
  constexpr double kKappa = 1.6568542494923804 / 3;
  const PointF q{std::fabs(p.x - c.x), std::fabs(p.y - c.y)};
  // More chords for larger radii: a radius of 100 gives 12, and small ellipses keep 8.
  const int n = std::clamp(static_cast<int>(std::ceil(1.2 * std::sqrt(std::max(rx, ry)))), 8, 128);
  auto curve = [&](double s) {
    const double m = 1 - s;
    const double bx = 3 * m * m * s * kKappa + 3 * m * s * s + s * s * s;           // 0, κ, 1, 1
    const double by = m * m * m + 3 * m * m * s + 3 * m * s * s * kKappa;           // 1, 1, κ, 0
    return PointF{static_cast<float>(bx * rx), static_cast<float>(by * ry)};
  };
  float best = 1e9f;
  inside = false;
  PointF a = curve(0);
  for (int i = 1; i <= n; ++i) {
    const PointF b = curve(static_cast<double>(i) / n);
    const float d = SegmentDistance(q, a, b);
    if (d < best) {
      best = d;
      // The nearest chord alone decides the side; the folded quarter runs from (0, ry) to (rx, 0),
      // where the centre gives a negative cross product.
      inside = Cross(a, b, q) <= 0;  // the chord runs clockwise about the centre
    }
    a = b;
  }
  return best;
}

}  // namespace annot
